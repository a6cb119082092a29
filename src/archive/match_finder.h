#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec.h"

// Longest-match finder of the LZSS encoders: hash chains over the first three
// bytes of every position in the window, newest first. A search follows the
// chain for at most kChainDepth positions and stops early at a match of
// kNiceLength bytes; among matches of the same length the nearest wins.
// Positions inside an emitted match are only linked into their chain, which
// costs a few instructions, so long repeats stay cheap.
//
// The finder reads the source through the pump into its own buffer, which
// keeps the window behind and at least one longest match ahead of the
// current position.
class TMatchFinder {
public:
    TMatchFinder(TCompLHAThreadSafety& pump, unsigned maxDistance, unsigned maxMatch)
        : m_pump(pump), m_maxDistance(maxDistance), m_maxMatch(maxMatch),
          m_bufferSize(maxDistance + maxMatch + kChunk), m_buffer(m_bufferSize + kSlack), m_head(kHashSize, 0)
    {
        unsigned cyclic = 1;
        while (cyclic <= maxDistance)
            cyclic <<= 1;
        m_mask = cyclic - 1;
        m_prev.assign(cyclic, 0);
        m_abs = maxDistance + 1; // so that the empty link 0 is always out of the window
        Fill();
    }

    // Source bytes from the current position to the end of what is known
    // (at least one longest match unless the source is used up).
    unsigned Available() const { return m_end - m_cur; }
    const unsigned char* Current() const { return m_buffer.data() + m_cur; }

    // Inserts the current position and returns the length of the longest
    // match (at most the longest match and what is left of the source; below
    // 3 means none) with its distance back, 1 to maxDistance.
    unsigned Find(unsigned& distance)
    {
        const unsigned avail = std::min(m_maxMatch, m_end - m_cur);
        if (avail < 3)
            return 0;
        const unsigned char* p = m_buffer.data() + m_cur;
        std::uint32_t candidate = Link(p);
        const unsigned enough = std::min(avail, kNiceLength);
        unsigned best = 2;
        for (unsigned depth = kChainDepth; depth > 0; --depth) {
            const std::uint32_t delta = m_abs - candidate;
            if (delta > m_maxDistance || delta == 0)
                break;
            const unsigned char* q = p - delta;
            if (q[best] == p[best] && q[0] == p[0] && q[1] == p[1]) {
                const unsigned len = CommonLength(p, q, 0, avail);
                if (len > best) {
                    best = len;
                    distance = delta;
                    if (len >= enough)
                        break;
                }
            }
            const std::uint32_t next = m_prev[candidate & m_mask];
            if (next >= candidate)
                break; // a slot already reused for a newer position
            candidate = next;
        }
        return best >= 3 ? best : 0;
    }

    // Links the current position into its chain without searching.
    void Insert()
    {
        if (m_end - m_cur >= 3)
            Link(m_buffer.data() + m_cur);
    }

    void Advance()
    {
        ++m_cur;
        ++m_abs;
        if (m_end - m_cur < m_maxMatch && !m_sourceDone)
            Fill();
    }

private:
    // Makes the position of `p` the newest of its chain; returns the one before.
    std::uint32_t Link(const unsigned char* p)
    {
        const std::uint32_t h =
            ((std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) * 0x9E3779B1u) >> (32 - kHashBits);
        const std::uint32_t previous = m_head[h];
        m_head[h] = m_abs;
        m_prev[m_abs & m_mask] = previous;
        return previous;
    }

    static constexpr unsigned kChunk = 1u << 16;
    // Bounds on the work per search; on typical lab tables a longer search
    // shrinks the packed size by well under one per cent.
    static constexpr unsigned kNiceLength = 128;
    static constexpr unsigned kChainDepth = 256;
    static constexpr unsigned kHashBits = 15;
    static constexpr unsigned kSlack = 8; // word loads may read this far past the data

    // Length of the common prefix of p and q, known to be at least start, at most limit.
    static unsigned CommonLength(const unsigned char* p, const unsigned char* q, unsigned start, unsigned limit)
    {
        unsigned len = start;
        while (len < limit) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, p + len, 8);
            std::memcpy(&b, q + len, 8);
            const std::uint64_t diff = a ^ b;
            if (diff != 0) {
                len += static_cast<unsigned>(__builtin_ctzll(diff)) / 8; // little-endian: first differing byte
                return std::min(len, limit);
            }
            len += 8;
        }
        return limit;
    }
    static constexpr unsigned kHashSize = 1u << kHashBits;

    void Fill()
    {
        if (m_end == m_bufferSize) {
            const unsigned shift = m_cur - std::min(m_cur, m_maxDistance);
            std::memmove(m_buffer.data(), m_buffer.data() + shift, m_end - shift);
            m_cur -= shift;
            m_end -= shift;
        }
        const unsigned want = m_bufferSize - m_end;
        const auto got = static_cast<unsigned>(m_pump.ReadBlock(m_buffer.data() + m_end, want));
        m_end += got;
        if (got < want)
            m_sourceDone = true;
    }

    TCompLHAThreadSafety& m_pump;
    unsigned m_maxDistance;
    unsigned m_maxMatch;
    unsigned m_bufferSize;
    std::vector<unsigned char> m_buffer;
    std::vector<std::uint32_t> m_head;
    std::vector<std::uint32_t> m_prev;
    std::uint32_t m_mask = 0;
    std::uint32_t m_abs = 0;
    unsigned m_cur = 0;
    unsigned m_end = 0;
    bool m_sourceDone = false;
};
