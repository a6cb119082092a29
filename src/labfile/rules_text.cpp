/*
 * Converts between Windows-1252 bytes and Unicode text, one character per byte in both directions.
 */
#include "rules_text.h"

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
        // Stops at the first character without a Windows-1252 byte; `bytes` then holds only the
        // part before it.
        if (b < 0)
            return false;
        bytes += static_cast<char>(b);
    }
    return true;
}
