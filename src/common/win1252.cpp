/*
 * Converts text between Windows-1252 and Unicode and compares Windows-1252 text without regard to
 * case. Bytes 0x80 to 0x9F go through one 32-entry table, read by index when decoding and searched
 * when encoding; the other bytes equal their Unicode values. The UTF-8 functions build on the
 * single-character ones, and case mapping uses two tables computed at compile time.
 */
#include "win1252.h"

#include <array>

namespace {

// Indexed by byte minus 0x80, so 0x80 gives 0x20AC, the euro sign. The five bytes without a
// character, such as 0x81, map to themselves and so survive a round trip.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct TCaseTables {
    std::array<unsigned char, 256> Upper{};
    std::array<unsigned char, 256> Lower{};
};

// Built from the lower-case letters; every one has exactly one capital.
constexpr TCaseTables MakeCaseTables()
{
    TCaseTables t;
    // Every byte starts as its own partner, so digits, signs and letters without a pair stay
    // unchanged.
    for (int b = 0; b < 256; ++b)
        t.Upper[b] = t.Lower[b] = static_cast<unsigned char>(b);
    auto pair = [&t](int lower, int upper) {
        t.Upper[lower] = static_cast<unsigned char>(upper);
        t.Lower[upper] = static_cast<unsigned char>(lower);
    };
    for (int b = 'a'; b <= 'z'; ++b)
        pair(b, b - 0x20);
    // Stops before 0xFF: 0xFF - 0x20 is 0xDF, which is ß and not a capital, so ÿ is paired
    // separately below.
    for (int b = 0xE0; b <= 0xFE; ++b) {
        if (b != 0xF7) // ÷ has no capital; × (0xD7) sits in its place
            pair(b, b - 0x20);
    }
    pair(0x9A, 0x8A); // š Š
    pair(0x9C, 0x8C); // œ Œ
    pair(0x9E, 0x8E); // ž Ž
    pair(0xFF, 0x9F); // ÿ Ÿ
    return t;
}

constexpr TCaseTables kCase = MakeCaseTables();

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // 0x20AC becomes 0xE2 0x82 0xAC: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

char16_t Win1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHighControls[byte - 0x80];
    return byte;
}

int UnicodeToWin1252(char16_t ch)
{
    // 0x80 to 0x9F are left to the table search: U+0081 is found there, while U+0080 is not and
    // gives -1.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == ch)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

unsigned char UpperWin1252(unsigned char byte)
{
    return kCase.Upper[byte];
}

unsigned char LowerWin1252(unsigned char byte)
{
    return kCase.Lower[byte];
}

bool SameTextAnsi(std::string_view a, std::string_view b)
{
    // One byte is one character here, so texts of different length can't match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (kCase.Upper[static_cast<unsigned char>(a[i])] != kCase.Upper[static_cast<unsigned char>(b[i])])
            return false;
    }
    return true;
}

std::string Win1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char b : bytes)
        AppendUtf8(out, Win1252ToUnicode(b));
    return out;
}

std::string Utf8ToWin1252(std::string_view utf8, char replacement)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += replacement;
            ++i;
            continue;
        }
        if (i + len > utf8.size()) {
            out += replacement;
            break;
        }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += replacement;
            // Steps over the lead byte only, so the byte that broke the sequence is read again:
            // 0xC3 0x41 gives the replacement and then "A".
            ++i;
            continue;
        }
        i += len;
        // The range test must come before the cast, which keeps 16 bits: U+120AC would otherwise
        // turn into 0x20AC and come out as a euro sign.
        const int b = cp < 0x10000 ? UnicodeToWin1252(static_cast<char16_t>(cp)) : -1;
        out += b < 0 ? replacement : static_cast<char>(b);
    }
    return out;
}
