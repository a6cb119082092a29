#include "labdata_test_support.h"
#include "errors.h"
#include "measurement_table.h"
#include "organizer_settings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;
using TRecords = std::vector<std::vector<std::string>>;

namespace {

// Each line has the form "left=right". The third method has a second equals sign, so its parts are
// IC and Ionen and the rest belongs to neither. The right parts within a list are distinct, which
// the round trips below rely on. The lambda is called at once so that the object can be filled and
// still be const.
const TMeasurementLists kLists = [] {
    TMeasurementLists lists;
    lists.Methods = {"Ionenchromatographie=DIN EN ISO 10304-1", "Photometrie=DIN 38405-9", "IC=Ionen=Chromatographie"};
    lists.Preparations = {"Filtration 0,45 \xB5m=F", "Ohne=O"};
    return lists;
}();

// Copies the table into plain strings. Each record has one entry per column, so fields missing in
// the file appear as empty strings, and a table without columns still yields one empty record per
// line.
TRecords RecordsOf(const TMeasurementTable& table)
{
    TRecords records;
    for (int r = 0; r < table.RecordCount(); ++r) {
        records.emplace_back();
        for (int c = 0; c < table.ColumnCount(); ++c)
            records.back().emplace_back(table.Cell(r, c));
    }
    return records;
}

// A record may be shorter than the column list; cells that are not set stay empty, which the
// EmptyRecords case below uses.
TMeasurementTable MakeTable(const std::vector<std::string>& columns, const TRecords& records)
{
    TMeasurementTable table;
    table.SetColumnNames(columns);
    for (const auto& record : records) {
        const int r = table.AppendRecord();
        for (std::size_t c = 0; c < record.size(); ++c)
            table.SetCell(r, static_cast<int>(c), record[c]);
    }
    return table;
}

} // namespace

// --- Reading -------------------------------------------------------------

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> columns;
    // One string per column, also for fields that the input line lacks.
    TRecords records;
};

class TableReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TableReadTest, ReadsHeaderAndRecords)
{
    const ReadCase& c = GetParam();
    const TMeasurementTable table = ReadMeasurementTable(c.bytes, kLists);
    EXPECT_EQ(table.ColumnNames(), c.columns);
    EXPECT_EQ(RecordsOf(table), c.records);
}

