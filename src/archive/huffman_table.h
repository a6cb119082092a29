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

    std::vector<std::uint8_t>& Lengths() { return Lengths_; }
    int SymbolCount() const { return SymbolCount_; }

    int Decode(TBitReader& bits) const
    {
        int v = Table_[bits.Peek(TableBits_)];
        if (v >= SymbolCount_) {
            std::uint32_t window = bits.Peek(16) << 16;
            window <<= TableBits_;
            do {
                v = (window & 0x80000000u) ? Right_[v] : Left_[v];
                window <<= 1;
            } while (v >= SymbolCount_);
        }
        bits.Skip(Lengths_[v]);
        return v;
    }

private:
    int SymbolCount_;
    int TableBits_;
    std::vector<std::uint8_t> Lengths_;
    std::vector<std::uint16_t> Table_;
    std::vector<std::uint16_t> Left_;
    std::vector<std::uint16_t> Right_;
};
