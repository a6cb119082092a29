// kalvuna-tool evaluate over generated rounds: a seeded round of lab files
// (true values, normal scatter, outliers, censored values, a unit slip, a
// result that does not scatter), its scores read back by Python's csv
// module, its report read back by pdftotext and its chart page rendered by
// pdftoppm (kept in evaluate_output/ of the test's build folder to be looked
// at); and the runs that must stop before anything is written.
#include "lab_file.h"
#include "rules_text.h"
#include "round_test_support.h"
#include "test_support.h"

#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

using archive_test::ReadFile;
using archive_test::RunProgram;
using archive_test::ShownPath;
using archive_test::TProcessResult;
using archive_test::TTempDir;
using archive_test::WriteFile;
namespace fs = std::filesystem;
using round_test::Bytes;
using round_test::Code;
using round_test::kTemplate;
using round_test::Q;

namespace {

// Laboratories count from 1, like the number in their codes, and records from 0, like the rows of
// a container's table. The special cases below are keyed that way, so a laboratory must stay
// within 1 to 60 and a record within 0 to 11, or its case silently drops out of the round.
constexpr int kLabs = 60;
constexpr int kRecords = 12;
// The template's records: Probe A to D, three measurands each.
const char* const kSample[kRecords] = {"TW26-A", "TW26-A", "TW26-A", "TW26-B", "TW26-B", "TW26-B",
                                       "TW26-C", "TW26-C", "TW26-C", "TW26-D", "TW26-D", "TW26-D"};
const char* const kMeasurand[kRecords] = {"Nitrat", "Sulfat", "Fluorid", "Nitrat", "Sulfat", "Fluorid",
                                          "Blei",   "Kupfer", "Uran",    "Blei",   "Kupfer", "Uran"};
// With no spread in the data the robust standard deviation is 0 and nothing can be divided by it,
// so this record stays unscored. The other special cases use other records, as the flat value
// would hide a shift placed here.
constexpr int kFlatRecord = 11;   // every laboratory types the same value
// Record 6 has the true value 5 + 3 * 6 = 23, which decides how the censored results below are
// judged.
constexpr int kCensoredRecord = 6;
constexpr int kSlipRecord = 1;
constexpr int kSlipLab = 30;
constexpr int kNotANumberRecord = 4;
// The shift replaces the random scatter instead of adding to it, so the typed value is exact:
// laboratory 7 reports 5 + 12 * 0.2 = 7.4 and laboratory 23 reports 5 - 15 * 0.2 = 2.0 for record
// 0.
const std::map<std::pair<int, int>, double> kOutliers = {{{7, 0}, 12}, {{23, 0}, -15}, {{41, 3}, 20}}; // (lab, record) -> shift in sd
// Measured against the true value 23, "< 0,1" denies something that is there (false negative), ">
// 500" claims far too much (false positive), and "< 1000" agrees with it and says nothing about
// quality. The spellings differ in blanks and in a doubled sign on purpose: all of them must be
// recognized.
const std::map<int, std::string> kCensored = {{50, "< 0,1"}, {51, "<0,2"}, {52, "<< 0,1"}, {55, "< 1000"}, {56, "> 500"}};
// Texts that common number parsers accept or overflow on: 1e400 is beyond the largest double,
// about 1.8e308. They must end as "no number" and not reach the statistics, where one nan or
// infinity would spoil the figures of the whole record.
const std::map<int, std::string> kNotANumber = {{12, "nan"}, {13, "1e400"}, {14, "inf"}};

// True values run from 5 to 38 and the spread is 4 % of them, 0.2 to 1.52, so every record has
// figures of its own and a mix-up of records shows in the scores.
double TrueValue(int record) { return 5.0 + 3.0 * record; }
double Spread(int record) { return 0.04 * TrueValue(record); }


// The tool in English, whatever language the tests run in.
TProcessResult Tool(std::vector<std::string> args)
{
    // LC_ALL and LC_MESSAGES outrank LANG, so they are removed first; setting LANG alone would
    // leave the messages in the language of the machine that runs the tests. The UTF-8 part keeps
    // letters such as "ü" and "µ" intact in arguments and output.
    args.insert(args.begin(), {"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=C.UTF-8", KALVUNA_TOOL});
    return RunProgram(args);
}

// QString::number ignores the locale and writes a point, so swapping that one character is enough:
// 7.4 with 3 decimals gives "7,400". With 0 decimals there is nothing to swap.
std::string German(double value, int decimals)
{
    std::string text = QString::number(value, 'f', decimals).toStdString();
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// pdftotext's words, row by row as laid out, joined by single blanks; from
// page `first` on.
std::string PdfText(const std::string& pdf, int first = 1)
{
    const TProcessResult text = RunProgram({"pdftotext", "-layout", "-f", std::to_string(first), "-enc", "UTF-8", pdf, "-"});
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    std::string joined;
    bool blank = false;
    for (const char c : text.Out) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\f') {
            // A blank is remembered here and written when the next word starts, so runs of white
            // space and page breaks shrink to one blank and the text neither starts nor ends with
            // one. Going byte by byte is fine for UTF-8, whose multibyte characters contain no
            // ASCII bytes.
            blank = !joined.empty();
            continue;
        }
        if (blank)
            joined += ' ';
        blank = false;
        joined += c;
    }
    return joined;
}

