/*
 * Evaluates one round of a laboratory comparison from its lab files and writes a report, with an
 * optional score table and reports per laboratory. CommandEvaluate parses the options, opens the
 * files and collects their rows through TRowCollector, then lets CheckRound refuse a mixed or
 * duplicated set before anything is written. The remaining rows become TRoundResult records for
 * EvaluateRound. The Row index of a record leads back to its export row, which is how scores find
 * their line in the table.
 */
#include "organizer_commands.h"

#include "errors.h"
#include "evaluation.h"
#include "evaluation_report.h"
#include "export_rows.h"
#include "lab_file.h"
#include "painting_application.h"
#include "lab_file_list.h"
#include "win1252_text.h"
#include "usage_error.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Takes the place of a file writer behind ExportRows, so the evaluation works on the same fields
// as an export. Header and Finish have nothing to do here.
class TRowCollector final : public TExportTable {
public:
    void Header(const std::vector<QString>&) override {}
    void Row(const std::vector<TExportField>& fields) override { Rows.push_back(fields); }
    void Finish() override {}
    std::vector<std::vector<TExportField>> Rows;
};

struct TOpenedFile {
    QString Path;
    QString Comparison;
    QString LabCode;
    bool Finalized = false;
    std::vector<std::vector<TExportField>> Rows;
};

std::string Native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

