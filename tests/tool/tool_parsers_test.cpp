// The pieces of kalvuna-tool's organizer commands that read text: the result
// split of export and the participants' list of make; and where the program
// keeps its files.
#include "participants_csv.h"
#include "program_paths.h"
#include "result_value.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One typed result with the split expected of it. Number is empty when what follows the qualifier
// is not a plain number, and the qualifier is expected even then: "< BG" gives "<" and no number.
struct TSplitCase {
    const char* Typed;
    const char* Qualifier;
    std::optional<double> Number;
};

TEST(ResultValueTest, SplitsQualifierAndNumber)
{
    // The qualifier is taken once, from the front, as the longest of "<<", "<" and ">": "<<<1"
    // gives "<<" and leaves "<1", which is no number. A comma or a point may lead or end the
    // digits, but at least one digit is needed. Exponents, grouped thousands and units leave the
    // number empty, and so do a no-break space (C2 A0) and a full-width digit.
    const TSplitCase cases[] = {
        {"1,5", "", 1.5},        {"< 0,1", "<", 0.1},     {"> 100", ">", 100.0},   {"<<0.24", "<<", 0.24},
        {" 42 ", "", 42.0},      {"-0,5", "", -0.5},      {"+3", "", 3.0},         {",5", "", 0.5},
        {"3,", "", 3.0},         {"", "", std::nullopt},  {"n.n.", "", std::nullopt}, {"< BG", "<", std::nullopt},
        {"1,5,3", "", std::nullopt}, {"1 000", "", std::nullopt}, {"1e3", "", std::nullopt},
        {"<", "<", std::nullopt}, {"> -2", ">", -2.0},
        {"\t<\r\n", "<", std::nullopt}, {"<< ,25\r\n", "<<", 0.25}, {"<<<1", "<<", std::nullopt},
        {"< <1", "<", std::nullopt}, {">>1", ">", std::nullopt}, {"<>1", "<", std::nullopt},
        {".", "", std::nullopt}, {"-", "", std::nullopt}, {"+,", "", std::nullopt}, {"1.", "", 1.0},
        {"--1", "", std::nullopt}, {"1-", "", std::nullopt}, {"1,5 mg", "", std::nullopt},
        {"\xC2\xA0" "1", "", std::nullopt}, {"\xEF\xBC\x91", "", std::nullopt}, {"0,000", "", 0.0},
    };
    for (const TSplitCase& c : cases) {
        const TResultValue value = SplitResultValue(QString::fromUtf8(c.Typed));
        EXPECT_EQ(value.Qualifier, QString::fromLatin1(c.Qualifier)) << c.Typed;
        // The numbers are compared exactly, so the parser has to arrive at the same double as the
        // literal.
        EXPECT_EQ(value.Number, c.Number) << c.Typed;
    }
}

// One list as raw file bytes, with the decoded header and data rows expected of it. Title only
// names the case in a failure.
struct TCsvCase {
    const char* Title;
    std::string Bytes;
    std::vector<QString> Header;
    std::vector<std::vector<QString>> Rows;
};

TEST(ParticipantsCsvTest, SeparatorsEncodingsAndQuotes)
{
    const QString mueller = QString::fromUtf8("Müller");
    // The byte FC is "ü" in Windows-1252 but not valid UTF-8, so both encodings have to yield the
    // same name.
    const TCsvCase cases[] = {
        {"semicolon, Windows-1252", "LCode;LName\r\nL1;M\xFCller\r\n", {"LCode", "LName"}, {{"L1", mueller}}},
        {"comma, UTF-8 with mark", "\xEF\xBB\xBFLCode,LName\nL1,M\xC3\xBCller\n", {"LCode", "LName"}, {{"L1", mueller}}},
        {"quoted separators, quotes and line breaks",
         "LCode,LName\n\"L,1\",\"Labor \"\"Nord\"\"\nHaus 2\"\n",
         {"LCode", "LName"},
         {{"L,1", "Labor \"Nord\"\nHaus 2"}}},
        {"semicolon list with commas in fields", "LCode;LName\nL1;Labor, Nord\n", {"LCode", "LName"},
         {{"L1", "Labor, Nord"}}},
        {"blank lines skipped, no final line end", "LCode;LName\n\nL1;A\n\nL2;B", {"LCode", "LName"},
         {{"L1", "A"}, {"L2", "B"}}},
        {"empty", "", {}, {}},
        {"CR only", "LCode;LName\rL1;A\rL2;B\r", {"LCode", "LName"}, {{"L1", "A"}, {"L2", "B"}}},
    };
    for (const TCsvCase& c : cases) {
        const TParticipantsCsv csv = ParseParticipantsCsv(c.Bytes);
        EXPECT_EQ(csv.Header, c.Header) << c.Title;
        // A differing row count ends the test here, before the loop indexes rows that are not
        // there.
        ASSERT_EQ(csv.Rows.size(), c.Rows.size()) << c.Title;
        for (std::size_t i = 0; i < c.Rows.size(); ++i)
            EXPECT_EQ(csv.Rows[i].Fields, c.Rows[i]) << c.Title;
    }
    EXPECT_EQ(ParseParticipantsCsv("LCode;LName\r\nA;\"x\ny\"\r\nB;z\r\n").Rows[1].Line, 4);
}

// A quote that is never closed swallows the rest of the file; the line where
// it opened is kept, so that make can refuse the list naming it.
TEST(ParticipantsCsvTest, UnclosedQuoteNamesItsLine)
{
    const struct {
        const char* Bytes;
        int Line;
    } cases[] = {
        {"LCode;LName\nA;x\nB;\"y\nC;z\n", 3},
        {"LCode;LName\nA;\"x\"\"\n", 2},
        {"LCode;\"LName\nA;x\n", 1},
        {"LCode;LName\nA;\"x\"\nB;\"y\n\"\n", 0},
        {"LCode;LName\nA;x\"y\n", 0}, // a quote inside a field is a character
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseParticipantsCsv(c.Bytes).UnclosedQuoteLine, c.Line) << c.Bytes;
}

TEST(ProgramPathsTest, SystemProgramFolders)
{
    // Paths are compared in normal form, so "/usr/lib/../bin" and a trailing slash count as
    // "/usr/bin". A folder below a system folder does not count.
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin", true},        {"/usr/bin/", true},   {"/usr/games", true},        {"/bin", true},
        {"/usr/local/bin", false}, {"/opt/kalvuna", false}, {"/home/lab/kalvuna", false}, {"/usr/bin/x", false},
        {"/usr/lib/../bin", true},
    };
    for (const auto& [folder, system] : cases)
        EXPECT_EQ(IsSystemProgramFolder(QString::fromLatin1(folder)), system) << folder;
}

} // namespace
