#pragma once

#include "measurement_table.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OrganizerSettings;
struct TMeasurementLayout;

// One entry of a drop-down: the list shows the description, the cell stores
// the value, which is always the pair form of a list line.
struct TChoiceItem {
    QString Description;
    QString Value;
};

// What a method or preparation cell shows for a value that is no item of its
// list: the left part of the pair form, trimmed ("Sonstige  \ P9" shows
// "Sonstige"), or the text as it is when it holds no pair. The value stays.
QString PairShownText(const QString& cell);

// A drop-down list of analysis methods or sample preparations. The first item
// is always the empty one.
struct TChoiceList {
    QString Name; // "cmbAM", "cmbAM" + measurand, "cmbPV", "cmbPV" + sample
    std::vector<TChoiceItem> Items;

    // Index of the first item with exactly this description, or -1.
    int FindDescription(QStringView description) const;
    // Index of the first item with this value, or -1.
    int FindValue(QStringView value) const;
};

// The drop-down lists of one loaded lab file. Lists are built on first
// request and shared by every record that asks for the same name, until the
// next load.
class TChoiceLists {
public:
    TChoiceLists() = default;
    TChoiceLists(const OrganizerSettings& settings, const TMeasurementLists& lists);

    const std::vector<std::string>& MethodList() const { return m_lists.Methods; }
    const std::vector<std::string>& PreparationList() const { return m_lists.Preparations; }
    bool UsesOldPreparationSection() const { return m_lists.UsesOldPreparationSection; }
    const std::vector<std::string>& PreparationAssignments() const { return m_preparationAssignments; }

    // The list for an analysis-method cell; `measurand` is the record's cell
    // in the measurand column, nullopt without such a column. nullptr: the
    // cell has no drop-down (assignments given and no or an empty measurand).
    const TChoiceList* MethodChoices(std::optional<std::string_view> measurand);
    // The same for a sample-preparation cell, keyed by the sample name.
    const TChoiceList* PreparationChoices(std::optional<std::string_view> sampleName);

    // The same, reading the key cell of the record from the table.
    const TChoiceList* MethodChoicesFor(const TMeasurementTable& table, const TMeasurementLayout& layout, int record);
    const TChoiceList* PreparationChoicesFor(const TMeasurementTable& table, const TMeasurementLayout& layout,
                                             int record);

    // Empties the lists and drops every built drop-down (closing the file).
    void Clear();

private:
    const TChoiceList* Cached(std::string name, const std::function<void(TChoiceList&)>& fill);

    TMeasurementLists m_lists;
    std::vector<std::string> m_methodAssignments;
    std::vector<std::string> m_preparationAssignments;
    std::map<std::string, std::unique_ptr<TChoiceList>> m_built;
};
