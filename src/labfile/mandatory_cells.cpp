/*
 * Works out which cells of a measurement table must be filled and whether any of them is still
 * empty. BuildMandatoryTable turns the option flags into shared column sets, one index per record,
 * and has to run after each load, before CheckMandatoryCells. The check records what it found in
 * the object, and the queries for marking cells read that state without looking at the table
 * again. The free functions test the GH columns and put together the messages shown after a save
 * or a refused finalization.
 */
#include "mandatory_cells.h"

#include "lab_text.h"
#include "measurement_table.h"
#include "organizer_settings.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::string_view kOptionsSection = "Options";

// Folds byte by byte, so the text keeps its length. The cast to unsigned char keeps bytes from
// 0x80 upwards from reaching UpperWin1252 as negative numbers.
std::string Folded(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(UpperWin1252(static_cast<unsigned char>(c)));
    return out;
}

// The values of [Options] by key folded to upper case; the first line of a
// key wins, as in every lookup of the settings file.
std::unordered_map<std::string, std::string_view> OptionValues(const std::vector<std::string>& lines)
{
    // The keys are copies, but the values are views into `lines`, so the caller must keep that
    // vector alive and unchanged while it uses the map.
    std::unordered_map<std::string, std::string_view> values;
    for (const std::string& line : lines) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            values.emplace(Folded(std::string_view(line).substr(0, equals)),
                           std::string_view(line).substr(equals + 1));
    }
    return values;
}

// A column past the end of the flags counts as not fixed, so a short or empty vector leaves the
// remaining columns editable.
bool IsFixed(const std::vector<bool>& fixedColumns, int column)
{
    return static_cast<std::size_t>(column) < fixedColumns.size() && fixedColumns[static_cast<std::size_t>(column)];
}

} // namespace

void TMandatoryCells::BuildMandatoryTable(const TMeasurementTable& table, const OrganizerSettings& settings,
                                          bool rowRule)
{
    const int records = table.RecordCount();
    // All state is reset before the early returns below, so a file without flags keeps nothing
    // from the previous one, while the row rule stays in force.
    m_recordSet.assign(static_cast<std::size_t>(records), -1);
    m_columnSets.clear();
    m_rowRule = rowRule;
    m_incompleteRows.assign(rowRule ? static_cast<std::size_t>(records) : 0, 0);
    m_hasMandatoryCells = false;
    m_errorsMarked = false;
    m_partlyFilledRowFound = false;

    const std::string names = settings.ReadString(kOptionsSection, "PName;MName", {});
    if (names.empty())
        return;
    int sampleColumn = table.ColumnIndex("PName");
    if (sampleColumn < 0)
        sampleColumn = table.ColumnIndex("PCode");
    const int measurandColumn = table.ColumnIndex("MName");
    if (sampleColumn < 0 || measurandColumn < 0)
        return;

    // Position of each header name in the names, counted from 0; -1 when absent.
    const std::vector<std::string_view> nameList = SplitSemicolonList(names);
    // Maps each file column to its place in the flag list, because the two orders may differ. A
    // column that is not named keeps -1 and can never become mandatory through a flag.
    std::vector<int> position(static_cast<std::size_t>(table.ColumnCount()), -1);
    for (int c = 0; c < table.ColumnCount(); ++c) {
        for (std::size_t k = 0; k < nameList.size(); ++k) {
            if (SameTextAnsi(nameList[k], table.ColumnNames()[static_cast<std::size_t>(c)])) {
                position[static_cast<std::size_t>(c)] = static_cast<int>(k);
                break;
            }
        }
    }

    const std::vector<std::string> lines = settings.ReadSectionLines(kOptionsSection);
    const std::unordered_map<std::string, std::string_view> values = OptionValues(lines);
    // Records with the same flag text share one column set, so each distinct text is split only
    // once. The keys are views into `lines`, which must therefore outlive this map.
    std::unordered_map<std::string_view, std::int32_t> setOfFlags;
    std::string key;
    for (int r = 0; r < records; ++r) {
        key.assign(table.Cell(r, sampleColumn));
        key += ';';
        key += table.Cell(r, measurandColumn);
        const auto found = values.find(Folded(key));
        if (found == values.end() || found->second.empty())
            continue;
        const std::string_view flags = found->second;
        auto known = setOfFlags.find(flags);
        if (known == setOfFlags.end()) {
            const std::vector<std::string_view> fields = SplitSemicolonList(flags);
            std::vector<int> columns;
            // Walking the columns in file order makes each set ascending, which IsMandatory needs
            // for its binary search. With the names "A;B;C" and the flags "1;0;1", the set holds
            // the file columns of A and C; a flag list that is too short leaves the later names
            // optional.
            for (int c = 0; c < table.ColumnCount(); ++c) {
                const int k = position[static_cast<std::size_t>(c)];
                if (k >= 0 && static_cast<std::size_t>(k) < fields.size() && fields[static_cast<std::size_t>(k)] == "1")
                    columns.push_back(c);
            }
            // Flags without a single "1" are remembered as -1, so they create no empty set and
            // their records count as having no mandatory cells.
            std::int32_t index = -1;
            if (!columns.empty()) {
                index = static_cast<std::int32_t>(m_columnSets.size());
                m_columnSets.push_back(std::move(columns));
            }
            known = setOfFlags.emplace(flags, index).first;
        }
        m_recordSet[static_cast<std::size_t>(r)] = known->second;
        if (known->second >= 0)
            m_hasMandatoryCells = true;
    }
}