// Cells are looked up by the header's names, so the tests don't depend on the column order. At
// throws std::out_of_range for an unknown column or a row that is too short, which GoogleTest
// reports as a failure.
struct TScoresTable {
    std::map<std::string, int> Column;
    std::vector<std::vector<std::string>> Rows;
    std::string At(const std::vector<std::string>& row, const char* name) const { return row.at(Column.at(name)); }
};

TScoresTable ReadScores(const std::string& path)
{
    const TProcessResult read = RunProgram({KALVUNA_PYTHON, KALVUNA_READ_TABLE, path});
    EXPECT_EQ(read.ExitCode, 0) << read.Err;
    // The reader script prints a JSON object whose "rows" hold the cells. This function expects
    // text cells, as a CSV file gives; a number or an object would turn into an empty string here,
    // so the workbook test reads the JSON itself.
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(read.Out)).object()[QStringLiteral("rows")].toArray();
    TScoresTable table;
    for (int r = 0; r < rows.size(); ++r) {
        std::vector<std::string> row;
        for (const QJsonValue& v : rows[r].toArray())
            row.push_back(v.toString().toStdString());
        if (r == 0)
            for (std::size_t c = 0; c < row.size(); ++c)
                table.Column[row[c]] = static_cast<int>(c);
        else
            table.Rows.push_back(row);
    }
    return table;
}

// A generated round with its own folder. Generate must run before File, as it sets Folder and
// creates the containers that File names. Other files the tests write go beside Folder, not into
// it, because the tool is given the whole folder as input.
struct TRound {
    TTempDir Dir;
    std::string Folder;

    // One container per laboratory from the template; results drawn from
    // a seeded normal scatter around each record's true value.
    void Generate(int labs, bool finalize = true)
    {
        Folder = Dir.File("round");
        std::string participants = "LCode;LName\r\n";
        for (int i = 1; i <= labs; ++i)
            participants += Code(i) + ";Labor " + std::to_string(i) + "\r\n";
        WriteFile(Dir.File("participants.csv"), participants);
        const TProcessResult made = Tool({"make", kTemplate.string(), Dir.File("participants.csv"), Folder});
        // A failed ASSERT leaves just this function. The small-round tests therefore call Generate
        // inside ASSERT_NO_FATAL_FAILURE, so that they stop too instead of going on with half a
        // round.
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        // The fixed seed repeats the same round on every run with the same standard library. The
        // sequence of mt19937 is laid down by the C++ standard but the method of
        // normal_distribution is not, so another library may give other values; the checks must
        // hold for any ordinary scatter.
        std::mt19937 random(2026);
        std::normal_distribution<double> scatter(0.0, 1.0);
        for (int i = 1; i <= labs; ++i) {
            TLabFile doc;
            doc.Open(Q(File(i)));
            TMeasurementTable& table = doc.Table();
            for (int record = 0; record < kRecords; ++record) {
                // One number is drawn for every record, even when a special case below replaces
                // it. That keeps the sequence in step: adding or removing an outlier leaves the
                // results of all the other laboratories unchanged, and laboratory 1 has the same
                // results in a round of 1 as in a round of 60.
                double x = TrueValue(record) + Spread(record) * scatter(random);
                if (const auto o = kOutliers.find({i, record}); o != kOutliers.end())
                    x = TrueValue(record) + o->second * Spread(record);
                std::string typed = German(x, 3);
                if (record == kFlatRecord)
                    typed = "2,0";
                if (record == kCensoredRecord && kCensored.contains(i))
                    typed = kCensored.at(i);
                if (record == kNotANumberRecord && kNotANumber.contains(i))
                    typed = kNotANumber.at(i);
                if (record == kSlipRecord && i == kSlipLab) {
                    // The same amount in a unit a thousand times smaller: a result of 8.123 is
                    // typed as "8123" and its unit cell is changed to match. The tool has to
                    // notice the differing unit and leave the result unscored.
                    typed = German(x * 1000, 0);
                    table.SetCell(record, table.ColumnIndex(Bytes(QStringLiteral("Maßeinheit"))), Bytes(QStringLiteral("µg/l")));
                }
                table.SetCell(record, table.ColumnIndex("GH"), typed);
                // Every result carries this uncertainty. The zeta check in the first test computes
                // with the same 10, so the two must change together.
                table.SetCell(record, table.ColumnIndex("measurement_uncertainty"), "10");
            }
            // Marking comes before saving so that it reaches the file. An evaluation without --all
            // leaves out containers that are not finalized, so a round generated without the mark
            // would have no results to score.
            if (finalize)
                doc.MarkFinalized(QDate(2026, 3, 20));
            doc.Save(QStringLiteral("Deutsch"));
        }
    }

