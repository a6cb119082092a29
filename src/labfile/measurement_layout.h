#pragma once

#include "rules_text.h"
#include "string_consts.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class OrganizerSettings;
struct TMeasurementLists;

// What a column of the measurement table is, decided by its header name.
enum class TColumnRole {
    SampleName,
    SampleCode,
    SampleDescription,
    Measurand,
    Description,
    Unit,
    Date,
    Method,
    Preparation,
    Remark,
    FirstLimit,
    SecondLimit,
    Result,
};

// How a cell of the column is edited.
enum class TCellEditorKind {
    Text,        // plain text
    Date,        // date without time, stored as text in the entry date format
    Method,      // drop-down of analysis methods for the record
    Preparation, // drop-down of sample preparations for the record
    Result,      // text restricted by the result mask while typing
};

struct TColumnRoleInfo {
    std::string_view Name;
    TColumnRole Role;
    TCellEditorKind Editor;
    bool Fixed; // never editable (the sample code: unless sample codes are editable)
};

// The reserved names, matched whole and case-sensitively; any other name is a
// result column.
inline constexpr TColumnRoleInfo kColumnRoles[] = {
    {"PName", TColumnRole::SampleName, TCellEditorKind::Text, true},
    {"PCode", TColumnRole::SampleCode, TCellEditorKind::Text, true},
    {"PBezeichnung", TColumnRole::SampleDescription, TCellEditorKind::Text, true},
    {"MName", TColumnRole::Measurand, TCellEditorKind::Text, true},
    {"Beschreibung", TColumnRole::Description, TCellEditorKind::Text, true},
    {"Ma\xDF" "einheit", TColumnRole::Unit, TCellEditorKind::Text, true},
    {"Unit", TColumnRole::Unit, TCellEditorKind::Text, true},
    {"Analysendatum", TColumnRole::Date, TCellEditorKind::Date, false},
    {"AM", TColumnRole::Method, TCellEditorKind::Method, false},
    {"PV", TColumnRole::Preparation, TCellEditorKind::Preparation, false},
    {"Bemerkung", TColumnRole::Remark, TCellEditorKind::Text, false},
    {"Bestimmungsgrenze", TColumnRole::FirstLimit, TCellEditorKind::Text, false},
    {"Limit of detection", TColumnRole::FirstLimit, TCellEditorKind::Text, false},
    {"Nachweisgrenze", TColumnRole::SecondLimit, TCellEditorKind::Text, false},
    {"Determination limit", TColumnRole::SecondLimit, TCellEditorKind::Text, false},
};

// The entry for a header name (bytes); a result column for any other name.
TColumnRoleInfo ColumnRoleOf(std::string_view name);

struct TShownColumn {
    std::string Name; // header name as in the file (bytes)
    TColumnRole Role = TColumnRole::Result;
    TCellEditorKind Editor = TCellEditorKind::Result;
    QString Caption;
    bool Visible = true;
    bool Fixed = false;
    bool RightAligned = false; // result columns: text and header to the right
};

// The table as the entry view shows it. Columns are indexed by their position
// in the file's header, which the file keeps; only DisplayOrder differs.
struct TMeasurementLayout {
    std::vector<TShownColumn> Columns;
    std::vector<int> DisplayOrder; // file column indexes, left to right on screen
    bool HideMeasurand = false;
    bool HasSampleDescription = false;
    int BestFitMaxWidth = 150;

    // The first column with that role, or -1.
    int RoleColumn(TColumnRole role) const;
    // Never editable: the fixed roles, the sample code unless sample codes are
    // editable. False for an index out of range.
    bool IsFixedColumn(int column) const;
    // Fixed flag per file column, for the completeness check.
    std::vector<bool> FixedColumns() const;
};

// What the layout reads besides the header.
struct TLayoutOptions {
    bool SampleCodesEditable = false;
    int DefaultColumnWidth = 64; // pixels; decides the best-fit limit
};

// Builds roles, captions (with [ColNames] overrides), visibility and screen
// order for the header names. Caption texts come from `texts` by key.
TMeasurementLayout BuildMeasurementLayout(const std::vector<std::string>& columnNames,
                                          const OrganizerSettings& settings, const TMeasurementLists& lists,
                                          const TStringConstLookup& texts, const TLayoutOptions& options = {});

// The caption of one column by its header name.
QString ColumnCaption(std::string_view name, const OrganizerSettings& settings, const TStringConstLookup& texts);

// Captions of the four columns shown before any lab file is open.
std::vector<QString> EmptyTableCaptions(const TStringConstLookup& texts);
