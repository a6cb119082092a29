/*
 * Builds an Excel BIFF8 workbook in memory and wraps it in a compound file. The globals come
 * first, with fonts, cell formats and the list of sheets, then one substream per sheet. Row 0 of
 * the source table holds the captions and is repeated on top of each sheet; the data rows are
 * shared out by kRowsPerSheet. Records refer to fonts and formats by their position in the
 * globals, so the order of writing there is part of the format.
 */
#include "xls_biff8.h"

#include "compound_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace xls {
namespace {

// Appends values low byte first, whatever the byte order of the machine. A record's length runs to
// the end of the buffer, so End() must be called before the next record begins.
class Writer {
public:
    std::string bytes;

    void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<uint32_t>(bits));
        u32(static_cast<uint32_t>(bits >> 32));
    }
    // Record header now, length patched by End().
    size_t Begin(uint16_t type)
    {
        u16(type);
        u16(0);
        // The index of the first body byte; the length field is the two bytes before it, which
        // End() fills in.
        return bytes.size();
    }
    void End(size_t start)
    {
        const size_t len = bytes.size() - start;
        // BIFF8 allows at most 8224 body bytes in one record, and longer data is not split here.
        if (len > 8224)
            throw std::runtime_error("internal error: BIFF record too long");
        bytes[start - 2] = static_cast<char>(len & 0xFF);
        bytes[start - 1] = static_cast<char>(len >> 8);
    }
    // String body: option byte then 8-bit (when every character fits) or
    // UTF-16LE characters.
    void Chars(const std::u16string& s)
    {
        // One character from 0x100 up makes the whole string wide: "Größe" takes one byte per
        // character, a text with "€" (0x20AC) two.
        const bool narrow = std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
        u8(narrow ? 0 : 1);
        for (char16_t c : s) {
            if (narrow)
                u8(static_cast<uint8_t>(c));
            else
                u16(static_cast<uint16_t>(c));
        }
    }
    void ShortString(const std::u16string& s)
    {
        // The count is one byte, so the text may have at most 255 characters; the font name and
        // the sheet names, cut to 31, fit.
        u8(static_cast<uint8_t>(s.size()));
        Chars(s);
    }
    void LongString(const std::u16string& s)
    {
        u16(static_cast<uint16_t>(s.size()));
        Chars(s);
    }
};

void Bof(Writer& w, uint16_t kind)
{
    const size_t r = w.Begin(0x0809);
    w.u16(0x0600);     // BIFF8
    w.u16(kind);       // 0x0005 workbook globals, 0x0010 worksheet
    w.u16(0x0DBB);     // build
    w.u16(0x07CC);     // year
    w.u32(0x00000041); // file history flags
    w.u32(0x00000006); // lowest BIFF version
    w.End(r);
}

void Eof(Writer& w)
{
    // This record has no body, so its zero length is written directly.
    w.u16(0x000A);
    w.u16(0);
}

void Font(Writer& w, bool bold)
{
    const size_t r = w.Begin(0x0031);
    w.u16(200);               // 10 pt
    w.u16(bold ? 1 : 0);      // attributes (bit 0 repeats the weight for older readers)
    w.u16(0x7FFF);            // automatic colour
    w.u16(bold ? 700 : 400);  // weight
    w.u16(0);                 // escapement
    w.u8(0);                  // underline
    w.u8(0);                  // family
    w.u8(0);                  // character set
    w.u8(0);
    w.ShortString(u"Arial");
    w.End(r);
}

void Xf(Writer& w, uint16_t font, bool style)
{
    const size_t r = w.Begin(0x00E0);
    w.u16(font);
    w.u16(0);                              // format "General"
    w.u16(style ? 0xFFF5 : 0x0001);        // style XF / locked cell with parent 0
    w.u8(0x20);                            // bottom aligned
    w.u8(0);
    w.u8(0);
    w.u8(style ? 0x00 : 0xF8);             // which attribute groups the cell XF sets
    w.u32(0);
    w.u32(0);
    w.u16(0x20C0);                         // default pattern colours
    w.End(r);
}

