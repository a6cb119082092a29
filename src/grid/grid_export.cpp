#include "grid_export.h"

#include "entry_grid.h"
#include "errors.h"
#include "file_io.h"
#include "translate.h"
#include "write_failure.h"
#include "xls_biff8.h"

#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QStringBuilder>
#include <QXmlStreamWriter>

#include <stdexcept>
#include <vector>

namespace {

struct TExportSource {
    const TGridTableView* view;
    std::vector<int> records;
    std::vector<int> columns;
};

TExportSource Source(const TGridTableView* view, bool allRecords)
{
    TExportSource s{view, allRecords ? view->RecordsInDisplayOrder() : view->SelectedRecords(),
                    view->VisibleColumnsInOrder()};
    return s;
}

QString Caption(const TExportSource& s, int column)
{
    return OneLineCaption(s.view->Model()->Column(column).Caption);
}

// Quotes a clipboard or text-file field that holds a separator, a line break
// or a leading quote, the way spreadsheets read it back.
QString Field(const QString& text)
{
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
        !text.startsWith(QLatin1Char('"')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString TabText(const TExportSource& s, bool withCaptions)
{
    QString out;
    auto line = [&](auto&& cellText) {
        for (size_t i = 0; i < s.columns.size(); ++i) {
            if (i > 0)
                out += QLatin1Char('\t');
            out += Field(cellText(s.columns[i]));
        }
        out += QStringLiteral("\r\n");
    };
    if (withCaptions)
        line([&](int c) { return Caption(s, c); });
    for (int record : s.records)
        line([&](int c) { return s.view->DisplayText(record, c); });
    return out;
}

// XML 1.0 forbids most control characters, also escaped.
QString XmlSafe(const QString& text)
{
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

QByteArray XmlBytes(const TExportSource& s)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Table"));
    xml.writeAttribute(QStringLiteral("Name"), XmlSafe(s.view->Grid() ? s.view->Grid()->objectName() : QString()));
    xml.writeStartElement(QStringLiteral("Columns"));
    for (int c : s.columns) {
        xml.writeStartElement(QStringLiteral("Column"));
        xml.writeAttribute(QStringLiteral("Name"), XmlSafe(s.view->Model()->Column(c).Name));
        xml.writeAttribute(QStringLiteral("Type"), ValueTypeName(s.view->Model()->Column(c).ValueType));
        xml.writeCharacters(XmlSafe(Caption(s, c)));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Rows"));
    for (int record : s.records) {
        xml.writeStartElement(QStringLiteral("Row"));
        for (int c : s.columns)
            xml.writeTextElement(QStringLiteral("Cell"), XmlSafe(s.view->DisplayText(record, c)));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QString HtmlCell(const QString& text)
{
    QString escaped = XmlSafe(text).toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    escaped.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    return escaped;
}

QByteArray HtmlBytes(const TExportSource& s)
{
    const QString title = s.view->Grid() ? s.view->Grid()->TitleText() : QString();
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") %
                  title.toHtmlEscaped() % QStringLiteral("</title>\n</head>\n<body>\n<table border=\"1\">\n<thead>\n<tr>");
    for (int c : s.columns)
        out += QStringLiteral("<th>") % HtmlCell(Caption(s, c)) % QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    for (int record : s.records) {
        out += QStringLiteral("<tr>");
        for (int c : s.columns) {
            const QString text = s.view->DisplayText(record, c);
            out += QStringLiteral("<td>") % (text.isEmpty() ? QStringLiteral("&nbsp;") : HtmlCell(text)) %
                   QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

QByteArray XlsBytes(const TExportSource& s)
{
    xls::Table table;
    table.rows = 1 + static_cast<int>(s.records.size());
    table.columns = static_cast<int>(s.columns.size());
    for (int c : s.columns)
        table.widthsPx.push_back(s.view->ColumnWidthKept(c));
    const TEntryTableModel* model = s.view->Model();
    table.cell = [&](int row, int column, xls::Cell& out) {
        const int c = s.columns[static_cast<size_t>(column)];
        QString text;
        if (row == 0) {
            text = Caption(s, c);
        } else {
            const int record = s.records[static_cast<size_t>(row - 1)];
            const TEntryCell& cell = model->Cell(record, c);
            if (model->Column(c).ValueType == TColumnValueType::Number && !cell.Text.isEmpty()) {
                out.kind = xls::Cell::Kind::Number;
                out.number = cell.Value;
                return;
            }
            text = s.view->DisplayText(record, c);
        }
        out.kind = xls::Cell::Kind::Text;
        out.text = text.toStdU16String();
    };
    const QString sheet = s.view->Grid() ? s.view->Grid()->TitleText() : TranslateText(QStringLiteral("Tabelle"));
    try {
        const std::string bytes = xls::BuildXlsFile(table, sheet.toStdU16String());
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } catch (const std::runtime_error& e) {
        throw EKalvunaError(e.what());
    }
}

void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    try {
        ReplaceFileContents(QFile::encodeName(fileName).toStdString(),
                            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const EFileWriteError& error) {
        throw EKalvunaError(WriteFailureText(fileName, error, QStringLiteral("\r\r")).toStdString());
    }
}

} // namespace

QString ExportExtension(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Text: return QStringLiteral("txt");
    case TExportFormat::Excel: return QStringLiteral("xls");
    case TExportFormat::Xml: return QStringLiteral("xml");
    case TExportFormat::Html: return QStringLiteral("html");
    }
    return {};
}

QString OneLineCaption(const QString& caption)
{
    QString s = caption;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    s.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    s.replace(QStringLiteral("-\r"), QString());
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    while (s.contains(QStringLiteral("  ")))
        s.replace(QStringLiteral("  "), QStringLiteral(" "));
    return s.trimmed();
}

QString ClipboardText(const TGridTableView* view, bool allRecords, bool withCaptions)
{
    return TabText(Source(view, allRecords), withCaptions);
}

QString SelectedBlockText(const TGridTableView* view)
{
    const QItemSelectionModel* selection = view->selectionModel();
    const QItemSelection ranges = selection->selection();
    const QAbstractItemModel* shown = view->model();
    if (ranges.isEmpty()) {
        const QModelIndex current = view->currentIndex();
        if (!current.isValid())
            return {};
        const QModelIndex source = view->Proxy()->mapToSource(current);
        return Field(view->DisplayText(source.row(), source.column())) + QStringLiteral("\r\n");
    }
    // The block spans every row and column with a selected cell; cells of it
    // that are not selected stay empty, as in a spreadsheet.
    std::vector<bool> rowUsed(static_cast<size_t>(shown->rowCount()), false);
    std::vector<bool> columnUsed(static_cast<size_t>(shown->columnCount()), false);
    for (const QItemSelectionRange& range : ranges) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rowUsed[static_cast<size_t>(r)] = true;
        for (int c = range.left(); c <= range.right(); ++c)
            columnUsed[static_cast<size_t>(c)] = true;
    }
    std::vector<int> columns;
    for (int c : view->VisibleColumnsInOrder())
        if (columnUsed[static_cast<size_t>(c)])
            columns.push_back(c);
    const bool wholeRanges = ranges.size() == 1;
    QString out;
    for (int row = 0; row < static_cast<int>(rowUsed.size()); ++row) {
        if (!rowUsed[static_cast<size_t>(row)])
            continue;
        const int record = view->RecordAtRow(row);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += QLatin1Char('\t');
            const QModelIndex index = shown->index(row, columns[i]);
            if (wholeRanges || selection->isSelected(index))
                out += Field(view->DisplayText(record, columns[i]));
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

void ExportGrid(const TGridTableView* view, TExportFormat format, const QString& fileName)
{
    const TExportSource s = Source(view, true);
    switch (format) {
    case TExportFormat::Text: {
        // UTF-8 with a byte-order mark, so spreadsheet programs keep umlauts.
        WriteAll(fileName, QByteArray("\xEF\xBB\xBF") + TabText(s, true).toUtf8());
        return;
    }
    case TExportFormat::Excel: WriteAll(fileName, XlsBytes(s)); return;
    case TExportFormat::Xml: WriteAll(fileName, XmlBytes(s)); return;
    case TExportFormat::Html: WriteAll(fileName, HtmlBytes(s)); return;
    }
}