// The header fixes the width: missing fields become empty and extra ones are dropped. One final
// line end starts no record, so "A;\r\n1;\r\n" has one record and a further CR LF adds an empty
// one. Empty names at the end of the header are dropped, but one between two names keeps its
// place. Names are compared exactly, so "am" and "AM " are ordinary columns. Quotes do not protect
// a semicolon. Text in AM or PV that matches no list line is read as empty. The s suffix keeps NUL
// bytes inside the literals.
INSTANTIATE_TEST_SUITE_P(
    Layout, TableReadTest,
    ::testing::Values(
        ReadCase{"HeaderWithFinalSemicolon", "A;B;\r\n1;2;\r\n3;4;", {"A", "B"}, {{"1", "2"}, {"3", "4"}}},
        ReadCase{"HeaderWithoutFinalSemicolon", "A;B\r\n1;2\r\n3;4", {"A", "B"}, {{"1", "2"}, {"3", "4"}}},
        ReadCase{"LoneLf", "A;B;\n1;2;\n3;4;\n", {"A", "B"}, {{"1", "2"}, {"3", "4"}}},
        ReadCase{"LoneCr", "A;B;\r1;2;\r3;4;\r", {"A", "B"}, {{"1", "2"}, {"3", "4"}}},
        ReadCase{"MixedLineEnds", "A;\r\n1;\n2;\r3;\r\n", {"A"}, {{"1"}, {"2"}, {"3"}}},
        ReadCase{"MissingFieldsAreEmpty", "A;B;C;\r\n1\r\n;2", {"A", "B", "C"}, {{"1", "", ""}, {"", "2", ""}}},
        ReadCase{"ExtraFieldsIgnored", "A;\r\n1;2;3\r\n", {"A"}, {{"1"}}},
        ReadCase{"EmptyLineIsEmptyRecord", "A;B;\r\n\r\n1;2", {"A", "B"}, {{"", ""}, {"1", "2"}}},
        ReadCase{"FinalLineEndStartsNoRecord", "A;\r\n1;\r\n", {"A"}, {{"1"}}},
        ReadCase{"TwoFinalLineEndsGiveOneEmptyRecord", "A;\r\n1;\r\n\r\n", {"A"}, {{"1"}, {""}}},
        ReadCase{"HeaderOnly", "A;B;\r\n", {"A", "B"}, {}},
        ReadCase{"HeaderOnlyWithoutLineEnd", "A;B;", {"A", "B"}, {}},
        ReadCase{"EmptyFile", "", {}, {}},
        ReadCase{"NamesUntrimmedAndCaseKept", " A ;pname;\r\n x ;y", {" A ", "pname"}, {{" x ", "y"}}},
        ReadCase{"EmptyNameBetweenNamesKeepsPositions", "A;;B;\r\n1;2;3", {"A", "", "B"}, {{"1", "2", "3"}}},
        ReadCase{"HeaderOfEmptyNamesHasNoColumns", ";;;\r\nx\r\ny", {}, {{}, {}}},
        ReadCase{"QuotesAreText", "A;\r\n\"1;2\"", {"A"}, {{"\"1"}}},
        ReadCase{"NulBytesAreText", "A\0;\r\n\0x"s, {"A\0"s}, {{"\0x"s}}},
        ReadCase{"MethodAndPreparationMapped",
                 "PName;AM;PV;\r\nP1;DIN 38405-9;F;\r\nP2; Photo metrie ;O\r\nP3;unbekannt;X\r\nP4;;",
                 {"PName", "AM", "PV"},
                 {{"P1", "Photometrie \\ DIN 38405-9", "Filtration 0,45 \xB5m \\ F"},
                  {"P2", "Photometrie \\ DIN 38405-9", "Ohne \\ O"},
                  {"P3", "", ""},
                  {"P4", "", ""}}},
        ReadCase{"ListNamesAreExactAndCaseSensitive", "am;AM ;AM;\r\nF;F;O", {"am", "AM ", "AM"}, {{"F", "F", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableReadTest, DamagedHeaderAndOverlongLinesLoadWhatTheyCan)
{
    const std::string longField(3'000'000, 'x');
    // The header has two names followed by empty ones, which must not become columns. The first
    // record carries a field of three million bytes and a million surplus separators, the second
    // only one field.
    const std::string bytes = "\xFF\x01Na;me\x7F;;;\r\n" + longField + ";2;" + std::string(1'000'000, ';') + "\r\nk;";
    const TMeasurementTable table = ReadMeasurementTable(bytes, kLists);
    EXPECT_EQ(table.ColumnNames(), (std::vector<std::string>{"\xFF\x01Na", "me\x7F"}));
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.Cell(0, 0), longField);
    EXPECT_EQ(table.Cell(0, 1), "2");
    EXPECT_EQ(table.Cell(1, 0), "k");
    EXPECT_EQ(table.Cell(1, 1), "");
}

TEST(TableReadTest, FixtureWithDamagedHeaderLoads)
{
    const char* fixtures = std::getenv("KALVUNA_FIXTURES");
    // Without the environment variable the path is relative to the working directory, so the test
    // then has to run from the folder that contains tests.
    const std::filesystem::path fixture =
        std::filesystem::path(fixtures ? fixtures : "tests/fixtures") / "labdata" / "damaged_header.LAB";
    const TMeasurementTable table = LoadMeasurementTableFile(fixture, kLists);
    // The empty third name still occupies index 2, which is why GH1 is read at column 3 below.
    EXPECT_EQ(table.ColumnNames(), (std::vector<std::string>{"PName", "MName", "", "GH1", "Bemerkung"}));
    ASSERT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.Cell(0, 3), "12,5");
    EXPECT_EQ(table.Cell(1, 0), "Probe B");
    EXPECT_EQ(table.Cell(1, 4), "");
    EXPECT_EQ(table.Cell(2, 4), "Ende ohne Zeilenende");
}

// --- Analysis methods and sample preparations -----------------------------

struct MatchCase {
    const char* name;
    std::vector<std::string> lines;
    std::string field;
    // Index of the expected line, counted from 0, or -1 if no line matches.
    int line;
};

class ListMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ListMatchTest, FindsTheFirstLineByLeftThenRightPart)
{
    EXPECT_EQ(TListMatcher(GetParam().lines).Find(GetParam().field), GetParam().line);
}

// Blanks are ignored anywhere, control characters only at the ends: "DIN\t1" does not match "DIN
// 1". Letter case counts. The right part stops at a second equals sign, so "x" is not found in
// "L=R=x". A field of blanks matches nothing, even where a line has empty parts. The literal
// "\t\x01" "DIN1" is split because D is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListMatchTest,
    ::testing::Values(MatchCase{"RightPart", {"L=R"}, "R", 0}, MatchCase{"LeftPart", {"L=R"}, "L", 0},
                      MatchCase{"BlanksIgnoredEverywhere", {"Ionen chroma tographie=X"}, "  Ionenchromatographie ", 0},
                      MatchCase{"ControlsAtEndsIgnored", {"L=DIN 1"}, "\t\x01" "DIN1\r\x1F", 0},
                      MatchCase{"ControlInsideCounts", {"L=DIN 1"}, "DIN\t1", -1},
                      MatchCase{"CaseCounts", {"L=Photometrie"}, "photometrie", -1},
                      MatchCase{"EarlierLineWins", {"A=B", "B=C"}, "B", 0},
                      MatchCase{"LeftBeforeRightInOneLine", {"X=Y", "Y=X"}, "Y", 0},
                      MatchCase{"LineWithoutEquals", {"a=b", "Nur Text"}, "NurText", 1},
                      MatchCase{"RightPartEndsAtSecondEquals", {"L=R=x"}, "R", 0},
                      MatchCase{"TextAfterSecondEqualsIsNoPart", {"L=R=x"}, "x", -1},
                      MatchCase{"BlankFieldMatchesNothing", {"=", "L="}, "   ", -1},
                      MatchCase{"NoLines", {}, "R", -1}),
    [](const auto& info) { return std::string(info.param.name); });

