/*
 * Checks which measurement cells have to be filled, when a missing one is marked and which text
 * the user then gets. BuildMandatoryTable combines the flags of the settings with the records of a
 * table, CheckMandatoryCells compares the result with the cells, and ShowsMandatoryMark answers
 * for a single cell. The order counts: marks appear only after a check that failed, and a new
 * build removes them. The row rule, switched on by the last argument of the build, is a second and
 * independent reason for a cell to be missing.
 */
#include "mandatory_cells.h"

#include "measurement_layout.h"
#include "rules_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Without the environment variable the path is relative, so the tests then have to start in the
// folder that contains tests/fixtures.
std::filesystem::path Fixture(const char* name)
{
    const char* fixtures = std::getenv("KALVUNA_FIXTURES");
    return std::filesystem::path(fixtures ? fixtures : "tests/fixtures") / "measurements" / name;
}

// The mandatory columns of each record.
std::vector<std::vector<int>> MandatoryColumns(const TMandatoryCells& cells, const TMeasurementTable& table)
{
    // Each record gets an entry even if nothing in it is mandatory. A table with one such record
    // gives {{}}, a table without records gives {}, and the cases below rely on that difference.
    std::vector<std::vector<int>> out(static_cast<std::size_t>(table.RecordCount()));
    for (int r = 0; r < table.RecordCount(); ++r) {
        for (int c = 0; c < table.ColumnCount(); ++c) {
            if (cells.IsMandatory(r, c))
                out[static_cast<std::size_t>(r)].push_back(c);
        }
    }
    return out;
}

// The fixed columns come from the real layout rules and not from a list written by hand, so a
// change of those rules reaches the checks here too. The result has one entry per header column,
// in file order.
std::vector<bool> FixedOf(const TMeasurementTable& table, const OrganizerSettings& settings,
                          bool sampleCodesEditable = false)
{
    return BuildMeasurementLayout(table.ColumnNames(), settings, MeasurementListsFrom(settings), MarkedTexts(),
                                  {.SampleCodesEditable = sampleCodesEditable})
        .FixedColumns();
}

TEST(MandatoryFlags, ThreeFlagsOfOptionsAndANameAbsentFromTheHeader)
{
    OrganizerSettings settings;
    settings.LoadFromFile(Fixture("three_flags.LA2"));
    TMeasurementTable table = LoadMeasurementTableFile(Fixture("three_flags.LAB"), MeasurementListsFrom(settings));
    const std::vector<bool> fixed = FixedOf(table, settings);

    TMandatoryCells cells;
    cells.BuildMandatoryTable(table, settings, false);
    EXPECT_TRUE(cells.HasMandatoryCells());
    // Ergebnis1..3 are columns 3..5; "1;0;1;1" for S1/Cd, "1;1" for S2/Cd.
    EXPECT_EQ(MandatoryColumns(cells, table), (std::vector<std::vector<int>>{{3, 5}, {}, {3, 4}, {3, 5}}));

    // The third argument tells whether the cell is empty now and the fourth whether its column is
    // fixed. The caller supplies both, so a mark can vanish while the user types, without a new
    // check.
    EXPECT_FALSE(cells.ShowsMandatoryMark(0, 3, true, false)) << "nothing is red before a check";
    EXPECT_FALSE(cells.CheckMandatoryCells(table, fixed));
    EXPECT_TRUE(cells.ErrorsMarked());
    EXPECT_FALSE(cells.PartlyFilledRowFound());
    EXPECT_TRUE(cells.ShowsMandatoryMark(0, 3, true, false));
    EXPECT_TRUE(cells.ShowsMandatoryMark(2, 4, true, false));
    EXPECT_FALSE(cells.ShowsMandatoryMark(0, 4, true, false)) << "flag 0";
    EXPECT_FALSE(cells.ShowsMandatoryMark(1, 3, true, false)) << "S1/Pb has no flags";
    EXPECT_FALSE(cells.ShowsMandatoryMark(0, 3, false, false)) << "a filled cell loses its mark";

    table.SetCell(0, 3, "1");
    table.SetCell(0, 5, "<1");
    table.SetCell(2, 4, " "); // a blank is not empty
    EXPECT_TRUE(cells.CheckMandatoryCells(table, fixed));
    EXPECT_TRUE(cells.ErrorsMarked()) << "marks stay until the next load";

    // Building again stands for the next load: it drops the marks that the successful check above
    // left in place.
    cells.BuildMandatoryTable(table, settings, false);
    EXPECT_FALSE(cells.ErrorsMarked());
}

