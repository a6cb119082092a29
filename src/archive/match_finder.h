#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec.h"

// Longest-match finder of the LZSS encoders: a binary search tree of the
// strings that start in the window, ordered by their bytes, one tree per hash
// of the first three bytes. Inserting a position walks from the tree's root to
// where the new string belongs; the walk passes both of its neighbours in
// sorted order, so within its bounds (below) it yields the longest match in the window, and the
// nearest position where it occurs. The new position becomes the root, so
// every path runs from newer to older positions and stops at the first one
// that has left the window. A string equal to an older one over the whole
// match length takes over that node.
//
// The finder reads the source through the pump into its own buffer, which
// keeps the window behind and at least one longest match ahead of the
// current position.
class TMatchFinder {
public:
    TMatchFinder(TCompLHAThreadSafety& pump, unsigned maxDistance, unsigned maxMatch)
        : Pump_(pump), MaxDistance_(maxDistance), MaxMatch_(maxMatch),
          BufferSize_(maxDistance + maxMatch + kChunk), Buffer_(BufferSize_ + kSlack), Head_(kHashSize, 0), Head3_(std::size_t{1} << kHash3Bits, 0)
    {
        unsigned cyclic = 1;
        while (cyclic <= maxDistance)
            cyclic <<= 1;
        Mask_ = cyclic - 1;
        Son_.assign(2 * std::size_t{cyclic}, 0);
        Prev3_.assign(cyclic, 0);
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
        unsigned best = 0;
        // Matches of 4 bytes and more come from the tree of strings with the
        // same hash of their first four bytes; a match of exactly 3 from the
        // newest position with the same first three bytes (a chain per hash).
        const std::uint32_t h3 = ((std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) * 0x9E3779B1u) >> (32 - kHash3Bits);
        const std::uint32_t near3 = Head3_[h3];
        Head3_[h3] = Abs_;
        Prev3_[Abs_ & Mask_] = near3;
        if (avail >= 4) {
            // The tree orders strings by their first kNiceLength bytes only; a
            // match that long is then extended directly, which keeps long
            // repeats cheap without losing their length.
            const unsigned treeLimit = std::min(avail, kNiceLength);
            best = WalkTree(p, treeLimit, distance);
            if (best == treeLimit && avail > treeLimit)
                best = CommonLength(p, p - distance, best, avail);
        }
        if (best < 3) {
            for (std::uint32_t c = near3; Abs_ - c <= MaxDistance_; c = Prev3_[c & Mask_]) {
                const unsigned char* q = p - (Abs_ - c);
                if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) {
                    best = 3;
                    distance = Abs_ - c;
                    break;
                }
            }
        }
        return best;
    }

    void Insert()
    {
        unsigned ignored = 0;
        Find(ignored);
    }

    void Advance()
    {
        ++Cur_;
        ++Abs_;
        if (End_ - Cur_ < MaxMatch_ && !SourceDone_)
            Fill();
    }

private:
    // Inserts the current position into its tree; returns the longest match found on the way.
    unsigned WalkTree(const unsigned char* p, unsigned avail, unsigned& distance)
    {
        unsigned best = 0;
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        const std::uint32_t h = (word * 0x9E3779B1u) >> (32 - kHashBits);
        std::uint32_t candidate = Head_[h];
        Head_[h] = Abs_;
        std::uint32_t* less = &Son_[2 * (Abs_ & Mask_)];
        std::uint32_t* greater = less + 1;
        unsigned lenLess = 0;
        unsigned lenGreater = 0;
        for (unsigned depth = kCutValue;; --depth) {
            const std::uint32_t delta = Abs_ - candidate;
            if (delta > MaxDistance_ || depth == 0) {
                *less = *greater = 0;
                break;
            }
            std::uint32_t* pair = &Son_[2 * (candidate & Mask_)];
            const unsigned char* q = p - delta;
            const unsigned len = CommonLength(p, q, std::min(lenLess, lenGreater), avail);
            if (len > best) {
                best = len;
                distance = delta;
                if (len == avail) {
                    *less = pair[0];
                    *greater = pair[1];
                    break;
                }
            }
            if (q[len] < p[len]) {
                *less = candidate;
                less = &pair[1];
                candidate = *less;
                lenLess = len;
            } else {
                *greater = candidate;
                greater = &pair[0];
                candidate = *greater;
                lenGreater = len;
            }
        }
        return best;
    }

    static constexpr unsigned kChunk = 1u << 16;
    // Bounds on the work per position: the tree compares at most kNiceLength
    // bytes per node and visits at most kCutValue nodes, so degenerate input
    // cannot make a walk run through the whole window. On typical lab tables
    // the packed size is unchanged against an unbounded walk.
    static constexpr unsigned kNiceLength = 32;
    static constexpr unsigned kCutValue = 32;
    static constexpr unsigned kHashBits = 12;
    static constexpr unsigned kHash3Bits = 11;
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
    std::vector<std::uint32_t> Head3_;
    std::vector<std::uint32_t> Prev3_;
    std::vector<std::uint32_t> Son_;
    std::uint32_t Mask_ = 0;
    std::uint32_t Abs_ = 0;
    unsigned Cur_ = 0;
    unsigned End_ = 0;
    bool SourceDone_ = false;
};
