// "-lh5-" encoder: one-step lazy LZSS parse over an 8 KiB window, symbols
// gathered into blocks, each block sent with its own static Huffman codes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bit_io.h"
#include "codec.h"
#include "huffman_encode.h"
#include "match_finder.h"

namespace {

constexpr unsigned kWindow = 8192;
constexpr unsigned kMaxMatch = 256;
constexpr unsigned kMinMatch = 3;
constexpr int kLiteralLengthSymbols = 510;
constexpr int kPositionSymbols = 14;
constexpr int kPretreeSymbols = 19;
// Block budget in the units of the classic symbol buffer: a literal costs 1,
// a match 3, and every group of 8 symbols one flag byte; a block is sent once
// the budget would be passed.
constexpr unsigned kBlockBudget = 16384 - 24;

// The class is the number of significant bits: 0 gives 0, 1 gives 1, 5 gives 3, and 8191 gives 13,
// the last of the 14 classes.
int PositionClass(unsigned distanceCode)
{
    int k = 0;
    while (distanceCode != 0) {
        ++k;
        distanceCode >>= 1;
    }
    return k;
}

// Gathers symbols and their frequencies and sends them as a block once the budget is reached.
// m_symbols and m_distances run in parallel, one entry each per symbol. Finish has to be the last
// call, as it sends the symbols still held.
class TLh5Encoder {
public:
    explicit TLh5Encoder(TCompLHAThreadSafety& pump) : m_out(pump)
    {
        m_symbols.reserve(kBlockBudget);
        m_distances.reserve(kBlockBudget);
    }

    void Literal(unsigned char c)
    {
        StartSymbol();
        m_symbols.push_back(c);
        m_distances.push_back(0);
        ++LitFreq_[c];
        m_cost += 1;
    }

    // A length of 3 to 256 becomes symbol 256 to 509; distanceCode is the distance minus 1.
    void Match(unsigned length, unsigned distanceCode)
    {
        StartSymbol();
        const auto symbol = static_cast<std::uint16_t>(length + 253);
        m_symbols.push_back(symbol);
        m_distances.push_back(static_cast<std::uint16_t>(distanceCode));
        ++LitFreq_[symbol];
        ++PosFreq_[PositionClass(distanceCode)];
        m_cost += 3;
    }

    void Finish()
    {
        // An empty block would carry the count 0, which the decoder takes for 65536 symbols.
        if (!m_symbols.empty())
            SendBlock();
        m_out.Finish();
    }

private:
    void StartSymbol()
    {
        // The budget is tested only between groups of 8. A group costs at most 1 + 8 * 3 = 25, so
        // one begun at 16359 ends at 16384. It costs at least 9, so a block holds at most 14544
        // symbols and its count fits 16 bits.
        if (m_symbols.size() % 8 == 0) {
            if (m_cost >= kBlockBudget)
                SendBlock();
            m_cost += 1;
        }
    }

    void WriteShortLengths(const std::uint8_t* lengths, int n, int countBits, int special)
    {
        // Trailing zero lengths are not sent; the decoder clears its table first, so they come
        // back as zero.
        while (n > 0 && lengths[n - 1] == 0)
            --n;
        m_out.Put(countBits, static_cast<std::uint32_t>(n));
        int i = 0;
        while (i < n) {
            const int k = lengths[i++];
            if (k <= 6)
                m_out.Put(3, static_cast<std::uint32_t>(k));
            else
                m_out.Put(k - 3, (1u << (k - 3)) - 2); // k - 4 ones, then a zero
            // The 2-bit field is due whenever i reaches special, even if n ends there, because the
            // decoder reads it at the same index.
            if (i == special) {
                int zeros = 0;
                while (i + zeros < 6 && i + zeros < n && lengths[i + zeros] == 0 && zeros < 3)
                    ++zeros;
                m_out.Put(2, static_cast<std::uint32_t>(zeros));
                i += zeros;
            }
        }
    }

    // Literal/length lengths as runs over the pretree; count pass and write
    // pass walk the runs the same way.
    template <typename Emit>
    static void WalkLengthRuns(const std::uint8_t* lengths, int n, Emit emit)
    {
        int i = 0;
        while (i < n) {
            if (lengths[i] != 0) {
                // Symbols 0 to 2 belong to the zero runs, so length 1 is sent as 3.
                emit(lengths[i] + 2, 0, 0);
                ++i;
                continue;
            }
            int run = 1;
            while (i + run < n && lengths[i + run] == 0)
                ++run;
            i += run;
            if (run <= 2) {
                for (int k = 0; k < run; ++k)
                    emit(0, 0, 0);
            } else if (run <= 18) {
                emit(1, 4, static_cast<std::uint32_t>(run - 3));
            } else if (run == 19) {
                // Symbol 1 reaches runs of 3 to 18 and symbol 2 starts at 20, so a run of 19 is
                // sent as 1 + 18.
                emit(0, 0, 0);
                emit(1, 4, 15);
            } else {
                emit(2, 9, static_cast<std::uint32_t>(run - 20));
            }
        }
    }

