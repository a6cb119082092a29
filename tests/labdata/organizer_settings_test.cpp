/*
 * Describes how OrganizerSettings parses, looks up, changes and renders INI-like text in
 * Windows-1252 bytes. Input becomes an ordered list of sections with their lines; lookups and
 * writes go to the first section and first key line that match without regard to letter case, and
 * Render puts out one canonical form. Most tests are tables that parse a short text, act on it and
 * compare the rendering, so side effects on other lines show too. The value encodings and comma
 * lists are plain string functions that are applied before a write or after a read. Save needs a
 * file name to have been set first.
 */
#include "labdata_test_support.h"
#include "errors.h"
#include "lab_text.h"
#include "organizer_settings.h"
#include "value_encodings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace std::string_literals;

namespace {

OrganizerSettings Parse(std::string bytes)
{
    OrganizerSettings settings;
    settings.LoadFromBytes(std::move(bytes));
    return settings;
}

} // namespace

// --- Reading the syntax: what a file becomes, shown by its rendered form ---

struct ParseCase {
    const char* name;
    std::string input;
    // What Render gives after loading the input, with CR LF line ends and a blank line after each
    // section.
    std::string rendered;
};

class SettingsParseTest : public ::testing::TestWithParam<ParseCase> {};

// There is no direct view of the parsed lines here; what was kept or dropped is judged by the
// rendering.
TEST_P(SettingsParseTest, ReadsLinesSectionsAndRendersThemCanonically)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(Printable(Parse(c.input).Render()), Printable(c.rendered));
}

