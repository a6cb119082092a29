/*
 * Parses a semicolon-separated table, lets single cells be changed and writes it back. A cell is a
 * start and length into one of two byte stores: the loaded file, or m_edits, marked by the
 * kInEdits flag in the start. Each row refers to a block of m_cells through First and Count, and
 * columns past Count read as empty. On reading, fields of the list columns become pair texts
 * shared at the front of m_edits, below m_sharedEnd. Later edits are appended behind them, and
 * CompactIfWasteful drops the dead ones. Writing reduces a pair to its stored part.
 */
#include "measurement_table.h"

#include "errors.h"
#include "lab_text.h"
#include "organizer_settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace {

// Byte classes of the table syntax.
enum : unsigned char { kPlain = 0, kSeparator = 1, kLineEnd = 2, kQuote = 3 };

constexpr std::array<unsigned char, 256> MakeClasses()
{
    // The array starts as zeros, so bytes not named below stay kPlain.
    std::array<unsigned char, 256> classes{};
    classes[';'] = kSeparator;
    classes['\r'] = kLineEnd;
    classes['\n'] = kLineEnd;
    classes['"'] = kQuote;
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

unsigned char ClassOf(char c)
{
    // The cast keeps bytes above 0x7F from becoming negative indexes.
    return kClasses[static_cast<unsigned char>(c)];
}

// Drops spaces inside the text as well, so "A B" matches "AB". Control bytes go only at the ends,
// and letter case still counts.
std::string NormalizeForMatch(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != ' ')
            out += c;
    }
    return std::string(TrimBlanksAndControls(out));
}

// Appends the value with ";" turned into "," and line breaks into one blank;
// for remarks also "\"" into "'".
void AppendSafeValue(std::string& out, std::string_view value, bool remark)
{
    std::size_t i = 0;
    const std::size_t size = value.size();
    while (i < size) {
        std::size_t run = i;
        while (run < size) {
            const unsigned char cls = ClassOf(value[run]);
            if (cls == kSeparator || cls == kLineEnd || (remark && cls == kQuote))
                break;
            ++run;
        }
        // Ordinary bytes are copied a run at a time; only the byte that stopped the run is handled
        // singly below.
        out.append(value.data() + i, run - i);
        if (run == size)
            return;
        const char c = value[run];
        if (c == ';') {
            // The separator cannot be escaped in this format, so "a;b" is stored as "a,b".
            out += ',';
        } else if (c == '"') {
            out += '\'';
        } else {
            out += ' ';
            // CR LF gives one blank, not two.
            if (c == '\r' && run + 1 < size && value[run + 1] == '\n')
                ++run;
        }
        i = run + 1;
    }
}

} // namespace

std::string_view PairLeftPart(std::string_view line)
{
    // Without "=" the length is npos, which keeps the whole line.
    return line.substr(0, line.find('='));
}

// The part between the first and the second "=": "a=b=c" gives "b", and a line without "=" gives
// nothing.
std::string_view PairRightPart(std::string_view line)
{
    const std::size_t first = line.find('=');
    if (first == std::string_view::npos)
        return {};
    const std::string_view rest = line.substr(first + 1);
    return rest.substr(0, rest.find('='));
}

std::string PairForm(std::string_view line)
{
    return ReplaceAll(line, "=", " \\ ");
}

std::string StoredListValue(std::string_view cell)
{
    const std::string joined = ReplaceAll(cell, " \\ ", "\\");
    const std::size_t first = joined.find('\\');
    if (first == std::string::npos)
        return joined;
    const std::size_t next = joined.find('\\', first + 1);
    return joined.substr(first + 1, next == std::string::npos ? std::string::npos : next - first - 1);
}

// Both vectors stay parallel to the lines, so an index from Find is also a line number.
TListMatcher::TListMatcher(const std::vector<std::string>& lines)
{
    m_left.reserve(lines.size());
    m_right.reserve(lines.size());
    for (const std::string& line : lines) {
        m_left.push_back(NormalizeForMatch(PairLeftPart(line)));
        m_right.push_back(NormalizeForMatch(PairRightPart(line)));
    }
}