    std::string File(int i) const { return Folder + "/" + Code(i) + ".Kalvuna"; }
};

// The round of sixty is built once and shared by the tests of this suite, since making and filling
// that many containers is the slow part. The tests must leave its folder as it is: one that needs
// a changed or damaged file makes a copy in a temporary folder of its own.
class EvaluateRoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Round = new TRound;
        Round->Generate(kLabs);
    }
    static void TearDownTestSuite()
    {
        delete Round;
        Round = nullptr;
    }
    static TRound* Round;
};
TRound* EvaluateRoundTest::Round = nullptr;

// Reads the scores file back and recalculates every score from the figures in the same row, then
// compares the robust figures with the true values the round was drawn from. The first part finds
// errors in the formulas, the second errors in the statistics; the report and its chart are
// checked last.
TEST_F(EvaluateRoundTest, ARoundOfSixtyLaboratoriesIsScoredEndToEnd)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    const std::string report = Round->Dir.File("report.pdf");
    const std::string scores = Round->Dir.File("scores.csv");
    const TProcessResult run = Tool({"evaluate", Round->Folder, "-o", report, "--scores", scores});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    const TScoresTable table = ReadScores(scores);
    // 60 * 12 = 720 rows: a result that gets no score still has its row.
    ASSERT_EQ(table.Rows.size(), static_cast<std::size_t>(kLabs * kRecords));
    for (const char* name : {"lab_code", "value", "numeric_value", "x_pt", "u_x_pt", "sigma_pt", "z", "z_prime", "zeta",
                             "judgement"})
        ASSERT_TRUE(table.Column.contains(name)) << name;
    // Gains an entry when a record's first normally scored row has been compared with the true
    // value. The count after the loop then proves that no record but the flat one was skipped
    // altogether.
    std::map<int, bool> checkedTruth;
    for (const auto& row : table.Rows) {
        // Drops the three characters "TW-": "TW-007" gives 7.
        const int lab = std::stoi(table.At(row, "lab_code").substr(3));
        const std::string sample = table.At(row, "sample_code");
        const std::string measurand = table.At(row, "measurand");
        int record = 0;
        // Sample and measurand are needed together, as Nitrat occurs in samples A and B. An
        // unknown pair ends the search at kRecords and fails the check below before the number is
        // used as an index.
        while (record < kRecords && !(sample == kSample[record] && measurand == kMeasurand[record]))
            ++record;
        ASSERT_LT(record, kRecords) << sample << ' ' << measurand;
        SCOPED_TRACE(table.At(row, "lab_code") + " " + sample + " " + measurand);
        const std::string judgement = table.At(row, "judgement");
        if (record == kFlatRecord) {
            // s* = 0: no sigma_pt from the data, nobody is scored.
            EXPECT_EQ(table.At(row, "z"), "");
            EXPECT_EQ(judgement, "");
            continue;
        }
        // No continue here: an outlier is a valid number, so it goes through the score arithmetic
        // below as well.
        if (kOutliers.contains({lab, record})) {
            EXPECT_EQ(judgement, "nicht zufriedenstellend");
        }
        if (record == kSlipRecord && lab == kSlipLab) {
            EXPECT_EQ(judgement, "andere Einheit");
            EXPECT_EQ(table.At(row, "z"), "");
            continue;
        }
        // Must leave the loop body before the conversions below, which need a finite number in
        // every field they read.
        if (record == kNotANumberRecord && kNotANumber.contains(lab)) {
            EXPECT_EQ(judgement, "keine Zahl");
            continue;
        }
        if (record == kCensoredRecord && kCensored.contains(lab)) {
            const std::string typed = kCensored.at(lab);
            EXPECT_EQ(judgement, typed == "> 500" ? "falsch positiv" : typed == "< 1000" ? "nicht beurteilt" : "falsch negativ");
            EXPECT_EQ(table.At(row, "z"), "");
            continue;
        }
        // From here on a row must be fully scored: std::stod throws on an empty field, so a
        // missing x_pt, sigma_pt or z fails the test by itself.
        const double x = std::stod(table.At(row, "numeric_value"));
        const double xPt = std::stod(table.At(row, "x_pt"));
        const double u = std::stod(table.At(row, "u_x_pt"));
        const double sigma = std::stod(table.At(row, "sigma_pt"));
        const double z = std::stod(table.At(row, "z"));
        // The tolerance is absolute for small scores and grows with large ones: at z = 12 it is
        // 1.2e-8. A fixed 1e-9 would be needlessly strict for the outliers, given the rounding
        // when figures pass through text.
        EXPECT_NEAR(z, (x - xPt) / sigma, 1e-9 * std::max(1.0, std::fabs(z)));
        // u(x) = |x| * 10 / (100 * 2).
        const double uX = std::fabs(x) * 0.05;
        EXPECT_NEAR(std::stod(table.At(row, "zeta")), (x - xPt) / std::sqrt(uX * uX + u * u), 1e-9 * std::max(1.0, std::fabs(z)));
        // The judgement follows z' where the file has one and z otherwise. Both limits belong to a
        // class: exactly 2 is still satisfactory, exactly 3 is already unsatisfactory, and 2.5 is
        // questionable.
        const double size = std::fabs(table.At(row, "z_prime").empty() ? z : std::stod(table.At(row, "z_prime")));
        EXPECT_EQ(judgement, size <= 2 ? "zufriedenstellend" : size < 3 ? "fraglich" : "nicht zufriedenstellend");
        if (!checkedTruth[record]) {
            checkedTruth[record] = true;
            EXPECT_LE(std::fabs(xPt - TrueValue(record)), 2 * u) << "x_pt " << xPt << " u " << u;
            // This is where robustness shows. For record 0 the spread is 0.2, so 0.1 to 0.3
            // passes; an ordinary standard deviation, pulled up by the shifts of 12 and -15, would
            // come to about 0.54 and fail.
            EXPECT_NEAR(sigma, Spread(record), 0.5 * Spread(record));
        }
    }
    EXPECT_EQ(checkedTruth.size(), static_cast<std::size_t>(kRecords - 1));

    // PdfText turns line breaks into blanks, so a phrase that the report wraps is still found in
    // one piece.
    const std::string text = PdfText(report);
    for (const std::string& expected :
         {std::string("Auswertung des Ringversuchs"), std::string("Algorithmus A: x* ="), std::string("TW-007"),
          std::string("TW-023"), std::string("TW-041"), std::string("nicht zufriedenstellend"),
          std::string("zufriedenstellend"), std::string("andere Einheit (µg/l)"), std::string("TW-050: < 0,1 – zensiert, falsch negativ"),
          std::string("TW-056: > 500 – zensiert, falsch positiv"), std::string("TW-012: nan – keine Zahl"),
          std::string("s* = 0: Die Ergebnisse streuen nicht"), std::string("TW-055: < 1000 – zensiert, nicht beurteilt"),
          std::string("Laboratorium TW-007: Ergebnisse und Bewertung")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // The outlier's score as the report prints it; the slipped result with
    // its unit.
    for (const auto& row : table.Rows) {
        if (table.At(row, "lab_code") == Code(kSlipLab) && table.At(row, "measurand") == kMeasurand[kSlipRecord] &&
            table.At(row, "sample_code") == kSample[kSlipRecord]) {
            EXPECT_NE(text.find(Code(kSlipLab) + ": " + table.At(row, "value") + " – andere Einheit (µg/l)"),
                      std::string::npos);
        }
        if (table.At(row, "lab_code") == "TW-007" && table.At(row, "measurand") == "Nitrat" &&
            table.At(row, "sample_code") == "TW26-A") {
            // The report shows z with two decimals and a comma, so the full value from the scores
            // file is rounded the same way. The line looked for is code, result and score in a
            // row, with the result as "7,400".
            const std::string z = German(std::stod(table.At(row, "z")), 2);
            EXPECT_NE(text.find("TW-007 " + German(TrueValue(0) + 12 * Spread(0), 3) + " " + z), std::string::npos) << z;
        }
    }

    // The first set's page (the title page is page 1) to PNG, to be looked at.
    const fs::path output = fs::current_path() / "evaluate_output";
    fs::create_directories(output);
    // With -singlefile pdftoppm adds no page number to the name, which makes the result exactly
    // chart_page.png; otherwise the name would depend on how many pages the report has.
    const TProcessResult png = RunProgram({"pdftoppm", "-f", "2", "-l", "2", "-r", "100", "-png", "-singlefile", report,
                                           (output / "chart_page").string()});
    ASSERT_EQ(png.ExitCode, 0) << png.Err;
    const QImage page(QString::fromStdString((output / "chart_page.png").string()));
    ASSERT_FALSE(page.isNull());
    // Bars of all three judgements' colours are there.
    int red = 0, green = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Each comparison adds 0 or 1. Asking for a clear lead over both other channels leaves
            // out black, white and grey, where the three are equal, and the pale edges of smoothed
            // lines. The limits after the loop are low, so that a moved or resized chart still
            // passes.
            red += c.red() > 120 && c.red() > c.green() + 60 && c.red() > c.blue() + 60;
            green += c.green() > 150 && c.green() > c.red() + 30 && c.green() > c.blue() + 30;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(green, 200);
}

TEST_F(EvaluateRoundTest, AnotherRoundsFileOrALaboratoryCodeTwiceStopsTheRunBeforeAnythingIsWritten)
{
    TTempDir extra;
    // A container holds members named after it: the copies keep their names.
    fs::create_directories(extra.File("other"));
    fs::create_directories(extra.File("twice"));
    const std::string other = extra.File("other/" + Code(3) + ".Kalvuna");
    const std::string twice = extra.File("twice/" + Code(5) + ".Kalvuna");
    fs::copy_file(Round->File(3), other);
    fs::copy_file(Round->File(5), twice);
    {
        // The copy gets another comparison name and also a new laboratory code. With its old code
        // TW-003 it would clash with the original in the round, and the run could stop for that
        // reason instead of the one tested. The block ends the document's life before the tool
        // opens the file.
        TLabFile doc;
        doc.Open(Q(other));
        doc.Settings().WriteString("Namen", "RBezeichnung", "Ringversuch Abwasser 2026");
        doc.Settings().WriteString("Namen", "LCode", "TW-900");
        doc.Save(QStringLiteral("Deutsch"));
    }
    // The first message stops at the opening quote because the name that follows is the round's
    // own, which comes from the template.
    const struct {
        std::string File;
        std::vector<std::string> Messages;
    } cases[] = {
        {other, {ShownPath(other) + ": of another comparison, \"Ringversuch Abwasser 2026\", not \""}},
        {twice,
         {"the laboratory code \"TW-005\" is in more than one file:", ShownPath(Round->File(5)), ShownPath(twice)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string report = extra.File("report.pdf");
        const std::string scores = extra.File("scores.csv");
        const TProcessResult run = Tool({"evaluate", Round->Folder, c.File, "-o", report, "--scores", scores});
        EXPECT_EQ(run.ExitCode, 1);
        for (const std::string& message : c.Messages)
            EXPECT_NE(run.Err.find(message), std::string::npos) << run.Err;
        // Both cases use the same two paths, so a file left by the first would make the second
        // fail as well.
        EXPECT_FALSE(fs::exists(report));
        EXPECT_FALSE(fs::exists(scores));
    }
}

TEST_F(EvaluateRoundTest, BadAssignedValuesGetAClearMessageAndNoReport)
{
    const struct {
        std::string Name;
        std::string Csv;
        std::string Message;
    } cases[] = {
        {"unknown sample", "sample,measurand,x_pt,u,sigma\nTW26-X,Nitrat,5,0.1,0.2\n",
         "the round does not have: \"TW26-X\" / \"Nitrat\""},
        {"text in a number field", "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,fünf,0.1,0.2\n",
         "line 2: the assigned value \"fünf\" is not a number"},
        {"sigma_pt 0", "sample;measurand;x_pt;u;sigma\nTW26-A;Nitrat;5;0,1;0\n", "line 2: sigma_pt must be greater than 0"},
        {"sigma_pt negative", "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,5,,-0.2\n",
         "line 2: sigma_pt must be greater than 0"},
        {"nan", "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,nan,,\n", "line 2: the assigned value \"nan\" is not a number"},
        {"inf", "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,5,inf,\n",
         "line 2: its standard uncertainty \"inf\" is not a number"},
        {"1e400", "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,5,,1e400\n", "line 2: sigma_pt \"1e400\" is not a number"},
        {"too many digits", "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,1" + std::string(400, '0') + ",,\n",
         "is not a number"},
        {"fields missing", "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,5\n", "line 2: 5 fields expected"},
        {"twice", "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,5,,\nTW26-A,Nitrat,6,,\n",
         "line 3: \"TW26-A\" / \"Nitrat\" was given before, on line 2"},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(dir.File("assigned.csv"), c.Csv);
        const TProcessResult run =
            Tool({"evaluate", Round->Folder, "-o", dir.File("report.pdf"), "--assigned", dir.File("assigned.csv")});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(dir.File("report.pdf")));
    }
}

TEST_F(EvaluateRoundTest, AssignedValuesReplaceTheRobustFiguresFieldByField)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    // Nitrat of sample A fully given; Sulfat only x_pt (u and sigma_pt from
    // the data).
    WriteFile(dir.File("assigned.csv"), "sample;measurand;x_pt;u;sigma\r\nTW26-A;Nitrat;5,5;0,05;0,25\r\nProbe A;Sulfat;8,1;;\r\n");
    const std::string scores = dir.File("scores.csv");
    const TProcessResult run = Tool({"evaluate", Round->Folder, "-o", dir.File("report.pdf"), "--scores", scores,
                                     "--assigned", dir.File("assigned.csv")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const TScoresTable table = ReadScores(scores);
    int nitrat = 0, sulfat = 0;
    for (const auto& row : table.Rows) {
        // Skips the results without a score. Of the two measurands counted here that is just the
        // slipped unit in Sulfat, hence 60 scored rows for Nitrat and 59 for Sulfat below.
        if (table.At(row, "sample_code") != "TW26-A" || table.At(row, "z").empty())
            continue;
        const double x = std::stod(table.At(row, "numeric_value"));
        if (table.At(row, "measurand") == "Nitrat") {
            // Compared as text: the input said "5,5", and the scores file must write a decimal
            // point.
            EXPECT_EQ(table.At(row, "x_pt"), "5.5");
            EXPECT_EQ(table.At(row, "u_x_pt"), "0.05");
            EXPECT_EQ(table.At(row, "sigma_pt"), "0.25");
            EXPECT_NEAR(std::stod(table.At(row, "z")), (x - 5.5) / 0.25, 1e-9);
            ++nitrat;
        } else if (table.At(row, "measurand") == "Sulfat") {
            // The input names this sample "Probe A" and the Nitrat line uses the code TW26-A, so
            // finding 8.1 here also shows that a sample may be given by its name.
            EXPECT_EQ(table.At(row, "x_pt"), "8.1");
            EXPECT_NEAR(std::stod(table.At(row, "sigma_pt")), Spread(1), 0.5 * Spread(1));
            ++sulfat;
        }
    }
    EXPECT_EQ(nitrat, kLabs);
    EXPECT_EQ(sulfat, kLabs - 1);
    EXPECT_NE(PdfText(dir.File("report.pdf")).find("x_pt = 5,5 (vorgegeben)"), std::string::npos);
}

TEST_F(EvaluateRoundTest, TheScoresWorkbookKeepsNumbersAsNumbers)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    const std::string scores = dir.File("scores.xlsx");
    const TProcessResult run = Tool({"evaluate", Round->Folder, "-o", dir.File("report.pdf"), "--scores", scores});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const TProcessResult read = RunProgram({KALVUNA_PYTHON, KALVUNA_READ_TABLE, scores});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    const QJsonArray rows =
        QJsonDocument::fromJson(QByteArray::fromStdString(read.Out)).object()[QStringLiteral("rows")].toArray();
    // One header row and 720 results.
    ASSERT_EQ(rows.size(), 1 + kLabs * kRecords);
    std::map<QString, int> column;
    const QJsonArray header = rows[0].toArray();
    for (int c = 0; c < header.size(); ++c)
        column[header[c].toObject()[QStringLiteral("s")].toString()] = c;
    int numbers = 0;
    for (int r = 1; r < rows.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        const QJsonValue z = row[column.at(QStringLiteral("z"))];
        // An empty cell is null and is passed over; a z stored as text is not null and so fails
        // the next check. Number cells are objects with the key "n", text cells have "s".
        if (z.isNull())
            continue;
        ++numbers;
        ASSERT_TRUE(z.toObject().contains(QStringLiteral("n"))) << r;
        for (const char* name : {"x_pt", "u_x_pt", "sigma_pt", "zeta"})
            ASSERT_TRUE(row[column.at(QString::fromLatin1(name))].toObject().contains(QStringLiteral("n"))) << name;
        const double x = row[column.at(QStringLiteral("numeric_value"))].toObject()[QStringLiteral("n")].toDouble();
        const double xPt = row[column.at(QStringLiteral("x_pt"))].toObject()[QStringLiteral("n")].toDouble();
        const double sigma = row[column.at(QStringLiteral("sigma_pt"))].toObject()[QStringLiteral("n")].toDouble();
        EXPECT_NEAR(z.toObject()[QStringLiteral("n")].toDouble(), (x - xPt) / sigma, 1e-9);
        EXPECT_TRUE(row[column.at(QStringLiteral("judgement"))].toObject().contains(QStringLiteral("s")));
    }
    // 660 results lie outside the flat record, and nine of those are special cases (five censored,
    // three not numbers, one slipped unit), which leaves 651. The limit of 600 makes sure the loop
    // did not pass by skipping nearly everything.
    EXPECT_GT(numbers, kLabs * (kRecords - 2));
}

TEST_F(EvaluateRoundTest, DamagedAndUnfinishedFilesAreListedAndTheEnglishReportUsesEnglishWords)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir extra;
    const std::string damaged = extra.File("damaged.Kalvuna");
    // The first 40 bytes of a real container: the file exists and can be read, but its content is
    // cut off.
    WriteFile(damaged, ReadFile(Round->File(2)).substr(0, 40));
    const std::string fresh = extra.File("fresh");
    fs::create_directories(fresh);
    std::string participants = "LCode;LName\r\nTW-888;Labor neu\r\n";
    WriteFile(extra.File("p.csv"), participants);
    ASSERT_EQ(Tool({"make", kTemplate.string(), extra.File("p.csv"), fresh}).ExitCode, 0);
    {
        TLabFile doc;
        doc.Open(Q(fresh + "/TW-888.Kalvuna"));
        // One result is enough to make the laboratory appear among the evaluated ones.
        // MarkFinalized is left out on purpose, as that state is what --all decides about.
        doc.Table().SetCell(0, doc.Table().ColumnIndex("GH"), "5,1");
        doc.Save(QStringLiteral("Deutsch"));
    }
    const std::string report = extra.File("report.pdf");
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all);
        std::vector<std::string> args = {"evaluate", Round->Folder, damaged, fresh, "-o", report, "--english"};
        if (all)
            args.push_back("--all");
        const TProcessResult run = Tool(args);
        // The report is written, yet the exit code is 1 in both passes. With --all the unfinished
        // file is accepted, so the damaged one alone is enough for that code.
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find(damaged + ": "), std::string::npos) << run.Err;
        const std::string text = PdfText(report);
        EXPECT_NE(text.find("Files left out: " + damaged), std::string::npos);
        EXPECT_NE(text.find("unsatisfactory"), std::string::npos);
        EXPECT_NE(text.find("Algorithm A: x* ="), std::string::npos);
        EXPECT_EQ(text.find("zufriedenstellend"), std::string::npos);
        // The title page names TW-888 in either case, as marked or as left out, so the search
        // starts at page 2, where the code appears just when its result was evaluated.
        EXPECT_EQ(PdfText(report, 2).find("TW-888") != std::string::npos, all);
        EXPECT_EQ(text.find("TW-888 *") != std::string::npos, all);
        EXPECT_EQ(text.find("Not finalized (marked *): TW-888") != std::string::npos, all);
        EXPECT_EQ(text.find("Not finalized, not evaluated: TW-888") != std::string::npos, !all);
    }
}

