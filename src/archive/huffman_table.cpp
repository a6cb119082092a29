#include "huffman_table.h"

#include <algorithm>

namespace {
constexpr std::uint16_t kUnset = 0xFFFF;
}

THuffmanDecodeTable::THuffmanDecodeTable(int symbolCount, int tableBits)
    : SymbolCount_(symbolCount), TableBits_(tableBits), Lengths_(symbolCount, 0),
      Table_(std::size_t{1} << tableBits, 0), Left_(2 * symbolCount, 0), Right_(2 * symbolCount, 0)
{
}

void THuffmanDecodeTable::SetSingle(int symbol)
{
    std::fill(Lengths_.begin(), Lengths_.end(), 0);
    std::fill(Table_.begin(), Table_.end(), static_cast<std::uint16_t>(symbol));
}

void THuffmanDecodeTable::Build()
{
    unsigned count[17] = {};
    for (const std::uint8_t len : Lengths_) {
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

    std::fill(Table_.begin(), Table_.end(), kUnset);
    int avail = SymbolCount_;
    for (int sym = 0; sym < SymbolCount_; ++sym) {
        const int len = Lengths_[sym];
        if (len == 0)
            continue;
        const std::uint32_t c = next[len]; // left-aligned in 16 bits
        next[len] += 1u << (16 - len);
        if (len <= TableBits_) {
            const std::uint32_t first = c >> (16 - TableBits_);
            const std::uint32_t n = 1u << (TableBits_ - len);
            std::fill_n(Table_.begin() + first, n, static_cast<std::uint16_t>(sym));
            continue;
        }
        std::uint16_t* slot = &Table_[c >> (16 - TableBits_)];
        for (int bit = 15 - TableBits_; bit >= 16 - len; --bit) {
            if (*slot == kUnset) {
                *slot = static_cast<std::uint16_t>(avail);
                Left_[avail] = Right_[avail] = kUnset;
                ++avail;
            }
            slot = ((c >> bit) & 1) ? &Right_[*slot] : &Left_[*slot];
        }
        *slot = static_cast<std::uint16_t>(sym);
    }
}
