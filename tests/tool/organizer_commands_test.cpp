// kalvuna-tool make, check and export over a round of generated lab files,
// the exports read back by Python's csv module and openpyxl.
#include "choice_lists.h"
#include "lab_file.h"
#include "measurement_layout.h"
#include "round_test_support.h"
#include "test_support.h"
#include "value_rules.h"
#include "win1252_text.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

using archive_test::ReadFile;
using archive_test::RunProgram;
using archive_test::TProcessResult;
using archive_test::TTempDir;
using archive_test::WriteFile;
namespace fs = std::filesystem;
using round_test::Bytes;
using round_test::Code;
using round_test::kTemplate;
using round_test::Q;

namespace {

// The loops run from 1 to below this number, so a round has 49 laboratories; the damaged file that
// the check test adds makes it 50 files.
constexpr int kParticipants = 50;
// Quotes, an ampersand, a comma and umlauts in one name, which has to survive the participants'
// list, the lab file and both export formats. ParticipantsCsv spells the same name with doubled
// quotes for laboratory 3, so the two must be changed together.
const std::string kUmlautName = "Labor \"Müller\" & Söhne, Gießen";

// The tool in a locale: its messages follow it, German for German locales.
TProcessResult ToolIn(const std::string& lang, std::vector<std::string> args)
{
    // LC_ALL and LC_MESSAGES take precedence over LANG. If the machine that runs the tests set one
    // of them, the messages would come in its language and the comparisons would fail.
    args.insert(args.begin(), {"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=" + lang, KALVUNA_TOOL});
    return RunProgram(args);
}

TProcessResult Tool(std::vector<std::string> args) { return ToolIn("C.UTF-8", std::move(args)); }


// Semicolons, Windows-1252, one umlaut name, one address column.
std::string ParticipantsCsv()
{
    std::string text = "LCode;LName;Messstelle.Firma\r\n";
    for (int i = 1; i < kParticipants; ++i) {
        // A quote inside a quoted field is written twice. The comma needs no care, since the
        // semicolon separates the fields.
        const std::string name = i == 3 ? "\"Labor \"\"Müller\"\" & Söhne, Gießen\"" : "Labor " + std::to_string(i);
        text += Code(i) + ";" + name + ";Firma " + std::to_string(i) + "\r\n";
    }
    return Bytes(Q(text));
}

// The stages a returned file can be in. Partial has a value in each record but the other entries
// in every second one; Newer is a finalized file that says a later program version saved it.
enum class TState { Untouched, Partial, Complete, Finalized, Newer };

// How each made lab file is prepared: by its number.
TState StateOf(int i)
{
    // Has to come before the test for multiples of 5, which would make 5 Untouched. Of the 49
    // files, 1 is then Newer, 8 are Untouched, 10 Partial, 10 Complete and 20 Finalized.
    if (i == 5)
        return TState::Newer;
    if (i % 5 == 0)
        return TState::Untouched;
    if (i % 5 == 1)
        return TState::Partial;
    if (i % 5 == 2)
        return TState::Complete;
    return TState::Finalized;
}

// Every fourth laboratory comes as a pair instead of a container. As 4 and 5 share no factor, the
// pairs reach all states but Newer: 4 is finalized, 12 complete, 16 partial and 20 untouched.
bool IsPair(int i) { return i % 4 == 0; }

// The typed results, one per record, in the order of the template's records,
// with the qualifier and number the export splits from them.
struct TResultCase {
    std::string Typed;
    std::string Qualifier;
    // Empty where the text does not count as a number; the value column of the export still
    // carries the typed text.
    std::optional<double> Number;
};
// Fill and the export test index this by record number without a check, so it needs an entry for
// each of the template's 12 records. Both decimal marks, signs with and without a blank and a
// negative number occur; "3," counts as 3, while "1e3" is no number.
const std::vector<TResultCase> kResultCases = {
    {"1,5", "", 1.5},     {"< 0,1", "<", 0.1},   {"> 100", ">", 100.0}, {"12.25", "", 12.25},
    {"<< 0,05", "<<", 0.05}, {"7", "", 7.0},     {"0,333", "", 0.333},  {"-2,5", "", -2.5},
    {"1e3", "", std::nullopt}, {"100", "", 100.0}, {"<0.2", "<", 0.2},   {"3,", "", 3.0}};

// Gives each test a folder of its own with a participants' list and the round that make wrote from
// it. Prepare then turns those files into what laboratories might send back.
struct TRoundFixture : ::testing::Test {
    // The result of make is kept but not judged here; a test that builds on the round has to check
    // Made.ExitCode itself first.
    void SetUp() override
    {
        WriteFile(Dir.File("participants.csv"), ParticipantsCsv());
        Made = Tool({"make", kTemplate.string(), Dir.File("participants.csv"), Dir.File("round")});
    }

    // Types results into the records (all, or every second one), saves,
    // finalizes or not, and turns some into pairs.
    void Prepare(int i)
    {
        const QString path = Q(Dir.File("round/" + Code(i) + ".Kalvuna"));
        const TState state = StateOf(i);
        if (state != TState::Untouched) {
            TLabFile doc;
            if (state == TState::Newer)
                doc.SetProgramVersion("9.0.0.0");
            doc.Open(path);
            // A failed ASSERT in Fill leaves Fill but not this method, which goes on to save. The
            // ASSERT_NO_FATAL_FAILURE around the call of Prepare then ends the test.
            Fill(doc, state == TState::Partial);
            // Newer is finalized as well, so the export has a date to show for it.
            if (state == TState::Finalized || state == TState::Newer)
                doc.MarkFinalized(QDate(2026, 3, 20));
            doc.Save(QStringLiteral("Deutsch"));
        }
        // Comes after saving, so the pair holds what was typed; an untouched file is unpacked as
        // make wrote it.
        if (IsPair(i)) {
            TLabFile doc;
            doc.Open(path);
            fs::create_directories(Dir.File("round/pairs"));
            doc.UnpackInto(Q(Dir.File("round/pairs")));
            doc.Close();
            // The container goes once the pair is there. Left in place, the laboratory would be in
            // the folder twice and the export would have more than 12 rows for it.
            fs::remove(path.toStdString());
        }
    }

