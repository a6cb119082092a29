// "-lh1-": LZSS over a 4 KiB ring whose first 4036 positions start as spaces;
// literals and match lengths use an adaptive Huffman code of 314 symbols,
// match positions a fixed code for their upper 6 bits and 6 plain low bits.
#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <vector>

#include "bit_io.h"
#include "codec.h"
#include "match_finder.h"

namespace {

constexpr int kRingSize = 4096;
constexpr int kMaxMatch = 60;
constexpr int kMinMatch = 3;
constexpr int kRingStart = kRingSize - kMaxMatch; // 4036
constexpr int kSymbols = 256 + kMaxMatch - kMinMatch + 1; // 314
constexpr int kNodes = 2 * kSymbols - 1;                  // 627
constexpr int kRoot = kNodes - 1;
constexpr unsigned kMaxFrequency = 0x8000;

// Fixed prefix code of the upper 6 bits of a match position: lengths 3 to 8,
// codes assigned canonically in increasing order of the value.
struct TPositionCode {
    std::array<std::uint8_t, 64> Length{};
    std::array<std::uint8_t, 64> Code{};       // right-aligned
    std::array<std::uint8_t, 256> Upper{};     // first byte -> upper 6 bits
    std::array<std::uint8_t, 256> ByteLength{}; // first byte -> code length

    TPositionCode()
    {
        for (int u = 0; u < 64; ++u)
            Length[u] = u < 1 ? 3 : u < 4 ? 4 : u < 12 ? 5 : u < 24 ? 6 : u < 48 ? 7 : 8;
        unsigned code = 0; // left-aligned in 8 bits
        for (int u = 0; u < 64; ++u) {
            const int len = Length[u];
            Code[u] = static_cast<std::uint8_t>(code >> (8 - len));
            const unsigned span = 1u << (8 - len);
            for (unsigned i = 0; i < span; ++i) {
                Upper[code + i] = static_cast<std::uint8_t>(u);
                ByteLength[code + i] = static_cast<std::uint8_t>(len);
            }
            code += span;
        }
    }
};

const TPositionCode& PositionCode()
{
    static const TPositionCode table;
    return table;
}

// The adaptive code: nodes kept in order of frequency, siblings side by side;
// Child[n] is the left child (the right one is Child[n] + 1) or, for a leaf,
// symbol + kNodes.
class TAdaptiveHuffman {
public:
    TAdaptiveHuffman()
    {
        for (int i = 0; i < kSymbols; ++i) {
            m_freq[i] = 1;
            m_child[i] = i + kNodes;
            m_parent[i + kNodes] = i;
        }
        for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
            m_freq[j] = m_freq[i] + m_freq[i + 1];
            m_child[j] = i;
            m_parent[i] = m_parent[i + 1] = j;
        }
        m_freq[kNodes] = 0xFFFF; // sentinel that stops the search in Update
        m_parent[kRoot] = 0;
    }

    int Decode(TBitReader& bits)
    {
        int c = m_child[kRoot];
        while (c < kNodes)
            c = m_child[c + static_cast<int>(bits.Get(1))];
        c -= kNodes;
        Update(c);
        return c;
    }

    void Encode(TBitWriter& out, int symbol)
    {
        std::uint8_t path[kNodes];
        int depth = 0;
        for (int k = m_parent[symbol + kNodes]; k != kRoot; k = m_parent[k])
            path[depth++] = static_cast<std::uint8_t>(k - m_child[m_parent[k]]);
        while (depth > 0)
            out.Put(1, path[--depth]);
        Update(symbol);
    }

private:
    void Update(int symbol)
    {
        if (m_freq[kRoot] == kMaxFrequency)
            Rebuild();
        int c = m_parent[symbol + kNodes];
        do {
            const unsigned k = ++m_freq[c];
            int l = c + 1;
            if (k > m_freq[l]) {
                while (k > m_freq[++l]) {
                }
                --l;
                m_freq[c] = m_freq[l];
                m_freq[l] = k;
                const int i = m_child[c];
                m_parent[i] = l;
                if (i < kNodes)
                    m_parent[i + 1] = l;
                const int j = m_child[l];
                m_child[l] = i;
                m_parent[j] = c;
                if (j < kNodes)
                    m_parent[j + 1] = c;
                m_child[c] = j;
                c = l;
            }
            c = m_parent[c];
        } while (c != 0);
    }