TEST(EvaluateSmallRoundTest, ASingleLaboratoryGetsNoRobustStatisticsButIsScoredAgainstGivenValues)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TRound round;
    ASSERT_NO_FATAL_FAILURE(round.Generate(1));
    const std::string report = round.Dir.File("report.pdf");
    const std::string perLab = round.Dir.File("labs");
    const TProcessResult plain = Tool({"evaluate", round.Folder, "-o", report, "--per-lab", perLab});
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    // The title page explains the judgements; the pages after it give none.
    const std::string text = PdfText(report, 2);
    EXPECT_NE(text.find("Weniger als 8 verwertbare Ergebnisse (p = 1): keine robuste Statistik aus den Daten."),
              std::string::npos);
    EXPECT_NE(text.find("Kein zugewiesener Wert: nicht bewertet."), std::string::npos);
    EXPECT_EQ(text.find("zufriedenstellend"), std::string::npos);
    EXPECT_EQ(text.find("fraglich"), std::string::npos);
    EXPECT_NE(text.find("TW-001 "), std::string::npos);
    EXPECT_NE(PdfText(perLab + "/TW-001.pdf").find("Laboratorium TW-001: Ergebnisse und Bewertung"), std::string::npos);

    // Leaves u empty and gives sigma. One result is too few to derive u from the data, so the
    // scores show 0 for it, unlike in the round of sixty, where missing fields are filled from the
    // statistics.
    WriteFile(round.Dir.File("assigned.csv"), "sample,measurand,x_pt,u,sigma\nTW26-A,Nitrat,5,,0.25\n");
    const std::string scores = round.Dir.File("scores.csv");
    const TProcessResult given = Tool({"evaluate", round.Folder, "-o", report, "--scores", scores, "--assigned",
                                       round.Dir.File("assigned.csv")});
    ASSERT_EQ(given.ExitCode, 0) << given.Err;
    const TScoresTable table = ReadScores(scores);
    int scored = 0;
    for (const auto& row : table.Rows) {
        if (table.At(row, "z").empty())
            continue;
        ++scored;
        EXPECT_EQ(table.At(row, "measurand"), "Nitrat");
        EXPECT_EQ(table.At(row, "u_x_pt"), "0");
        EXPECT_NEAR(std::stod(table.At(row, "z")), (std::stod(table.At(row, "numeric_value")) - 5) / 0.25, 1e-9);
    }
    // Of the twelve results just the one with an assigned value is scored; the others have neither
    // given nor calculated figures.
    EXPECT_EQ(scored, 1);
}

} // namespace

