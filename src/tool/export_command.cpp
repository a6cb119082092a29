/*
 * Turns lab files into one long-format table, written as CSV or XLSX. CommandExport reads the
 * arguments, picks the table by the suffix of the output path, writes the header and hands each
 * file that opens to TExporter, which emits one row per record and value column. Before the rows,
 * the exporter maps the file's columns to roles, pairs value columns with their uncertainty and
 * recovery columns, and finds which side of the list lines holds the codes. The column enum ties
 * the header names, the row fields and the source columns for messages together by index. The
 * table needs its header first, then the rows, then Finish.
 */
#include "organizer_commands.h"

#include "export_rows.h"
#include "errors.h"
#include "export_table.h"
#include "lab_file.h"
#include "lab_file_list.h"
#include "lab_text.h"
#include "measurement_layout.h"
#include "measurement_table.h"
#include "result_value.h"
#include "translate.h"
#include "value_rules.h"
#include "win1252_text.h"
#include "usage_error.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>

namespace {

// The enumerators index kHeader, the row and the source list in Export, and their order is the
// order of the columns in the table. A new column needs its name at the same position in kHeader;
// ecCount stays last, as it is the size of all three.
enum TExportColumn {
    ecLabCode, ecLabName, ecComparison, ecSampleCode, ecSampleName, ecMeasurand, ecUnit, ecValueColumn,
    ecValue, ecNumber, ecQualifier, ecUncertainty, ecRecovery, ecMethodCode, ecMethod, ecPreparationCode,
    ecPreparation, ecDate, ecRemark, ecQuantificationLimit, ecDetectionLimit, ecFinalized, ecFinalizedDate,
    ecFile, ecCount
};

// One name per enumerator, in the same order. A name too many does not compile, but a missing one
// leaves a null pointer at the end without any error.
constexpr std::array<const char*, ecCount> kHeader = {
    "lab_code", "lab_name", "comparison", "sample_code", "sample_name", "measurand", "unit", "value_column",
    "value", "numeric_value", "qualifier", "uncertainty", "recovery", "method_code", "method",
    "preparation_code", "preparation", "date", "remark", "quantification_limit", "detection_limit",
    "finalized", "finalized_date", "file"};

// Result columns that carry the uncertainty and the recovery of the value
// columns: the names alone belong to every value column, "X_" before them to
// the value columns of measurand X; letter case does not count.
constexpr std::string_view kUncertaintyColumn = "measurement_uncertainty";
constexpr std::string_view kRecoveryColumn = "recovery_rate";

enum class TResultKind { Value, Uncertainty, Recovery };

// What the name of one result column says about it. Measurand stays empty when ForEveryValue is
// set, and pairing compares it without regard to letter case.
struct TResultColumn {
    int Column = -1;
    TResultKind Kind = TResultKind::Value;
    bool ForEveryValue = false; // the name alone, without a measurand
    QString Measurand;          // the abbreviation it is paired by
};

// A value column's measurand: its name without any "GH" and the underscores
// around it ("GH_Pb" and "Pb_GH" are "Pb").
QString ValueMeasurand(std::string_view name)
{
    // The underscores on both sides go with the "GH", so "Pb_GH_2" becomes "Pb2". The match is
    // case-sensitive: a "gh" stays in the name.
    static const QRegularExpression gh(QStringLiteral("_*GH_*"));
    return LabText(name).remove(gh);
}

// Sorts a column by the end of its name. "Pb_recovery_rate" has 16 characters and the suffix 13,
// so the character at index 2 must be an underscore, and the first two, "Pb", are the measurand.
TResultColumn ClassifyResultColumn(int column, std::string_view name)
{
    for (const auto& [suffix, kind] : {std::pair{kUncertaintyColumn, TResultKind::Uncertainty},
                                       std::pair{kRecoveryColumn, TResultKind::Recovery}}) {
        // The length is tested first because the sizes are unsigned: for a shorter name the
        // subtraction would wrap around and substr would throw.
        if (name.size() < suffix.size() || !SameTextAnsi(name.substr(name.size() - suffix.size()), suffix))
            continue;
        if (name.size() == suffix.size())
            return {column, kind, true, {}};
        // Without the underscore, as in "Pbrecovery_rate", the name falls through and the column
        // counts as a value column. The index is valid, since a name equal to the suffix has
        // returned already.
        if (name[name.size() - suffix.size() - 1] == '_')
            return {column, kind, false, LabText(name.substr(0, name.size() - suffix.size() - 1))};
    }
    return {column, TResultKind::Value, false, ValueMeasurand(name)};
}

// One exported row per record and value column, with the uncertainty and
// recovery columns that belong to it (-1: none). An uncertainty or recovery
// column that belongs to no value column is a value column of its own, so
// that nothing typed is left out.
struct TValueColumn {
    int Column = -1;
    int Uncertainty = -1;
    int Recovery = -1;
};

// Gives each value column its partners, then adds the columns nobody used. With GH_Pb in column 4,
// GH_Cd in 5, Pb_recovery_rate in 6 and recovery_rate in 7, the result is {4, -1, 6} and {5, -1,
// 7}: Pb takes its own recovery column, Cd the general one.
std::vector<TValueColumn> PairResultColumns(const std::vector<TResultColumn>& results)
{
    // Indexed by position in results, not by table column. It records only that a column was used;
    // one partner may still serve several value columns.
    std::vector<bool> placed(results.size(), false);
    auto partner = [&](const TResultColumn& value, TResultKind kind) {
        int general = -1;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const TResultColumn& other = results[i];
            if (other.Kind != kind)
                continue;
            if (other.ForEveryValue) {
                // A general column is only remembered here, so one that names the measurand wins
                // even if it comes later. Of several general columns the first is taken; the
                // others stay unplaced and become value columns of their own.
                if (general < 0)
                    general = static_cast<int>(i);
            } else if (other.Measurand.compare(value.Measurand, Qt::CaseInsensitive) == 0) {
                placed[i] = true;
                return other.Column;
            }
        }
        if (general < 0)
            return -1;
        // Marked only when it is really used. If every value column has a partner of its own, the
        // general column is left for the second pass and still gets exported.
        placed[static_cast<std::size_t>(general)] = true;
        return results[static_cast<std::size_t>(general)].Column;
    };
    std::vector<TValueColumn> pairs;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].Kind == TResultKind::Value) {
            placed[i] = true;
            pairs.push_back({results[i].Column, partner(results[i], TResultKind::Uncertainty),
                             partner(results[i], TResultKind::Recovery)});
        }
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!placed[i])
            pairs.push_back({results[i].Column, -1, -1});
    }
    // The second pass appended its columns at the end; sorting brings them back into the order of
    // the lab file. Each result column leads at most one pair, so no two keys are equal.
    std::sort(pairs.begin(), pairs.end(),
              [](const TValueColumn& a, const TValueColumn& b) { return a.Column < b.Column; });
    return pairs;
}

