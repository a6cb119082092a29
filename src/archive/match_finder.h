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
        : Pump_(pump), MaxDistance_(maxDistance), MaxMatch_(maxMatch),
          BufferSize_(maxDistance + maxMatch + kChunk), Buffer_(BufferSize_ + kSlack), Head_(kHashSize, 0)
    {
        unsigned cyclic = 1;
        while (cyclic <= maxDistance)
            cyclic <<= 1;
        Mask_ = cyclic - 1;
        Prev_.assign(cyclic, 0);
        Abs_ = maxDistance + 1; // so that the empty link 0 is always out of the window
        Fill();
    }

    // Source bytes from the current position to the end of what is known
    // (at least one longest match unless the source is used up).
    unsigned Available() const { return End_ - Cur_; }
    const unsigned char* Current() const { return Buffer_.data() + Cur_; }

    // Inserts the current position and returns the length of the longest
    // match (at most the longest match and what is left of the source; below
    // 3 means none) with its distance back, 1 to maxDistance.
    unsigned Find(unsigned& distance)
    {
        const unsigned avail = std::min(MaxMatch_, End_ - Cur_);
        if (avail < 3)
            return 0;
        const unsigned char* p = Buffer_.data() + Cur_;
        std::uint32_t candidate = Link(p);
        const unsigned enough = std::min(avail, kNiceLength);
        unsigned best = 2;
        for (unsigned depth = kChainDepth; depth > 0; --depth) {
            const std::uint32_t delta = Abs_ - candidate;
            if (delta > MaxDistance_ || delta == 0)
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
            const std::uint32_t next = Prev_[candidate & Mask_];
            if (next >= candidate)
                break; // a slot already reused for a newer position
            candidate = next;
        }
        return best >= 3 ? best : 0;
    }

    // Links the current position into its chain without searching.
    void Insert()
    {
        if (End_ - Cur_ >= 3)
            Link(Buffer_.data() + Cur_);
    }

    void Advance()
    {
        ++Cur_;
        ++Abs_;
        if (End_ - Cur_ < MaxMatch_ && !SourceDone_)
            Fill();
    }

private:
    // Makes the position of `p` the newest of its chain; returns the one before.
    std::uint32_t Link(const unsigned char* p)
    {
        const std::uint32_t h =
            ((std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) * 0x9E3779B1u) >> (32 - kHashBits);
        const std::uint32_t previous = Head_[h];
        Head_[h] = Abs_;
        Prev_[Abs_ & Mask_] = previous;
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
        if (End_ == BufferSize_) {
            const unsigned shift = Cur_ - std::min(Cur_, MaxDistance_);
            std::memmove(Buffer_.data(), Buffer_.data() + shift, End_ - shift);
            Cur_ -= shift;
            End_ -= shift;
        }
        const unsigned want = BufferSize_ - End_;
        const auto got = static_cast<unsigned>(Pump_.ReadBlock(Buffer_.data() + End_, want));
        End_ += got;
        if (got < want)
            SourceDone_ = true;
    }

    TCompLHAThreadSafety& Pump_;
    unsigned MaxDistance_;
    unsigned MaxMatch_;
    unsigned BufferSize_;
    std::vector<unsigned char> Buffer_;
    std::vector<std::uint32_t> Head_;
    std::vector<std::uint32_t> Prev_;
    std::uint32_t Mask_ = 0;
    std::uint32_t Abs_ = 0;
    unsigned Cur_ = 0;
    unsigned End_ = 0;
    bool SourceDone_ = false;
};