// One case of flags in the settings against a small table. Label becomes part of the test name, so
// it may hold only letters, digits and underscores.
struct TFlagCase {
    const char* Label;
    std::string Table;
    std::vector<std::string> Settings;
    // One list of column indexes per record, in ascending order, as MandatoryColumns returns them.
    std::vector<std::vector<int>> Mandatory;
};

// The instantiation below puts its prefix before the suite name, giving Flags/MandatoryFlags, so
// the plain test above can use the same name without a clash.
class MandatoryFlags : public testing::TestWithParam<TFlagCase> {};

TEST_P(MandatoryFlags, Build)
{
    const TFlagCase& c = GetParam();
    const OrganizerSettings settings = SettingsFrom(c.Settings);
    const TMeasurementTable table = TableFrom(c.Table);
    TMandatoryCells cells;
    cells.BuildMandatoryTable(table, settings, false);
    EXPECT_EQ(MandatoryColumns(cells, table), c.Mandatory);
    bool any = false;
    // The expected summary is derived from the expected lists, so a case cannot contradict itself.
    for (const auto& row : c.Mandatory)
        any = any || !row.empty();
    EXPECT_EQ(cells.HasMandatoryCells(), any);
}

// The value of "PName;MName" names the flagged columns, and the key made of a record's sample and
// measurand holds their flags in the same order. In EmptyFieldsCount the names A;B are columns 2
// and 3; the value ";1" gives A an empty flag and B a 1, so only column 3 is mandatory. Dropping
// empty fields would move the 1 to A. In SampleNameBeforeSampleCode both C1 and S1 have a line,
// and the 0 of the sample name decides.
INSTANTIATE_TEST_SUITE_P(
    Flags, MandatoryFlags,
    testing::Values(
        TFlagCase{"WithoutNamesKey", "PName;MName;W;\r\nS;M;", {"[Options]", "S;M=1"}, {{}}},
        TFlagCase{"SampleCodeWithoutSampleName", "PCode;MName;W;\r\nC1;M;\r\nC2;M;",
                  {"[Options]", "PName;MName=W", "C1;M=1"}, {{2}, {}}},
        TFlagCase{"SampleNameBeforeSampleCode", "PCode;PName;MName;W;\r\nC1;S1;M;",
                  {"[Options]", "PName;MName=W", "C1;M=1", "S1;M=0"}, {{}}},
        TFlagCase{"NoMeasurandColumn", "PName;W;\r\nS;", {"[Options]", "PName;MName=W", "S;=1"}, {{}}},
        TFlagCase{"OnlyExactlyOne", "PName;MName;A;B;C;D;\r\nS;M;",
                  {"[Options]", "PName;MName=A;B;C;D", "S;M= 1;1 ;2;true"}, {{}}},
        TFlagCase{"EmptyFieldsCount", "PName;MName;A;B;\r\nS;M;", {"[Options]", "PName;MName=A;B", "S;M=;1"},
                  {{3}}},
        TFlagCase{"HeaderNamesIgnoreCase", "PName;MName;Wert;\r\nS;M;", {"[Options]", "PName;MName=WERT", "S;M=1"},
                  {{2}}},
        TFlagCase{"FirstKeyLineWins", "PName;MName;W;\r\nS;M;", {"[Options]", "PName;MName=W", "S;M=0", "s;m=1"},
                  {{}}},
        TFlagCase{"FlagsMayNameFixedColumns", "PName;MName;W;\r\nS;M;", {"[Options]", "PName;MName=MName", "S;M=1"},
                  {{1}}},
        TFlagCase{"NoRecords", "PName;MName;W;", {"[Options]", "PName;MName=W", "S;M=1"}, {}}),
    [](const testing::TestParamInfo<TFlagCase>& info) { return info.param.Label; });

