/*
 * Answers two questions about an open lab file: which program version saved it last, and which
 * required cells are still empty. For the second, the column layout supplies captions, roles and
 * fixed columns, TMandatoryCells supplies the rules per cell and row, and one pass over the table
 * joins both into a line per record. The document is only read.
 */
#include "lab_file_report.h"

#include "lab_file.h"
#include "mandatory_cells.h"
#include "measurement_layout.h"
#include "string_consts.h"
#include "versions.h"
#include "win1252_text.h"

#include <QStringList>

#include <string_view>

namespace {

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

} // namespace

std::string SavedByVersion(const TLabFile& doc)
{
    const std::string saved = doc.Settings().ReadString("Versionen", "Kalvuna", "");
    // The last bar counts: "a|b|2.1" gives "2.1", and text without a bar gives an empty version,
    // which SavedByNewerVersion treats as not newer.
    const std::size_t bar = saved.rfind('|');
    return bar == std::string::npos ? std::string() : saved.substr(bar + 1);
}

bool SavedByNewerVersion(const TLabFile& doc)
{
    const std::string saved = SavedByVersion(doc);
    return !saved.empty() && CompareVersions(saved, doc.ProgramVersionText(), 4) > 0;
}

std::vector<QString> MissingMandatoryEntries(const TLabFile& doc)
{
    const TMeasurementTable& table = doc.Table();
    const OrganizerSettings& settings = doc.Settings();
    const TMeasurementLayout layout =
        BuildMeasurementLayout(table.ColumnNames(), settings, doc.Lists(), GermanStringConstText,
                               TLayoutOptions{doc.SampleCodesEditable()});
    const std::vector<bool> fixed = layout.FixedColumns();
    TMandatoryCells cells;
    cells.BuildMandatoryTable(table, settings, doc.RowMandatoryIfPartlyFilled());
    cells.CheckMandatoryCells(table, fixed);
    // [Test] Ok: every result column whose name begins with "GH" is required.
    const bool ghRequired = settings.ReadFlag("Test", "Ok");

    // The sample name labels the record; the sample code steps in when the layout has no name
    // column.
    int sample = layout.RoleColumn(TColumnRole::SampleName);
    if (sample < 0)
        sample = layout.RoleColumn(TColumnRole::SampleCode);
    const int measurand = layout.RoleColumn(TColumnRole::Measurand);
    std::vector<QString> missing;
    for (int record = 0; record < table.RecordCount(); ++record) {
        QStringList columns;
        for (int column = 0; column < table.ColumnCount(); ++column) {
            const bool empty = IsBlank(table.Cell(record, column));
            const bool gh = ghRequired && table.ColumnNames()[column].rfind("GH", 0) == 0;
            // An empty cell in a fixed column is passed over, unless the GH rule asks for it.
            if (!empty || (fixed[column] && !gh))
                continue;
            // A cell is listed once even if several of the rules apply to it.
            if (gh || cells.IsMandatory(record, column) || cells.IsIncompleteRow(record))
                columns << layout.Columns[column].Caption;
        }
        if (columns.isEmpty())
            continue;
        // Without a sample column the line starts with an empty name, and without a measurand
        // column the " / " is left out as well.
        QString where = sample >= 0 ? LabText(table.Cell(record, sample)) : QString();
        if (measurand >= 0)
            where += QStringLiteral(" / ") + LabText(table.Cell(record, measurand));
        missing.push_back(where + QStringLiteral(": ") + columns.join(QStringLiteral(", ")));
    }
    return missing;
}
