/*
 * Reads the sample lab files from disk and compares what the readers make of them with fixed
 * expected values. The settings file is checked first as raw bytes and then through
 * OrganizerSettings. The table test needs that settings file too, because ReadMeasurementTable
 * takes the lists that MeasurementListsFrom builds out of it. Expected texts are Windows-1252
 * bytes written as hex escapes, so a change to the samples or to the encoding of the values shows
 * up here.
 */
#include "file_io.h"
#include "lab_text.h"
#include "measurement_table.h"
#include "organizer_settings.h"
#include "value_encodings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The extension is passed with its dot, since it is appended to the base name as it stands.
std::filesystem::path SamplePath(const char* extension)
{
    // ctest names the source folder; run by hand, the test expects to start there.
    const char* source = std::getenv("KALVUNA_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "samples" /
           (std::string("Ringversuch_Trinkwasser_2026") + extension);
}

} // namespace

TEST(SampleLabFileTest, SettingsFileIsWindows1252WithCrLfAndReadsAsTheOrganizerMeantIt)
{
    const std::string bytes = ReadWholeFile(SamplePath(".LA2"));
    // No UTF-8 sequence (Ã, Â lead bytes) and no line end other than CR LF.
    EXPECT_EQ(bytes.find("\xC3"), std::string::npos);
    // With the CR LF pairs taken out, a CR that is left must have stood alone; the next check does
    // the same for LF.
    EXPECT_EQ(ReplaceAll(ReplaceAll(bytes, "\r\n", ""), "\n", "").find('\r'), std::string::npos);
    EXPECT_EQ(ReplaceAll(bytes, "\r\n", "").find('\n'), std::string::npos);

    OrganizerSettings settings;
    settings.LoadFromFile(SamplePath(".LA2"));
    EXPECT_EQ(settings.ReadString("Namen", "RBezeichnung", ""),
              "Ringversuch Trinkwasser 2026 \x96 Anionen, Metalle und Uran");
    EXPECT_EQ(settings.ReadString("Namen", "LCode", ""), "TW26-017");
    EXPECT_TRUE(settings.ReadFlag("Protokoll", "Hinweis"));
    EXPECT_TRUE(settings.ReadFlag("Comment", "Ok"));
    EXPECT_FALSE(settings.ReadFlag("General", "bRowIsMandatoryIfAnyCellIsFilled"));
    EXPECT_EQ(settings.ReadSectionLines("Eingang").size(), 4u);
    EXPECT_TRUE(settings.SectionExists("Messstelle"));
    EXPECT_TRUE(settings.SectionExists("Analysenlabor"));
    EXPECT_TRUE(settings.SectionExists("Rechnungsanschrift"));
    EXPECT_FALSE(settings.SectionExists("Labordetails"));
    EXPECT_EQ(DecodeAddressValue(settings.ReadString("Messstelle", "Firma", "")),
              "Stadtwerke Musterstadt GmbH\r\nWasserversorgung");
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it.
    EXPECT_EQ(settings.ReadString("Messstelle", "Strasse", ""), "Brunnenstra\xDF" "e 12");
    EXPECT_TRUE(settings.ValueExists("Messstelle", "Zusatz1"));
    EXPECT_FALSE(settings.ValueExists("Messstelle", "Zusatz2"));
    // The second item holds a decimal comma and a blank, and must still come back as one item.
    EXPECT_EQ(SplitCommaText(settings.ReadString("Zuordnung PV", "Probe A", "")),
              (std::vector<std::string>{"ohne", "Filtration 0,45 \xB5m"}));
    // The option row of a sample and measurand must have as many fields as the row stored under
    // the column names, so the two counts are compared with each other. The key itself contains a
    // semicolon.
    EXPECT_EQ(SplitSemicolonList(settings.ReadString("Options", "Probe C;Uran", "")).size(),
              SplitSemicolonList(settings.ReadString("Options", "PName;MName", "")).size());

    ASSERT_EQ(settings.ReadInteger("Fragen", "Anzahl", 0), 3);
    // Question numbers may have gaps: there are three entries, yet the third one names number 5,
    // and its texts are read from section Frage5 below.
    EXPECT_EQ(settings.ReadInteger("Fragen", "Frage3", 0), 5);
    const std::string editor = DecodeEditProperties(settings.ReadString("Frage1", "EditProperties", ""));
    // rfind with start position 0 can match at the very beginning alone, so this is a prefix test.
    // The decoded editor text has bare CR line ends, whereas the question text below has CR LF.
    EXPECT_EQ(editor.rfind("object cmbAkkreditierung: TcxComboBox\r", 0), 0u) << editor;
    EXPECT_NE(editor.find("\r    'nein')\r"), std::string::npos) << editor;
    EXPECT_NE(DecodeQuestionText(settings.ReadString("Frage5", "Frage", "")).find("Verd\xFCnnung = Faktor > 10)?\r\nBitte"),
              std::string::npos);
    EXPECT_TRUE(settings.ValueExists("Frage5", "Antwort"));
}

TEST(SampleLabFileTest, TableReadsWithTheListsOfItsSettingsAndStaysCanonical)
{
    OrganizerSettings settings;
    settings.LoadFromFile(SamplePath(".LA2"));
    const TMeasurementLists lists = MeasurementListsFrom(settings);
    EXPECT_EQ(lists.Methods.size(), 5u);
    EXPECT_EQ(lists.Preparations.size(), 4u);
    EXPECT_FALSE(lists.UsesOldPreparationSection);

    const std::string bytes = ReadWholeFile(SamplePath(".LAB"));
    TMeasurementTable table = ReadMeasurementTable(bytes, lists);
    EXPECT_EQ(table.ColumnCount(), 12);
    EXPECT_EQ(table.RecordCount(), 12);
    EXPECT_EQ(table.ColumnIndex("Ma\xDF" "einheit"), 3);
    EXPECT_EQ(table.Cell(0, 0), "Probe A");
    EXPECT_EQ(table.Cell(0, 2), "Nitrat");
    EXPECT_EQ(table.Cell(11, 2), "Uran");
    EXPECT_EQ(table.Cell(11, 3), "\xB5g/l");
    // Writing an unchanged table must give back the file byte for byte.
    EXPECT_EQ(MeasurementTableBytes(table), bytes);

    // A participant's entries go through the file and come back as list pairs.
    const int am = table.ColumnIndex("AM");
    const int pv = table.ColumnIndex("PV");
    table.SetCell(0, am, PairForm(lists.Methods[0]));
    table.SetCell(0, pv, PairForm(lists.Preparations[1]));
    const std::string saved = MeasurementTableBytes(table);
    EXPECT_NE(saved.find(";Ionenchromatographie (DIN EN ISO 10304-1);FILT;"), std::string::npos);
    const TMeasurementTable reread = ReadMeasurementTable(saved, lists);
    EXPECT_EQ(reread.Cell(0, am), "IC \\ Ionenchromatographie (DIN EN ISO 10304-1)");
    EXPECT_EQ(reread.Cell(0, pv), "Filtration 0,45 \xB5m \\ FILT");
}
