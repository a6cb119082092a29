/*
 * Turns the header names of a lab file into the table shown on screen. BuildMeasurementLayout
 * first fills one column per name and gathers flags about the whole header, then sets visibility
 * from those flags, and last works out the screen order. Captions come from ColumnCaption, where
 * entries of [ColNames] can replace the texts looked up by key. Hidden or moved columns keep their
 * index, which is the position in the header; only DisplayOrder holds screen positions.
 */
#include "measurement_layout.h"

#include "measurement_table.h"
#include "organizer_settings.h"
#include "win1252_text.h"

#include <algorithm>

namespace {

constexpr std::string_view kColNamesSection = "ColNames";

// The [ColNames] value for the key, or the default when the key is absent.
QString ColNames(const OrganizerSettings& settings, QStringView key, const QString& defaultCaption)
{
    // A caption used as key may hold a character without a Windows-1252 byte; it then counts as
    // absent. A key present with an empty value gives an empty caption, not the default.
    std::string keyBytes;
    if (!LabTextToBytes(key, keyBytes) || !settings.ValueExists(kColNamesSection, keyBytes))
        return defaultCaption;
    return LabText(settings.ReadString(kColNamesSection, keyBytes, {}));
}

bool HideMeasurandColumn(const OrganizerSettings& settings)
{
    return settings.ReadBool("Protokoll", "HideMNameCol", false);
}

} // namespace

TColumnRoleInfo ColumnRoleOf(std::string_view name)
{
    for (const TColumnRoleInfo& info : kColumnRoles) {
        if (info.Name == name)
            return info;
    }
    // Name refers to the caller's characters here, so the result must not outlive them; for a
    // reserved name it refers to the literal in the table.
    return {name, TColumnRole::Result, TCellEditorKind::Result, false};
}

QString ColumnCaption(std::string_view name, const OrganizerSettings& settings, const TStringConstLookup& texts)
{
    const auto colNames = [&](QStringView key, const QString& defaultCaption) {
        return ColNames(settings, key, defaultCaption);
    };

    QString caption = LabText(name);
    bool resolved = true;
    // Sample name and sample description share one caption, because the layout hides the name
    // column as soon as a description column exists.
    switch (ColumnRoleOf(name).Role) {
    case TColumnRole::SampleName:
    case TColumnRole::SampleDescription:
        caption = colNames(u"PName", texts("PName"));
        break;
    case TColumnRole::Measurand:
        caption = colNames(u"MName", texts("MName"));
        break;
    // With the measurand column hidden, the description stands in for it and takes over its
    // caption and its [ColNames] key.
    case TColumnRole::Description:
        caption = HideMeasurandColumn(settings) ? colNames(u"MName", texts("MName"))
                                                : colNames(u"Beschreibung", texts("Description"));
        break;
    default:
        resolved = false;
        break;
    }

    // The key is the whole caption, not "GH" alone: with the German texts "GH1" becomes "Wert 1",
    // unless [ColNames] has an entry "GH1".
    if (name.find("GH") != std::string_view::npos) {
        caption = colNames(caption, QString(caption).replace(QStringLiteral("GH"), texts("GH")));
        resolved = true;
    }

    struct TReplacement {
        QStringView Part;
        std::string_view TextKey;
        bool Overridable; // [ColNames] may name the replacement, and a hit resolves the caption
    };
    // The order matters, as each step works on the caption left by the steps before it.
    // "GH1_measurement_uncertainty" arrives as "Wert 1_measurement_uncertainty" and becomes "Wert
    // 1_MU (%)" in German. A text "Unit" put in for "Maßeinheit" is matched again by the later
    // "Unit" step.
    static constexpr TReplacement kReplacements[] = {
        {u"measurement_uncertainty", "MeasurementUncertainty", true},
        {u"recovery_rate", "RecoveryRate", true},
        {u"AM", "AM", true},
        {u"PV", "PV", true},
        {u"Ma\u00DFeinheit", "Unit", false},
        {u"PCode", "PCode", false},
        {u"Unit", "Unit", true},
        {u"Analysendatum", "Analysendatum", true},
        {u"Bemerkung", "Bemerkung", true},
    };
    for (const TReplacement& step : kReplacements) {
        if (!caption.contains(step.Part))
            continue;
        const QString by = step.Overridable ? colNames(step.Part, texts(step.TextKey)) : texts(step.TextKey);
        caption.replace(step.Part.toString(), by);
        if (step.Overridable)
            resolved = true;
    }

    // The key is the caption after the replacements: in German, "PCode" is looked up here as
    // "Probencode".
    if (!resolved)
        caption = colNames(caption, caption);
    return caption;
}

