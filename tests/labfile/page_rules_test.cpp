/*
 * Checks the rules behind the address pages and the questions page, working on settings built from
 * bytes in memory. The address tests load a section into values by field, change them, store them
 * and look at the settings again. The questions tests do the same with rows whose sections are
 * found through a list of numbers. The two encode differently: address values escape both the
 * equals sign and line breaks, while answers escape only the breaks.
 */
#include "address_data.h"
#include "organizer_settings.h"
#include "questions_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

OrganizerSettings Settings(const std::string& bytes)
{
    OrganizerSettings settings;
    settings.LoadFromBytes(bytes);
    return settings;
}

// Writes each page as its sheet number and section followed by a blank, so the expected texts end
// with a blank too.
std::string Sheets(const OrganizerSettings& settings)
{
    std::string out;
    for (const TAddressPageInfo& page : ShownAddressPages(settings))
        out += std::to_string(page.Sheet) + ":" + page.Section + " ";
    return out;
}

struct PagesCase {
    const char* name;
    const char* sections;
    const char* shown;
};

// Sheet numbers belong to sections and do not close up: without Analysenlabor the billing page
// stays on sheet 3. The other two pages depend on Messstelle, while Labordetails takes sheet 1 and
// suppresses them all. Neither the order nor the letter case of the file reaches the result.
const PagesCase kPagesCases[] = {
    {"None", "[Namen]\r\n", ""},
    {"LabordetailsHidesTheOthers", "[Messstelle]\r\n[Labordetails]\r\n[Analysenlabor]\r\n[Rechnungsanschrift]\r\n",
     "1:Labordetails "},
    {"MessstelleAlone", "[Messstelle]\r\n", "1:Messstelle "},
    {"AllThreeBesideMessstelle", "[Rechnungsanschrift]\r\n[Analysenlabor]\r\n[Messstelle]\r\n",
     "1:Messstelle 2:Analysenlabor 3:Rechnungsanschrift "},
    {"BillingWithoutAnalysingLab", "[Messstelle]\r\n[Rechnungsanschrift]\r\n", "1:Messstelle 3:Rechnungsanschrift "},
    {"OthersNeedMessstelle", "[Analysenlabor]\r\n[Rechnungsanschrift]\r\n", ""},
    {"SectionNamesIgnoreCase", "[messstelle]\r\n[ANALYSENLABOR]\r\n", "1:Messstelle 2:Analysenlabor "},
};

class AddressPagesTest : public ::testing::TestWithParam<PagesCase> {};

