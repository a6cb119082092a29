#pragma once

#include <cstdint>

#include "codec.h"

// Reads bits most significant first. Past the end of the packed data the pump
// feeds zero bytes; Overrun() tells when a decoder has consumed any of them,
// which no well-formed stream needs.
class TBitReader {
public:
    explicit TBitReader(TCompLHAThreadSafety& pump) : Pump_(pump) { Fill(); }

    // Top n bits (n <= 32) without consuming them.
    std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(Bits_ >> (64 - n)); }
    void Skip(int n)
    {
        Bits_ <<= n;
        Count_ -= n;
        if (Count_ < 32)
            Fill();
    }
    std::uint32_t Get(int n)
    {
        if (n == 0)
            return 0;
        const std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    bool Overrun() const { return Pump_.PadBytes() * 8 > static_cast<std::uint64_t>(Count_); }

private:
    void Fill()
    {
        while (Count_ <= 56) {
            Bits_ |= static_cast<std::uint64_t>(Pump_.GetByte()) << (56 - Count_);
            Count_ += 8;
        }
    }

    TCompLHAThreadSafety& Pump_;
    std::uint64_t Bits_ = 0;
    int Count_ = 0;
};

// Writes bits most significant first; whole bytes go to the pump at once.
class TBitWriter {
public:
    explicit TBitWriter(TCompLHAThreadSafety& pump) : Pump_(pump) {}

    // n <= 32
    void Put(int n, std::uint32_t value)
    {
        if (n == 0)
            return;
        Bits_ = (Bits_ << n) | (value & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1)));
        Count_ += n;
        while (Count_ >= 8) {
            Count_ -= 8;
            Pump_.PutByte(static_cast<std::uint8_t>(Bits_ >> Count_));
        }
    }
    // Pads the last partial byte with zero bits.
    void Finish()
    {
        if (Count_ > 0)
            Put(8 - Count_, 0);
    }

private:
    TCompLHAThreadSafety& Pump_;
    std::uint64_t Bits_ = 0;
    int Count_ = 0;
};