void Report(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Files of another comparison and laboratory codes given twice: each named,
// and the run ends before anything is written.
bool CheckRound(const std::vector<TOpenedFile>& files, QString& roundName)
{
    // The comparison with the most files is taken as the round. With three files of A and one of
    // B, the B file is reported. On a tie the strict comparison below keeps the name that sorts
    // first.
    std::map<QString, int> names;
    for (const TOpenedFile& f : files)
        ++names[f.Comparison];
    int most = 0;
    for (const auto& [name, count] : names)
        if (count > most) {
            most = count;
            roundName = name;
        }
    bool good = true;
    for (const TOpenedFile& f : files) {
        if (f.Comparison != roundName) {
            Report(Native(f.Path) + ": of another comparison, \"" + f.Comparison.toStdString() + "\", not \"" +
                   roundName.toStdString() + "\"");
            good = false;
        }
    }
    // Codes are compared as they stand, so two files with an empty code also count as one code
    // given twice.
    std::map<QString, std::vector<const TOpenedFile*>> byCode;
    for (const TOpenedFile& f : files)
        byCode[f.LabCode].push_back(&f);
    for (const auto& [code, holders] : byCode) {
        if (holders.size() < 2)
            continue;
        std::string line = "the laboratory code \"" + code.toStdString() + "\" is in more than one file:";
        for (const TOpenedFile* f : holders)
            line += " " + Native(f->Path);
        Report(line);
        good = false;
    }
    return good;
}

// The fewest digits that read back as the same double: 0.1 gives 0.1, not a tail of rounding
// digits.
QString ShortestNumber(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// A missing figure becomes an empty field, which keeps it apart from a real 0.
TExportField NumberColumn(const std::optional<double>& value)
{
    if (!value)
        return {};
    return {ShortestNumber(*value), *value, {}};
}

} // namespace

int CommandEvaluate(const std::vector<std::string>& args)
{
#ifdef __GLIBC__
    // The PDF writer takes a page buffer and a compressor for every page and
    // gives them back at its end; by default the freed top of the heap goes
    // back to the system each time and is faulted in again for the next page,
    // a good part of a large report's time.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    std::vector<std::string> inputs;
    std::string reportPath, scoresPath, assignedPath, perLabFolder;
    bool all = false;
    bool raw = false;
    TEvaluationOptions options;
    TEvaluationReportInfo info;
    // Takes the argument after an option and moves the loop past it. A target already filled means
    // the option was given twice, which is refused like a missing value.
    auto value = [&](std::size_t& i, std::string& into) {
        if (i + 1 >= args.size() || !into.empty())
            throw TUsageError{};
        into = args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            value(i, reportPath);
        } else if (args[i] == "--scores") {
            value(i, scoresPath);
        } else if (args[i] == "--assigned") {
            value(i, assignedPath);
        } else if (args[i] == "--per-lab") {
            value(i, perLabFolder);
        } else if (args[i] == "--all") {
            all = true;
        } else if (args[i] == "--raw") {
            raw = true;
        } else if (args[i] == "--english") {
            info.Language = TReportLanguage::English;
        } else if (args[i] == "-k") {
            std::string k;
            value(i, k);
            bool ok = false;
            options.CoverageFactor = QString::fromStdString(k).toDouble(&ok);
            if (!ok || !(options.CoverageFactor > 0) || !std::isfinite(options.CoverageFactor))
                throw TUsageError{};
        } else {
            inputs.push_back(args[i]);
        }
    }
    if (inputs.empty() || reportPath.empty())
        throw TUsageError{};
    // The suffix picks the table format. It is tested here so that a name with another ending
    // fails before a lab file is opened.
    const QString scoresSuffix = QFileInfo(PathArgument(scoresPath)).suffix();
    const bool scoresXlsx = scoresSuffix.compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
    if (!scoresPath.empty() && !scoresXlsx && scoresSuffix.compare(QStringLiteral("csv"), Qt::CaseInsensitive) != 0)
        throw TUsageError{};
    info.CoverageFactor = options.CoverageFactor;
    if (!assignedPath.empty())
        options.Assigned = ReadAssignedValues(PathArgument(assignedPath));

    const std::vector<QString> header = ExportHeader();
    std::map<QString, int> column;
    for (std::size_t c = 0; c < header.size(); ++c)
        column[header[c]] = static_cast<int>(c);
    // Columns are found by name, so a change in the export's column order does no harm; an unknown
    // name throws from map::at.
    auto at = [&column](const char* name) { return column.at(QString::fromLatin1(name)); };

    std::vector<TOpenedFile> files;
    const std::vector<QString> paths = LabFilesFrom(inputs);
    int failed = 0;
    {
        TProgress progress(paths.size());
        for (const QString& path : paths) {
            progress.Step(path);
            TLabFile doc;
            try {
                doc.Open(path);
            } catch (const std::exception& e) {
                progress.Clear();
                Report(Native(path) + ": " + e.what());
                // A file that fails to open does not stop the run: it is noted for the report, and
                // the exit code becomes 1 at the end.
                info.LeftOutFiles << QDir::toNativeSeparators(path) + QStringLiteral(": ") + QString::fromUtf8(e.what());
                ++failed;
                continue;
            }
            TRowCollector rows;
            ExportRows(doc, rows);
            TOpenedFile& f = files.emplace_back();
            f.Path = path;
            f.Comparison = doc.ComparisonName();
            f.LabCode = LabText(doc.Settings().ReadString("Namen", "LCode", ""));
            f.Finalized = doc.IsFinalized();
            f.Rows = std::move(rows.Rows);
        }
    }
    // Counts failed files too, whereas Laboratories below counts only the files taken into the
    // evaluation.
    info.Files = static_cast<int>(paths.size());
    // Runs on all opened files, finalized or not, so an unfinished file of another comparison
    // still stops the round.
    if (!CheckRound(files, info.RoundName))
        return 1;

    // The rows evaluated, as export gives them; the results point into them.
    std::vector<std::vector<TExportField>> rows;
    for (TOpenedFile& f : files) {
        if (!f.Finalized && !all) {
            info.LeftOutNotFinalized << f.LabCode;
            continue;
        }
        ++info.Laboratories;
        if (!f.Finalized)
            info.NotFinalized << f.LabCode;
        for (auto& row : f.Rows)
            rows.push_back(std::move(row));
        f.Rows.clear();
    }
    if (rows.empty())
        throw EKalvunaError(all ? "no results to evaluate" : "no finalized lab file with results to evaluate");

    // Sized once and not resized afterwards: EvaluateRound keeps pointers to these elements, and a
    // reallocation would leave them dangling.
    std::vector<TRoundResult> results(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<TExportField>& row = rows[r];
        TRoundResult& result = results[r];
        result.Row = static_cast<int>(r);
        result.LabCode = row[at("lab_code")].Text;
        result.Finalized = row[at("finalized")].Text == QLatin1String("yes");
        result.SampleCode = row[at("sample_code")].Text;
        result.SampleName = row[at("sample_name")].Text;
        result.Measurand = row[at("measurand")].Text;
        result.ValueColumn = row[at("value_column")].Text;
        result.Unit = row[at("unit")].Text;
        result.Typed = row[at("value")].Text;
        result.Qualifier = row[at("qualifier")].Text;
        result.Number = row[at("numeric_value")].Number;
        result.UncertaintyPercent = row[at("uncertainty")].Number;
    }
    CheckAssignedValuesKnown(options.Assigned, results);
    const TRoundEvaluation round = EvaluateRound(results, options, info.Language);

    // Held in a variable until the function returns, since Qt needs the application object while
    // the reports are painted.
    const std::unique_ptr<QApplication> app = PaintingApplication();

    if (!scoresPath.empty()) {
        // The order must match the extra header names written below; cCount is the number of added
        // columns, 7.
        enum { cXPt, cUXPt, cSigmaPt, cZ, cZPrime, cZeta, cJudgement, cCount };
        // One entry per export row. A row that ended up in no set, such as one with an empty
        // result, keeps its seven blank cells.
        std::vector<std::array<TExportField, cCount>> scores(rows.size());
        for (const TSetEvaluation& set : round.Sets) {
            auto figures = [&set](std::array<TExportField, cCount>& s) {
                // A set without x_pt or sigma_pt leaves all three figures blank, even if one of
                // them is known.
                if (!set.Evaluated && (set.XPtSource == TFigureSource::None || set.SigmaPtSource == TFigureSource::None))
                    return;
                s[cXPt] = NumberColumn(set.XPt);
                s[cUXPt] = NumberColumn(set.UXPt);
                s[cSigmaPt] = NumberColumn(set.SigmaPt);
            };
            for (const TScoredResult& scored : set.Scored) {
                auto& s = scores[static_cast<std::size_t>(scored.Result->Row)];
                figures(s);
                s[cZ] = NumberColumn(scored.Z);
                s[cZPrime] = NumberColumn(scored.ZPrime);
                s[cZeta] = NumberColumn(scored.Zeta);
                if (scored.Judgement)
                    s[cJudgement].Text = JudgementText(*scored.Judgement, info.Language);
            }
            for (const TLeftOutResult& left : set.LeftOut) {
                auto& s = scores[static_cast<std::size_t>(left.Result->Row)];
                figures(s);
                s[cJudgement].Text = left.Reason == TLeftOutReason::Censored
                                         ? CensoredText(left.Censored, info.Language)
                                         : LeftOutText(left.Reason, info.Language);
            }
        }
        std::unique_ptr<TExportTable> out = scoresXlsx ? MakeXlsxExport(scoresPath) : MakeCsvExport(scoresPath, raw);
        std::vector<QString> scoresHeader = header;
        for (const char* extra : {"x_pt", "u_x_pt", "sigma_pt", "z", "z_prime", "zeta", "judgement"})
            scoresHeader.push_back(QString::fromLatin1(extra));
        out->Header(scoresHeader);
        std::vector<TExportField> line;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // The assignment discards the previous row's cells, so the seven score fields land
            // directly behind this row's own, under the extra headers.
            line = rows[r];
            line.insert(line.end(), scores[r].begin(), scores[r].end());
            out->Row(line);
        }
        out->Finish();
    }

    WriteEvaluationReport(round, info, PathArgument(reportPath));
    if (!perLabFolder.empty())
        WriteLaboratoryReports(round, info, PathArgument(perLabFolder));
    // The reports are written even when some files failed to open; the exit code then still tells
    // the caller.
    return failed == 0 ? 0 : 1;
}
