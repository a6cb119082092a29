/*
 * Turns a shown table into the bytes of an export file and writes them to disk. ExportTable looks
 * up the format in kExportFormats, calls that entry's writer and hands the finished bytes to
 * WriteAll, so a table that cannot be converted fails before the target file is touched. The
 * writers share no state: they read the table and return a byte array. The XML and HTML writers
 * pass their cell texts through XmlSafe first.
 */
#include "grid_export.h"

#include "errors.h"
#include "file_io.h"
#include "program_paths.h"
#include "translate.h"
#include "write_failure.h"
#include "xls_biff8.h"

#include <QFile>
#include <QStringBuilder>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace {

// XML 1.0 forbids most control characters, also escaped.
QString XmlSafe(const QString& text)
{
    // One code unit in gives one out, so the reserved size fits exactly: a vertical tab (0x0B)
    // becomes U+FFFD, while tab, LF and CR stay. Surrogate halves lie above 0x20 and pass
    // unchanged, which keeps characters outside the basic plane whole.
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u != 0xFFFE && u != 0xFFFF))
            out += ch;
        else
            out += QChar(0xFFFD);
    }
    return out;
}

} // namespace

QByteArray TextExportBytes(const TShownTable& table)
{
    return QByteArray("\xEF\xBB\xBF") + TabSeparatedText(table, true).toUtf8();
}

QByteArray XmlExportBytes(const TShownTable& table)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Table"));
    xml.writeAttribute(QStringLiteral("Name"), XmlSafe(table.Name));
    xml.writeStartElement(QStringLiteral("Columns"));
    for (const TShownTableColumn& column : table.Columns) {
        xml.writeStartElement(QStringLiteral("Column"));
        xml.writeAttribute(QStringLiteral("Name"), XmlSafe(column.Name));
        xml.writeAttribute(QStringLiteral("Type"), ValueTypeName(column.ValueType));
        xml.writeCharacters(XmlSafe(OneLineCaption(column.Caption)));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Rows"));
    for (const TShownRow& row : table.Rows) {
        xml.writeStartElement(QStringLiteral("Row"));
        // An empty text still writes its Cell element. Cells carry no column name, so a reader
        // matches them to the Column elements by position.
        for (const QString& text : row.Texts)
            xml.writeTextElement(QStringLiteral("Cell"), XmlSafe(text));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

namespace {

QString HtmlCell(const QString& text)
{
    // Escaping comes before the line breaks are replaced, or the inserted <br> tags would be
    // escaped too. "a<b", CR LF, "c" becomes "a&lt;b<br>c".
    QString escaped = XmlSafe(text).toHtmlEscaped();
    // The pair goes first; replacing single CR and LF before it would turn one Windows line end
    // into two breaks.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    return escaped;
}

} // namespace

QByteArray HtmlExportBytes(const TShownTable& table)
{
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") %
                  table.Title.toHtmlEscaped() %
                  QStringLiteral("</title>\n</head>\n<body>\n<table border=\"1\">\n<thead>\n<tr>");
    for (const TShownTableColumn& column : table.Columns)
        out += QStringLiteral("<th>") % HtmlCell(OneLineCaption(column.Caption)) % QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    for (const TShownRow& row : table.Rows) {
        out += QStringLiteral("<tr>");
        for (const QString& text : row.Texts)
            out += QStringLiteral("<td>") % (text.isEmpty() ? QStringLiteral("&nbsp;") : HtmlCell(text)) %
                   QStringLiteral("</td>");
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray XlsExportBytes(const TShownTable& table)
{
    xls::Table sheetTable;
    // One row more than the table has, for the captions: sheet row 0 holds them and sheet row n
    // reads table.Rows[n - 1].
    sheetTable.rows = 1 + static_cast<int>(table.Rows.size());
    sheetTable.columns = static_cast<int>(table.Columns.size());
    for (const TShownTableColumn& column : table.Columns)
        sheetTable.widthsPx.push_back(column.Width);
    // The callback captures the table by reference, so it must not be called after this function
    // returns.
    sheetTable.cell = [&](int row, int column, xls::Cell& out) {
        const auto c = static_cast<size_t>(column);
        QString text;
        if (row == 0) {
            text = OneLineCaption(table.Columns[c].Caption);
        } else {
            const TShownRow& shown = table.Rows[static_cast<size_t>(row - 1)];
            // A cell with a number is stored as that number and its display text is dropped; a
            // cell without one falls through to the text.
            if (const std::optional<double>& number = shown.Numbers[c]) {
                out.kind = xls::Cell::Kind::Number;
                out.number = *number;
                return;
            }
            text = shown.Texts.at(column);
        }
        out.kind = xls::Cell::Kind::Text;
        out.text = text.toStdU16String();
    };
    // Excel needs a sheet name.
    const QString sheet = table.Title.isEmpty() ? TranslateText(QStringLiteral("Tabelle")) : table.Title;
    // Callers expect EKalvunaError, so the builder's runtime errors are rethrown as that with the
    // same message.
    try {
        const std::string bytes = xls::BuildXlsFile(sheetTable, sheet.toStdU16String());
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } catch (const std::runtime_error& e) {
        throw EKalvunaError(e.what());
    }
}

namespace {

void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    // The view points into `bytes` without copying. A write error is rethrown with a message made
    // from the file name and the cause.
    try {
        ReplaceFileContents(FileSystemPath(fileName),
                            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const EFileWriteError& error) {
        throw EKalvunaError(WriteFailureText(fileName, error, QStringLiteral("\r\r")).toStdString());
    }
}

} // namespace

const TExportFormatInfo& ExportFormatInfo(TExportFormat format)
{
    // The index is not checked, so a new TExportFormat value needs its table entry at the same
    // position.
    return kExportFormats[static_cast<std::size_t>(format)];
}

QString ExportExtension(TExportFormat format)
{
    return QString::fromLatin1(ExportFormatInfo(format).Extension);
}

void ExportTable(const TShownTable& table, TExportFormat format, const QString& fileName)
{
    WriteAll(fileName, ExportFormatInfo(format).Write(table));
}