std::u16string Clip(const std::u16string& s)
{
    // A wide label takes 2 bytes per character plus 9 for row, column, format, count and option
    // byte. More than 4107 such characters would make End() throw, which limits how far
    // kMaxCellChars can be raised.
    return s.size() > static_cast<size_t>(kMaxCellChars) ? s.substr(0, kMaxCellChars) : s;
}

std::u16string SheetName(const std::u16string& base, int index, int count)
{
    // Excel refuses these characters in sheet names, and names longer than 31 characters.
    std::u16string name;
    for (char16_t c : base)
        if (c != u':' && c != u'\\' && c != u'/' && c != u'?' && c != u'*' && c != u'[' && c != u']')
            name.push_back(c);
    if (name.empty())
        name = u"Sheet";
    if (count > 1) {
        std::string suffix = " " + std::to_string(index + 1);
        // The base is cut before the number is added, so the number survives and the sheets' names
        // stay distinct. With " 2" as suffix, 29 characters of the base remain.
        name = name.substr(0, 31 - suffix.size());
        name.append(suffix.begin(), suffix.end());
    }
    return name.substr(0, 31);
}

void WriteSheet(Writer& w, const Table& table, int firstRow, int lastRow)
{
    Bof(w, 0x0010);
    const int rows = 1 + (lastRow - firstRow);
    for (size_t c = 0; c < table.widthsPx.size() && c < static_cast<size_t>(table.columns); ++c) {
        const size_t info = w.Begin(0x007D); // COLINFO, width in 1/256 of a character (about 7 px)
        w.u16(static_cast<uint16_t>(c));
        w.u16(static_cast<uint16_t>(c));
        // 70 pixels give 2560, which is 10 characters; the clamp keeps widths between 1 and 255
        // characters.
        w.u16(static_cast<uint16_t>(std::clamp(table.widthsPx[c] * 256 / 7, 256, 255 * 256)));
        w.u16(15);
        w.u16(0);
        w.u16(0);
        w.End(info);
    }
    const size_t r = w.Begin(0x0200); // DIMENSIONS
    w.u32(0);
    w.u32(static_cast<uint32_t>(rows));
    w.u16(0);
    w.u16(static_cast<uint16_t>(table.columns));
    w.u16(0);
    w.End(r);

    Cell cell;
    auto emit = [&](int sheetRow, int sourceRow, uint16_t xf) {
        for (int c = 0; c < table.columns; ++c) {
            // The cell is reused, so it is reset to keep a former text or number from showing
            // where the callback sets nothing.
            cell = Cell{};
            table.cell(sourceRow, c, cell);
            if (cell.kind == Cell::Kind::Number) {
                const size_t rec = w.Begin(0x0203);
                // Row numbers have 16 bits in the file, so kRowsPerSheet plus the caption row must
                // not exceed 65536.
                w.u16(static_cast<uint16_t>(sheetRow));
                w.u16(static_cast<uint16_t>(c));
                w.u16(xf);
                w.f64(cell.number);
                w.End(rec);
            } else if (cell.kind == Cell::Kind::Text && !cell.text.empty()) {
                // The text is stored in the cell's own record, so no shared string table is
                // needed. Empty texts write no record and leave the cell blank.
                const size_t rec = w.Begin(0x0204);
                w.u16(static_cast<uint16_t>(sheetRow));
                w.u16(static_cast<uint16_t>(c));
                w.u16(xf);
                w.LongString(Clip(cell.text));
                w.End(rec);
            }
        }
    };
    emit(0, 0, 16);
    // Sheet rows start again at 1 below the captions on each sheet, while source rows run on
    // through the table.
    for (int source = firstRow; source <= lastRow; ++source)
        emit(source - firstRow + 1, source, 15);

    const size_t window = w.Begin(0x023E); // WINDOW2
    w.u16(0x06B6);
    w.u16(0);
    w.u16(0);
    w.u32(0x00000040);
    w.u16(0);
    w.u16(0);
    w.u32(0);
    w.End(window);
    Eof(w);
}

} // namespace