namespace {

// Laboratory codes are the organizer's text: a page file is named after the
// code with unsafe characters as "_", and a name taken already gets a number.
TEST(EvaluateSmallRoundTest, EachLaboratoryGetsItsOwnPageFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TRound round;
    ASSERT_NO_FATAL_FAILURE(round.Generate(3));
    // "X/1" and "X_1" turn into the same file name, and "../x" would lead out of the folder if
    // used as a path. The codes are changed inside the containers; the container names stay, so
    // File(i) still finds them.
    const std::vector<std::string> codes = {"X/1", "X_1", "../x"};
    for (int i = 1; i <= 3; ++i) {
        TLabFile doc;
        doc.Open(Q(round.File(i)));
        doc.Settings().WriteString("Namen", "LCode", codes[i - 1]);
        doc.Save(QStringLiteral("Deutsch"));
    }
    const std::string perLab = round.Dir.File("labs");
    const TProcessResult run = Tool({"evaluate", round.Folder, "-o", round.Dir.File("report.pdf"), "--per-lab", perLab});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // In the order of the codes: "../x", "X/1", "X_1".
    const std::map<std::string, std::string> expected = {
        {"lab_.._x.pdf", "../x"}, {"X_1.pdf", "X/1"}, {"X_1_2.pdf", "X_1"}};
    // Maps each file name to the code printed in it. Comparing the whole map finds a missing or an
    // extra file as well as two laboratories whose pages were swapped.
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(perLab)) {
        const std::string text = PdfText(entry.path().string());
        const std::size_t at = text.find("Laboratorium ");
        ASSERT_NE(at, std::string::npos) << entry.path();
        const std::size_t end = text.find(':', at);
        // 13 is the length of "Laboratorium " with its blank. The code ends at the colon, so the
        // codes used here must not contain one.
        found[entry.path().filename().string()] = text.substr(at + 13, end - at - 13);
    }
    EXPECT_EQ(found, expected);
    // Where "../x" would have put its page if it had been joined to the folder labs unchanged.
    EXPECT_FALSE(fs::exists(round.Dir.File("x.pdf")));
}