bool TMandatoryCells::CheckMandatoryCells(const TMeasurementTable& table, const std::vector<bool>& fixedColumns)
{
    bool result = true;
    // Only this flag is reset here. m_errorsMarked stays set once a check has failed, until the
    // next BuildMandatoryTable, even if a later check succeeds.
    m_partlyFilledRowFound = false;
    // Records beyond those known when the sets were built have no entry in m_recordSet and are
    // left out.
    const int records = std::min(table.RecordCount(), static_cast<int>(m_recordSet.size()));

    if (m_rowRule) {
        int editable = 0;
        for (int c = 0; c < table.ColumnCount(); ++c)
            editable += IsFixed(fixedColumns, c) ? 0 : 1;
        // This loop doesn't stop at the first partly filled record, because every record needs its
        // own up-to-date mark.
        for (int r = 0; r < records && static_cast<std::size_t>(r) < m_incompleteRows.size(); ++r) {
            int filled = 0;
            for (int c = 0; c < table.ColumnCount(); ++c) {
                if (!IsFixed(fixedColumns, c) && !table.Cell(r, c).empty())
                    ++filled;
            }
            // With 5 editable columns, 2 filled cells make the record partly filled, while 0 or 5
            // do not. A cell holding only blanks counts as filled here.
            const bool partly = filled > 0 && filled < editable;
            m_incompleteRows[static_cast<std::size_t>(r)] = partly ? 1 : 0;
            if (partly) {
                m_partlyFilledRowFound = true;
                m_errorsMarked = true;
                result = false;
            }
        }
    }

    if (m_hasMandatoryCells) {
        for (int r = 0; r < records; ++r) {
            const std::int32_t set = m_recordSet[static_cast<std::size_t>(r)];
            if (set < 0)
                continue;
            for (const int c : m_columnSets[static_cast<std::size_t>(set)]) {
                if (table.Cell(r, c).empty()) {
                    m_errorsMarked = true;
                    // One missing cell is enough to stop: the marks for flagged cells come from
                    // m_errorsMarked together with IsMandatory, not from a list of findings.
                    return false;
                }
            }
        }
    }
    return result;
}

bool TMandatoryCells::IsMandatory(int record, int column) const
{
    if (record < 0 || static_cast<std::size_t>(record) >= m_recordSet.size())
        return false;
    const std::int32_t set = m_recordSet[static_cast<std::size_t>(record)];
    if (set < 0)
        return false;
    const std::vector<int>& columns = m_columnSets[static_cast<std::size_t>(set)];
    return std::binary_search(columns.begin(), columns.end(), column);
}

bool TMandatoryCells::IsIncompleteRow(int record) const
{
    return record >= 0 && static_cast<std::size_t>(record) < m_incompleteRows.size() &&
           m_incompleteRows[static_cast<std::size_t>(record)] != 0;
}

bool TMandatoryCells::ShowsMandatoryMark(int record, int column, bool cellEmpty, bool fixedColumn) const
{
    if (fixedColumn || !cellEmpty)
        return false;
    // Flagged cells are marked only after a failed check, whichever rule failed it. In a partly
    // filled record every empty editable cell is marked, flagged or not. As `cellEmpty` comes from
    // the caller, a mark disappears once its cell is filled, without a new check.
    return (m_errorsMarked && IsMandatory(record, column)) || IsIncompleteRow(record);
}

bool GHValuesComplete(const TMeasurementTable& table, bool ghValuesRequired)
{
    if (!ghValuesRequired)
        return true;
    for (int c = 0; c < table.ColumnCount(); ++c) {
        // The prefix is compared with regard to case, so a column beginning with "gh" is not
        // examined.
        if (!table.ColumnNames()[static_cast<std::size_t>(c)].starts_with("GH"))
            continue;
        for (int r = 0; r < table.RecordCount(); ++r) {
            // Unlike the mandatory check, a cell of blanks or control characters counts as missing
            // here.
            if (TrimBlanksAndControls(table.Cell(r, c)).empty())
                return false;
        }
    }
    return true;
}

namespace {

QString WithRowSentence(const QString& text, bool partlyFilledRowFound, const TTranslateText& translate)
{
    if (!partlyFilledRowFound)
        return translate(text);
    // The two sentences are translated separately and joined afterwards, so `translate` gets each
    // of them as a text of its own.
    return translate(text) + u' ' +
           translate(QStringLiteral("Please either leave the whole row empty or fill all cells within the row."));
}

} // namespace

QString SaveWarningText(bool partlyFilledRowFound, const TTranslateText& translate)
{
    return WithRowSentence(
        QStringLiteral("Die Datei wurde gespeichert, jedoch fehlen noch erforderliche Einträge. Die entsprechenden "
                       "Felder sind rot markiert. Bitte vervollständigen Sie die Angaben, bevor Sie die Datei "
                       "abschließen."),
        partlyFilledRowFound, translate);
}

QString FinalizeRefusalText(bool partlyFilledRowFound, const TTranslateText& translate)
{
    return WithRowSentence(QStringLiteral("Die Datei kann nicht abgeschlossen werden, da noch erforderliche Einträge "
                                          "fehlen. Die entsprechenden Felder sind rot markiert."),
                           partlyFilledRowFound, translate);
}

bool CheckBeforeFinalize(TMandatoryCells& cells, const TMeasurementTable& table, const std::vector<bool>& fixedColumns,
                         const TTranslateText& translate, QString& message)
{
    // The check has to run first, since it sets the PartlyFilledRowFound value that selects the
    // wording below. On success `message` is left untouched.
    if (cells.CheckMandatoryCells(table, fixedColumns))
        return true;
    message = FinalizeRefusalText(cells.PartlyFilledRowFound(), translate);
    return false;
}