// Which side of a list line is the code. Organizers write the lines either
// way round; the assignments name the codes, so a list whose assignments name
// only left or only right parts has its codes there. Otherwise the side the
// table file stores.
enum class TCodeSide { Left, Right };

// Compares each item after the equals sign of an assignment with both parts of each list line.
// Matches on the left alone give Left; matches on both sides, on the right alone or none at all,
// as with no assignments, give Right.
TCodeSide CodeSideOf(const std::vector<std::string>& lines, const std::vector<std::string>& assignments)
{
    bool namesLeft = false;
    bool namesRight = false;
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            continue;
        for (const std::string& item : SplitCommaText(std::string_view(assignment).substr(equals + 1))) {
            for (const std::string& line : lines) {
                namesLeft = namesLeft || SameTextAnsi(TrimBlanksAndControls(PairLeftPart(line)), item);
                namesRight = namesRight || SameTextAnsi(TrimBlanksAndControls(PairRightPart(line)), item);
            }
        }
    }
    return namesLeft && !namesRight ? TCodeSide::Left : TCodeSide::Right;
}

struct TListParts {
    QString Code;
    QString Description;
};

// A list cell holds the pair form "left \ right" of its list line; a cell
// without it holds what the table file stored, the right part.
TListParts SplitPairForm(std::string_view cell, TCodeSide side)
{
    // The blanks belong to the separator, so a backslash inside a word does not split the cell.
    constexpr std::string_view separator = " \\ ";
    const std::size_t first = cell.find(separator);
    if (first == std::string_view::npos)
        return {LabText(cell), QString()};
    std::string_view rest = cell.substr(first + separator.size());
    rest = rest.substr(0, rest.find(separator));
    const QString left = LabText(cell.substr(0, first));
    const QString right = LabText(rest);
    return side == TCodeSide::Left ? TListParts{left, right} : TListParts{right, left};
}

