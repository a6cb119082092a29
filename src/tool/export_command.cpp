#include "organizer_commands.h"

#include "archive_commands.h"
#include "export_rows.h"
#include "export_table.h"
#include "lab_file.h"
#include "lab_file_list.h"
#include "measurement_layout.h"
#include "result_value.h"
#include "rules_text.h"
#include "value_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <array>
#include <cstdio>
#include <exception>

namespace {

enum TExportColumn {
    ecLabCode, ecLabName, ecComparison, ecSampleCode, ecSampleName, ecMeasurand, ecUnit, ecValueColumn,
    ecValue, ecNumber, ecQualifier, ecUncertainty, ecRecovery, ecMethodCode, ecMethod, ecPreparationCode,
    ecPreparation, ecDate, ecRemark, ecQuantificationLimit, ecDetectionLimit, ecFinalized, ecFinalizedDate,
    ecFile, ecCount
};

constexpr std::array<const char*, ecCount> kHeader = {
    "lab_code", "lab_name", "comparison", "sample_code", "sample_name", "measurand", "unit", "value_column",
    "value", "numeric_value", "qualifier", "uncertainty", "recovery", "method_code", "method",
    "preparation_code", "preparation", "date", "remark", "quantification_limit", "detection_limit",
    "finalized", "finalized_date", "file"};

// Result columns that carry the uncertainty and the recovery of the value
// columns beside them.
constexpr std::string_view kUncertaintyColumn = "measurement_uncertainty";
constexpr std::string_view kRecoveryColumn = "recovery_rate";

struct TListParts {
    QString Left;
    QString Right;
};

// A list cell holds the pair form "left \ right" of its list line.
TListParts SplitPairForm(std::string_view cell)
{
    constexpr std::string_view separator = " \\ ";
    const std::size_t first = cell.find(separator);
    if (first == std::string_view::npos)
        return {LabText(cell), QString()};
    std::string_view rest = cell.substr(first + separator.size());
    rest = rest.substr(0, rest.find(separator));
    return {LabText(cell.substr(0, first)), LabText(rest)};
}

// A number when the whole text is one, for spreadsheets; the text stays.
TExportField NumberField(const QString& text)
{
    TExportField field{text, std::nullopt, {}};
    const TResultValue value = SplitResultValue(text);
    if (value.Qualifier.isEmpty())
        field.Number = value.Number;
    return field;
}

class TExporter {
public:
    explicit TExporter(TExportTable& out) : FOut(out) {}

    void Export(const TLabFile& doc)
    {
        const TMeasurementTable& table = doc.Table();
        const OrganizerSettings& settings = doc.Settings();
        std::vector<int> role(kColumnCount, -1);
        std::vector<int> values;
        int uncertainty = -1;
        int recovery = -1;
        for (int column = 0; column < table.ColumnCount(); ++column) {
            const std::string& name = table.ColumnNames()[column];
            const TColumnRole columnRole = ColumnRoleOf(name).Role;
            if (columnRole != TColumnRole::Result) {
                int& slot = role[static_cast<int>(columnRole)];
                if (slot < 0)
                    slot = column;
            } else if (name == kUncertaintyColumn) {
                uncertainty = column;
            } else if (name == kRecoveryColumn) {
                recovery = column;
            } else {
                values.push_back(column);
            }
        }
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
        row[ecFinalizedDate].Date = QDate::fromString(finalizedDate, Qt::ISODate);
        row[ecFile].Text = QDir::toNativeSeparators(doc.FileName());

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
            row[ecUncertainty] = NumberField(text(record, uncertainty));
            row[ecRecovery] = NumberField(text(record, recovery));
            const int method = role[static_cast<int>(TColumnRole::Method)];
            // [Analysemethoden] lines read code=description, [Probenvorbereitung2]
            // lines description=code.
            const TListParts methodParts = method < 0 ? TListParts{} : SplitPairForm(table.Cell(record, method));
            row[ecMethodCode].Text = methodParts.Left;
            row[ecMethod].Text = methodParts.Right;
            const int preparation = role[static_cast<int>(TColumnRole::Preparation)];
            const TListParts preparationParts =
                preparation < 0 ? TListParts{} : SplitPairForm(table.Cell(record, preparation));
            row[ecPreparationCode].Text = preparationParts.Right;
            row[ecPreparation].Text = preparationParts.Left;
            const QString typedDate = roleText(record, TColumnRole::Date);
            auto date = dates.constFind(typedDate);
            if (date == dates.cend())
                date = dates.insert(typedDate, DateField(typedDate, wideDateFormat, dateFormat));
            row[ecDate] = *date;
            row[ecRemark].Text = roleText(record, TColumnRole::Remark);
            row[ecQuantificationLimit] = NumberField(roleText(record, TColumnRole::FirstLimit));
            row[ecDetectionLimit] = NumberField(roleText(record, TColumnRole::SecondLimit));
            for (const int column : values) {
                const QString typed = text(record, column);
                const TResultValue value = SplitResultValue(typed);
                row[ecValueColumn].Text = LabText(table.ColumnNames()[column]);
                row[ecValue].Text = typed;
                row[ecNumber].Number = value.Number;
                row[ecNumber].Text = value.Number ? QString::number(*value.Number, 'g', QLocale::FloatingPointShortest) : QString();
                row[ecQualifier].Text = value.Qualifier;
                FOut.Row(row);
            }
        }
    }

private:
    static constexpr int kColumnCount = static_cast<int>(TColumnRole::Result) + 1;

    // A date cell in the ISO form, read with the file's own short date format
    // (as saved, or widened to a four-digit year as the entry format keeps
    // it); a text that names no date stays as typed.
    static TExportField DateField(const QString& typed, const QString& wideFormat, const QString& format)
    {
        TExportField field{typed, std::nullopt, {}};
        if (typed.trimmed().isEmpty())
            return field;
        QDate date = ParseStoredDate(typed, wideFormat);
        if (!date.isValid())
            date = ParseStoredDate(typed, format);
        if (date.isValid()) {
            field.Date = date;
            field.Text = date.toString(Qt::ISODate);
        }
        return field;
    }

    TExportTable& FOut;
};

} // namespace

std::vector<QString> ExportHeader()
{
    std::vector<QString> header;
    for (const char* name : kHeader)
        header.push_back(QString::fromLatin1(name));
    return header;
}

void ExportRows(const TLabFile& doc, TExportTable& out) { TExporter(out).Export(doc); }

int CommandExport(const std::vector<std::string>& args)
{
    std::vector<std::string> inputs;
    std::string output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 >= args.size() || !output.empty())
                throw TUsageError{};
            output = args[++i];
        } else {
            inputs.push_back(args[i]);
        }
    }
    if (inputs.empty())
        throw TUsageError{};
    const QString suffix = QFileInfo(PathArgument(output)).suffix();
    std::unique_ptr<TExportTable> out;
    if (suffix.compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0)
        out = MakeXlsxExport(output);
    else if (output.empty() || suffix.compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
        out = MakeCsvExport(output);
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
                doc.Open(file);
            } catch (const std::exception& e) {
                progress.Clear();
                std::fprintf(stderr, "%s: %s\n", QDir::toNativeSeparators(file).toLocal8Bit().constData(), e.what());
                ++failed;
                continue;
            }
            // A file that opens is exported whole; an error of the table
            // itself (a full disk, a closed output, more rows than a sheet
            // holds) ends the export, and the old table stays as it was.
            exporter.Export(doc);
        }
    }
    out->Finish();
    return failed == 0 ? 0 : 1;
}
