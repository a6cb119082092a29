#pragma once

#include <cstdint>
#include <vector>

#include "archive_errors.h"
#include "bit_io.h"

// Decoding table of a canonical prefix code with code lengths up to 16: codes
// of up to TableBits bits are found with one lookup, longer ones continue
// through a small binary tree, one bit per level.
class THuffmanDecodeTable {
public:
    THuffmanDecodeTable(int symbolCount, int tableBits);

    // Builds the table from Lengths(); raises ELZHBadDecodeTable unless the
    // lengths fill the code space exactly.
    void Build();
    // A code of one symbol that takes no bits at all.
    void SetSingle(int symbol);

    std::vector<std::uint8_t>& Lengths() { return m_lengths; }
    int SymbolCount() const { return m_symbolCount; }

    int Decode(TBitReader& bits) const
    {
        int v = m_table[bits.Peek(m_tableBits)];
        if (v >= m_symbolCount) {
            std::uint32_t window = bits.Peek(16) << 16;
            window <<= m_tableBits;
            do {
                v = (window & 0x80000000u) ? m_right[v] : m_left[v];
                window <<= 1;
            } while (v >= m_symbolCount);
        }
        bits.Skip(m_lengths[v]);
        return v;
    }

private:
    int m_symbolCount;
    int m_tableBits;
    std::vector<std::uint8_t> m_lengths;
    std::vector<std::uint16_t> m_table;
    std::vector<std::uint16_t> m_left;
    std::vector<std::uint16_t> m_right;
};
