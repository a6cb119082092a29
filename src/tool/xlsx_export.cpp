// The .xlsx form of the export table, written as SpreadsheetML parts in a zip
// archive. The sheet goes row by row into the compressor, so what is held is
// the compressed workbook (about 100 bytes a row) and each distinct text once,
// in the shared-string table, as spreadsheet programs keep them.
#include "export_table.h"

#include "errors.h"
#include "file_io.h"
#include "xlsx_text.h"
#include "zip_writer.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// What a worksheet holds.
constexpr int kXlsxMaxRows = 1048576;
constexpr int kXlsxMaxColumns = 16384;
// Compared with QString::size(), so it counts UTF-16 units. The error text in StringIndex repeats
// the number and has to change with it.
constexpr int kXlsxMaxCellText = 32767;
// Also stands unquoted before the '!' of the filter's defined name; a name with blanks would need
// quotes there.
constexpr std::string_view kXlsxSheetName = "Ergebnisse";

// Cell styles, in the order of cellXfs in the style part.
constexpr std::string_view kXlsxBoldStyle = "1";
// Used for date cells when the row brings no style of its own. Style 0, plain, is the default and
// is not written.
constexpr std::string_view kXlsxDateStyle = "2";

// A constant expression, so it is ready when the strings below are built from it at program start.
constexpr std::string_view kXlsxXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kXlsxMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kXlsxRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string XlsxPart(std::string_view body)
{
    std::string part(kXlsxXmlHead);
    part += body;
    return part;
}