// A number when the whole text is one, for spreadsheets; the text stays.
TExportField NumberField(const QString& text)
{
    TExportField field{text, std::nullopt, {}};
    // A text with a qualifier gets no number, because the limit fields have no separate column to
    // show the qualifier in. The result value differs: its number is set beside ecQualifier.
    const TResultValue value = SplitResultValue(text);
    if (value.Qualifier.isEmpty())
        field.Number = value.Number;
    return field;
}

// Keeps nothing between files but the reference to the table, so one exporter serves many files.
// The table must outlive it.
class TExporter {
public:
    explicit TExporter(TExportTable& out) : m_out(out) {}

    // Fills one row in three layers: the file's fields once, the record's fields per record, and
    // the value fields per value column. The row is reused, so a field that changes must be set
    // anew in its layer or it keeps the previous content. A file without result columns gives no
    // rows.
    void Export(const TLabFile& doc)
    {
        const TMeasurementTable& table = doc.Table();
        const OrganizerSettings& settings = doc.Settings();
        // The table column of each role, -1 where the file has none. If several columns share a
        // role, the first one counts; result columns are gathered separately, since there may be
        // many.
        std::vector<int> role(kColumnCount, -1);
        std::vector<TResultColumn> results;
        for (int column = 0; column < table.ColumnCount(); ++column) {
            const std::string& name = table.ColumnNames()[column];
            const TColumnRole columnRole = ColumnRoleOf(name).Role;
            if (columnRole == TColumnRole::Result) {
                results.push_back(ClassifyResultColumn(column, name));
            } else {
                int& slot = role[static_cast<int>(columnRole)];
                if (slot < 0)
                    slot = column;
            }
        }
        const std::vector<TValueColumn> values = PairResultColumns(results);
        const TCodeSide methodCodes = CodeSideOf(doc.Lists().Methods, settings.ReadSectionLines("Zuordnung AM"));
        const TCodeSide preparationCodes =
            CodeSideOf(doc.Lists().Preparations, settings.ReadSectionLines("Zuordnung PV"));
        const QString savedFormat = LabText(settings.ReadString("Datum", "ShortDateFormat", ""));
        const QString dateFormat = savedFormat.isEmpty() ? EntryDateFormat(QLocale(QLocale::German)) : savedFormat;
        const QString wideDateFormat = WidenShortDatePattern(dateFormat);
        // A file holds few distinct dates; each is parsed once.
        QHash<QString, TExportField> dates;
        const QString finalizedDate = doc.FinalizedDate();

        std::vector<TExportField> row(ecCount);
        row[ecLabCode].Text = LabText(settings.ReadString("Namen", "LCode", ""));
        row[ecLabName].Text = LabText(settings.ReadString("Namen", "LName", ""));
        row[ecComparison].Text = doc.ComparisonName();
        row[ecFinalized].Text = doc.IsFinalized() ? QStringLiteral("yes") : QStringLiteral("no");
        row[ecFinalizedDate].Text = finalizedDate;
        // A text that is not an ISO date, such as an empty one, gives an invalid QDate, while the
        // text field keeps what the file says.
        row[ecFinalizedDate].Date = QDate::fromString(finalizedDate, Qt::ISODate);
        row[ecFile].Text = QDir::toNativeSeparators(doc.FileName());

        // The lab file's column each field comes from, for messages; -1: none.
        std::vector<int> source(ecCount, -1);
        // Code and description share a source because both are split from the same cell. The
        // value, uncertainty and recovery entries follow per value column; fields taken from the
        // settings stay at -1.
        for (const auto& [field, columnRole] :
             {std::pair{ecSampleCode, TColumnRole::SampleCode}, {ecSampleName, TColumnRole::SampleName},
              {ecMeasurand, TColumnRole::Measurand}, {ecUnit, TColumnRole::Unit}, {ecMethodCode, TColumnRole::Method},
              {ecMethod, TColumnRole::Method}, {ecPreparationCode, TColumnRole::Preparation},
              {ecPreparation, TColumnRole::Preparation}, {ecDate, TColumnRole::Date}, {ecRemark, TColumnRole::Remark},
              {ecQuantificationLimit, TColumnRole::FirstLimit}, {ecDetectionLimit, TColumnRole::SecondLimit}})
            source[field] = role[static_cast<int>(columnRole)];

        auto text = [&](int record, int column) {
            return column < 0 ? QString() : LabText(table.Cell(record, column));
        };
        auto roleText = [&](int record, TColumnRole columnRole) {
            return text(record, role[static_cast<int>(columnRole)]);
        };
        for (int record = 0; record < table.RecordCount(); ++record) {
            row[ecSampleCode].Text = roleText(record, TColumnRole::SampleCode);
            row[ecSampleName].Text = roleText(record, TColumnRole::SampleName);
            row[ecMeasurand].Text = roleText(record, TColumnRole::Measurand);
            row[ecUnit].Text = roleText(record, TColumnRole::Unit);
            const int method = role[static_cast<int>(TColumnRole::Method)];
            const TListParts methodParts =
                method < 0 ? TListParts{} : SplitPairForm(table.Cell(record, method), methodCodes);
            row[ecMethodCode].Text = methodParts.Code;
            row[ecMethod].Text = methodParts.Description;
            const int preparation = role[static_cast<int>(TColumnRole::Preparation)];
            const TListParts preparationParts =
                preparation < 0 ? TListParts{} : SplitPairForm(table.Cell(record, preparation), preparationCodes);
            row[ecPreparationCode].Text = preparationParts.Code;
            row[ecPreparation].Text = preparationParts.Description;
            const QString typedDate = roleText(record, TColumnRole::Date);
            // The typed text is enough as a key because the date formats are fixed within a file.
            // Another file may save another format, so the cache must not outlive this call.
            auto date = dates.constFind(typedDate);
            if (date == dates.cend())
                date = dates.insert(typedDate, DateField(typedDate, wideDateFormat, dateFormat));
            // The whole field is copied, not just its text, so that a date from the previous
            // record cannot remain beside a text that names none.
            row[ecDate] = *date;
            row[ecRemark].Text = roleText(record, TColumnRole::Remark);
            row[ecQuantificationLimit] = NumberField(roleText(record, TColumnRole::FirstLimit));
            row[ecDetectionLimit] = NumberField(roleText(record, TColumnRole::SecondLimit));
            for (const TValueColumn& column : values) {
                const QString typed = text(record, column.Column);
                row[ecUncertainty] = NumberField(text(record, column.Uncertainty));
                row[ecRecovery] = NumberField(text(record, column.Recovery));
                const TResultValue value = SplitResultValue(typed);
                row[ecValueColumn].Text = LabText(table.ColumnNames()[column.Column]);
                row[ecValue].Text = typed;
                row[ecNumber].Number = value.Number;
                // The shortest digits that read back as the same double, with a decimal point
                // whatever the locale. A value without a number leaves the field empty, and the
                // typed text stays in ecValue.
                row[ecNumber].Text = value.Number ? QString::number(*value.Number, 'g', QLocale::FloatingPointShortest) : QString();
                row[ecQualifier].Text = value.Qualifier;
                // Set before Row is called, because the handler below reads these entries to name
                // the column.
                source[ecValue] = source[ecValueColumn] = column.Column;
                source[ecUncertainty] = column.Uncertainty;
                source[ecRecovery] = column.Recovery;
                try {
                    m_out.Row(row);
                } catch (const EExportTextTooLong& e) {
                    // A field that comes from a lab column is named as that column is in the lab
                    // file; the others, such as lab_name, go by their header name.
                    const int from = e.Field() < source.size() ? source[e.Field()] : -1;
                    const QString columnName = from >= 0 ? LabText(table.ColumnNames()[from])
                                                         : QString::fromLatin1(kHeader.at(e.Field()));
                    throw EKalvunaError(
                        TranslateText(QStringLiteral("%1, Datensatz %2, Spalte \"%3\": Ein Text mit %4 Zeichen ist "
                                                     "länger, als eine Zelle einer Tabelle fasst (32767)."))
                            .arg(QDir::toNativeSeparators(doc.FileName()))
                            .arg(record + 1)
                            .arg(columnName)
                            .arg(e.Length())
                            .toStdString());
                }
            }
        }
    }

private:
    // Sizes the role list, which is indexed by the enumerator's value. This holds only while
    // Result is the last role; one added after it would index past the end.
    static constexpr int kColumnCount = static_cast<int>(TColumnRole::Result) + 1;

