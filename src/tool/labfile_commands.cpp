/*
 * Implements the commands that show a lab file and convert between a file pair and a container.
 * Each checks its arguments, opens a TLabFile and lets the document do the work, so failures leave
 * as exceptions and the final return stands for success. CommandShow prints one "label, tab,
 * value" line per fact, with the missing cells and the saving state worked out by the two helpers
 * above it.
 */
#include "labfile_commands.h"

#include "lab_file.h"
#include "lab_file_list.h"
#include "mandatory_cells.h"
#include "measurement_layout.h"
#include "string_consts.h"
#include "win1252_text.h"
#include "usage_error.h"

#include <QDir>
#include <QFileInfo>

#include <iostream>

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

// Whether the program would save the file, and why not.
std::string SavingState(const TLabFile& doc)
{
    // The first reason found is the one shown: a read-only file that is also finalized reports
    // "read only".
    if (doc.ReadOnlyMode())
        return "refused (read only)";
    if (doc.IsFinalized())
        return "refused (finalized)";
    const bool ghRequired = doc.Settings().ReadString("Test", "Ok", "") == "1";
    // simplified() turns line breaks and runs of blanks into single spaces, so the message stays
    // on its output line.
    if (!GHValuesComplete(doc.Table(), ghRequired))
        return "refused (" + Utf8(GermanStringConstText("MissingValues").simplified()) + ")";
    return "allowed";
}

// The cells a save would mark as missing: sample, measurand and column name,
// one line each.
void PrintMissingEntries(const TLabFile& doc)
{
    const TMeasurementTable& table = doc.Table();
    TLayoutOptions options;
    options.SampleCodesEditable = doc.SampleCodesEditable();
    const TMeasurementLayout layout =
        BuildMeasurementLayout(table.ColumnNames(), doc.Settings(), doc.Lists(), &GermanStringConstText, options);
    TMandatoryCells cells;
    cells.BuildMandatoryTable(table, doc.Settings(), doc.RowMandatoryIfPartlyFilled());
    const std::vector<bool> fixed = layout.FixedColumns();
    int sampleColumn = layout.RoleColumn(TColumnRole::SampleName);
    if (sampleColumn < 0)
        sampleColumn = layout.RoleColumn(TColumnRole::SampleCode);
    const int measurandColumn = layout.RoleColumn(TColumnRole::Measurand);
    const auto cellText = [&](int record, int column) {
        // A role without a column gives empty text, so the tabs still separate three values and
        // scripts can split the line by position.
        return column < 0 ? std::string() : Utf8(LabText(table.Cell(record, column)));
    };
    // Gathered before printing because the count goes out ahead of the entries.
    std::vector<std::string> lines;
    // When the check passes, the loops are skipped and the count printed is 0.
    if (!cells.CheckMandatoryCells(table, fixed))
        for (int r = 0; r < table.RecordCount(); ++r)
            for (int c = 0; c < table.ColumnCount(); ++c)
                if (cells.ShowsMandatoryMark(r, c, table.Cell(r, c).empty(), fixed[static_cast<std::size_t>(c)]))
                    lines.push_back(cellText(r, sampleColumn) + '\t' + cellText(r, measurandColumn) + '\t' +
                                    Utf8(LabText(table.ColumnNames()[static_cast<std::size_t>(c)])));
    std::cout << "missing entries\t" << lines.size() << '\n';
    for (const std::string& line : lines)
        std::cout << "missing\t" << line << '\n';
}

} // namespace

int CommandShow(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        throw TUsageError{};
    TLabFile doc;
    doc.Open(PathArgument(args[0]));
    const std::string_view labCode = GermanStringConst("LabCode");
    const std::string_view lab = GermanStringConst("Lab");
    // The text constants are string views, so their length is passed along instead of relying on a
    // terminating zero. A laboratory that is not identified leaves the value empty but keeps the
    // line.
    std::cout << "file\t" << Utf8(QDir::toNativeSeparators(doc.FileName())) << '\n'
              << "laboratory\t"
              << (doc.LabIdentified() ? Utf8(doc.LaborCaption(QString::fromUtf8(labCode.data(), labCode.size()),
                                                                QString::fromUtf8(lab.data(), lab.size())))
                                      : std::string())
              << '\n'
              << "comparison\t" << Utf8(doc.ComparisonName()) << '\n'
              << "finalized\t";
    if (doc.IsFinalized())
        std::cout << "yes" << (doc.FinalizedDate().isEmpty() ? "" : " " + Utf8(doc.FinalizedDate()));
    else
        std::cout << "no";
    std::cout << '\n' << "records\t" << doc.Table().RecordCount() << '\n' << "address pages\t";
    // Empty for the first page and ", " afterwards, which gives "A, B" with no trailing comma.
    const char* separator = "";
    for (const TAddressPage& page : doc.AddressPages()) {
        std::cout << separator << page.Section;
        separator = ", ";
    }
    std::cout << '\n';
    PrintMissingEntries(doc);
    std::cout << "saving\t" << SavingState(doc) << '\n';
    // Output may still sit in the buffer; flushing first lets a failed write, such as to a full
    // disk, show in the stream state and thus in the exit code.
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int CommandPack(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2)
        throw TUsageError{};
    const QString pair = PathArgument(args[0]);
    const QString suffix = QFileInfo(pair).suffix();
    // Either half of the pair may be named, in any case. The suffix is tested before opening, so a
    // wrong kind of file is a usage error and not a read error.
    if (suffix.compare(QStringLiteral("LAB"), Qt::CaseInsensitive) != 0 &&
        suffix.compare(QStringLiteral("LA2"), Qt::CaseInsensitive) != 0)
        throw TUsageError{};
    TLabFile doc;
    doc.Open(pair);
    // Without a second argument the container lands beside the pair. completeBaseName drops only
    // the last suffix, so "round.1.LAB" becomes "round.1.Kalvuna".
    const QString container = args.size() == 2 ? PathArgument(args[1])
                                               : QFileInfo(doc.FileName()).dir().filePath(
                                                     QFileInfo(doc.FileName()).completeBaseName() +
                                                     QStringLiteral(".Kalvuna"));
    doc.PackInto(container);
    return 0;
}

int CommandUnpack(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2)
        throw TUsageError{};
    const QString container = PathArgument(args[0]);
    if (QFileInfo(container).suffix().compare(QStringLiteral("Kalvuna"), Qt::CaseInsensitive) != 0)
        throw TUsageError{};
    TLabFile doc;
    doc.Open(container);
    // The optional second argument is a folder, not a file name; by default the pair goes next to
    // the container.
    doc.UnpackInto(args.size() == 2 ? PathArgument(args[1]) : QFileInfo(doc.FileName()).absolutePath());
    return 0;
}