int TMeasurementLayout::RoleColumn(TColumnRole role) const
{
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        if (Columns[i].Role == role)
            return static_cast<int>(i);
    }
    return -1;
}

bool TMeasurementLayout::IsFixedColumn(int column) const
{
    // The range test comes first, so the -1 that RoleColumn returns for a missing role gives false
    // instead of being used as an index.
    return column >= 0 && static_cast<std::size_t>(column) < Columns.size() &&
           Columns[static_cast<std::size_t>(column)].Fixed;
}

std::vector<bool> TMeasurementLayout::FixedColumns() const
{
    std::vector<bool> fixed;
    fixed.reserve(Columns.size());
    for (const TShownColumn& column : Columns)
        fixed.push_back(column.Fixed);
    return fixed;
}

TMeasurementLayout BuildMeasurementLayout(const std::vector<std::string>& columnNames,
                                          const OrganizerSettings& settings, const TMeasurementLists& lists,
                                          const TStringConstLookup& texts, const TLayoutOptions& options)
{
    TMeasurementLayout layout;
    const std::size_t count = columnNames.size();
    // Compares the total default width with 510 pixels. At the default 64 pixels, seven columns
    // (448) get the limit 150 and eight (512) get 90.
    layout.BestFitMaxWidth =
        static_cast<long long>(count) * options.DefaultColumnWidth <= 510 ? 150 : 90;

    layout.Columns.reserve(count);
    for (const std::string& name : columnNames) {
        const TColumnRoleInfo info = ColumnRoleOf(name);
        TShownColumn column;
        column.Name = name;
        column.Role = info.Role;
        column.Editor = info.Editor;
        // The option releases the sample code only; the other fixed roles stay fixed whatever it
        // says.
        column.Fixed = info.Fixed && !(info.Role == TColumnRole::SampleCode && options.SampleCodesEditable);
        column.RightAligned = info.Role == TColumnRole::Result;
        column.Caption = ColumnCaption(name, settings, texts);
        if (info.Role == TColumnRole::SampleDescription)
            layout.HasSampleDescription = true;
        // The setting is read only when the header has a description column; without one the
        // measurand stays visible, since nothing would take its place.
        if (info.Role == TColumnRole::Description)
            layout.HideMeasurand = HideMeasurandColumn(settings);
        layout.Columns.push_back(std::move(column));
    }

    // Needs a pass of its own: "PBezeichnung" or "Beschreibung" may come after the column it
    // hides, so the flags are complete only now.
    for (TShownColumn& column : layout.Columns) {
        switch (column.Role) {
        case TColumnRole::SampleName:
            column.Visible = !layout.HasSampleDescription;
            break;
        case TColumnRole::Measurand:
            column.Visible = !layout.HideMeasurand;
            break;
        case TColumnRole::Method:
            column.Visible = !lists.Methods.empty();
            break;
        case TColumnRole::Preparation:
            column.Visible = !lists.Preparations.empty();
            break;
        default:
            break;
        }
    }

    // The preparation goes directly before the method on screen when the file
    // has it the other way round; the file keeps its order.
    for (std::size_t i = 0; i < count; ++i)
        layout.DisplayOrder.push_back(static_cast<int>(i));
    const int method = layout.RoleColumn(TColumnRole::Method);
    const int preparation = layout.RoleColumn(TColumnRole::Preparation);
    // DisplayOrder still equals the header order here, so a column index is also its position.
    // Erasing the later entry does not shift the earlier one, which keeps the insert position
    // right. With the method at 2 and the preparation at 4, 0 1 2 3 4 becomes 0 1 4 2 3.
    if (method >= 0 && preparation >= 0 && method < preparation) {
        auto& order = layout.DisplayOrder;
        order.erase(order.begin() + preparation);
        order.insert(order.begin() + method, preparation);
    }
    return layout;
}

std::vector<QString> EmptyTableCaptions(const TStringConstLookup& texts)
{
    return {texts("PName"), texts("MName"), texts("Description"), texts("Unit")};
}