// The scores file is written as export writes: a CSV field that a
// spreadsheet would run as a formula gets a leading apostrophe, a plain
// number keeps its sign, and --raw leaves every field as it is.
TEST(EvaluateSmallRoundTest, TheScoresCsvKeepsFormulasTextsUnlessRawIsAsked)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TRound round;
    ASSERT_NO_FATAL_FAILURE(round.Generate(3));
    const std::vector<std::string> codes = {"=1+2", "@SUM(A1)", "-5"};
    for (int i = 1; i <= 3; ++i) {
        TLabFile doc;
        doc.Open(Q(round.File(i)));
        doc.Settings().WriteString("Namen", "LCode", codes[i - 1]);
        doc.Save(QStringLiteral("Deutsch"));
    }
    const struct {
        bool Raw;
        std::set<std::string> Codes;
    } cases[] = {
        {false, {"'=1+2", "'@SUM(A1)", "-5"}},
        {true, {"=1+2", "@SUM(A1)", "-5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw);
        // Two file names, so that the second run cannot be judged by what the first one left
        // behind.
        const std::string scores = round.Dir.File(c.Raw ? "raw.csv" : "safe.csv");
        std::vector<std::string> args = {"evaluate", round.Folder, "-o", round.Dir.File("report.pdf"), "--scores", scores};
        if (c.Raw)
            args.push_back("--raw");
        const TProcessResult run = Tool(args);
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const TScoresTable table = ReadScores(scores);
        ASSERT_EQ(table.Rows.size(), 3u * kRecords);
        // Twelve rows per laboratory collapse to one entry, so a single row with a differently
        // written code would add an entry and break the comparison.
        std::set<std::string> found;
        for (const auto& row : table.Rows)
            found.insert(table.At(row, "lab_code"));
        EXPECT_EQ(found, c.Codes);
    }
}

} // namespace