    // A date cell in the ISO form, read with the file's own short date format
    // (as saved, or widened to a four-digit year as the entry format keeps
    // it); a text that names no date stays as typed.
    static TExportField DateField(const QString& typed, const QString& wideFormat, const QString& format)
    {
        TExportField field{typed, std::nullopt, {}};
        if (typed.trimmed().isEmpty())
            return field;
        // The widened format is tried first, the saved one only for a text that the first cannot
        // read.
        QDate date = ParseStoredDate(typed, wideFormat);
        if (!date.isValid())
            date = ParseStoredDate(typed, format);
        if (date.isValid()) {
            field.Date = date;
            field.Text = date.toString(Qt::ISODate);
        }
        return field;
    }

    TExportTable& m_out;
};

} // namespace

std::vector<QString> ExportHeader()
{
    std::vector<QString> header;
    for (const char* name : kHeader)
        header.push_back(QString::fromLatin1(name));
    return header;
}

// Writes rows only: the caller sends the header before and calls Finish after the last file.
void ExportRows(const TLabFile& doc, TExportTable& out) { TExporter(out).Export(doc); }

// Returns 0 if all files were exported and 1 if at least one could not be opened. Wrong arguments
// throw TUsageError before any lab file is read.
int CommandExport(const std::vector<std::string>& args)
{
    std::vector<std::string> inputs;
    std::string output;
    bool raw = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--raw") {
            raw = true;
        } else if (args[i] == "-o") {
            // The option needs a path after it, and a second one is refused once a path is set.
            // The next argument is taken as the path whatever it looks like.
            if (i + 1 >= args.size() || !output.empty())
                throw TUsageError{};
            output = args[++i];
        } else {
            inputs.push_back(args[i]);
        }
    }
    if (inputs.empty())
        throw TUsageError{};
    // Only the part after the last dot decides, so "round.1.xlsx" is a workbook. No output path
    // means CSV on the standard output; any other suffix is a usage error. The raw flag reaches
    // the CSV table alone.
    const QString suffix = QFileInfo(PathArgument(output)).suffix();
    std::unique_ptr<TExportTable> out;
    if (suffix.compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0)
        out = MakeXlsxExport(output);
    else if (output.empty() || suffix.compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
        out = MakeCsvExport(output, raw);
    else
        throw TUsageError{};

    out->Header(ExportHeader());
    TExporter exporter(*out);
    const std::vector<QString> files = LabFilesFrom(inputs);
    int failed = 0;
    {
        TProgress progress(files.size());
        for (const QString& file : files) {
            progress.Step(file);
            TLabFile doc;
            try {
                // Checked inside the try block so that a missing file is reported and counted like
                // one that fails to open, and the loop goes on with the next.
                if (!QFileInfo::exists(file))
                    throw EFailedToOpen(TranslateText(QStringLiteral("gibt es nicht")).toStdString());
                doc.Open(file);
            } catch (const std::exception& e) {
                progress.Clear();
                std::fprintf(stderr, "%s: %s\n", QDir::toNativeSeparators(file).toUtf8().constData(), e.what());
                ++failed;
                continue;
            }
            // A file that opens is exported whole; an error of the table
            // itself (a full disk, a closed output, more rows than a sheet
            // holds) ends the export, and the old table stays as it was.
            exporter.Export(doc);
        }
    }
    // Runs even if some files failed, so the table holds the header and the rows of the files that
    // opened. For CSV, the last piece of rows waits in memory until this call, which also commits
    // the output file.
    out->Finish();
    return failed == 0 ? 0 : 1;
}
