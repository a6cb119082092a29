#pragma once

#include "file_io.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class OrganizerSettings;

// Column names with a role that changes how values are stored.
inline constexpr std::string_view kMethodColumn = "AM";
inline constexpr std::string_view kPreparationColumn = "PV";
inline constexpr std::string_view kRemarkColumn = "Bemerkung";

// --- Lists of analysis methods and sample preparations -------------------
//
// A list line holds a left part (before the first "=") and a right part
// (between the first and the second "=", or to the end). The table file holds
// the right part; a cell in memory holds the pair form, the line with every
// "=" replaced by " \ ".

std::string_view PairLeftPart(std::string_view line);
std::string_view PairRightPart(std::string_view line);
std::string PairForm(std::string_view line);

// What the file stores for a cell of the "AM" or "PV" column: with every
// " \ " turned into "\", the text between the first "\" and the next one (or
// the end); the cell text itself when it holds no "\".
std::string StoredListValue(std::string_view cell);

// Finds the list line a field of the file names: the first line whose left or
// right part (checked in this order) equals the field, both compared after
// deleting every blank and the control characters at both ends, letter case
// respected. A field that is empty after this matches nothing.
class TListMatcher {
public:
    explicit TListMatcher(const std::vector<std::string>& lines);
    // Index of the line, or -1.
    int Find(std::string_view field) const;

private:
    std::vector<std::string> m_left;
    std::vector<std::string> m_right;
};

struct TMeasurementLists {
    std::vector<std::string> Methods;      // lines of [Analysemethoden]
    std::vector<std::string> Preparations; // trimmed lines of [Probenvorbereitung2], or else
                                           // the lines of [Probenvorbereitung] as they stand
    bool UsesOldPreparationSection = false;
};

TMeasurementLists MeasurementListsFrom(const OrganizerSettings& settings);

// The remark as it may be stored: ";" becomes ",", "\"" becomes "'", a line
// break (CR LF, CR or LF) one blank.
std::string CleanRemark(std::string_view text);
// What the file holds for a value of any column but "AM" and "PV" once it is
// written: a remark cleaned as above, any other value with ";" as "," and a
// line break as a blank.
std::string StoredCellValue(std::string_view value, bool remark);

// --- The table ----------------------------------------------------------
//
// Column names in file order and one text per column for each record.
// Texts are Windows-1252 bytes. Records hold only the fields the file gave
// (missing ones read as empty), so a damaged file costs memory in proportion
// to its size, not to records times columns.
class TMeasurementTable {
public:
    TMeasurementTable() = default;

    const std::vector<std::string>& ColumnNames() const { return m_columnNames; }
    int ColumnCount() const { return static_cast<int>(m_columnNames.size()); }
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    // Index of the first column with exactly this name, or -1.
    int ColumnIndex(std::string_view name) const;

    // The text of a cell; valid until the table is next changed. Indexes out
    // of range throw std::out_of_range.
    std::string_view Cell(int record, int column) const;
    void SetCell(int record, int column, std::string_view text);

    // Replaces every column and record.
    void SetColumnNames(std::vector<std::string> names);
    // Appends a record with all cells empty; returns its index.
    int AppendRecord();
    void Clear();

private:
    friend TMeasurementTable ReadMeasurementTable(std::string bytes, const TMeasurementLists& lists);

    // Start's top bit tells the edit buffer from the file's bytes.
    struct TText {
        std::uint32_t Start = 0;
        std::uint32_t Length = 0;
    };
    struct TRow {
        std::uint32_t First = 0; // index into m_cells
        std::uint32_t Count = 0; // cells present; the rest are empty
    };
    static constexpr std::uint32_t kInEdits = 0x80000000u;

    std::string_view Text(TText text) const;
    TText AddText(std::string_view text);
    void CheckIndex(int record, int column) const;
    void CompactIfWasteful();

    std::vector<std::string> m_columnNames;
    std::string m_fileBytes;   // the bytes read, never changed
    std::string m_edits;       // list pair forms first (m_sharedEnd), then edited texts
    std::size_t m_sharedEnd = 0;
    std::vector<TText> m_cells;
    std::vector<TRow> m_rows;
    std::size_t m_wastedText = 0;
    std::size_t m_wastedCells = 0;
};

// Reads a table: line 1 names the columns (a final ";" or none; fields up to
// the last non-empty name); each further line is one record, its n-th field
// the value of column n; "AM" and "PV" fields become the pair form of the list
// line they name, or empty. Lines end at CR LF, LF or CR; a line end at the end
// of the bytes starts no further record. Nothing in the bytes makes it fail;
// only bytes over 2 GiB are refused (EFailedToOpen).
TMeasurementTable ReadMeasurementTable(std::string bytes, const TMeasurementLists& lists);
TMeasurementTable LoadMeasurementTableFile(const std::filesystem::path& path, const TMeasurementLists& lists);

// Writes header names each followed by ";", then CR LF; then the records, each
// value followed by ";", with CR LF between records and none after the last.
// "AM"/"PV" cells are written as StoredListValue, remarks cleaned by
// CleanRemark; in every other column ";" becomes "," and a line break a blank,
// since either would break the table's structure.
void WriteMeasurementTable(const TMeasurementTable& table, const TByteSink& sink);
std::string MeasurementTableBytes(const TMeasurementTable& table);
// Through a temporary file and a rename; EKalvunaError naming the file on failure.
void SaveMeasurementTableFile(const TMeasurementTable& table, const std::filesystem::path& path);
