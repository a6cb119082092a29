#include "xlsx_text.h"

namespace {

bool IsXlsxHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_xHHHH" at `at`. The closing underscore is not asked for: it may come from
// the escape of the next character, and an underscore escaped once too often
// still reads back as one.
bool StartsXlsxEscape(std::string_view text, std::size_t at)
{
    return at + 5 < text.size() && text[at] == '_' && text[at + 1] == 'x' && IsXlsxHex(text[at + 2]) &&
           IsXlsxHex(text[at + 3]) && IsXlsxHex(text[at + 4]) && IsXlsxHex(text[at + 5]);
}

} // namespace

void AppendXlsxText(std::string& out, std::string_view utf8)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case '\t':
        case '\n': out += c; break;
        case '_': out += StartsXlsxEscape(utf8, i) ? "_x005F_" : "_"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "_x00";
                out += kHex[(c >> 4) & 0xF];
                out += kHex[c & 0xF];
                out += '_';
            } else if (c == '\xEF' && i + 2 < utf8.size() && utf8[i + 1] == '\xBF' &&
                       (utf8[i + 2] == '\xBE' || utf8[i + 2] == '\xBF')) {
                // U+FFFE and U+FFFF are not XML characters either.
                out += utf8[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
                i += 2;
            } else {
                out += c;
            }
        }
    }
}