TEST_P(AddressPagesTest, ShowsThePagesOfTheSectionCombination)
{
    EXPECT_EQ(Sheets(Settings(GetParam().sections)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Sections, AddressPagesTest, ::testing::ValuesIn(kPagesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddressDataTest, EncodedValuesReadDecodedAndStoreBackByteForByte)
{
    const std::string file = "[Messstelle]\r\nFirma=a&#61;b<br />c\r\nStrasse=Weg 1<br />Hinterhaus\r\n"
                             "Zusatz1=x&#61;&#61;y\r\n\r\n";
    OrganizerSettings settings = Settings(file);
    // Reading turns "&#61;" into an equals sign and "<br />" into CR LF. A missing key gives the
    // AddressNotFound marker, which keeps it apart from a key with an empty value.
    const TAddressValues values = LoadAddressValues(settings, "Messstelle");
    EXPECT_EQ(values[afFirma], "a=b\r\nc");
    EXPECT_EQ(values[afStrasse], "Weg 1\r\nHinterhaus");
    EXPECT_EQ(values[afZusatz1], "x==y");
    EXPECT_EQ(values[afZusatz2], AddressNotFound);
    EXPECT_TRUE(AddressFieldPresent(values, afZusatz1));
    EXPECT_FALSE(AddressFieldPresent(values, afZusatz2));

    StoreAddressValues(settings, "Messstelle", values);
    // The three values from the file come back unchanged and in place. Missing ordinary fields are
    // added as empty keys after them, but Zusatz2, which the file did not have, is not created.
    EXPECT_EQ(settings.Render(), "[Messstelle]\r\nFirma=a&#61;b<br />c\r\nStrasse=Weg 1<br />Hinterhaus\r\n"
                                 "Zusatz1=x&#61;&#61;y\r\nAbteilung=\r\nAnsprechpartner=\r\nLand=\r\nPLZ=\r\nOrt=\r\n"
                                 "EMail=\r\nTelefon=\r\nFax=\r\n\r\n");
}

TEST(AddressDataTest, TypedTextIsEncodedAndTheMarkerNeverWritten)
{
    OrganizerSettings settings = Settings("[Labordetails]\r\nZusatz2=alt\r\n");
    TAddressValues values = LoadAddressValues(settings, "Labordetails");
    // The CR becomes the break and the LF is dropped. So CR LF gives one "<br />", the lone LF
    // after "zweite" joins the two words, and the lone CR still gives a break.
    values[afFirma] = "Labor = gut\r\nzweite\nZeile\rdritte";
    values[afZusatz2] = "neu\tmit Tab";
    values[afOrt] = std::string(10000, 'o');
    StoreAddressValues(settings, "Labordetails", values);
    EXPECT_EQ(settings.ReadString("Labordetails", "Firma", "-"), "Labor &#61; gut<br />zweiteZeile<br />dritte");
    EXPECT_EQ(settings.ReadString("Labordetails", "Zusatz2", "-"), "neu\tmit Tab");
    EXPECT_EQ(settings.ReadString("Labordetails", "Ort", "-"), std::string(10000, 'o'));
    // Zusatz1 was missing at loading and still holds the marker, so storing must not create the
    // key.
    EXPECT_FALSE(settings.ValueExists("Labordetails", "Zusatz1"));
    EXPECT_EQ(settings.Render().find("ENTRY NOT FOUND"), std::string::npos);
}

TEST(AddressDataTest, SummaryOfAFullAndASparsePage)
{
    // The labels for PLZ and Ort are empty because these two fields share the line of Land.
    const std::array<std::string, AddressFieldCount> labels = {
        "Firma:", "Abteilung:", "Ansprechpartner:", "Straße oder Postfach:", "Land / PLZ / Ort:", "", "",
        "E-Mail:", "Telefonnummern:", "Faxnummern:", "Zusatz 1:", "Zusatz 2:"};
    const TAddressValues full = {"Wasserlabor\r\nNord GmbH", "Chemie", "Dr. Berg", "Hafenstr. 3", "D", "20457",
                                 "Hamburg", "info@wl-nord.de", "040 1234", "040 1235", "USt: DE1", "Kunde 7"};
    EXPECT_EQ(GetSummaryLines(full, labels),
              (std::vector<std::string>{"Firma:Wasserlabor\r\nNord GmbH", "Abteilung:Chemie", "Ansprechpartner:Dr. Berg",
                                        "Straße oder Postfach:Hafenstr. 3", "Land / PLZ / Ort:D 20457 Hamburg",
                                        "E-Mail:info@wl-nord.de", "Telefonnummern:040 1234", "Faxnummern:040 1235",
                                        "Zusatz 1:USt: DE1", "Zusatz 2:Kunde 7"}));

    TAddressValues sparse;
    sparse[afLand] = "D";
    sparse[afOrt] = "Berlin";
    sparse[afZusatz1] = "";
    sparse[afZusatz2] = std::string(AddressNotFound);
    // The parts of the place are always joined by blanks, so the missing PLZ leaves two of them
    // between D and Berlin. An empty Zusatz field and one with the marker both give no line.
    EXPECT_EQ(GetSummaryLines(sparse, labels), (std::vector<std::string>{"Land / PLZ / Ort:D  Berlin"}));

    // A place that consists only of blanks counts as empty, so this page has no summary line at
    // all.
    TAddressValues blanks;
    blanks[afPLZ] = " ";
    blanks[afZusatz1] = std::string(AddressNotFound);
    blanks[afZusatz2] = std::string(AddressNotFound);
    EXPECT_TRUE(GetSummaryLines(blanks, labels).empty());
}

// Puts each row on one line with bars between the fields, so that an empty field stays visible in
// the comparison.
std::string Rows(const TQuestionsTable& table)
{
    std::string out;
    for (const TQuestionRow& row : table.Rows)
        out += std::to_string(row.Number) + "|" + row.Keyword + "|" + row.Question + "|" + row.Answer + "|" +
               row.EditProperties + "\n";
    return out;
}

struct QuestionsCase {
    const char* name;
    std::string file;
    std::string rows;
    bool keywordColumn;
    bool hasQuestions;
};

// The entries of [Fragen] are links: Frage1=5 sends the first row to [Frage5], and a missing entry
// gives number 0 with empty fields. The keyword column appears as soon as one keyword differs from
// its question, even only in case. The raw texts are compared, so "a=b" and "a&#61;b" differ
// although both are displayed as a=b. Only the question has its equals sign decoded, only the
// answer its line breaks.
const QuestionsCase kQuestionsCases[] = {
    {"NoSection", "[Namen]\r\n", "", false, false},
    {"NoQuestions", "[Fragen]\r\nAnzahl=0\r\n", "", false, false},
    {"NegativeCount", "[Fragen]\r\nAnzahl=-3\r\n", "", false, false},
    {"NumberedWithGaps",
     "[Fragen]\r\nAnzahl=3\r\nFrage1=5\r\nfrage2=7\r\nFrage3=9\r\n[Frage5]\r\nStichwort=Methode\r\nFrage=Methode\r\n"
     "[Frage7]\r\nStichwort=a&#61;b\r\nFrage=a&#61;b\r\nAntwort=x&#61;1<br />y\r\n"
     "[Frage9]\r\nFRAGE=Datum?\r\nStichwort=Datum?\r\nEditProperties=object d: TcxDateEdit<br />end\r\n",
     "5|Methode|Methode||\n7|a&#61;b|a=b|x&#61;1\r\ny|\n9|Datum?|Datum?||object d: TcxDateEdit<br />end\n", false, true},
    {"OneKeywordDiffers",
     "[Fragen]\r\nAnzahl=2\r\nFrage1=1\r\nFrage2=2\r\n[Frage1]\r\nStichwort=A\r\nFrage=A\r\n"
     "[Frage2]\r\nStichwort=b\r\nFrage=B\r\n",
     "1|A|A||\n2|b|B||\n", true, true},
    {"KeywordComparedBeforeDecoding", "[Fragen]\r\nAnzahl=1\r\nFrage1=1\r\n[Frage1]\r\nStichwort=a=b\r\nFrage=a&#61;b\r\n",
     "1|a=b|a=b||\n", true, true},
    {"MissingNumberAndSection", "[Fragen]\r\nAnzahl=2\r\nFrage2=4\r\n", "0||||\n4||||\n", false, true},
};

class QuestionsTableTest : public ::testing::TestWithParam<QuestionsCase> {};

TEST_P(QuestionsTableTest, LoadsRowsAndTheKeywordRule)
{
    const QuestionsCase& c = GetParam();
    const OrganizerSettings settings = Settings(c.file);
    const TQuestionsTable table = LoadQuestions(settings);
    EXPECT_EQ(Rows(table), c.rows);
    EXPECT_EQ(table.KeywordColumnVisible, c.keywordColumn);
    // HasQuestions reads the settings itself, so it has to agree with the loaded table without
    // using it.
    EXPECT_EQ(HasQuestions(settings), c.hasQuestions);
}

INSTANTIATE_TEST_SUITE_P(Files, QuestionsTableTest, ::testing::ValuesIn(kQuestionsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuestionsTableTest, AnswersGoToTheirNumbersSectionsWithBreaksEncoded)
{
    // Frage7 has an old answer and Frage9 has no section yet, so storing has to overwrite in one
    // case and create in the other.
    OrganizerSettings settings = Settings("[Fragen]\r\nAnzahl=3\r\nFrage1=5\r\nFrage2=7\r\nFrage3=9\r\n"
                                          "[Frage5]\r\nFrage=Eins\r\n[Frage7]\r\nAntwort=alt\r\n");
    TQuestionsTable table = LoadQuestions(settings);
    // The rows are used by index next, so a wrong count has to end the test here.
    ASSERT_EQ(table.Rows.size(), 3u);
    table.Rows[0].Answer = "a = b\r\nzweite Zeile";
    table.Rows[1].Answer = "";
    table.Rows[2].Answer = "neu";
    StoreAnswers(settings, table.Rows);
    EXPECT_EQ(settings.ReadString("Frage5", "Antwort", "-"), "a = b<br />zweite Zeile");
    // An empty answer replaces the old one and is not skipped.
    EXPECT_EQ(settings.ReadString("Frage7", "Antwort", "-"), "");
    EXPECT_EQ(settings.ReadString("Frage9", "Antwort", "-"), "neu");
    EXPECT_EQ(LoadQuestions(settings).Rows[0].Answer, "a = b\r\nzweite Zeile");
}

TEST(QuestionsTableTest, TenThousandQuestionsAndAHugeCount)
{
    std::string file = "[Fragen]\r\nAnzahl=10000\r\n";
    // Row i points to section 2 * i, so a loader that confused position and number would fail: the
    // last row, index 9999, has number 20000 and the question F10000.
    for (int i = 1; i <= 10000; ++i)
        file += "Frage" + std::to_string(i) + "=" + std::to_string(i * 2) + "\r\n";
    for (int i = 1; i <= 10000; ++i)
        file += "[Frage" + std::to_string(i * 2) + "]\r\nFrage=F" + std::to_string(i) + "\r\n";
    const TQuestionsTable table = LoadQuestions(Settings(file));
    ASSERT_EQ(table.Rows.size(), 10000u);
    EXPECT_EQ(table.Rows[9999].Number, 20000);
    EXPECT_EQ(table.Rows[9999].Question, "F10000");

    // The count is the largest 32-bit int and no entry exists for it. The number of rows stops at
    // MaxQuestions, so a single line in a file cannot demand billions of them.
    EXPECT_EQ(LoadQuestions(Settings("[Fragen]\r\nAnzahl=2147483647\r\n")).Rows.size(),
              static_cast<std::size_t>(MaxQuestions));
}

} // namespace