    static void Fill(TLabFile& doc, bool partial)
    {
        TMeasurementTable& table = doc.Table();
        // The choice lists below take this layout. The label function returns the keys themselves,
        // since no label is shown here.
        const TMeasurementLayout layout = BuildMeasurementLayout(
            table.ColumnNames(), doc.Settings(), doc.Lists(), [](std::string_view key) { return Q(std::string(key)); });
        TChoiceLists lists(doc.Settings(), doc.Lists());
        // Written in the format for entries; the export is expected to give it back as 2026-03-05.
        const QString day = QDate(2026, 3, 5).toString(EntryDateFormat());
        for (int record = 0; record < table.RecordCount(); ++record) {
            auto set = [&](const char* column, const std::string& text) {
                table.SetCell(record, table.ColumnIndex(column), text);
            };
            set("GH", kResultCases[record].Typed);
            // The value is set before this, so a partial file has all 12 results and the records
            // with an odd index lack the rest. Those are the six records the check test names for
            // laboratory 1.
            if (partial && record % 2 == 1)
                continue;
            set("measurement_uncertainty", "12,5");
            set("recovery_rate", "98");
            set("Analysendatum", Bytes(day));
            set("Bemerkung", Bytes(QStringLiteral("Messung \"doppelt\", geprüft; ok")));
            const TChoiceList* methods = lists.MethodChoicesFor(table, layout, record);
            // The second choice is taken below, so the list must exist and hold at least two
            // items; the index would otherwise run past its end.
            ASSERT_TRUE(methods != nullptr && methods->Items.size() > 1);
            set("AM", Bytes(methods->Items[1].Value));
            const TChoiceList* preparations = lists.PreparationChoicesFor(table, layout, record);
            ASSERT_TRUE(preparations != nullptr && preparations->Items.size() > 1);
            set("PV", Bytes(preparations->Items[1].Value));
        }
    }

    TTempDir Dir;
    TProcessResult Made;
};

// A closing line break gives no empty last line, and a last line without one is kept: "a\nb\n" and
// "a\nb" both give a and b. An empty line in between stays.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further line break end is npos, and the huge count that results is cut to what
        // is left of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// For comparisons where the order of the lines does not matter. Equal lines fall together to one.
std::set<std::string> Lines(const std::string& text)
{
    const std::vector<std::string> lines = SplitLines(text);
    return {lines.begin(), lines.end()};
}

// A Python script reads the table and prints it as JSON. EXPECT is used because ASSERT works only
// in functions that return nothing. Output that is no JSON gives an empty object, which the
// callers notice by its missing rows.
QJsonObject ReadBack(const std::string& path)
{
    const TProcessResult read = RunProgram({KALVUNA_PYTHON, KALVUNA_READ_TABLE, path});
    EXPECT_EQ(read.ExitCode, 0) << read.Err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(read.Out)).object();
}

TEST_F(TRoundFixture, MakeWritesOneContainerPerLaboratory)
{
    EXPECT_EQ(Made.ExitCode, 0) << Made.Err;
    EXPECT_EQ(Made.Out, "49 of 49 lab files written.\n");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Dir.File("round"))) {
        EXPECT_EQ(entry.path().extension(), ".Kalvuna");
        ++files;
    }
    EXPECT_EQ(files, kParticipants - 1);

    TLabFile made;
    made.Open(Q(Dir.File("round/TW-003.Kalvuna")));
    TLabFile original;
    original.Open(Q(kTemplate.string()));
    EXPECT_EQ(made.LabText(), QStringLiteral("TW-003"));
    EXPECT_EQ(LabText(made.Settings().ReadString("Namen", "LName", "")), Q(kUmlautName));
    EXPECT_EQ(made.Settings().ReadString("Messstelle", "Firma", ""), "Firma 3");
    // What make fills in for a laboratory is read from the settings above; the first stored part
    // has to be exactly the template's.
    EXPECT_EQ(made.PartsAsStored().first, original.PartsAsStored().first);
    EXPECT_EQ(made.ComparisonName(), original.ComparisonName());
    EXPECT_FALSE(made.IsFinalized());
}

// An address value is stored as the window stores it: "=" as "&#61;", a line
// break as "<br />"; other settings keep the value as it was given.
TEST_F(TRoundFixture, MakeEncodesAddressValuesAsTheWindowDoes)
{
    // Replaces the list from SetUp. The street is a quoted field with a line break inside, so the
    // record runs over two lines of the file and must still be read as one laboratory.
    WriteFile(Dir.File("participants.csv"), "LCode;LName;Messstelle.Ort;Messstelle.Strasse;Extra.Wert\r\n"
                                            "N-1;a=b;Ort=1;\"Weg 1\r\nHaus=2\";x=y\r\n");
    const TProcessResult made = Tool({"make", kTemplate.string(), Dir.File("participants.csv"), Dir.File("new")});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    TLabFile file;
    file.Open(Q(Dir.File("new/N-1.Kalvuna")));
    const struct {
        const char* Section;
        const char* Key;
        std::string Stored;
    } cases[] = {
        {"Messstelle", "Ort", "Ort&#61;1"},
        {"Messstelle", "Strasse", "Weg 1<br />Haus&#61;2"},
        {"Namen", "LName", "a=b"},
        {"Extra", "Wert", "x=y"},
    };
    // The default "-" tells a missing key from an empty value. LName and Extra.Wert contain a "="
    // too and show that the encoding is kept to the address section.
    for (const auto& c : cases)
        EXPECT_EQ(file.Settings().ReadString(c.Section, c.Key, "-"), c.Stored) << c.Section << '.' << c.Key;
}

