#include "qt_text.h"

#include "win1252.h"

#include <QTextDocument>

QString FromWin1252(std::string_view bytes)
{
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* dst = out.data();
    for (unsigned char b : bytes)
        *dst++ = QChar(Win1252ToUnicode(b));
    return out;
}

std::string ToWin1252(const QString& text, char replacement)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        const int b = UnicodeToWin1252(ch.unicode());
        out += b < 0 ? replacement : static_cast<char>(b);
    }
    return out;
}

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString PlainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