TEST(RowRule, PartlyFilledRecordsWithAHiddenMethodColumn)
{
    // No methods: the AM column is hidden but still editable.
    const OrganizerSettings settings = SettingsFrom({"[General]", "bRowIsMandatoryIfAnyCellIsFilled=1"});
    // Columns 0 and 1 are fixed, 2 to 5 are editable. Record 0 has no entry in the editable ones,
    // record 1 only the value, and record 2 lacks just the method. Record 3 receives all four
    // below.
    TMeasurementTable table = TableFrom("PName;MName;AM;Analysendatum;Wert;Bemerkung;\r\n"
                                        "S;M;;;;\r\n"
                                        "S;M;;;1,5;\r\n"
                                        "S;M;;01.02.2026;1,5;ok\r\n"
                                        "S;M;;;;");
    table.SetCell(3, 2, "M1 \\ DIN 1");
    table.SetCell(3, 3, "01.02.2026");
    table.SetCell(3, 4, "2");
    table.SetCell(3, 5, "x");
    const std::vector<bool> fixed = FixedOf(table, settings);

    TMandatoryCells cells;
    cells.BuildMandatoryTable(table, settings, settings.ReadFlag("General", "bRowIsMandatoryIfAnyCellIsFilled"));
    EXPECT_TRUE(cells.RowRule());
    EXPECT_FALSE(cells.CheckMandatoryCells(table, fixed));
    EXPECT_TRUE(cells.PartlyFilledRowFound());
    const std::vector<bool> incomplete = {cells.IsIncompleteRow(0), cells.IsIncompleteRow(1), cells.IsIncompleteRow(2),
                                          cells.IsIncompleteRow(3)};
    // Both ends pass: a record with nothing entered and a record with everything entered. Record 2
    // fails only because of the method column, which shows that hidden columns count.
    EXPECT_EQ(incomplete, (std::vector<bool>{false, true, true, false}));
    EXPECT_TRUE(cells.ShowsMandatoryMark(1, 5, true, fixed[5])) << "the remark of a partly filled record";
    EXPECT_TRUE(cells.ShowsMandatoryMark(1, 2, true, fixed[2])) << "the hidden method column";
    EXPECT_FALSE(cells.ShowsMandatoryMark(1, 0, true, fixed[0])) << "fixed columns keep their own style";
    EXPECT_FALSE(cells.ShowsMandatoryMark(0, 5, true, fixed[5]));

    // Each check recomputes the partly filled records.
    table.SetCell(1, 4, "");
    table.SetCell(2, 2, "M1 \\ DIN 1");
    // The two ways out of a partly filled record are both used: record 1 has lost its only entry
    // and is empty again, record 2 has received its missing method.
    EXPECT_TRUE(cells.CheckMandatoryCells(table, fixed));
    EXPECT_FALSE(cells.PartlyFilledRowFound());
    EXPECT_FALSE(cells.IsIncompleteRow(1));
}

// The only record has an empty sample code and a filled value. With fixed codes the value is the
// only editable cell, so the record is complete. With editable codes the empty code stands beside
// a filled value, so it is partly filled. The list given to the check decides this, as the table
// is built only once.
TEST(RowRule, SampleCodeCountsOnlyWhenEditable)
{
    const TMeasurementTable table = TableFrom("PCode;MName;Wert;\r\n;M;1");
    const OrganizerSettings settings;
    TMandatoryCells cells;
    cells.BuildMandatoryTable(table, settings, true);
    EXPECT_TRUE(cells.CheckMandatoryCells(table, FixedOf(table, settings, false)));
    EXPECT_FALSE(cells.CheckMandatoryCells(table, FixedOf(table, settings, true)));
}

TEST(RowRule, OffOrWithoutRecordsFindsNothing)
{
    const OrganizerSettings settings;
    // B is empty beside a filled A, which the row rule would reject if it were on.
    const TMeasurementTable partly = TableFrom("PName;A;B;\r\nS;1;");
    TMandatoryCells cells;
    cells.BuildMandatoryTable(partly, settings, false);
    EXPECT_TRUE(cells.CheckMandatoryCells(partly, FixedOf(partly, settings)));

    const TMeasurementTable empty = TableFrom("PName;A;B;\r\n");
    cells.BuildMandatoryTable(empty, settings, true);
    EXPECT_TRUE(cells.CheckMandatoryCells(empty, FixedOf(empty, settings)));
    // There is no record 0 here, so an index outside the table has to give false.
    EXPECT_FALSE(cells.IsMandatory(0, 0));
    EXPECT_FALSE(cells.IsIncompleteRow(0));
}

// Required is the switch that asks for the GH values at all; Complete is the expected answer.
struct TGHCase {
    const char* Label;
    std::string Table;
    bool Required;
    bool Complete;
};

class GHValues : public testing::TestWithParam<TGHCase> {};