    void Rebuild()
    {
        int j = 0;
        for (int i = 0; i < kNodes; ++i) {
            if (m_child[i] >= kNodes) {
                m_freq[j] = (m_freq[i] + 1) / 2;
                m_child[j] = m_child[i];
                ++j;
            }
        }
        for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
            const unsigned f = m_freq[i] + m_freq[i + 1];
            int k = n - 1;
            while (f < m_freq[k])
                --k;
            ++k;
            std::memmove(&m_freq[k + 1], &m_freq[k], sizeof(m_freq[0]) * static_cast<std::size_t>(n - k));
            m_freq[k] = f;
            std::memmove(&m_child[k + 1], &m_child[k], sizeof(m_child[0]) * static_cast<std::size_t>(n - k));
            m_child[k] = i;
        }
        for (int i = 0; i < kNodes; ++i) {
            const int k = m_child[i];
            if (k >= kNodes)
                m_parent[k] = i;
            else
                m_parent[k] = m_parent[k + 1] = i;
        }
    }

    unsigned m_freq[kNodes + 1];
    int m_parent[kNodes + kSymbols];
    int m_child[kNodes];
};

} // namespace

bool DecodeLh1(TCompLHAThreadSafety& pump, std::uint64_t expandedSize)
{
    if (expandedSize == 0)
        return false;
    const TPositionCode& positions = PositionCode();
    std::vector<unsigned char> ring(kRingSize, 0);
    std::memset(ring.data(), ' ', kRingStart);
    auto huffman = std::make_unique<TAdaptiveHuffman>();
    TBitReader bits(pump);
    unsigned r = kRingStart;
    std::uint64_t remaining = expandedSize;

    while (remaining > 0) {
        const int c = huffman->Decode(bits);
        if (c < 256) {
            if (bits.Overrun())
                return true;
            ring[r] = static_cast<unsigned char>(c);
            r = (r + 1) & (kRingSize - 1);
            pump.PutByte(static_cast<std::uint8_t>(c));
            --remaining;
            continue;
        }
        unsigned i = bits.Get(8);
        const int len = positions.ByteLength[i];
        const unsigned upper = positions.Upper[i];
        i = (i << (len - 2)) | bits.Get(len - 2);
        const unsigned position = (upper << 6) | (i & 63);
        if (bits.Overrun())
            return true;
        unsigned from = (r - position - 1) & (kRingSize - 1);
        const unsigned length = static_cast<unsigned>(std::min<std::uint64_t>(static_cast<unsigned>(c - 253), remaining));
        for (unsigned k = 0; k < length; ++k) {
            const unsigned char b = ring[from];
            ring[r] = b;
            r = (r + 1) & (kRingSize - 1);
            from = (from + 1) & (kRingSize - 1);
            pump.PutByte(b);
        }
        remaining -= length;
    }
    return false;
}

void EncodeLh1(TCompLHAThreadSafety& pump)
{
    const TPositionCode& positions = PositionCode();
    auto huffman = std::make_unique<TAdaptiveHuffman>();
    auto finder = std::make_unique<TMatchFinder>(pump, kRingStart, kMaxMatch);
    TBitWriter out(pump);

    while (finder->Available() > 0) {
        unsigned distance = 0;
        const unsigned length = finder->Find(distance);
        if (length < kMinMatch) {
            huffman->Encode(out, finder->Current()[0]);
            finder->Advance();
            continue;
        }
        huffman->Encode(out, static_cast<int>(length) + 253);
        const unsigned position = distance - 1;
        const unsigned upper = position >> 6;
        out.Put(positions.Length[upper], positions.Code[upper]);
        out.Put(6, position & 63);
        finder->Advance();
        for (unsigned k = 1; k < length; ++k) {
            finder->Insert();
            finder->Advance();
        }
    }
    out.Finish();
}
