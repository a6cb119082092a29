#include "huffman_table.h"

#include <algorithm>

namespace {
constexpr std::uint16_t kUnset = 0xFFFF;
}

THuffmanDecodeTable::THuffmanDecodeTable(int symbolCount, int tableBits)
    : m_symbolCount(symbolCount), m_tableBits(tableBits), m_lengths(symbolCount, 0),
      m_table(std::size_t{1} << tableBits, 0), m_left(2 * symbolCount, 0), m_right(2 * symbolCount, 0)
{
}

void THuffmanDecodeTable::SetSingle(int symbol)
{
    std::fill(m_lengths.begin(), m_lengths.end(), 0);
    std::fill(m_table.begin(), m_table.end(), static_cast<std::uint16_t>(symbol));
}

void THuffmanDecodeTable::Build()
{
    unsigned count[17] = {};
    for (const std::uint8_t len : m_lengths) {
        if (len > 16)
            throw ELZHBadDecodeTable();
        ++count[len];
    }
    // The lengths must describe a complete prefix code: an overfull code would
    // give one bit pattern two symbols, an underfull one leaves patterns that
    // decode to nothing.
    std::uint32_t space = 0;
    for (int len = 1; len <= 16; ++len)
        space += count[len] << (16 - len);
    if (space != 0x10000)
        throw ELZHBadDecodeTable();

    std::uint32_t next[17];
    std::uint32_t code = 0;
    for (int len = 1; len <= 16; ++len) {
        next[len] = code;
        code += count[len] << (16 - len);
    }

    std::fill(m_table.begin(), m_table.end(), kUnset);
    int avail = m_symbolCount;
    for (int sym = 0; sym < m_symbolCount; ++sym) {
        const int len = m_lengths[sym];
        if (len == 0)
            continue;
        const std::uint32_t c = next[len]; // left-aligned in 16 bits
        next[len] += 1u << (16 - len);
        if (len <= m_tableBits) {
            const std::uint32_t first = c >> (16 - m_tableBits);
            const std::uint32_t n = 1u << (m_tableBits - len);
            std::fill_n(m_table.begin() + first, n, static_cast<std::uint16_t>(sym));
            continue;
        }
        std::uint16_t* slot = &m_table[c >> (16 - m_tableBits)];
        for (int bit = 15 - m_tableBits; bit >= 16 - len; --bit) {
            if (*slot == kUnset) {
                *slot = static_cast<std::uint16_t>(avail);
                m_left[avail] = m_right[avail] = kUnset;
                ++avail;
            }
            slot = ((c >> bit) & 1) ? &m_right[*slot] : &m_left[*slot];
        }
        *slot = static_cast<std::uint16_t>(sym);
    }
}