TEST_P(GHValues, Complete)
{
    EXPECT_EQ(GHValuesComplete(TableFrom(GetParam().Table), GetParam().Required), GetParam().Complete);
}

// Only columns whose name starts with GH count, so the empty xGH does no harm. Values are trimmed
// first: a blank and a tab count as empty here, unlike in CheckMandatoryCells, where a blank fills
// a cell. A table without records is complete.
INSTANTIATE_TEST_SUITE_P(GH, GHValues,
                         testing::Values(TGHCase{"AllFilled", "PName;GH1;GH2;\r\nS;1;<2\r\nS;3;4", true, true},
                                         TGHCase{"OneEmpty", "PName;GH1;GH2;\r\nS;1;<2\r\nS;3;", true, false},
                                         TGHCase{"BlankAfterTrimming", "PName;GH1;\r\nS; \t", true, false},
                                         TGHCase{"NotRequired", "PName;GH1;\r\nS;", false, true},
                                         TGHCase{"NameOnlyContainsGH", "PName;xGH;\r\nS;", true, true},
                                         TGHCase{"NoRecords", "PName;GH1;", true, true}),
                         [](const testing::TestParamInfo<TGHCase>& info) { return info.param.Label; });

// The last literal is split before "en" because a hex escape takes every hex digit that follows,
// and the e would become part of \x9F.
const QString kSaveText = QString::fromUtf8(
    "Die Datei wurde gespeichert, jedoch fehlen noch erforderliche Eintr\xC3\xA4ge. Die entsprechenden Felder sind "
    "rot markiert. Bitte vervollst\xC3\xA4ndigen Sie die Angaben, bevor Sie die Datei abschlie\xC3\x9F" "en.");
const QString kFinalizeText = QString::fromUtf8(
    "Die Datei kann nicht abgeschlossen werden, da noch erforderliche Eintr\xC3\xA4ge fehlen. Die entsprechenden "
    "Felder sind rot markiert.");
const QString kRowText = QStringLiteral("Please either leave the whole row empty or fill all cells within the row.");

TEST(CompletenessMessages, RowSentenceAfterABlank)
{
    EXPECT_EQ(SaveWarningText(false, KeepText()), kSaveText);
    EXPECT_EQ(SaveWarningText(true, KeepText()), kSaveText + u' ' + kRowText);
    EXPECT_EQ(FinalizeRefusalText(false, KeepText()), kFinalizeText);

    // This lookup matches only the complete row sentence. If the two sentences were joined before
    // the translation, nothing would match and the English sentence would remain.
    const TTranslateText german = [](const QString& text) {
        return text == kRowText ? QString::fromUtf8("Bitte lassen Sie entweder die gesamte Zeile leer oder f\xC3\xBCllen "
                                                    "alle Zellen innerhalb der Zeile aus.")
                                : text;
    };
    EXPECT_TRUE(FinalizeRefusalText(true, german).endsWith(QString::fromUtf8("abgeschlossen werden, da noch "
        "erforderliche Eintr\xC3\xA4ge fehlen. Die entsprechenden Felder sind rot markiert. Bitte lassen Sie entweder "
        "die gesamte Zeile leer oder f\xC3\xBCllen alle Zellen innerhalb der Zeile aus.")));
}

TEST(CompletenessMessages, CheckBeforeFinalize)
{
    const OrganizerSettings settings = SettingsFrom({"[Options]", "PName;MName=W", "S;M=1"});
    // W is empty beside a filled V, so the record breaks both rules at once: the flag of "S;M"
    // requires W, and the row rule sees a partly filled record. That is why the refusal carries
    // the row sentence too.
    TMeasurementTable table = TableFrom("PName;MName;W;V;\r\nS;M;;1");
    const std::vector<bool> fixed = FixedOf(table, settings);
    TMandatoryCells cells;
    cells.BuildMandatoryTable(table, settings, true);

    QString message;
    EXPECT_FALSE(CheckBeforeFinalize(cells, table, fixed, KeepText(), message));
    EXPECT_EQ(message, kFinalizeText + u' ' + kRowText);
    EXPECT_TRUE(cells.ShowsMandatoryMark(0, 2, true, false));

    table.SetCell(0, 2, "0,5");
    // Cleared so that the last check proves that a successful call leaves no text behind.
    message.clear();
    EXPECT_TRUE(CheckBeforeFinalize(cells, table, fixed, KeepText(), message));
    EXPECT_TRUE(message.isEmpty());
}

} // namespace
