// "-lh5-": LZSS over an 8 KiB dictionary, literals/lengths and positions coded
// with static Huffman codes that are sent at the start of each block.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bit_io.h"
#include "codec.h"
#include "huffman_table.h"

namespace {

// Must stay a power of two, since dictionary positions wrap by masking with kDictionarySize - 1.
constexpr int kDictionarySize = 8192;
constexpr int kLiteralLengthSymbols = 510; // 256 literals, lengths 3..256
constexpr int kPositionSymbols = 14;
// Symbols 0 to 2 stand for runs of zero lengths, 3 to 18 for the code lengths 1 to 16.
constexpr int kPretreeSymbols = 19;

// Lengths of the pretree or the position code: count in countBits, 3-bit
// lengths with a unary extension, and after `special` entries a 2-bit run of
// zero lengths.
void ReadShortLengths(TBitReader& bits, THuffmanDecodeTable& table, int countBits, int special)
{
    const int n = table.SymbolCount();
    const int count = static_cast<int>(bits.Get(countBits));
    // A count of 0 announces a code with a single symbol, whose number follows in the same width.
    // Five bits can hold 31, so the number is checked too.
    if (count == 0) {
        const int symbol = static_cast<int>(bits.Get(countBits));
        if (symbol >= n)
            throw ELZHBadDecodeTable();
        table.SetSingle(symbol);
        return;
    }
    if (count > n)
        throw ELZHBadDecodeTable();
    auto& lengths = table.Lengths();
    // The table is reused from block to block; entries skipped by the zero run or lying past count
    // rely on this clearing.
    std::fill(lengths.begin(), lengths.end(), 0);
    int i = 0;
    while (i < count) {
        int len = static_cast<int>(bits.Get(3));
        if (len == 7) {
            // Each further 1 bit adds one: 111 then 0 gives 7, 111 then 110 gives 9.
            while (bits.Get(1) == 1) {
                if (++len > 16)
                    throw ELZHBadDecodeTable();
            }
        }
        lengths[i++] = static_cast<std::uint8_t>(len);
        if (i == special) {
            const int zeros = static_cast<int>(bits.Get(2));
            if (i + zeros > n)
                throw ELZHBadDecodeTable();
            i += zeros;
        }
    }
    table.Build();
}

void ReadLiteralLengths(TBitReader& bits, THuffmanDecodeTable& table, const THuffmanDecodeTable& pretree)
{
    const int count = static_cast<int>(bits.Get(9));
    if (count == 0) {
        const int symbol = static_cast<int>(bits.Get(9));
        if (symbol >= kLiteralLengthSymbols)
            throw ELZHBadDecodeTable();
        table.SetSingle(symbol);
        return;
    }
    if (count > kLiteralLengthSymbols)
        throw ELZHBadDecodeTable();
    auto& lengths = table.Lengths();
    std::fill(lengths.begin(), lengths.end(), 0);
    int i = 0;
    while (i < count) {
        const int t = pretree.Decode(bits);
        if (t <= 2) {
            // With t 1 and extra bits of 5, eight lengths stay zero. Symbol 2 can ask for a run of
            // 531, hence the bound below.
            const int run = t == 0 ? 1 : t == 1 ? 3 + static_cast<int>(bits.Get(4)) : 20 + static_cast<int>(bits.Get(9));
            if (i + run > kLiteralLengthSymbols)
                throw ELZHBadDecodeTable();
            i += run;
        } else {
            lengths[i++] = static_cast<std::uint8_t>(t - 2);
        }
    }
    table.Build();
}

} // namespace

// Returns true when the packed data ends before expandedSize bytes are written, false when all of
// them were. Bad tables throw.
bool DecodeLh5(TCompLHAThreadSafety& pump, std::uint64_t expandedSize)
{
    if (expandedSize == 0)
        return false;
    std::vector<unsigned char> dictionary(kDictionarySize, ' ');
    THuffmanDecodeTable literals(kLiteralLengthSymbols, 12);
    THuffmanDecodeTable positions(kPositionSymbols, 8);
    THuffmanDecodeTable pretree(kPretreeSymbols, 8);
    TBitReader bits(pump);

    unsigned char* dict = dictionary.data();
    unsigned pos = 0;
    std::uint64_t remaining = expandedSize;
    std::uint16_t blockLeft = 0;

    while (remaining > 0) {
        if (blockLeft == 0) {
            try {
                // A stored count of 0 wraps to 65535 at the first decrement, so it means 65536
                // symbols.
                blockLeft = static_cast<std::uint16_t>(bits.Get(16));
                ReadShortLengths(bits, pretree, 5, 3);
                ReadLiteralLengths(bits, literals, pretree);
                ReadShortLengths(bits, positions, 4, -1);
            } catch (const ELZHBadDecodeTable&) {
                // Tables made of the zeros behind the data are a short member, not a bad one.
                if (bits.Overrun())
                    return true;
                throw;
            }
            if (bits.Overrun())
                return true;
        }
        --blockLeft;
        const int c = literals.Decode(bits);
        if (c < 256) {
            // Tested before the output, so that no byte decoded from bits past the end reaches the
            // pump.
            if (bits.Overrun())
                return true;
            dict[pos] = static_cast<unsigned char>(c);
            pos = (pos + 1) & (kDictionarySize - 1);
            pump.PutByte(static_cast<std::uint8_t>(c));
            --remaining;
            continue;
        }
        int p = positions.Decode(bits);
        // Classes 0 and 1 are the position itself; class 3 with extra bits 01 gives 4 + 1 = 5.
        if (p > 1)
            p = (1 << (p - 1)) + static_cast<int>(bits.Get(p - 1));
        if (bits.Overrun())
            return true;
        // A last match may reach past the expanded size; cutting it keeps remaining from wrapping
        // below zero.
        const unsigned length = static_cast<unsigned>(std::min<std::uint64_t>(static_cast<unsigned>(c - 253), remaining));
        // Position 0 is the byte written last. With pos 2 and p 5 the subtraction wraps, and the
        // mask turns it into 8188.
        unsigned from = (pos - static_cast<unsigned>(p) - 1) & (kDictionarySize - 1);
        // Source and target may overlap, so bytes are copied singly: p 0 with length 5 repeats the
        // last byte five times.
        for (unsigned k = 0; k < length; ++k) {
            const unsigned char b = dict[from];
            dict[pos] = b;
            pos = (pos + 1) & (kDictionarySize - 1);
            from = (from + 1) & (kDictionarySize - 1);
            pump.PutByte(b);
        }
        remaining -= length;
    }
    return false;
}