int TListMatcher::Find(std::string_view field) const
{
    const std::string wanted = NormalizeForMatch(field);
    // Lines without "=" have an empty right part, which a blank field would otherwise match.
    if (wanted.empty())
        return -1;
    // The first line that matches on either side wins, so an earlier right part beats a later left
    // part.
    for (std::size_t i = 0; i < m_left.size(); ++i) {
        if (m_left[i] == wanted || m_right[i] == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

TMeasurementLists MeasurementListsFrom(const OrganizerSettings& settings)
{
    TMeasurementLists lists;
    lists.Methods = settings.ReadSectionLines("Analysemethoden");
    for (const std::string& line : settings.ReadSectionLines("Probenvorbereitung2"))
        lists.Preparations.emplace_back(TrimBlanksAndControls(line));
    // The older section counts only when the newer one yields no line. The flag is set even if the
    // older one is empty too.
    if (lists.Preparations.empty()) {
        lists.Preparations = settings.ReadSectionLines("Probenvorbereitung");
        lists.UsesOldPreparationSection = true;
    }
    return lists;
}

std::string CleanRemark(std::string_view text)
{
    return StoredCellValue(text, true);
}

std::string StoredCellValue(std::string_view value, bool remark)
{
    std::string out;
    out.reserve(value.size());
    AppendSafeValue(out, value, remark);
    return out;
}

// --- TMeasurementTable ---------------------------------------------------

int TMeasurementTable::ColumnIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < m_columnNames.size(); ++i) {
        if (m_columnNames[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Checks against the column names, not the row's Count, because a short row is still valid in
// every column.
void TMeasurementTable::CheckIndex(int record, int column) const
{
    if (record < 0 || record >= RecordCount() || column < 0 || column >= ColumnCount())
        throw std::out_of_range("measurement table cell out of range");
}

// The view points into one of the stores. One into m_edits holds only until the next change, as
// appending or compacting may move the bytes.
std::string_view TMeasurementTable::Text(TText text) const
{
    if (text.Start & kInEdits)
        return std::string_view(m_edits).substr(text.Start & ~kInEdits, text.Length);
    return std::string_view(m_fileBytes).substr(text.Start, text.Length);
}

TMeasurementTable::TText TMeasurementTable::AddText(std::string_view text)
{
    if (text.empty())
        return {};
    // Offsets must stay below the flag bit, or offset and flag could not be told apart.
    if (m_edits.size() + text.size() >= kInEdits)
        throw EKalvunaError("The measurement table has grown beyond 2 GiB.");
    const TText added{static_cast<std::uint32_t>(m_edits.size()) | kInEdits, static_cast<std::uint32_t>(text.size())};
    m_edits.append(text);
    return added;
}

std::string_view TMeasurementTable::Cell(int record, int column) const
{
    CheckIndex(record, column);
    const TRow& row = m_rows[static_cast<std::size_t>(record)];
    if (static_cast<std::uint32_t>(column) >= row.Count)
        return {};
    return Text(m_cells[row.First + static_cast<std::uint32_t>(column)]);
}

void TMeasurementTable::SetCell(int record, int column, std::string_view text)
{
    CheckIndex(record, column);
    // Stored before the row is touched, so an exception for a full store leaves the cells
    // unchanged.
    const TText added = AddText(text);
    TRow& row = m_rows[static_cast<std::size_t>(record)];
    const auto col = static_cast<std::uint32_t>(column);
    if (col >= row.Count) {
        if (text.empty())
            return;
        // A row can grow in place only at the end of m_cells; elsewhere it would run into another
        // row's block.
        if (row.First + row.Count != m_cells.size()) {
            // Not the last block: move the record's cells to the end.
            const std::uint32_t first = static_cast<std::uint32_t>(m_cells.size());
            // The copy is needed because a vector must not insert a range of its own elements.
            const std::vector<TText> moved(m_cells.begin() + row.First, m_cells.begin() + row.First + row.Count);
            m_cells.insert(m_cells.end(), moved.begin(), moved.end());
            m_wastedCells += row.Count;
            row.First = first;
        }
        // Columns skipped over become empty cells: a row with Count 2 set at column 4 gets Count
        // 5, with columns 2 and 3 empty.
        m_cells.resize(row.First + col + 1);
        row.Count = col + 1;
    } else {
        const TText old = m_cells[row.First + col];
        // Only text past m_sharedEnd belongs to a single cell. File bytes and shared pair texts
        // stay where they are, so they never count as waste.
        if ((old.Start & kInEdits) && (old.Start & ~kInEdits) >= m_sharedEnd)
            m_wastedText += old.Length;
    }
    m_cells[row.First + col] = added;
    // Must come after the cell points to the new text, since compaction keeps only text that a
    // cell refers to.
    CompactIfWasteful();
}

void TMeasurementTable::CompactIfWasteful()
{
    // Text behind the shared part is either live or wasted, so the difference is what a compaction
    // would keep.
    const std::size_t liveEdits = m_edits.size() - m_sharedEnd - m_wastedText;
    // Both conditions matter: the fixed minimum spares small tables, and the share of more than
    // half keeps the copying in proportion to the edits made.
    const bool textWasteful = m_wastedText > (1u << 16) && m_wastedText > liveEdits;
    const bool cellsWasteful = m_wastedCells > (1u << 12) && m_wastedCells > m_cells.size() / 2;
    if (!textWasteful && !cellsWasteful)
        return;
    // The shared part keeps its offsets, so cells that point to it need no change.
    std::string edits(m_edits, 0, m_sharedEnd);
    edits.reserve(m_sharedEnd + liveEdits);
    std::vector<TText> cells;
    cells.reserve(m_cells.size() - m_wastedCells);
    for (TRow& row : m_rows) {
        const std::uint32_t first = static_cast<std::uint32_t>(cells.size());
        for (std::uint32_t i = 0; i < row.Count; ++i) {
            TText text = m_cells[row.First + i];
            if ((text.Start & kInEdits) && (text.Start & ~kInEdits) >= m_sharedEnd) {
                const std::uint32_t start = static_cast<std::uint32_t>(edits.size());
                edits.append(m_edits, text.Start & ~kInEdits, text.Length);
                text.Start = start | kInEdits;
            }
            cells.push_back(text);
        }
        // Set only now, because the loop above still reads the old block through row.First.
        row.First = first;
    }
    m_edits = std::move(edits);
    m_cells = std::move(cells);
    m_wastedText = 0;
    m_wastedCells = 0;
}

void TMeasurementTable::SetColumnNames(std::vector<std::string> names)
{
    // Records are tied to columns by position, so they cannot survive new names.
    Clear();
    m_columnNames = std::move(names);
}

int TMeasurementTable::AppendRecord()
{
    // The row starts with an empty block at the end of m_cells, where it can grow without being
    // moved.
    m_rows.push_back(TRow{static_cast<std::uint32_t>(m_cells.size()), 0});
    return RecordCount() - 1;
}

void TMeasurementTable::Clear()
{
    *this = TMeasurementTable();
}

// --- Reading -------------------------------------------------------------

TMeasurementTable ReadMeasurementTable(std::string bytes, const TMeasurementLists& lists)
{
    if (bytes.size() >= TMeasurementTable::kInEdits)
        throw EFailedToOpen("The measurement table is larger than 2 GiB and cannot be read.");
    TMeasurementTable table;
    table.m_fileBytes = std::move(bytes);
    // Taken after the move, since moving a short string can change the address of its bytes. The
    // cells hold offsets, so the finished table itself can be moved.
    const char* const data = table.m_fileBytes.data();
    const std::size_t size = table.m_fileBytes.size();

    auto lineEndFrom = [&](std::size_t i) {
        while (i < size && ClassOf(data[i]) != kLineEnd)
            ++i;
        return i;
    };
    auto nextLine = [&](std::size_t end) {
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            return end + 2;
        return end < size ? end + 1 : end;
    };

    // Header: fields up to the last non-empty one.
    const std::size_t headerEnd = lineEndFrom(0);
    std::vector<std::string_view> names = SplitSemicolonList(std::string_view(data, headerEnd));
    // The writer puts ";" after the last name too, which the split turns into an empty last field.
    while (!names.empty() && names.back().empty())
        names.pop_back();
    for (const std::string_view name : names)
        table.m_columnNames.emplace_back(name);
    const std::size_t columns = table.m_columnNames.size();

    // Per column: 0 plain, 1 methods, 2 preparations.
    std::vector<unsigned char> listOf(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        if (table.m_columnNames[c] == kMethodColumn)
            listOf[c] = 1;
        else if (table.m_columnNames[c] == kPreparationColumn)
            listOf[c] = 2;
    }
    const TListMatcher matchers[2] = {TListMatcher(lists.Methods), TListMatcher(lists.Preparations)};
    std::vector<TMeasurementTable::TText> pairForms[2];
    for (int l = 0; l < 2; ++l) {
        // The forms are added in line order, so an index from the matcher selects its pair form.
        for (const std::string& line : l == 0 ? lists.Methods : lists.Preparations)
            pairForms[l].push_back(table.AddText(PairForm(line)));
    }
    // Everything stored up to here is shared between cells; the mark must be set before the first
    // edit.
    table.m_sharedEnd = table.m_edits.size();
    // Files repeat the same few method names; remember what each field matched.
    std::unordered_map<std::string_view, TMeasurementTable::TText> matched[2];

    std::size_t pos = nextLine(headerEnd);
    {
        std::size_t lines = 0;
        // This count only sizes the reservations. Lone CR line ends are missed here but still
        // split records below.
        for (const char* p = data + pos; (p = static_cast<const char*>(std::memchr(p, '\n', data + size - p))); ++p)
            ++lines;
        table.m_rows.reserve(lines + 1);
        table.m_cells.reserve(std::min((lines + 1) * columns, size - pos + lines + 1));
    }

    // A line end at the very end of the file adds no record, while an empty line in between
    // becomes a record without cells.
    while (pos < size) {
        TMeasurementTable::TRow row{static_cast<std::uint32_t>(table.m_cells.size()), 0};
        std::size_t column = 0;
        std::size_t fieldStart = pos;
        std::size_t i = pos;
        while (true) {
            while (i < size && ClassOf(data[i]) != kSeparator && ClassOf(data[i]) != kLineEnd)
                ++i;
            if (column < columns) {
                TMeasurementTable::TText cell{static_cast<std::uint32_t>(fieldStart),
                                              static_cast<std::uint32_t>(i - fieldStart)};
                if (listOf[column] != 0 && cell.Length != 0) {
                    const int l = listOf[column] - 1;
                    const std::string_view field(data + fieldStart, i - fieldStart);
                    auto known = matched[l].find(field);
                    if (known == matched[l].end()) {
                        const int line = matchers[l].Find(field);
                        known = matched[l].emplace(field, line < 0 ? TMeasurementTable::TText{}
                                                                   : pairForms[l][static_cast<std::size_t>(line)])
                                    .first;
                    }
                    cell = known->second;
                }
                table.m_cells.push_back(cell);
            }
            ++column;
            if (i < size && data[i] == ';') {
                ++i;
                fieldStart = i;
                // All columns are filled, so the rest of the line is skipped; otherwise the ";"
                // after the last field would open another one.
                if (column >= columns) {
                    i = lineEndFrom(i);
                    break;
                }
                continue;
            }
            break;
        }
        row.Count = static_cast<std::uint32_t>(table.m_cells.size()) - row.First;
        // "x;;;" keeps one cell. The row is the last block, so popping is possible, and the Count
        // test stops it before the previous row's cells.
        while (row.Count > 0 && table.m_cells.back().Length == 0) {
            table.m_cells.pop_back();
            --row.Count;
        }
        table.m_rows.push_back(row);
        pos = nextLine(i);
    }
    return table;
}

TMeasurementTable LoadMeasurementTableFile(const std::filesystem::path& path, const TMeasurementLists& lists)
{
    return ReadMeasurementTable(ReadWholeFile(path), lists);
}

// --- Writing -------------------------------------------------------------

void WriteMeasurementTable(const TMeasurementTable& table, const TByteSink& sink)
{
    constexpr std::size_t kChunk = 1 << 16;
    std::string buffer;
    buffer.reserve(kChunk + 1024);
    // The buffer is cleared right after the call, so a sink must use or copy the bytes before it
    // returns.
    auto flushIfFull = [&] {
        if (buffer.size() >= kChunk) {
            sink(buffer);
            buffer.clear();
        }
    };

    const int columns = table.ColumnCount();
    enum class TRole { Plain, List, Remark };
    std::vector<TRole> roles;
    // Roles are worked out once per column, which saves comparing names for every cell.
    for (const std::string& name : table.ColumnNames()) {
        AppendSafeValue(buffer, name, false);
        buffer += ';';
        flushIfFull();
        roles.push_back(name == kMethodColumn || name == kPreparationColumn ? TRole::List
                        : name == kRemarkColumn                             ? TRole::Remark
                                                                            : TRole::Plain);
    }
    buffer += "\r\n";

    for (int r = 0; r < table.RecordCount(); ++r) {
        // The break goes before each record but the first, so no line end follows the last record.
        if (r > 0)
            buffer += "\r\n";
        for (int c = 0; c < columns; ++c) {
            // Cells that a short row does not store come back empty, so every record is written at
            // full width.
            const std::string_view value = table.Cell(r, c);
            switch (roles[static_cast<std::size_t>(c)]) {
            case TRole::List:
                // The temporary string lives until the call ends, so the view passed on stays
                // valid.
                AppendSafeValue(buffer, StoredListValue(value), false);
                break;
            case TRole::Remark:
                AppendSafeValue(buffer, value, true);
                break;
            case TRole::Plain:
                AppendSafeValue(buffer, value, false);
                break;
            }
            buffer += ';';
        }
        flushIfFull();
    }
    if (!buffer.empty())
        sink(buffer);
}

std::string MeasurementTableBytes(const TMeasurementTable& table)
{
    std::string out;
    WriteMeasurementTable(table, [&out](std::string_view bytes) { out.append(bytes); });
    return out;
}

void SaveMeasurementTableFile(const TMeasurementTable& table, const std::filesystem::path& path)
{
    // The table goes out in chunks through the sink instead of being built whole in memory first.
    ReplaceFileContents(path, [&table](const TByteSink& sink) { WriteMeasurementTable(table, sink); });
}