std::string BuildWorkbookStream(const Table& table, const std::u16string& sheetName)
{
    if (table.columns > kMaxColumns)
        throw std::runtime_error("The table has " + std::to_string(table.columns) +
                                 " columns; an Excel file holds at most 256.");
    const int dataRows = std::max(0, table.rows - 1);
    // Rounds up, so one row more than kRowsPerSheet gives a second sheet; a table without data
    // still gets one, with just the captions.
    const int sheets = std::max(1, (dataRows + kRowsPerSheet - 1) / kRowsPerSheet);

    Writer g;
    Bof(g, 0x0005);
    size_t r = g.Begin(0x0042); // CODEPAGE: UTF-16
    g.u16(1200);
    g.End(r);
    r = g.Begin(0x003D); // WINDOW1
    g.u16(0);
    g.u16(0);
    g.u16(0x4000);
    g.u16(0x2000);
    g.u16(0x0038);
    g.u16(0);
    g.u16(0);
    g.u16(1);
    g.u16(0x0258);
    g.End(r);
    // Font 4 does not exist in the format's numbering; five records give 0-3 and 5.
    for (int i = 0; i < 5; ++i)
        Font(g, i == 4);
    // Formats are numbered in the order written: these fifteen style entries take 0 to 14, so the
    // cell formats that WriteSheet names get 15 and 16.
    for (int i = 0; i < 15; ++i)
        Xf(g, 0, true);
    Xf(g, 0, false);  // 15: data cells
    Xf(g, 5, false);  // 16: captions, bold
    r = g.Begin(0x0293); // STYLE "Normal"
    g.u16(0x8000);
    g.u8(0);
    g.u8(0xFF);
    g.End(r);

    std::vector<size_t> offsetPatches;
    for (int s = 0; s < sheets; ++s) {
        r = g.Begin(0x0085); // BOUNDSHEET
        // Remembers where the sheet's offset goes; it is not known until the globals and all
        // sheets before it are complete.
        offsetPatches.push_back(g.bytes.size());
        g.u32(0);
        g.u16(0);
        g.ShortString(SheetName(sheetName, s, sheets));
        g.End(r);
    }
    Eof(g);

    std::string stream = g.bytes;
    for (int s = 0; s < sheets; ++s) {
        // Offsets count from the start of the workbook stream and must point at the sheet's BOF
        // record, so this is taken before the sheet is appended.
        const uint32_t offset = static_cast<uint32_t>(stream.size());
        for (int i = 0; i < 4; ++i)
            stream[offsetPatches[static_cast<size_t>(s)] + static_cast<size_t>(i)] =
                static_cast<char>((offset >> (8 * i)) & 0xFF);
        Writer w;
        // Source row 0 is the caption row, so data starts at 1. Without data, first is 1 and last
        // 0, and the loop over data rows does not run.
        const int first = 1 + s * kRowsPerSheet;
        const int last = std::min(dataRows, (s + 1) * kRowsPerSheet);
        WriteSheet(w, table, first, last);
        stream += w.bytes;
    }
    // Streams under 4096 bytes would go to the compound file's mini stream,
    // which the compound-file writer does not make and some readers of this
    // format do not expect.
    if (stream.size() < kCompoundMinStreamSize)
        stream.resize(kCompoundMinStreamSize, '\0');
    return stream;
}

std::string BuildXlsFile(const Table& table, const std::u16string& sheetName)
{
    // Excel looks for BIFF8 data under this stream name.
    return BuildCompoundFile(u"Workbook", BuildWorkbookStream(table, sheetName));
}

} // namespace xls