// A faulty line refuses the whole run before anything is written, each such
// line named; an earlier round is overwritten only with --force.
TEST_F(TRoundFixture, MakeRefusesTheWholeRunForAnyFaultyLine)
{
    ASSERT_EQ(Made.ExitCode, 0) << Made.Err;
    // Compared again after all the refusals: they must leave the earlier round byte for byte as it
    // was.
    const std::string oldRound = ReadFile(Dir.File("round/TW-001.Kalvuna"));
    struct TCase {
        std::string Name;
        std::string Csv;
        std::vector<std::string> Refusals; // stderr lines after "participants.csv, "
    };
    // An unclosed quote is reported on the line where it opens, since it swallows the rest. Codes
    // are compared without regard to case, so n-1 repeats N-1. Among the reserved names CONSOLE
    // and COM10 are look-alikes that pass: nine lines, seven refusals. The last case stays in
    // participants.csv and is used again by the forced run below, so earlierRound has to remain
    // last.
    const std::vector<TCase> cases = {
        {"shortLine", "LCode;LName;Messstelle.Firma\r\nN-1;Labor 1;Firma\r\nN-2;Labor 2\r\nN-3\r\n",
         {"line 3: fewer fields than the header row names", "line 4: fewer fields than the header row names"}},
        {"longLine", "LCode;LName\r\nN-1;Labor 1;zu viel\r\n", {"line 2: more fields than the header row names"}},
        {"unclosedQuote", "LCode;LName\nN-1;\"Labor 1\nN-2;Labor 2\n",
         {"line 2: a quote is not closed before the end of the file"}},
        {"duplicate", "LCode;LName\nN-1;Labor 1\nn-1;Labor 2\n",
         {"line 3: the laboratory code \"n-1\" was given before, on line 2"}},
        {"unsafeName", "LCode;LName\nN/1;Labor 1\nN-2;Labor 2\n",
         {"line 2: the laboratory code \"N/1\" is not a safe file name"}},
        // Names Windows keeps for devices, with any extension, in any case,
        // with the superscript digits it counts as digits too.
        {"reservedName", "LCode;LName\nCON;a\nnul.txt;b\nCom1;c\nLPT9.dat;d\nCOM\u00b9;e\nlpt\u00b3.x;f\nCOM\u00b2;g\n"
                         "CONSOLE;h\nCOM10;i\n",
         {"line 2: the laboratory code \"CON\" is not a safe file name",
          "line 3: the laboratory code \"nul.txt\" is not a safe file name",
          "line 4: the laboratory code \"Com1\" is not a safe file name",
          "line 5: the laboratory code \"LPT9.dat\" is not a safe file name",
          "line 6: the laboratory code \"COM\u00b9\" is not a safe file name",
          "line 7: the laboratory code \"lpt\u00b3.x\" is not a safe file name",
          "line 8: the laboratory code \"COM\u00b2\" is not a safe file name"}},
        {"earlierRound", "LCode;LName\nN-1;Labor 1\nTW-001;Labor 2\nTW-002;Labor 3\n",
         {"line 3: the file \"" + archive_test::ShownPath(Dir.File("round/TW-001.Kalvuna")) +
              "\" exists already (--force overwrites it)",
          "line 4: the file \"" + archive_test::ShownPath(Dir.File("round/TW-002.Kalvuna")) +
              "\" exists already (--force overwrites it)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(Dir.File("participants.csv"), c.Csv);
        const TProcessResult made = Tool({"make", kTemplate.string(), Dir.File("participants.csv"), Dir.File("round")});
        EXPECT_EQ(made.ExitCode, 1);
        std::string expected;
        for (const std::string& refusal : c.Refusals)
            expected += Dir.File("participants.csv") + ", " + refusal + "\n";
        // Counts the refused lines, 2 for shortLine and 7 for reservedName; the text keeps its
        // plural for 1 as well.
        expected += "No lab file written: " + std::to_string(c.Refusals.size()) +
                    " lines of the participants' list refused.\n";
        EXPECT_EQ(made.Err, expected);
        EXPECT_EQ(made.Out, "");
        // N-1 is a good line in shortLine, duplicate and earlierRound, so its file would exist if
        // make wrote while it read.
        EXPECT_FALSE(fs::exists(Dir.File("round/N-1.Kalvuna")));
    }
    EXPECT_EQ(ReadFile(Dir.File("round/TW-001.Kalvuna")), oldRound);

    // The list is still that of earlierRound with N-1, TW-001 and TW-002: one new file and two
    // overwritten ones make 3.
    const TProcessResult forced = Tool({"make", kTemplate.string(), Dir.File("participants.csv"), Dir.File("round"),
                                        "--force"});
    EXPECT_EQ(forced.ExitCode, 0) << forced.Err;
    EXPECT_EQ(forced.Out, "3 of 3 lab files written.\n");
    TLabFile overwritten;
    overwritten.Open(Q(Dir.File("round/TW-001.Kalvuna")));
    // TW-001 was "Labor 1" in the first round, so the new name proves that the file was
    // overwritten.
    EXPECT_EQ(LabText(overwritten.Settings().ReadString("Namen", "LName", "")), QStringLiteral("Labor 2"));
}

TEST_F(TRoundFixture, CheckAndExportOverARound)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    ASSERT_EQ(Made.ExitCode, 0) << Made.Err;
    // Ends the test if an ASSERT inside Prepare or Fill failed; a plain call would go on with a
    // round that is only half prepared.
    for (int i = 1; i < kParticipants; ++i)
        ASSERT_NO_FATAL_FAILURE(Prepare(i));
    // Laboratory 2 is no pair, so its container is still there to copy from. The first 40 bytes of
    // it are too few to open.
    WriteFile(Dir.File("round/damaged.Kalvuna"), ReadFile(Dir.File("round/TW-002.Kalvuna")).substr(0, 40));

    const std::string round = Dir.File("round");
    // The path under which the tool is expected to report a laboratory. A pair goes by its .LAB
    // file in the subfolder, so check and export have to search below the given folder too.
    auto shown = [&](int i) {
        return IsPair(i) ? round + "/pairs/" + Code(i) + ".LAB" : round + "/" + Code(i) + ".Kalvuna";
    };
    const TProcessResult check = Tool({"check", round});
    EXPECT_EQ(check.ExitCode, 1) << check.Err;
    // One line per file with faults; the missing entries' list is compared
    // whole for one file only.
    std::map<std::string, std::string> expected; // path -> line or, ending in ": ", its start
    // With the states above these come to 28 files not finalized, 18 of them with missing entries.
    int notFinalized = 0, incomplete = 0;
    for (int i = 1; i < kParticipants; ++i) {
        switch (StateOf(i)) {
        case TState::Newer:
            expected[shown(i)] = shown(i) + "\tsaved by Kalvuna 9.0.0.0, newer than this program (" +
                                 TLabFile().ProgramVersionText() + ")";
            break;
        case TState::Complete:
            expected[shown(i)] = shown(i) + "\tnot finalized";
            ++notFinalized;
            break;
        case TState::Untouched:
        case TState::Partial:
            expected[shown(i)] = shown(i) + "\tnot finalized\tmissing mandatory entries: ";
            ++notFinalized;
            ++incomplete;
            break;
        // A file without faults gets no line, so the map has no entry for it.
        case TState::Finalized:
            break;
        }
    }
    // Laboratory 1 is partial. With this text appended its entry no longer ends in ": ", so the
    // line is compared whole. What is missing differs by record: Kupfer lacks five entries,
    // Fluorid two.
    expected[shown(1)] += "Probe A / Sulfat: MU (%), Analysendatum, AM; Probe B / Nitrat: MU (%), Analysendatum, AM; "
                         "Probe B / Fluorid: Analysendatum, AM; Probe C / Kupfer: MU (%), WFR (%), Analysendatum, AM, PV; "
                         "Probe D / Blei: MU (%), WFR (%), Analysendatum, AM, PV; Probe D / Uran: MU (%), Analysendatum, AM, PV";
    expected[round + "/damaged.Kalvuna"] = round + "/damaged.Kalvuna\tcannot be opened: ";
    const std::set<std::string> lines = Lines(check.Out);
    // One line more than there are files with faults: the summary.
    ASSERT_EQ(lines.size(), expected.size() + 1) << check.Out;
    for (const std::string& line : lines) {
        if (line.find(" files checked: ") != std::string::npos)
            continue;
        // The path ends at the first tab and is the key. A line for a file that should have none
        // is caught here, because the map lacks it.
        const auto found = expected.find(line.substr(0, line.find('\t')));
        ASSERT_NE(found, expected.end()) << line;
        if (found->second.ends_with(": "))
            EXPECT_TRUE(line.starts_with(found->second)) << line << "\nexpected start: " << found->second;
        else
            EXPECT_EQ(line, found->second);
    }
    // 49 - 28 - 1 = 20 files are finalized and complete. The newer one is finalized too but
    // counted on its own, and the damaged one brings the total to 50.
    EXPECT_NE(check.Out.find("50 files checked: " + std::to_string(kParticipants - 1 - notFinalized - 1) +
                             " finalized and complete, " + std::to_string(notFinalized) + " not finalized, " +
                             std::to_string(incomplete) + " with missing entries, 1 not opened, 1 saved by a "
                                                          "newer version\n"),
              std::string::npos)
        << check.Out;

    // Laboratories 3, 4 and 8 are finalized, 4 and 8 of them pairs. Here files are named instead
    // of a folder, and with no fault among them the exit code is 0.
    const TProcessResult finalOnly = Tool({"check", shown(3), shown(4), shown(8)});
    EXPECT_EQ(finalOnly.ExitCode, 0) << finalOnly.Out;
    EXPECT_EQ(finalOnly.Out, "3 files checked: 3 finalized and complete, 0 not finalized, 0 with missing entries, "
                             "0 not opened, 0 saved by a newer version\n");

    for (const char* name : {"results.csv", "results.xlsx"}) {
        SCOPED_TRACE(name);
        const TProcessResult exported = Tool({"export", round, "-o", Dir.File(name)});
        // The damaged file makes the exit code 1, yet the table must still be written with the
        // other 49 laboratories.
        EXPECT_EQ(exported.ExitCode, 1);
        EXPECT_NE(exported.Err.find(round + "/damaged.Kalvuna: "), std::string::npos) << exported.Err;
        const QJsonObject table = ReadBack(Dir.File(name));
        const QJsonArray rows = table[QStringLiteral("rows")].toArray();
        const bool xlsx = std::string(name).ends_with(".xlsx");
        // The CSV gives plain strings. A worksheet cell comes as an object with the key n for a
        // number, d for a date or s for a text; this turns either form into a text to compare.
        auto text = [&](const QJsonValue& v) {
            if (!xlsx)
                return v.toString();
            const QJsonObject o = v.toObject();
            if (o.contains(QStringLiteral("n")))
                return QString::number(o[QStringLiteral("n")].toDouble(), 'g', 17);
            return o.contains(QStringLiteral("d")) ? o[QStringLiteral("d")].toString() : o[QStringLiteral("s")].toString();
        };
        // The header and 12 records for each of 49 laboratories make 589 rows; untouched files
        // have theirs too.
        ASSERT_EQ(rows.size(), 1 + (kParticipants - 1) * 12);
        const QJsonArray header = rows[0].toArray();
        std::map<QString, int> column;
        for (int c = 0; c < header.size(); ++c)
            column[text(header[c])] = c;
        // The columns are found by name, so the map has one entry per name; a doubled header name
        // would leave fewer than 24.
        ASSERT_EQ(column.size(), 24u);
        int checkedRows = 0;
        for (int r = 1; r < rows.size(); ++r) {
            const QJsonArray row = rows[r].toArray();
            auto at = [&](const char* key) { return text(row[column.at(QString::fromLatin1(key))]); };
            const QString code = at("lab_code");
            // Takes the digits behind "TW-", so "TW-003" gives 3. Text that is no number gives 0,
            // and the comparison below stops the test.
            const int i = code.mid(3).toInt();
            ASSERT_EQ(code, Q(Code(i)));
            EXPECT_EQ(at("lab_name"), i == 3 ? Q(kUmlautName) : QStringLiteral("Labor %1").arg(i));
            EXPECT_EQ(at("comparison"), QStringLiteral("Ringversuch Trinkwasser 2026 – Anionen, Metalle und Uran"));
            EXPECT_EQ(at("file"), Q(shown(i)));
            const bool finalized = StateOf(i) == TState::Finalized || StateOf(i) == TState::Newer;
            EXPECT_EQ(at("finalized"), finalized ? QStringLiteral("yes") : QStringLiteral("no"));
            EXPECT_EQ(at("finalized_date"), finalized ? QStringLiteral("2026-03-20") : QString());
            // From here on the rows of the 20 finalized files are compared, 240 for each format;
            // in the others entries may be missing.
            if (StateOf(i) != TState::Finalized)
                continue;
            // Records in file order: Probe A Nitrat first.
            const int record = (r - 1) % 12;
            // The index holds because the 12 rows of a file follow each other: row 14 gives 13 %
            // 12 = 1, the second record of the second file.
            const TResultCase& expectedValue = kResultCases[record];
            EXPECT_EQ(at("value"), Q(expectedValue.Typed));
            EXPECT_EQ(at("qualifier"), Q(expectedValue.Qualifier));
            // Taken from the cell itself and not through at, because the type matters: in the
            // worksheet it has to be a number, in the CSV a text with a decimal point.
            const QJsonValue number = row[column.at(QStringLiteral("numeric_value"))];
            if (xlsx && expectedValue.Number) {
                ASSERT_TRUE(number.toObject().contains(QStringLiteral("n"))) << r;
                EXPECT_DOUBLE_EQ(number.toObject()[QStringLiteral("n")].toDouble(), *expectedValue.Number);
            } else if (expectedValue.Number) {
                EXPECT_DOUBLE_EQ(number.toString().toDouble(), *expectedValue.Number);
            } else {
                EXPECT_TRUE(number.isNull() || number.toString().isEmpty()) << r;
            }
            EXPECT_EQ(at("date"), QStringLiteral("2026-03-05"));
            if (xlsx) {
                EXPECT_TRUE(row[column.at(QStringLiteral("date"))].toObject().contains(QStringLiteral("d")));
            }
            // Saving stores a remark's quotes as apostrophes and its ";" as ",".
            EXPECT_EQ(at("remark"), QStringLiteral("Messung 'doppelt', geprüft, ok"));
            // Typed as 12,5. The worksheet holds a number, which comes out with a point; the CSV
            // keeps the typed comma.
            EXPECT_EQ(at("uncertainty"), xlsx ? QStringLiteral("12.5") : QStringLiteral("12,5"));
            EXPECT_FALSE(at("method_code").isEmpty());
            EXPECT_FALSE(at("method").isEmpty());
            ++checkedRows;
        }
        // Keeps the test from passing when the loop skips its rows and compares nothing.
        EXPECT_GT(checkedRows, 12 * 8);
        if (xlsx) {
            EXPECT_EQ(table[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
            // X is the 24th column, so the filter spans the whole table, A1:X589.
            EXPECT_EQ(table[QStringLiteral("filter")].toString(), QStringLiteral("A1:X%1").arg(rows.size()));
        }
    }
}

// A lab file as a pair, written as an organizer's program would: the table
// with its header row, the settings with the lists.
void WritePair(const TTempDir& dir, const std::string& name, const std::string& table, const std::string& settings)
{
    // Both files get the same base name, which is what joins them to a pair.
    WriteFile(dir.File(name + ".LAB"), Bytes(Q(table)));
    WriteFile(dir.File(name + ".LA2"), Bytes(Q(settings)));
}

// Each exported data row as "field|field|...", for the fields named.
std::vector<std::string> ExportedRows(const std::string& path, const std::vector<const char*>& fields)
{
    const QJsonArray rows = ReadBack(path)[QStringLiteral("rows")].toArray();
    std::vector<std::string> out;
    // The first row is needed for the column names. ADD_FAILURE marks the test as failed without
    // requiring a function that returns nothing.
    if (rows.isEmpty()) {
        ADD_FAILURE() << "no header in " << path;
        return out;
    }
    const bool xlsx = path.ends_with(".xlsx");
    // As in the test above but without dates: a date cell of a workbook would come out empty here.
    auto text = [&](const QJsonValue& v) {
        if (!xlsx)
            return v.toString();
        const QJsonObject o = v.toObject();
        if (o.contains(QStringLiteral("n")))
            return QString::number(o[QStringLiteral("n")].toDouble(), 'g', 17);
        return o[QStringLiteral("s")].toString();
    };
    std::map<QString, int> column;
    const QJsonArray header = rows[0].toArray();
    for (int c = 0; c < header.size(); ++c)
        column[text(header[c])] = c;
    for (int r = 1; r < rows.size(); ++r) {
        std::string line;
        for (const char* field : fields) {
            if (!line.empty())
                line += '|';
            // at throws for a field the header lacks, so a misspelt name cannot pass as an empty
            // column.
            line += text(rows[r].toArray()[column.at(QString::fromLatin1(field))]).toStdString();
        }
        out.push_back(line);
    }
    return out;
}

// The lists go last because they bring section headers of their own; a key written after them
// would no longer belong to [Namen].
std::string Settings(const std::string& code, const std::string& lists)
{
    return "[Namen]\r\nLCode=" + code + "\r\nLName=Labor " + code + "\r\nRBezeichnung=Metalle 2026\r\n" + lists;
}

// Tables as organizers name their columns: the measurand abbreviation, then
// the role; uncertainty and recovery in some files only, once in other case,
// once for every value column, once for a measurand without a value column.
TEST(ToolExportTest, UncertaintyAndRecoveryGoBesideTheirResult)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    const std::string lists = "[Analysemethoden]\r\nICPMS=ICP-MS\r\n";
    // Cd gets its uncertainty although the column is written cd_Measurement_uncertainty, and Hg
    // has the role after the measurand. Zn has a recovery but no value column, so that column is
    // exported as a result of its own instead of being lost.
    WritePair(dir, "L1",
              "PName;MName;GH_Pb;Pb_measurement_uncertainty;Pb_recovery_rate;GH_Cd;cd_Measurement_uncertainty;"
              "Hg_GH;Zn_recovery_rate;\r\n"
              "Probe A;Metalle;12;8;95;< 0,5;;3;101;\r\n"
              "Probe B;Metalle;14;9;97;2;20;;;\r\n",
              Settings("L1", lists));
    // Cd has an uncertainty of its own, which wins over the general one: 30 for GH_Cd, 7 for
    // GH_Pb. The general recovery of 90 goes to both.
    WritePair(dir, "L2",
              "PName;MName;GH_Pb;GH_Cd;Cd_measurement_uncertainty;measurement_uncertainty;recovery_rate;\r\n"
              "Probe A;Metalle;11;1;30;7;90;\r\n",
              Settings("L2", lists));
    WritePair(dir, "L3", "PName;MName;GH_Pb;GH_Cd;\r\nProbe A;Metalle;13;4;\r\n", Settings("L3", lists));
    // Empty results keep their rows, as Hg_GH of Probe B shows. The numbers are whole, so they
    // read the same from the CSV and the workbook.
    const std::vector<std::string> expected = {
        "L1|Probe A|GH_Pb|12|8|95",
        "L1|Probe A|GH_Cd|< 0,5||",
        "L1|Probe A|Hg_GH|3||",
        "L1|Probe A|Zn_recovery_rate|101||",
        "L1|Probe B|GH_Pb|14|9|97",
        "L1|Probe B|GH_Cd|2|20|",
        "L1|Probe B|Hg_GH|||",
        "L1|Probe B|Zn_recovery_rate|||",
        "L2|Probe A|GH_Pb|11|7|90",
        "L2|Probe A|GH_Cd|1|30|90",
        "L3|Probe A|GH_Pb|13||",
        "L3|Probe A|GH_Cd|4||",
    };
    for (const char* name : {"results.csv", "results.xlsx"}) {
        SCOPED_TRACE(name);
        // The three files share one export, so the columns of L1 must not shift or fill the rows
        // of L3, where uncertainty and recovery stay empty.
        const TProcessResult exported = Tool({"export", dir.File("L1.LAB"), dir.File("L2.LAB"), dir.File("L3.LAB"),
                                              "-o", dir.File(name)});
        ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
        EXPECT_EQ(ExportedRows(dir.File(name),
                               {"lab_code", "sample_name", "value_column", "value", "uncertainty", "recovery"}),
                  expected);
    }
}

// The lines of a method or preparation list written either way round; the
// assignments, where they name one side only, say which side is the code.
TEST(ToolExportTest, MethodCodeAndDescriptionEitherWayRound)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    struct TCase {
        std::string Name;
        std::string Lists;
        std::string Stored; // what the table file holds: the right part
        std::string Expected; // method_code|method
    };
    // Assignments that name left parts make the left part the code, in any case of letters (aas
    // for AAS). Without assignments, or when they name a left part of one line and a right part of
    // another, the right part is the code. So bothSidesAssigned gives ICP-MS as the code and ICPMS
    // as the method.
    const std::vector<TCase> cases = {
        {"codeLeftAssigned", "[Analysemethoden]\r\nICPMS=ICP-MS\r\nAAS=Graphitrohr-AAS\r\n"
                             "[Zuordnung AM]\r\nMetalle=ICPMS,aas\r\n", "ICP-MS", "ICPMS|ICP-MS"},
        {"codeRightAssigned", "[Analysemethoden]\r\nICP-MS=ICPMS\r\nGraphitrohr-AAS=AAS\r\n"
                              "[Zuordnung AM]\r\nMetalle=ICPMS,AAS\r\n", "ICPMS", "ICPMS|ICP-MS"},
        {"noAssignments", "[Analysemethoden]\r\nICP-MS=ICPMS\r\n", "ICPMS", "ICPMS|ICP-MS"},
        {"bothSidesAssigned", "[Analysemethoden]\r\nICPMS=ICP-MS\r\nGraphitrohr-AAS=AAS\r\n"
                              "[Zuordnung AM]\r\nMetalle=ICPMS,AAS\r\n", "ICP-MS", "ICP-MS|ICPMS"},
        {"preparationCodeLeft", "[Probenvorbereitung2]\r\nMWA=Mikrowellenaufschluss\r\nFILT=Filtration\r\n"
                                "[Zuordnung PV]\r\nProbe A=MWA,FILT\r\n", "Mikrowellenaufschluss",
         "MWA|Mikrowellenaufschluss"},
        {"preparationCodeRight", "[Probenvorbereitung2]\r\nMikrowellenaufschluss=MWA\r\n", "MWA",
         "MWA|Mikrowellenaufschluss"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        // Decides both the column the table gets, PV or AM, and the fields that are read back.
        const bool preparation = c.Lists.find("Probenvorbereitung") != std::string::npos;
        WritePair(dir, "L1", std::string("PName;MName;GH;") + (preparation ? "PV" : "AM") +
                                 ";\r\nProbe A;Metalle;1;" + c.Stored + ";\r\n",
                  Settings("L1", c.Lists));
        const TProcessResult exported = Tool({"export", dir.File("L1.LAB"), "-o", dir.File("out.csv")});
        ASSERT_EQ(exported.ExitCode, 0) << exported.Err;
        const std::vector<const char*> fields =
            preparation ? std::vector<const char*>{"preparation_code", "preparation"}
                        : std::vector<const char*>{"method_code", "method"};
        EXPECT_EQ(ExportedRows(dir.File("out.csv"), fields), std::vector<std::string>{c.Expected});
    }
}

// A text longer than a worksheet cell ends the .xlsx export, naming where it
// is; the older workbook stays, and the CSV keeps the text whole.
TEST(ToolExportTest, ALongTextIsNamedByFileRecordAndColumn)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    const std::string longText(40000, 'x');
    // The long text is in the second record, hence record 2 in the message, which names the column
    // as the lab file does, Bemerkung, and not remark as the export does.
    WritePair(dir, "L1", "PName;MName;GH;Bemerkung;\r\nProbe A;Blei;1;kurz;\r\nProbe B;Blei;2;" + longText + ";\r\n",
              Settings("L1", ""));
    WriteFile(dir.File("out.xlsx"), "older workbook");
    const TProcessResult xlsx = Tool({"export", dir.File("L1.LAB"), "-o", dir.File("out.xlsx")});
    EXPECT_EQ(xlsx.ExitCode, 1);
    EXPECT_EQ(xlsx.Err, dir.File("L1.LAB") + ", record 2, column \"Bemerkung\": a text of 40000 characters is "
                                             "longer than a worksheet cell holds (32767).\n");
    EXPECT_EQ(ReadFile(dir.File("out.xlsx")), "older workbook");

    const TProcessResult csv = Tool({"export", dir.File("L1.LAB"), "-o", dir.File("out.csv")});
    EXPECT_EQ(csv.ExitCode, 0) << csv.Err;
    EXPECT_EQ(ExportedRows(dir.File("out.csv"), {"remark"}), (std::vector<std::string>{"kurz", longText}));
}

TEST(ToolOrganizerUsageTest, WrongUsageGivesTheUsageText)
{
    // In turn: check and export without files, -o without a name, an ending that is neither .csv
    // nor .xlsx, and make with one argument too few and one too many.
    const std::vector<std::vector<std::string>> cases = {
        {"check"}, {"export"}, {"export", "a.Kalvuna", "-o"}, {"export", "a.Kalvuna", "-o", "out.txt"},
        {"make", "a", "b"}, {"make", "a", "b", "c", "d"}};
    for (const auto& args : cases) {
        const TProcessResult result = Tool(args);
        // 2 stands for wrong usage; a run that fails on its files ends with 1.
        EXPECT_EQ(result.ExitCode, 2) << args[0] << ' ' << args.size();
        EXPECT_NE(result.Err.find("usage: kalvuna-tool"), std::string::npos);
    }
}

// A line break, tab or terminal escape in a path neither breaks the one line
// per file nor reaches the terminal: control characters come as \xHH, as list
// shows member names.
TEST(ToolOrganizerUsageTest, CheckShowsControlCharactersInPathsEscaped)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names hold no control characters";
#endif
    TTempDir dir;
    fs::copy_file(kTemplate, dir.File("a\tb\nc.Kalvuna"));
    // U+0085 takes two bytes in UTF-8 but is shown as one \x85, so characters are escaped and not
    // bytes. The second path is never created and so goes through the message for a file that does
    // not exist.
    const struct {
        std::string Path;
        std::string Line; // start of its line
    } cases[] = {
        // Renamed, the container no longer opens; the message names it too.
        {dir.File("a\tb\nc.Kalvuna"), dir.File("a\\x09b\\x0ac.Kalvuna") + "\tcannot be opened: "},
        {dir.File("x\x1b[31m\r\u0085.Kalvuna"), dir.File("x\\x1b[31m\\x0d\\x85.Kalvuna") + "\tdoes not exist"},
    };
    std::vector<std::string> args = {"check"};
    for (const auto& c : cases)
        args.push_back(c.Path);
    const TProcessResult result = ToolIn("C.UTF-8", args);
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    const std::vector<std::string> lines = SplitLines(result.Out);
    // Two paths and the summary. A line break let through from a path would raise the number.
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << result.Out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(lines[i].starts_with(cases[i].Line)) << lines[i] << "\nexpected start: " << cases[i].Line;
        // What follows the expected start, where the reason may name the path again. The tab is
        // not looked for, because it also separates the fields.
        const std::string fields = lines[i].substr(cases[i].Line.size());
        EXPECT_TRUE(std::none_of(fields.begin(), fields.end(), [](char c) { return c == '\x1b' || c == '\r'; }))
            << lines[i];
    }
}

