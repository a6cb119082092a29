// Any text of a lab file, escaped for a workbook's text element, is
// well-formed XML and reads back as the same text: parsed as XML, then with
// the spreadsheet's _xHHHH_ escapes decoded as a spreadsheet program does.
#include "xlsx_text.h"

#include <QString>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Left to right, each _xHHHH_ becomes the UTF-16 unit HHHH.
QString DecodeEscapes(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            int code = 0;
            bool hex = true;
            for (int k = 2; k < 6; ++k) {
                const int digit = text[i + k].unicode() < 0x80 ? HexValue(static_cast<char>(text[i + k].unicode())) : -1;
                hex = hex && digit >= 0;
                code = code * 16 + digit;
            }
            if (hex) {
                out += QChar(static_cast<char16_t>(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// UTF-8 as it is: a leading U+FEFF is a character of the text here, not a
// byte order mark to drop.
QString FromUtf8(const char* data, std::size_t size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(data, static_cast<qsizetype>(size)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The export hands over what Qt made of a lab file's text: valid UTF-8.
    const QString text = FromUtf8(reinterpret_cast<const char*>(data), size);
    const QByteArray utf8 = text.toUtf8();
    std::string element = "<t>";
    AppendXlsxText(element, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    element += "</t>";

    // Only the characters XML allows: no C0 controls but tab and line feed,
    // and no literal carriage return, which a parser would turn into a line feed.
    for (const char c : element) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
            std::abort();
    }
    const QString written = FromUtf8(element.data(), element.size());
    if (written.contains(QChar(0xFFFE)) || written.contains(QChar(0xFFFF)))
        std::abort();

    pugi::xml_document doc;
    if (!doc.load_buffer(element.data(), element.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                         pugi::encoding_utf8))
        std::abort();
    const char* content = doc.child("t").text().get();
    const QString read = DecodeEscapes(FromUtf8(content, std::strlen(content)));
    if (read != text)
        std::abort();
    return 0;
}