struct StoredCase {
    std::string cell;
    std::string stored;
};

class StoredListValueTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredListValueTest, WritesThePartAfterTheFirstBackslash)
{
    EXPECT_EQ(StoredListValue(GetParam().cell), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, StoredListValueTest,
    ::testing::Values(StoredCase{"Photometrie \\ DIN 38405-9", "DIN 38405-9"}, StoredCase{"L \\ R \\ x", "R"},
                      StoredCase{"ohne Paar", "ohne Paar"}, StoredCase{"a\\b", "b"}, StoredCase{"L \\ ", ""},
                      StoredCase{"", ""}, StoredCase{"L  \\  R", " R"}));

TEST(ListMatchTest, PairFormSurvivesReadAndWrite)
{
    for (const std::string& line : kLists.Methods) {
        const std::string pair = PairForm(line);
        EXPECT_EQ(StoredListValue(pair), std::string(PairRightPart(line))) << line;
        const std::string bytes = "AM;\r\n" + StoredListValue(pair) + ";";
        // Reading finds the line again through its right part. This holds because no earlier line
        // has that text as a part; with a duplicate, the first line would win and the pair would
        // differ.
        EXPECT_EQ(ReadMeasurementTable(bytes, kLists).Cell(0, 0), pair) << line;
    }
}

TEST(MeasurementListsTest, OldPreparationSectionOnlyWhenTheNewOneHasNoLines)
{
    OrganizerSettings settings;
    // The new section exists but has no lines, and that counts the same as a missing one: the old
    // section is used and the flag is set. Its line keeps the blanks around it.
    settings.LoadFromBytes("[Analysemethoden]\r\nIC=A\r\n[Probenvorbereitung2]\r\n[Probenvorbereitung]\r\n alt = a \r\n");
    TMeasurementLists lists = MeasurementListsFrom(settings);
    EXPECT_EQ(lists.Methods, std::vector<std::string>{"IC=A"});
    EXPECT_EQ(lists.Preparations, std::vector<std::string>{" alt = a "});
    EXPECT_TRUE(lists.UsesOldPreparationSection);

    // The second load has to replace the first. If the old sections stayed, the empty
    // Probenvorbereitung2 would still come first and the old lines would be used. Blanks and tabs
    // around the line are removed here.
    settings.LoadFromBytes("[Probenvorbereitung2]\r\n  neu=n \t\r\n[Probenvorbereitung]\r\nalt=a\r\n");
    lists = MeasurementListsFrom(settings);
    EXPECT_EQ(lists.Preparations, std::vector<std::string>{"neu=n"});
    EXPECT_FALSE(lists.UsesOldPreparationSection);
}

// --- Writing -------------------------------------------------------------

struct TableWriteCase {
    const char* name;
    std::vector<std::string> columns;
    TRecords records;
    std::string bytes;
};

class TableWriteTest : public ::testing::TestWithParam<TableWriteCase> {};

TEST_P(TableWriteTest, WritesHeaderAndRecordsWithCrLfBetween)
{
    const TableWriteCase& c = GetParam();
    // Comparing the printable forms makes a wrong or missing line end visible in the failure
    // message.
    EXPECT_EQ(Printable(MeasurementTableBytes(MakeTable(c.columns, c.records))), Printable(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Layout, TableWriteTest,
    ::testing::Values(
        TableWriteCase{"ThreeRecordsFourLines", {"A", "B"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}},
                  "A;B;\r\n1;2;\r\n3;4;\r\n5;6;"},
        TableWriteCase{"NoRecords", {"A", "B"}, {}, "A;B;\r\n"},
        TableWriteCase{"EmptyRecords", {"A", "B"}, {{}, {}}, "A;B;\r\n;;\r\n;;"},
        TableWriteCase{"RemarkCleaned", {"GH1", "Bemerkung"}, {{"1", "zwei;\"Zeilen\"\r\nund\rmehr\nEnde"}},
                  "GH1;Bemerkung;\r\n1;zwei,'Zeilen' und mehr Ende;"},
        TableWriteCase{"OtherColumnsCannotBreakTheTable", {"GH1", "Ma\xDF" "einheit"}, {{"1;5\r\n", "\"mg/l\""}},
                  "GH1;Ma\xDF" "einheit;\r\n1,5 ;\"mg/l\";"},
        TableWriteCase{"ListCellsStoreTheirRightPart", {"AM", "PV", "X"},
                  {{"Photometrie \\ DIN 38405-9", "Ohne \\ O", "a \\ b"}}, "AM;PV;X;\r\nDIN 38405-9;O;a \\ b;"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RewriteCase {
    const char* name;
    std::string read;
    std::string written;
};

class TableRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(TableRewriteTest, ReadThenWrittenGivesTheCanonicalForm)
{
    EXPECT_EQ(Printable(MeasurementTableBytes(ReadMeasurementTable(GetParam().read, kLists))),
              Printable(GetParam().written));
}

// Shows what a read and write changes. Extra fields and unknown methods are lost for good, and a
// method entered by its left part is stored by its right part. An empty last record is written as
// ";" since the final line has no line end to mark it: "A;\r\n1;\r\n\r\n" becomes "A;\r\n1;\r\n;".
INSTANTIATE_TEST_SUITE_P(
    Forms, TableRewriteTest,
    ::testing::Values(RewriteCase{"FinalSemicolonAdded", "A;B\n1;2\n", "A;B;\r\n1;2;"},
                      RewriteCase{"MissingFieldsWrittenEmpty", "A;B;C;\r\n1", "A;B;C;\r\n1;;;"},
                      RewriteCase{"ExtraFieldsLost", "A;\r\n1;2;3", "A;\r\n1;"},
                      RewriteCase{"TrailingEmptyLineKept", "A;\r\n1;\r\n\r\n", "A;\r\n1;\r\n;"},
                      RewriteCase{"UnknownMethodDropped", "AM;GH;\r\nfremd;1", "AM;GH;\r\n;1;"},
                      RewriteCase{"MethodByLeftPartStoredAsRightPart", "AM;\r\nPhoto metrie", "AM;\r\nDIN 38405-9;"},
                      RewriteCase{"EmptyNameKeepsPositions", "A;;B\r\n1;2;3", "A;;B;\r\n1;2;3;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableRoundTripTest, CanonicalTableKeepsEveryByte)
{
    // The AM and PV fields hold right parts that occur in kLists; any other text there would be
    // read as empty and the bytes would differ. The last line ends with its semicolon and no line
    // end, as the writer leaves it.
    const std::string canonical =
        "PName;PCode;MName;Ma\xDF" "einheit;Analysendatum;AM;PV;GH_Nitrat;Nitrat_measurement_uncertainty;Bemerkung;\r\n"
        "Probe A;;Nitrat;mg/l;03.03.2026;DIN EN ISO 10304-1;F;< 0,5;12;ohne Befund;\r\n"
        "Probe A;;Blei;\xB5g/l;;;;;;;\r\n"
        "Probe B;B-17;Uran;\xB5g/l;04.03.2026;DIN 38405-9;O;>> 3.2;;Wiederholung \xFC" "ber Nacht;";
    EXPECT_EQ(Printable(MeasurementTableBytes(ReadMeasurementTable(canonical, kLists))), Printable(canonical));
}

TEST(TableRoundTripTest, EveryByteValueSurvives)
{
    std::string plain;
    std::string remark;
    for (int b = 0; b < 256; ++b) {
        // These three bytes are the separators, and the writer replaces them inside cells, so they
        // cannot survive a round trip.
        if (b != ';' && b != '\r' && b != '\n') {
            plain += static_cast<char>(b);
            // The remark column turns double quotes into apostrophes, so the quote is left out of
            // its text.
            if (b != '"')
                remark += static_cast<char>(b);
        }
    }
    // Every byte but the separators, in a plain and in a remark column.
    const std::string canonical =
        "GH\x80\xFF;Bemerkung;\r\n" + plain + ";" + remark + ";\r\n" + remark + ";" + remark + ";";
    const TMeasurementTable table = ReadMeasurementTable(canonical, kLists);
    EXPECT_EQ(table.Cell(0, 0), plain);
    EXPECT_EQ(table.Cell(0, 1), remark);
    EXPECT_EQ(MeasurementTableBytes(table), canonical);

    TMeasurementTable edited = table;
    // The appended separators come back as ", ": the semicolon turns into a comma and CR LF into
    // one blank.
    edited.SetCell(1, 0, plain + ";\r\n");
    edited.SetCell(1, 1, plain + ";\r\n");
    const TMeasurementTable reread = ReadMeasurementTable(MeasurementTableBytes(edited), kLists);
    EXPECT_EQ(reread.Cell(1, 0), plain + ", ");
    EXPECT_EQ(reread.Cell(1, 1), CleanRemark(plain) + ", ");
    // The exclamation mark is byte 0x21 and the double quote 0x22. The remark text lacks the
    // quote, so inserting an apostrophe right after the exclamation mark gives what cleaning the
    // full text must produce.
    EXPECT_EQ(CleanRemark(plain), remark.substr(0, remark.find('!') + 1) + "'" + remark.substr(remark.find('!') + 1));
}

// --- Editing -------------------------------------------------------------

TEST(TableEditTest, CellsMatchAModelThroughManyEdits)
{
    // Four records of different lengths, one of them an empty line, so that edits also hit cells
    // that had no field in the input.
    TMeasurementTable table = ReadMeasurementTable("A;B;C;D;\r\n1;2\r\n\r\n3;;;4\r\nx", kLists);
    TRecords model = RecordsOf(table);
    // The seed is fixed and the generator's sequence is set by the standard, so a failing step can
    // be repeated.
    std::mt19937 random(2026);
    for (int step = 0; step < 20000; ++step) {
        const int r = static_cast<int>(random() % model.size());
        const int c = static_cast<int>(random() % 4);
        // About one text in five is empty and the others have up to 39 characters, so cells keep
        // growing, shrinking and becoming empty.
        const std::size_t length = random() % 5 == 0 ? 0 : random() % 40;
        const std::string text(length, static_cast<char>('a' + step % 26));
        table.SetCell(r, c, text);
        model[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = text;
        // The whole table is compared after each step, not just the edited cell. An edit that
        // disturbs a neighbour is caught at the step that did it.
        ASSERT_EQ(RecordsOf(table), model) << "after step " << step;
    }
    EXPECT_EQ(RecordsOf(table), model);
    // The texts are letters only and no column is named AM or PV, so writing and reading may not
    // change anything.
    EXPECT_EQ(RecordsOf(ReadMeasurementTable(MeasurementTableBytes(table), kLists)), model);
}

TEST(TableEditTest, IndexesOutOfRangeAreRefused)
{
    TMeasurementTable table = ReadMeasurementTable("A;\r\n1", kLists);
    // The table has one record and one column, so index 1 is the first invalid one in either
    // direction.
    EXPECT_THROW(table.Cell(1, 0), std::out_of_range);
    EXPECT_THROW(table.Cell(0, 1), std::out_of_range);
    EXPECT_THROW(table.SetCell(-1, 0, "x"), std::out_of_range);
    EXPECT_EQ(table.ColumnIndex("A"), 0);
    // Column names are matched with their letter case, and a name that is not found gives -1
    // instead of an exception.
    EXPECT_EQ(table.ColumnIndex("a"), -1);
}

TEST(TableFileTest, SavesThroughTheFileAndReportsFailures)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "table_file_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const TMeasurementTable table = MakeTable({"PName", "GH1"}, {{"P", "1"}});
    SaveMeasurementTableFile(table, folder / "Probe.LAB");
    EXPECT_EQ(ReadWholeFile(folder / "Probe.LAB"), "PName;GH1;\r\nP;1;");
    EXPECT_EQ(RecordsOf(LoadMeasurementTableFile(folder / "Probe.LAB", kLists)), (TRecords{{"P", "1"}}));
    EXPECT_THROW(LoadMeasurementTableFile(folder / "Fehlt.LAB", kLists), EFailedToOpen);
    // Probe.LAB was saved above as a regular file and cannot serve as a folder, so the save fails
    // whatever the permissions are.
    EXPECT_THROW(SaveMeasurementTableFile(table, folder / "Probe.LAB" / "x.LAB"), EKalvunaError);
}