// CR LF, LF and CR all end a line, so "\r\r\n" is two line ends. Empty lines, lines that start
// with a semicolon and lines before the first section are dropped. Nothing is trimmed: a blank
// before the semicolon makes the line ordinary text. A header needs the opening bracket first and
// the closing one last, so "[B] " with a blank behind it stays a line of section A. Sections of
// the same name are neither merged nor moved.
INSTANTIATE_TEST_SUITE_P(
    Syntax, SettingsParseTest,
    ::testing::Values(
        ParseCase{"CrLf", "[A]\r\nk=v\r\n", "[A]\r\nk=v\r\n\r\n"},
        ParseCase{"LoneLf", "[A]\nk=v\n[B]\nx\n", "[A]\r\nk=v\r\n\r\n[B]\r\nx\r\n\r\n"},
        ParseCase{"LoneCr", "[A]\rk=v\r", "[A]\r\nk=v\r\n\r\n"},
        ParseCase{"MixedAndNoFinalLineEnd", "[A]\r\na=1\nb=2\rc=3", "[A]\r\na=1\r\nb=2\r\nc=3\r\n\r\n"},
        ParseCase{"CrBeforeCrLfIsTwoLineEnds", "[A]\r\r\nk=v", "[A]\r\nk=v\r\n\r\n"},
        ParseCase{"CommentsAndBlankLinesDropped", "[A]\r\n;comment\r\n\r\n\r\nk=v\r\n;x=1\r\n",
                  "[A]\r\nk=v\r\n\r\n"},
        ParseCase{"NothingIsTrimmed", "[A]\r\n k = v \r\n ;not a comment\r\n",
                  "[A]\r\n k = v \r\n ;not a comment\r\n\r\n"},
        ParseCase{"LinesBeforeFirstSectionDropped", "x=1\r\nfree\r\n[A]\r\ny=2", "[A]\r\ny=2\r\n\r\n"},
        ParseCase{"HeaderNeedsBracketAsLastCharacter", "[A]\r\n[B] \r\n[C\r\n]\r\n",
                  "[A]\r\n[B] \r\n[C\r\n]\r\n\r\n"},
        ParseCase{"SectionNameKeepsBlanks", "[ B ]\r\n[]\r\nk=v", "[ B ]\r\n\r\n[]\r\nk=v\r\n\r\n"},
        ParseCase{"DuplicateSectionsKeptInOrder", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nk=2",
                  "[A]\r\nk=1\r\n\r\n[B]\r\n\r\n[a]\r\nk=2\r\n\r\n"},
        ParseCase{"LinesWithoutEqualsKept", "[Eingang]\r\nErster Hinweis\r\n=\r\n",
                  "[Eingang]\r\nErster Hinweis\r\n=\r\n\r\n"},
        ParseCase{"EmptyInput", "", ""},
        ParseCase{"OnlyComments", ";a\r\n;b", ""},
        ParseCase{"NulBytesAreText", "[A\0]\r\nk=\0\r\n"s, "[A\0]\r\nk=\0\r\n\r\n"s}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Lookup: sections and keys -------------------------------------------

const std::string kLookupFile = "[Namen]\r\n"
                                "LCode=L-07\r\n"
                                "LName =Blank vor dem Gleichheitszeichen\r\n"
                                "LName=Labor S\xFC" "d \r\n"
                                "Wert=a=b\r\n"
                                "NurText\r\n"
                                "Stra\xDF" "e=Hauptstr. 1\r\n"
                                "[Pr\xFC" "fung]\r\n"
                                "\xC4nderung=ja\r\n"
                                "[namen]\r\n"
                                "LCode=zweite\r\n"
                                "Extra=2\r\n"
                                "[Leer]\r\n";

struct LookupCase {
    const char* name;
    std::string section;
    std::string key;
    // No value means that the key must be absent: ValueExists is false and ReadString returns its
    // default.
    std::optional<std::string> value;
};

class SettingsLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(SettingsLookupTest, FindsTheFirstKeyLineOfTheFirstSection)
{
    const LookupCase& c = GetParam();
    const OrganizerSettings settings = Parse(kLookupFile);
    EXPECT_EQ(settings.ValueExists(c.section, c.key), c.value.has_value());
    EXPECT_EQ(settings.ReadString(c.section, c.key, "<default>"), c.value.value_or("<default>"));
}

// Lookup stops at the first section that matches, so Extra, which stands only in the later
// [namen], is absent. A line is split at its first equals sign: "Wert=a=b" has the key "Wert" and
// the value "a=b", and a key that contains an equals sign cannot match. Blanks belong to names, so
// "LName " and "LName" are two keys. Umlauts fold like other letters, but sharp s only matches
// itself.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsLookupTest,
    ::testing::Values(
        LookupCase{"Exact", "Namen", "LCode", "L-07"},
        LookupCase{"SectionAndKeyIgnoreCase", "NAMEN", "lcode", "L-07"},
        LookupCase{"FirstOfDuplicateSectionsWins", "namen", "LCode", "L-07"},
        LookupCase{"KeyOnlyInLaterDuplicateIsAbsent", "Namen", "Extra", std::nullopt},
        LookupCase{"BlankBeforeEqualsBelongsToKey", "Namen", "LName ", "Blank vor dem Gleichheitszeichen"},
        LookupCase{"ValueUntrimmed", "Namen", "LName", "Labor S\xFC" "d "},
        LookupCase{"ValueAfterFirstEquals", "Namen", "Wert", "a=b"},
        LookupCase{"KeyWithEqualsMatchesNothing", "Namen", "Wert=a", std::nullopt},
        LookupCase{"LineWithoutEqualsIsNoKey", "Namen", "NurText", std::nullopt},
        LookupCase{"AnsiUmlautsFoldInSectionAndKey", "PR\xDC" "FUNG", "\xE4NDERUNG", "ja"},
        LookupCase{"SharpSIsNotDoubleS", "Namen", "STRASSE", std::nullopt},
        LookupCase{"SharpSMatchesItself", "NAMEN", "STRA\xDF" "E", "Hauptstr. 1"},
        LookupCase{"BlankInSectionNameCounts", "Namen ", "LCode", std::nullopt},
        LookupCase{"EmptySection", "Leer", "LCode", std::nullopt},
        LookupCase{"MissingSection", "Fehlt", "LCode", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsSectionsTest, SectionLinesAndExistenceFollowTheFirstSection)
{
    const OrganizerSettings settings = Parse(kLookupFile);
    // The lines come back raw and in file order, including the one without an equals sign, and
    // without those of the later [namen].
    EXPECT_EQ(settings.ReadSectionLines("NAMEN"),
              (std::vector<std::string>{"LCode=L-07", "LName =Blank vor dem Gleichheitszeichen",
                                        "LName=Labor S\xFC" "d ", "Wert=a=b", "NurText",
                                        "Stra\xDF" "e=Hauptstr. 1"}));
    EXPECT_TRUE(settings.ReadSectionLines("Leer").empty());
    // An empty and a missing section both give no lines; SectionExists tells them apart.
    EXPECT_TRUE(settings.ReadSectionLines("Fehlt").empty());
    EXPECT_TRUE(settings.SectionExists("LEER"));
    EXPECT_TRUE(settings.SectionExists("pr\xFC" "fung"));
    EXPECT_FALSE(settings.SectionExists("Fehlt"));
    // Duplicates are listed with their own spelling, although lookups reach only the first.
    EXPECT_EQ(settings.SectionNames(),
              (std::vector<std::string>{"Namen", "Pr\xFC" "fung", "namen", "Leer"}));
}

struct FoldCase {
    std::string a;
    std::string b;
    bool same;
};

class AnsiFoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(AnsiFoldTest, ComparesWithoutLetterCaseByWindows1252Rules)
{
    EXPECT_EQ(SameTextAnsi(GetParam().a, GetParam().b), GetParam().same);
}

// Most upper and lower case pairs lie 0x20 apart, but 0x9A and 0x8A lie only 0x10 apart and 0xFF
// pairs with 0x9F. The distance alone does not decide either: "[" and "{" or "@" and "`" are 0x20
// apart and still differ. Flipping one bit in each byte would therefore fail here.
INSTANTIATE_TEST_SUITE_P(
    Letters, AnsiFoldTest,
    ::testing::Values(FoldCase{"abcxyz", "ABCXYZ", true}, FoldCase{"\xE4\xF6\xFC", "\xC4\xD6\xDC", true},
                      FoldCase{"\xE0\xE9\xEE\xF5\xFE", "\xC0\xC9\xCE\xD5\xDE", true},
                      FoldCase{"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F", true},
                      // division and multiplication signs are no letters
                      FoldCase{"\xF7", "\xD7", false}, FoldCase{"\xDF", "SS", false},
                      FoldCase{"\xB5", "M", false}, FoldCase{"[", "{", false}, FoldCase{"@", "`", false},
                      FoldCase{"a", "a ", false}));

// --- Typed reads ---------------------------------------------------------

struct TypedCase {
    const char* name;
    // Without a value the section is written with another key instead, so the section exists and
    // only the key is missing.
    std::optional<std::string> value;
    int integer;   // ReadInteger with default 7
    bool flag;     // ReadFlag
    bool asFalse;  // ReadBool with default false
    bool asTrue;   // ReadBool with default true
};

class SettingsTypedReadTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(SettingsTypedReadTest, ReadsNumbersFlagsAndBooleans)
{
    const TypedCase& c = GetParam();
    const OrganizerSettings settings = Parse("[S]\r\n" + (c.value ? "k=" + *c.value : "other=1") + "\r\n");
    EXPECT_EQ(settings.ReadInteger("S", "k", 7), c.integer);
    EXPECT_EQ(settings.ReadFlag("S", "k"), c.flag);
    EXPECT_EQ(settings.ReadBool("S", "k", false), c.asFalse);
    EXPECT_EQ(settings.ReadBool("S", "k", true), c.asTrue);
}

// A number may have a sign, blanks around it, and a dollar sign for hex. Hex takes up to 32 bits
// and wraps, so $FFFFFFFF is -1, while a decimal beyond the int range gives the default.
// 18446744073709551621 is 2^64 + 5; arithmetic that wraps at 64 bits would return 5 instead of 7.
// ReadFlag is true just for the value 1, ReadBool for any number but 0, and text that is no number
// gives ReadBool its default and ReadFlag false. The minimum is spelled -2147483647 - 1 because
// 2147483648 alone does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsTypedReadTest,
    ::testing::Values(TypedCase{"One", "1", 1, true, true, true}, TypedCase{"Zero", "0", 0, false, false, false},
                      TypedCase{"TwoIsTrueButNoFlag", "2", 2, false, true, true},
                      TypedCase{"LeadingZero", "01", 1, true, true, true},
                      TypedCase{"Negative", "-1", -1, false, true, true}, TypedCase{"Plus", "+4", 4, false, true, true},
                      TypedCase{"Hex", "$10", 16, false, true, true}, TypedCase{"HexLower", "$ff", 255, false, true, true},
                      TypedCase{"HexOne", "$1", 1, true, true, true},
                      TypedCase{"HexAllBitsIsMinusOne", "$FFFFFFFF", -1, false, true, true},
                      TypedCase{"NegativeHex", "-$10", -16, false, true, true},
                      TypedCase{"BlanksAround", " 3 ", 3, false, true, true},
                      TypedCase{"Max", "2147483647", 2147483647, false, true, true},
                      TypedCase{"Min", "-2147483648", -2147483647 - 1, false, true, true},
                      TypedCase{"Overflow", "2147483648", 7, false, false, true},
                      TypedCase{"FarBeyondSixtyFourBits", "18446744073709551621", 7, false, false, true},
                      TypedCase{"HexTooLong", "$123456789", 7, false, false, true},
                      TypedCase{"DollarAlone", "$", 7, false, false, true},
                      TypedCase{"CStyleHexIsNoNumber", "0x10", 7, false, false, true},
                      TypedCase{"Text", "ja", 7, false, false, true}, TypedCase{"Decimal", "1.0", 7, false, false, true},
                      TypedCase{"Empty", "", 7, false, false, true}, TypedCase{"TabIsNoBlank", "\t1", 7, false, false, true},
                      TypedCase{"Absent", std::nullopt, 7, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Writing -------------------------------------------------------------

struct Write {
    std::string section;
    std::string key;
    std::string value;
};

struct WriteCase {
    const char* name;
    std::string input;
    // Applied in this order to the same object, so later writes see the result of earlier ones.
    std::vector<Write> writes;
    std::string rendered;
};

class SettingsWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SettingsWriteTest, SetsInPlaceOrAppendsKeyOrSection)
{
    const WriteCase& c = GetParam();
    OrganizerSettings settings = Parse(c.input);
    for (const Write& w : c.writes)
        settings.WriteString(w.section, w.key, w.value);
    EXPECT_EQ(Printable(settings.Render()), Printable(c.rendered));
}

// An existing key keeps its spelling and place, and only the first of several equal key lines
// changes. A missing key goes to the end of its section, a missing section to the end of the file.
// In values CR LF, CR and LF each become one "<br />", which keeps the value on a single line:
// "a\r\nb\nc\rd" gets three of them. An empty key is accepted and written as "=v".
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsWriteTest,
    ::testing::Values(
        WriteCase{"InPlaceKeepsKeySpellingAndOrder", "[A]\r\nKey=1\r\nz=2\r\n", {{"a", "KEY", "5"}},
                  "[A]\r\nKey=5\r\nz=2\r\n\r\n"},
        WriteCase{"OnlyFirstKeyLineReplaced", "[A]\r\nk=1\r\nk=2\r\n", {{"A", "k", "9"}}, "[A]\r\nk=9\r\nk=2\r\n\r\n"},
        WriteCase{"MissingKeyAppendedToItsSection", "[A]\r\nx=1\r\n[B]\r\ny=2", {{"A", "new", "v"}},
                  "[A]\r\nx=1\r\nnew=v\r\n\r\n[B]\r\ny=2\r\n\r\n"},
        WriteCase{"MissingSectionAppendedAtEnd", "[A]\r\nx=1\r\n", {{"Datum", "ShortDateFormat", "dd.MM.yyyy"}},
                  "[A]\r\nx=1\r\n\r\n[Datum]\r\nShortDateFormat=dd.MM.yyyy\r\n\r\n"},
        WriteCase{"FirstOfDuplicateSections", "[A]\r\nk=1\r\n[A]\r\nk=2\r\n", {{"A", "k", "3"}, {"A", "n", "4"}},
                  "[A]\r\nk=3\r\nn=4\r\n\r\n[A]\r\nk=2\r\n\r\n"},
        WriteCase{"BlankBeforeEqualsIsAnotherKey", "[A]\r\nk =1\r\n", {{"A", "k", "2"}}, "[A]\r\nk =1\r\nk=2\r\n\r\n"},
        WriteCase{"IntoEmptySection", "[Abschluss]\r\n", {{"ABSCHLUSS", "Abschluss", "1"}},
                  "[Abschluss]\r\nAbschluss=1\r\n\r\n"},
        WriteCase{"LineBreaksInValueBecomeBr", "", {{"Frage1", "Antwort", "a\r\nb\nc\rd"}},
                  "[Frage1]\r\nAntwort=a<br />b<br />c<br />d\r\n\r\n"},
        WriteCase{"EmptyValueAndEmptyKey", "", {{"S", "k", ""}, {"S", "", "v"}}, "[S]\r\nk=\r\n=v\r\n\r\n"},
        WriteCase{"RewriteSameKeyTwice", "[A]\r\nk=1\r\n", {{"A", "k", "2"}, {"A", "K", "3"}},
                  "[A]\r\nk=3\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsWriteTest, TypedWritesReadBack)
{
    OrganizerSettings settings;
    settings.WriteInteger("Fragen", "Anzahl", -12);
    settings.WriteBool("Abschluss", "Abschluss", true);
    settings.WriteBool("Test", "Ok", false);
    // Booleans are stored as 1 and 0, and the sections follow the order of the first writes.
    EXPECT_EQ(settings.Render(), "[Fragen]\r\nAnzahl=-12\r\n\r\n[Abschluss]\r\nAbschluss=1\r\n\r\n[Test]\r\nOk=0\r\n\r\n");
    EXPECT_EQ(settings.ReadInteger("Fragen", "Anzahl", 0), -12);
}

TEST(SettingsWriteTest, RefusesKeysThatWouldReadBackDifferently)
{
    // An equals sign would move the split between key and value, a line break would end the line
    // early, and a leading semicolon would make it a comment. A leading bracket would turn the
    // line into a header if the value ended with a closing one.
    for (const std::string key : {"a=b", "a\rb", "a\nb", ";x", "[x"}) {
        OrganizerSettings settings = Parse("[S]\r\nk=1\r\n");
        EXPECT_THROW(settings.WriteString("S", key, "v"), EKalvunaError) << Printable(key);
        // A refused write must leave the settings as they were.
        EXPECT_EQ(settings.Render(), "[S]\r\nk=1\r\n\r\n") << Printable(key);
    }
    OrganizerSettings settings;
    // Section names are checked too, since the line break would spread the header over two lines.
    EXPECT_THROW(settings.WriteString("a\r\n[b", "k", "v"), EKalvunaError);
}

// --- Round trips ---------------------------------------------------------

TEST(SettingsRoundTripTest, CanonicalFileKeepsEveryByte)
{
    // Besides ordinary keys this holds a line without an equals sign, a line of a single blank,
    // which is text and not an empty line, an empty section and a duplicate section. The entity
    // and the break mark must pass through undecoded.
    const std::string canonical = "[Namen]\r\nLCode=L-07\r\nRBezeichnung=Ringversuch Trinkwasser 2026\r\n\r\n"
                                  "[Analysemethoden]\r\nIC=Ionenchromatographie\r\nohne Gleichheitszeichen\r\n\r\n"
                                  "[Messstelle]\r\nFirma=M\xFC" "ller &amp; S\xF6hne<br />Labor\r\n \r\n\r\n"
                                  "[Leer]\r\n\r\n[namen]\r\nLCode=zweite\r\n\r\n";
    EXPECT_EQ(Printable(Parse(canonical).Render()), Printable(canonical));
    const std::vector<std::string> lines = Parse(canonical).RenderLines();
    OrganizerSettings fromLines;
    // Loading the rendered lines has to give the same settings as loading the bytes, so the two
    // forms can stand in for each other.
    fromLines.LoadFromLines(lines);
    EXPECT_EQ(fromLines.Render(), canonical);
}

TEST(SettingsRoundTripTest, EveryByteValueSurvivesInValuesAndKeys)
{
    std::string value;
    std::string key;
    for (int b = 0; b < 256; ++b) {
        // A line break is the one thing a value cannot hold, since writing turns it into "<br />".
        if (b != '\r' && b != '\n')
            value += static_cast<char>(b);
        // Equals signs are refused in a key, and semicolons and brackets at its start; leaving
        // them out everywhere keeps the key valid. Control characters and the blank are left out
        // as well.
        if (b > ' ' && b != '=' && b != ';' && b != '[' && b != '\r' && b != '\n')
            key += static_cast<char>(b);
    }
    OrganizerSettings written;
    written.WriteString("Alle Bytes \x80\xFF", key, value);
    written.WriteString("Alle Bytes \x80\xFF", "v", value);
    const OrganizerSettings read = Parse(written.Render());
    EXPECT_EQ(read.ReadString("Alle Bytes \x80\xFF", key, ""), value);
    // The section is found under another spelling: 0xFF and 0x9F are the two cases of one letter
    // in Windows-1252.
    EXPECT_EQ(read.ReadString("alle bytes \x80\x9F", "V", ""), value);
    EXPECT_EQ(read.Render(), written.Render());
}

// --- Value encodings -----------------------------------------------------

TEST(ValueEncodingTest, AddressTextWithEqualsAndLineBreakReadsBackIdentical)
{
    const std::string typed = "Labor f\xFC" "r a=b\r\nAbteilung 2";
    OrganizerSettings settings;
    settings.WriteString("Messstelle", "Firma", EncodeAddressValue(typed));
    // The stored form has no equals sign of its own and no line break. ReadString returns it still
    // encoded; decoding is left to the caller.
    EXPECT_EQ(settings.ReadString("Messstelle", "Firma", ""), "Labor f\xFC" "r a&#61;b<br />Abteilung 2");
    EXPECT_EQ(DecodeAddressValue(Parse(settings.Render()).ReadString("Messstelle", "Firma", "")), typed);
}

struct EncodingCase {
    const char* name;
    // The function under test is part of the case, so encoders and decoders can share one table.
    std::string (*function)(std::string_view);
    std::string input;
    std::string output;
};

class ValueEncodingTableTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ValueEncodingTableTest, EncodesAndDecodes)
{
    EXPECT_EQ(Printable(GetParam().function(GetParam().input)), Printable(GetParam().output));
}

// Address encoding turns CR into the break mark and drops LF, so CR LF gives one mark but a lone
// LF vanishes: "x\ny\rz" becomes "xy<br />z". Answers differ: each kind of line break gives a
// mark, and equals signs stay as they are in both directions. Decoding needs the complete entity,
// so "&#61" without its semicolon is left alone. Edit properties get a bare CR for each mark, the
// others CR LF.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ValueEncodingTableTest,
    ::testing::Values(
        EncodingCase{"AddressEncode", EncodeAddressValue, "a=b\r\nc", "a&#61;b<br />c"},
        EncodingCase{"AddressEncodeDropsLf", EncodeAddressValue, "x\ny\rz", "xy<br />z"},
        EncodingCase{"AddressDecode", DecodeAddressValue, "a&#61;b<br />c", "a=b\r\nc"},
        EncodingCase{"AddressDecodeEntityFirst", DecodeAddressValue, "&#61;&#61<br />", "=&#61\r\n"},
        EncodingCase{"QuestionDecode", DecodeQuestionText, "Wert &#61; Soll?<br />Bitte angeben", "Wert = Soll?\r\nBitte angeben"},
        EncodingCase{"AnswerEncodeKeepsEquals", EncodeAnswer, "a=b\r\nc", "a=b<br />c"},
        EncodingCase{"AnswerEncodeLoneBreaks", EncodeAnswer, "a\rb\nc", "a<br />b<br />c"},
        EncodingCase{"AnswerDecodeKeepsEntity", DecodeAnswer, "a&#61;b<br />c", "a&#61;b\r\nc"},
        EncodingCase{"EditPropertiesUseCr", DecodeEditProperties,
                     "object cmb: TcxComboBox<br />  Properties.Items.Strings = (<br />    'ja')<br />end",
                     "object cmb: TcxComboBox\r  Properties.Items.Strings = (\r    'ja')\rend"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommaCase {
    std::string text;
    std::vector<std::string> items;
};

class CommaTextTest : public ::testing::TestWithParam<CommaCase> {};

TEST_P(CommaTextTest, SplitsAssignmentLists)
{
    EXPECT_EQ(SplitCommaText(GetParam().text), GetParam().items);
}

// Commas and blanks both separate items, and blanks around a comma add none. Quotes keep commas
// and blanks inside an item, and a doubled quote stands for one. An empty item arises between two
// commas and after a final one, so "a," has two items, but an empty text has none. A quote that is
// never closed runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Lists, CommaTextTest,
    ::testing::Values(CommaCase{"IC,PHOT", {"IC", "PHOT"}}, CommaCase{" IC , PHOT ", {"IC", "PHOT"}},
                      CommaCase{"IC PHOT", {"IC", "PHOT"}},
                      CommaCase{"\"Filtration 0,45 \xB5m\",Ans\xE4uern", {"Filtration 0,45 \xB5m", "Ans\xE4uern"}},
                      CommaCase{"\"a \"\"b\"\"\"", {"a \"b\""}}, CommaCase{"a,,b", {"a", "", "b"}},
                      CommaCase{"a,", {"a", ""}}, CommaCase{"", {}}, CommaCase{"\"offen", {"offen"}}));

// --- Files ---------------------------------------------------------------

TEST(SettingsFileTest, SavesRenderedFormAndReportsTheFileOnFailure)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "settings_file_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path la2 = folder / "Probe.LA2";

    OrganizerSettings settings = Parse("; Kopf\r\n[Namen]\nLCode=7\n");
    // Settings parsed from bytes have no file name, and Save throws without one, as the last check
    // shows.
    settings.SetFileName(la2);
    settings.WriteString("Abschluss", "Abschluss", "1");
    settings.Save();
    OrganizerSettings loaded;
    loaded.LoadFromFile(la2);
    // Loading remembers the path, so a later Save would go to the same file.
    EXPECT_EQ(loaded.FileName(), la2);
    // The file holds the rendered form: the comment line is gone and the lone LF ends have become
    // CR LF.
    EXPECT_EQ(ReadWholeFile(la2), "[Namen]\r\nLCode=7\r\n\r\n[Abschluss]\r\nAbschluss=1\r\n\r\n");

    // A try block is used because the message matters as well as the type: it has to name the
    // file. FAIL leaves the test at once, so nothing below runs if no exception comes.
    try {
        OrganizerSettings missing;
        missing.LoadFromFile(folder / "Fehlt.LA2");
        FAIL() << "no error";
    } catch (const EFailedToOpen& error) {
        EXPECT_NE(std::string(error.what()).find("Fehlt.LA2"), std::string::npos) << error.what();
    }
    const std::filesystem::path impossible = la2 / "Unter.LA2"; // a file is no folder
    try {
        // The settings already have a valid file name from above; the message has to name the path
        // given here instead.
        settings.SaveToFile(impossible);
        FAIL() << "no error";
    } catch (const EKalvunaError& error) {
        EXPECT_NE(std::string(error.what()).find("Unter.LA2"), std::string::npos) << error.what();
    }
    EXPECT_THROW(OrganizerSettings().Save(), EKalvunaError);
}
