/*
 * Converts between Windows-1252 bytes and Qt text one code unit at a time through the table
 * functions of win1252.h; the two LabTextToBytes overloads differ in whether an unmappable
 * character stops the conversion or is replaced.
 */
#include "win1252_text.h"

#include "win1252.h"

QString LabText(std::string_view bytes)
{
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const unsigned char b : bytes)
        *dst++ = QChar(Win1252ToUnicode(b));
    return out;
}

bool LabTextToBytes(QStringView text, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar ch : text) {
        const int b = UnicodeToWin1252(ch.unicode());
        if (b < 0)
            return false;
        bytes += static_cast<char>(b);
    }
    return true;
}

std::string LabTextToBytes(QStringView text, char replacement)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = UnicodeToWin1252(text[i].unicode());
        if (b >= 0) {
            bytes += static_cast<char>(b);
            continue;
        }
        // The high half of a surrogate pair writes the replacement and its low half is skipped; a
        // lone surrogate also costs one byte.
        bytes += replacement;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return bytes;
}