    // Writes the fields in the order the decoder reads them: symbol count, pretree, literal/length
    // code, position code, then the symbols. The codes come from the frequencies of the whole
    // block, which is why symbols are held back until now.
    void SendBlock()
    {
        std::uint8_t litLen[kLiteralLengthSymbols];
        std::uint16_t litCode[kLiteralLengthSymbols];
        std::uint8_t posLen[kPositionSymbols];
        std::uint16_t posCode[kPositionSymbols];

        int litSingle = 0;
        const int litUsed = MakeCodeLengths(LitFreq_, kLiteralLengthSymbols, litLen, litSingle);
        m_out.Put(16, static_cast<std::uint32_t>(m_symbols.size()));
        if (litUsed >= 2) {
            int n = kLiteralLengthSymbols;
            while (n > 0 && litLen[n - 1] == 0)
                --n;
            std::uint32_t preFreq[kPretreeSymbols] = {};
            // Counts the run symbols first, since the pretree has to be sent before the runs coded
            // with it. Both walks must get the same n, or a symbol could appear that was never
            // counted.
            WalkLengthRuns(litLen, n, [&](int symbol, int, std::uint32_t) { ++preFreq[symbol]; });
            std::uint8_t preLen[kPretreeSymbols];
            std::uint16_t preCode[kPretreeSymbols];
            int preSingle = 0;
            if (MakeCodeLengths(preFreq, kPretreeSymbols, preLen, preSingle) >= 2) {
                WriteShortLengths(preLen, kPretreeSymbols, 5, 3);
            } else {
                m_out.Put(5, 0);
                m_out.Put(5, static_cast<std::uint32_t>(preSingle));
            }
            MakeCanonicalCodes(preLen, kPretreeSymbols, preCode);
            m_out.Put(9, static_cast<std::uint32_t>(n));
            WalkLengthRuns(litLen, n, [&](int symbol, int extraBits, std::uint32_t extra) {
                m_out.Put(preLen[symbol], preCode[symbol]);
                m_out.Put(extraBits, extra);
            });
        } else {
            // With one symbol in use no lengths are needed: the pretree and the literal code both
            // get the count 0, and the last field names the symbol.
            m_out.Put(5, 0);
            m_out.Put(5, 0);
            m_out.Put(9, 0);
            m_out.Put(9, static_cast<std::uint32_t>(litSingle));
        }
        MakeCanonicalCodes(litLen, kLiteralLengthSymbols, litCode);

        int posSingle = 0;
        if (MakeCodeLengths(PosFreq_, kPositionSymbols, posLen, posSingle) >= 2) {
            WriteShortLengths(posLen, kPositionSymbols, 4, -1);
        } else {
            m_out.Put(4, 0);
            m_out.Put(4, static_cast<std::uint32_t>(posSingle));
        }
        MakeCanonicalCodes(posLen, kPositionSymbols, posCode);

        for (std::size_t i = 0; i < m_symbols.size(); ++i) {
            const unsigned s = m_symbols[i];
            m_out.Put(litLen[s], litCode[s]);
            if (s >= 256) {
                const unsigned d = m_distances[i];
                const int k = PositionClass(d);
                m_out.Put(posLen[k], posCode[k]);
                // The class implies the top bit, so only the bits below it follow: d 5 is class 3
                // and sends 01.
                if (k >= 2)
                    m_out.Put(k - 1, d & ((1u << (k - 1)) - 1));
            }
        }

        // StartSymbol relies on an empty m_symbols and zero cost to open the first group of the
        // next block, and the next codes must not count these symbols again.
        m_symbols.clear();
        m_distances.clear();
        std::fill(std::begin(LitFreq_), std::end(LitFreq_), 0);
        std::fill(std::begin(PosFreq_), std::end(PosFreq_), 0);
        m_cost = 0;
    }

    TBitWriter m_out;
    std::vector<std::uint16_t> m_symbols;
    std::vector<std::uint16_t> m_distances;
    std::uint32_t LitFreq_[kLiteralLengthSymbols] = {};
    std::uint32_t PosFreq_[kPositionSymbols] = {};
    unsigned m_cost = 0;
};

} // namespace

void EncodeLh5(TCompLHAThreadSafety& pump)
{
    // Positions in the match finder are 32-bit.
    if (pump.InputTotal() > 0xFFFF0000u)
        throw EUnableToCompress();
    auto finder = std::make_unique<TMatchFinder>(pump, kWindow, kMaxMatch);
    if (finder->Available() == 0)
        return; // an empty member has no packed data at all
    auto encoder = std::make_unique<TLh5Encoder>(pump);

    unsigned distance = 0;
    unsigned length = finder->Find(distance);
    while (finder->Available() > 0) {
        const unsigned prevLength = length;
        const unsigned prevDistance = distance;
        const unsigned char current = finder->Current()[0];
        finder->Advance();
        length = finder->Find(distance);
        // A match is given up only for a strictly longer one at the next position. Lengths 4 then
        // 6 send one literal, and the 6 is then weighed against the position after it.
        if (length > prevLength || prevLength < kMinMatch) {
            encoder->Literal(current);
            continue;
        }
        encoder->Match(prevLength, prevDistance - 1);
        // Positions inside the match only join the window; the one after it
        // is searched for the next decision.
        for (unsigned k = 2; k < prevLength; ++k) {
            // One position was already passed before the decision and one more follows the loop,
            // so it makes prevLength - 2 steps; a match of 3 takes one.
            finder->Advance();
            finder->Insert();
        }
        finder->Advance();
        length = finder->Find(distance);
    }
    encoder->Finish();
}
