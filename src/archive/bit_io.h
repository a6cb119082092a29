#pragma once

#include <cstdint>

#include "codec.h"

// Reads bits most significant first. Past the end of the packed data the pump
// feeds zero bytes; Overrun() tells when a decoder has consumed any of them,
// which no well-formed stream needs.
class TBitReader {
public:
    explicit TBitReader(TCompLHAThreadSafety& pump) : m_pump(pump) { Fill(); }

    // Top n bits (n <= 32) without consuming them.
    std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(m_bits >> (64 - n)); }
    void Skip(int n)
    {
        m_bits <<= n;
        m_count -= n;
        if (m_count < 32)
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
    bool Overrun() const { return m_pump.PadBytes() * 8 > static_cast<std::uint64_t>(m_count); }

private:
    void Fill()
    {
        while (m_count <= 56) {
            m_bits |= static_cast<std::uint64_t>(m_pump.GetByte()) << (56 - m_count);
            m_count += 8;
        }
    }

    TCompLHAThreadSafety& m_pump;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// Writes bits most significant first; whole bytes go to the pump at once.
class TBitWriter {
public:
    explicit TBitWriter(TCompLHAThreadSafety& pump) : m_pump(pump) {}

    // n <= 32
    void Put(int n, std::uint32_t value)
    {
        if (n == 0)
            return;
        m_bits = (m_bits << n) | (value & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1)));
        m_count += n;
        while (m_count >= 8) {
            m_count -= 8;
            m_pump.PutByte(static_cast<std::uint8_t>(m_bits >> m_count));
        }
    }
    // Pads the last partial byte with zero bits.
    void Finish()
    {
        if (m_count > 0)
            Put(8 - m_count, 0);
    }

private:
    TCompLHAThreadSafety& m_pump;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};