// German for German users, English otherwise; --help is no usage error; a
// path or a layout that is not there is named as such.
TEST(ToolOrganizerUsageTest, MessagesFollowTheLocale)
{
    TTempDir dir;
    const std::string missing = dir.File("fehlt.Kalvuna");
    WriteFile(dir.File("header.csv"), "LCode;Name\r\nN-1;Labor 1\r\n");
    // An output that is a folder: the window's sentence and reason for a failed write.
    fs::create_directory(dir.File("out.csv"));
    struct TCase {
        std::string Lang;
        std::vector<std::string> Args;
        int ExitCode;
        std::string Out;      // start of stdout
        std::string Err;      // start of stderr
    };
    // The exit code is the same in both languages: 0 for help, 1 for a failed command, 2 for wrong
    // usage. An export whose file is missing still writes the header row to standard output, which
    // is why its text starts with lab_code.
    const std::vector<TCase> cases = {
        {"C.UTF-8", {"--help"}, 0, "usage: kalvuna-tool COMMAND", ""},
        {"de_DE.UTF-8", {"--help"}, 0, "Aufruf: kalvuna-tool BEFEHL", ""},
        {"en_GB.UTF-8", {"check"}, 2, "", "usage: kalvuna-tool COMMAND"},
        {"de_AT.UTF-8", {"check"}, 2, "", "Aufruf: kalvuna-tool BEFEHL"},
        {"C.UTF-8", {"check", missing}, 1, missing + "\tdoes not exist\n1 files checked: 0 finalized", ""},
        {"de_DE.UTF-8", {"check", missing}, 1, missing + "\tgibt es nicht\n1 Dateien geprüft: 0 abgeschlossen", ""},
        {"C.UTF-8", {"export", missing}, 1, "lab_code,", missing + ": does not exist\n"},
        {"de_DE.UTF-8", {"export", missing}, 1, "lab_code,", missing + ": gibt es nicht\n"},
        {"C.UTF-8", {"protocol", "--layout", dir.File("missing.ini"), kTemplate.string(), dir.File("p.pdf")}, 1, "",
         "The layout file \"" + dir.File("missing.ini") + "\" does not exist.\n"},
        {"de_DE.UTF-8", {"protocol", "--layout", dir.File("missing.ini"), kTemplate.string(), dir.File("p.pdf")}, 1,
         "", "Die Layoutdatei \"" + dir.File("missing.ini") + "\" gibt es nicht.\n"},
        {"C.UTF-8", {"protocol", kTemplate.string(), dir.File("p.pdf"), "--layout"}, 2, "", "usage: "},
        {"C.UTF-8", {"export", kTemplate.string(), "-o", dir.File("out.csv")}, 1, "",
         "The file '" + dir.File("out.csv") + "' could not be saved.\nA folder of that name already exists.\n"},
        {"de_DE.UTF-8", {"export", kTemplate.string(), "-o", dir.File("out.csv")}, 1, "",
         "Die Datei '" + dir.File("out.csv") +
             "' konnte nicht gespeichert werden.\nUnter diesem Namen gibt es bereits einen Ordner.\n"},
        {"C.UTF-8", {"make", kTemplate.string(), dir.File("header.csv"), dir.File("round")}, 1, "",
         "The participants' list names a column \"Name\" that is neither LCode, LName nor Section.Key.\n"},
        {"de_DE.UTF-8", {"make", kTemplate.string(), dir.File("header.csv"), dir.File("round")}, 1, "",
         "Die Teilnehmerliste nennt eine Spalte \"Name\", die weder LCode noch LName noch Abschnitt.Schlüssel ist.\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Lang + " " + c.Args[0] + " " + std::to_string(c.Args.size()));
        const TProcessResult result = ToolIn(c.Lang, c.Args);
        EXPECT_EQ(result.ExitCode, c.ExitCode);
        EXPECT_TRUE(result.Out.starts_with(c.Out)) << result.Out;
        // An empty Err demands an empty stderr, while an empty Out demands nothing, since any text
        // starts with the empty one.
        EXPECT_TRUE(c.Err.empty() ? result.Err.empty() : result.Err.starts_with(c.Err)) << result.Err;
    }
    // The refused protocol and make runs must leave no file and no folder behind.
    EXPECT_FALSE(fs::exists(dir.File("p.pdf")));
    EXPECT_FALSE(fs::exists(dir.File("round")));
}

} // namespace

// An output that cannot be written ends the export at once, with one
// message, instead of one message per remaining lab file.
TEST(ToolOrganizerUsageTest, AFullOutputEndsTheExportWithOneMessage)
{
#ifdef _WIN32
    GTEST_SKIP() << "it writes to /dev/full";
#endif
    // bash -c takes the first argument after the script as $0 and the next as $1, so $0 is the
    // tool and $1 this file, repeated 1500 times. A write to /dev/full fails as on a full disk.
    const std::string sample = kTemplate.string();
    // The same file many times over: more than the export holds back before
    // it writes.
    const TProcessResult result = RunProgram(
        {"bash", "-c", "f=(); for i in $(seq 1500); do f+=(\"$1\"); done; \"$0\" export \"${f[@]}\" > /dev/full",
         KALVUNA_TOOL, sample});
    EXPECT_EQ(result.ExitCode, 1);
    // The whole of stderr is compared, so a second message would fail the test.
    EXPECT_EQ(result.Err, "The table could not be written to the standard output.\n");
}