// Gives the content type of each part in the archive. The .rels parts are covered by the default
// for their extension; a new XML part with a type of its own needs an Override here, under the
// same name as it is added to the zip.
const std::string kXlsxContentTypes = XlsxPart(
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>");

// The entry point of the package: leads from its root to the workbook and the two property parts.
// The targets are relative to the root.
const std::string kXlsxRootRelations = XlsxPart(
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/>"
    "</Relationships>");

// The workbook's sheet element refers to rId1, so that id must stay with the worksheet. Targets
// are relative to xl/, where the workbook lies.
const std::string kXlsxWorkbookRelations = XlsxPart(
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/>"
    "</Relationships>");

const std::string kXlsxApp = XlsxPart(
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Application>Kalvuna</Application></Properties>");

// Fonts: regular and bold; the two fills every style part starts with; cell
// formats: plain, bold (header), date.
const std::string kXlsxStyles = XlsxPart(
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/></numFmts>"
    "<fonts count=\"2\">"
    "<font><sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "</fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"3\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/><tableStyles count=\"0\"/>"
    "</styleSheet>");

// The header row stays in view while the rows scroll.
const std::string kXlsxSheetStart = XlsxPart(std::string("<worksheet xmlns=\"") + std::string(kXlsxMainNs) +
                                             "\" xmlns:r=\"" + std::string(kXlsxRelNs) +
                                             "\">"
                                             "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                                             "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" "
                                             "state=\"frozen\"/>"
                                             "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/>"
                                             "</sheetView></sheetViews>"
                                             "<sheetFormatPr defaultRowHeight=\"15\"/>");

// The schema fixes the order of a worksheet's elements: the margins come after the rows and the
// filter, so this is written last.
const std::string kXlsxSheetEnd = "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                                  "header=\"0.3\" footer=\"0.3\"/></worksheet>";

// 0 → A, 25 → Z, 26 → AA.
void AppendColumnName(std::string& out, int column)
{
    // Three letters are enough for the 16384 columns a sheet holds, the last being XFD.
    char letters[4];
    int count = 0;
    // There is no zero digit, hence the n - 1. The letters come out last one first: column 27
    // starts with n = 28, gives B, then n = 1 gives A, and the loop below turns them round to AB.
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters[count++] = static_cast<char>('A' + (n - 1) % 26);
    while (count > 0)
        out += letters[--count];
}

// Spreadsheets count days from 1899-12-30 and keep a 29 February 1900 that
// never was; dates before it are one day lower.
std::optional<long long> XlsxDateSerial(const QDate& date)
{
    // Without a serial the caller goes on to the field's text, so a date before 1900 is not lost
    // if the text holds it.
    if (!date.isValid() || date.year() < 1900 || date.year() > 9999)
        return std::nullopt;
    const long long days = QDate(1899, 12, 30).daysTo(date);
    // 1 March 1900 is 61 days after the start and keeps 61; 28 February is 60 days after it and
    // becomes 59, which leaves 60 for the day that never was.
    return date < QDate(1900, 3, 1) ? days - 1 : days;
}

// Calls go Header (if wanted), Row for each row, then Finish once. The sheet's zip entry is open
// from the constructor until Finish, while the shared strings and the table's size build up in
// memory; the parts that depend on them are written after the sheet.
class TXlsxExport final : public TExportTable {
public:
    explicit TXlsxExport(const std::string& path) : m_file(PathFromText(path)), m_zip(m_file)
    {
        m_zip.Add("[Content_Types].xml", kXlsxContentTypes);
        m_zip.Add("_rels/.rels", kXlsxRootRelations);
        m_zip.Add("docProps/app.xml", kXlsxApp);
        m_zip.Add("docProps/core.xml", CoreProperties());
        // Left open on purpose: the rows are written into this entry as they arrive, and Finish
        // ends it.
        m_zip.Begin("xl/worksheets/sheet1.xml");
        m_zip.Write(kXlsxSheetStart);
    }

    void Header(const std::vector<QString>& names) override
    {
        // Has to come before AddRow, which would otherwise start the rows itself without column
        // widths.
        StartRows(names);
        std::vector<TExportField> fields;
        // With neither number nor date the name is written as text, so a header such as "2024"
        // does not turn into a number.
        for (const QString& name : names)
            fields.push_back(TExportField{name, std::nullopt, {}});
        AddRow(fields, kXlsxBoldStyle);
    }

    // The empty style means plain cells, and lets dates take the date style.
    void Row(const std::vector<TExportField>& fields) override { AddRow(fields, {}); }

    void Finish() override
    {
        // Opens the row section for a table that got neither header nor rows, so that the closing
        // tag has its partner.
        StartRows({});
        m_zip.Write("</sheetData>");
        // The filter covers the header and every row: "A1:X100001" in the
        // sheet, "$A$1:$X$100001" in the workbook's name for it.
        std::string range;
        // A table without columns has no range to filter and gets neither the filter nor the name.
        // Three columns and five rows, header included, give A1:C5 and $A$1:$C$5.
        if (m_columns > 0) {
            std::string lastColumn;
            AppendColumnName(lastColumn, m_columns - 1);
            const std::string lastRow = std::to_string(std::max(m_row, 1));
            m_zip.Write("<autoFilter ref=\"A1:" + lastColumn + lastRow + "\"/>");
            range = "$A$1:$" + lastColumn + '$' + lastRow;
        }
        m_zip.Write(kXlsxSheetEnd);
        m_zip.End();

        m_zip.Begin("xl/sharedStrings.xml");
        // count is the number of cells that show a text, uniqueCount the number of distinct texts:
        // "mg" in 100 cells adds 100 to the first and 1 to the second. Both are final only now
        // that the last row is in.
        m_zip.Write(XlsxPart("<sst xmlns=\"" + std::string(kXlsxMainNs) + "\" count=\"" +
                            std::to_string(m_stringUses) + "\" uniqueCount=\"" + std::to_string(m_stringIndex.size()) +
                            "\">"));
        // Already complete <si> elements, in the order of the indices the cells hold.
        m_zip.Write(m_strings);
        m_zip.Write("</sst>");
        m_zip.End();

        std::string workbook = "<workbook xmlns=\"" + std::string(kXlsxMainNs) + "\" xmlns:r=\"" +
                               std::string(kXlsxRelNs) +
                               "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\"" +
                               std::string(kXlsxSheetName) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
        // The filter's range is also a hidden name, which is how spreadsheet
        // programs find the filtered rows.
        if (!range.empty())
            workbook += "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">" +
                        std::string(kXlsxSheetName) + '!' + range + "</definedName></definedNames>";
        workbook += "</workbook>";
        // Follows the sheet because the filter's range is known only after the last row. Readers
        // find parts by name, so their order in the archive is free.
        m_zip.Add("xl/workbook.xml", XlsxPart(workbook));
        m_zip.Add("xl/_rels/workbook.xml.rels", kXlsxWorkbookRelations);
        m_zip.Add("xl/styles.xml", kXlsxStyles);
        // The archive has to be completed before the file is committed; no other method commits
        // it.
        m_zip.Finish();
        m_file.Commit();
    }

private:
    static std::string CoreProperties()
    {
        // The Z in the text means UTC, so the time must be taken in UTC as well.
        const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        return XlsxPart("<cp:coreProperties "
                        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                        "<dc:creator>Kalvuna</dc:creator><dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
                        now.toStdString() + "</dcterms:created></cp:coreProperties>");
    }

    // Columns as wide as their header and its filter button, so that the
    // names can be read at once; the rows are not known yet.
    void StartRows(const std::vector<QString>& names)
    {
        // Only the first call has an effect. AddRow and Finish call this too, with no names, to be
        // sure that the row section is open.
        if (m_rowsStarted)
            return;
        m_rowsStarted = true;
        if (!names.empty()) {
            std::string columns = "<cols>";
            for (std::size_t i = 0; i < names.size(); ++i) {
                // In characters, with 6 added for the button and kept within 12 to 60: a name of 3
                // gets 12, one of 20 gets 26, one of 100 gets 60.
                const auto width = std::clamp<qsizetype>(names[i].size() + 6, 12, 60);
                columns += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) + "\" width=\"" +
                           std::to_string(width) + "\" customWidth=\"1\"/>";
            }
            columns += "</cols>";
            // Column widths must stand before the row section in the sheet, so they cannot be
            // corrected once rows are written.
            m_zip.Write(columns);
        }
        m_zip.Write("<sheetData>");
    }

    // Writes one row, the header as well. A field becomes the first of these it can give: a finite
    // number, a date with a serial, a text that is not empty. The row is put together in m_rowXml
    // and passed on when complete, so an exception for a text that is too long leaves no half row
    // in the sheet.
    void AddRow(const std::vector<TExportField>& fields, std::string_view style)
    {
        StartRows({});
        // Checked before counting up, so the table may fill the sheet to its very last row. The
        // header takes one of these rows.
        if (m_row >= kXlsxMaxRows)
            throw EKalvunaError("The table has more rows than a worksheet holds.");
        if (fields.size() > static_cast<std::size_t>(kXlsxMaxColumns))
            throw EKalvunaError("The table has more columns than a worksheet holds.");
        ++m_row;
        // Rows may differ in length; the filter spans the widest.
        m_columns = std::max(m_columns, static_cast<int>(fields.size()));
        const std::string rowNumber = std::to_string(m_row);
        m_rowXml.clear();
        m_rowXml += "<row r=\"";
        m_rowXml += rowNumber;
        m_rowXml += "\">";
        for (int col = 0; col < static_cast<int>(fields.size()); ++col) {
            const TExportField& field = fields[col];
            // Writes a cell's opening up to its value. Each step closes the quote of the attribute
            // before it, so style and type can be left out independently: <c r="B3" s="1"
            // t="s"><v>.
            auto open = [&](std::string_view cellStyle, std::string_view type) {
                m_rowXml += "<c r=\"";
                AppendColumnName(m_rowXml, col);
                m_rowXml += rowNumber;
                if (!cellStyle.empty()) {
                    m_rowXml += "\" s=\"";
                    m_rowXml += cellStyle;
                }
                if (!type.empty()) {
                    m_rowXml += "\" t=\"";
                    m_rowXml += type;
                }
                m_rowXml += "\"><v>";
            };
            // Room for the longest output of to_chars here: 24 characters for a double in its
            // shortest exact form, 20 for a long long.
            char number[32];
            // A cell cannot hold infinity or NaN as a number, so such a field falls through to its
            // date or text.
            if (field.Number && std::isfinite(*field.Number)) {
                open(style, {});
                const auto end = std::to_chars(number, number + sizeof number, *field.Number).ptr;
                m_rowXml.append(number, end);
            } else if (const std::optional<long long> serial = XlsxDateSerial(field.Date)) {
                // A style given for the whole row wins over the date format.
                open(style.empty() ? kXlsxDateStyle : style, {});
                const auto end = std::to_chars(number, number + sizeof number, *serial).ptr;
                m_rowXml.append(number, end);
            } else if (!field.Text.isEmpty()) {
                // Type "s" says that the value is an index into the shared strings, not the text
                // itself.
                open(style, "s");
                const auto end = std::to_chars(number, number + sizeof number, StringIndex(field.Text, static_cast<std::size_t>(col))).ptr;
                m_rowXml.append(number, end);
            } else {
                // An empty cell is simply omitted. The cells after it keep their place because
                // each names its own column and row.
                continue;
            }
            m_rowXml += "</v></c>";
        }
        m_rowXml += "</row>";
        m_zip.Write(m_rowXml);
    }

    // Returns the text's place in the shared strings and adds it on first use. The field is the
    // column, passed on in the exception to tell which one holds the text that is too long.
    std::uint32_t StringIndex(const QString& text, std::size_t field)
    {
        // Counted before the lookup, since repeated texts are uses too.
        ++m_stringUses;
        const auto found = m_stringIndex.constFind(text);
        if (found != m_stringIndex.cend())
            return *found;
        // Checked for new texts alone; one that is found has passed this before.
        if (text.size() > kXlsxMaxCellText)
            throw EExportTextTooLong("A text of " + std::to_string(text.size()) +
                                         " characters is longer than a worksheet cell holds (32767).",
                                     field, text.size());
        // The size before the insertion is the position of the <si> element appended below. Insert
        // and append must stay paired, or cells would show other texts.
        const std::uint32_t index = static_cast<std::uint32_t>(m_stringIndex.size());
        m_stringIndex.insert(text, index);
        // Kept in a variable because the view points into its bytes. The text is not empty here,
        // as AddRow checks, which front() and back() below rely on.
        const QByteArray utf8 = text.toUtf8();
        const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        // Blanks at either end and line breaks are kept only when asked for.
        const bool preserve = text.front().isSpace() || text.back().isSpace() || text.contains(QLatin1Char('\n'));
        m_strings += preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        AppendXlsxText(m_strings, view);
        m_strings += "</t></si>";
        return index;
    }

    // Declared before m_zip, which is constructed with a reference to it; members are built in
    // this order and destroyed in reverse.
    TFileReplacement m_file;
    TZipWriter m_zip;
    bool m_rowsStarted = false;
    // Rows counted so far, header included, which is also the 1-based number of the latest row.
    int m_row = 0;
    int m_columns = 0;
    // A member rather than a local, so that its memory can be reused from row to row.
    std::string m_rowXml;
    // Each distinct text with its index. Together with m_strings it grows with the number of
    // different texts, not with the number of rows.
    QHash<QString, std::uint32_t> m_stringIndex;
    std::uint64_t m_stringUses = 0;
    std::string m_strings;
};

} // namespace

// The constructor already writes the first parts, so errors in opening or writing the file can
// show here, before any row.
std::unique_ptr<TExportTable> MakeXlsxExport(const std::string& path) { return std::make_unique<TXlsxExport>(path); }
