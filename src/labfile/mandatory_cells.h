#pragma once

#include "rules_text.h"

#include <QString>

#include <cstdint>
#include <vector>

class OrganizerSettings;
class TMeasurementTable;

// Which cells of the loaded table must be filled, and what the last check
// found. Records and columns are indexed by their position in the file.
//
// Two rules make cells mandatory: per-cell flags in [Options] (key
// "PName;MName" names the columns, key sample + ";" + measurand holds one
// flag per named column, "1" = mandatory) and the row rule (a record with
// some editable cell filled must have all of them filled).
class TMandatoryCells {
public:
    // After every load: the flags of [Options] for every record; clears
    // ErrorsMarked. The sample is the "PName" cell, or the "PCode" cell
    // without such a column; the measurand the "MName" cell.
    void BuildMandatoryTable(const TMeasurementTable& table, const OrganizerSettings& settings, bool rowRule);

    // True when nothing is missing. Recomputes the partly filled records (row
    // rule) and sets ErrorsMarked when something is missing. `fixedColumns`
    // holds one flag per file column; fixed columns are never editable.
    bool CheckMandatoryCells(const TMeasurementTable& table, const std::vector<bool>& fixedColumns);

    bool IsMandatory(int record, int column) const;
    bool IsIncompleteRow(int record) const;
    bool HasMandatoryCells() const { return m_hasMandatoryCells; }
    bool RowRule() const { return m_rowRule; }
    bool ErrorsMarked() const { return m_errorsMarked; }
    bool PartlyFilledRowFound() const { return m_partlyFilledRowFound; }

    // Whether the cell takes the mandatory style: an empty cell of a column
    // that is not fixed, flagged and found missing by a check, or in a record
    // the last check found partly filled.
    bool ShowsMandatoryMark(int record, int column, bool cellEmpty, bool fixedColumn) const;

private:
    // Mandatory columns per record, as an index into m_columnSets (-1: none),
    // so that the table costs memory per record, not per cell.
    std::vector<std::int32_t> m_recordSet;
    std::vector<std::vector<int>> m_columnSets; // each ascending
    std::vector<std::uint8_t> m_incompleteRows;
    bool m_rowRule = false;
    bool m_hasMandatoryCells = false;
    bool m_errorsMarked = false;
    bool m_partlyFilledRowFound = false;
};

// False when GH values are required and some record has a cell that is blank
// after trimming in a column whose name begins with "GH".
bool GHValuesComplete(const TMeasurementTable& table, bool ghValuesRequired);

// The message of a save with missing entries, and of a refused finalization;
// each followed by a blank and the row sentence when a record is partly
// filled.
QString SaveWarningText(bool partlyFilledRowFound, const TTranslateText& translate);
QString FinalizeRefusalText(bool partlyFilledRowFound, const TTranslateText& translate);

// The finalize check without its message box: true when finalizing may go
// on; otherwise `message` receives the text of the error box.
bool CheckBeforeFinalize(TMandatoryCells& cells, const TMeasurementTable& table, const std::vector<bool>& fixedColumns,
                         const TTranslateText& translate, QString& message);