namespace {

// Wrong usage has exit code 2, apart from the 1 for bad input. The cases leave out the output or
// the inputs, an option's value, repeat -o, or give a scores file type or a -k that is not
// accepted. This test makes no a.Kalvuna, so the arguments have to be refused before the missing
// file is.
TEST(EvaluateUsageTest, WrongUsageGivesTheUsageText)
{
    const std::vector<std::vector<std::string>> cases = {
        {"evaluate"},
        {"evaluate", "a.Kalvuna"},
        {"evaluate", "a.Kalvuna", "-o"},
        {"evaluate", "-o", "r.pdf"},
        {"evaluate", "a.Kalvuna", "-o", "r.pdf", "-o", "s.pdf"},
        {"evaluate", "a.Kalvuna", "-o", "r.pdf", "--scores", "s.txt"},
        {"evaluate", "a.Kalvuna", "-o", "r.pdf", "-k", "0"},
        {"evaluate", "a.Kalvuna", "-o", "r.pdf", "-k", "zwei"},
        {"evaluate", "a.Kalvuna", "-o", "r.pdf", "--assigned"},
    };
    for (const auto& args : cases) {
        const TProcessResult result = Tool(args);
        EXPECT_EQ(result.ExitCode, 2) << args.size();
        EXPECT_NE(result.Err.find("usage: kalvuna-tool"), std::string::npos);
    }
}

} // namespace
