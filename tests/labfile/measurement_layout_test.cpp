/*
 * Checks how the header names of a measurement table turn into captions, roles, editors,
 * visibility and screen order, and how the organizer's notes become one line. The captions are
 * tested alone through ColumnCaption, the rest mainly through BuildMeasurementLayout, which takes
 * the header, the settings and the lists read from them. MarkedTexts supplies program texts in
 * square brackets, so an expected value such as "[pname]" shows that a caption came from the
 * program and not from the organizer's [ColNames] section.
 */
#include "measurement_layout.h"

#include "organizer_notes.h"
#include "rules_test_support.h"

#include <gtest/gtest.h>

namespace {

// A header name in Windows-1252 and the settings lines around it.
struct TCaptionCase {
    const char* Label;
    std::string Name;
    std::vector<std::string> Settings;
    QString Expected;
};

// The literal is split because the e after \xDF is a hex digit and would be read as part of the
// escape.
const std::string kMasseinheit = "Ma\xDF" "einheit";

class CaptionRules : public testing::TestWithParam<TCaptionCase> {};

TEST_P(CaptionRules, FollowTheRulesInOrder)
{
    const TCaptionCase& c = GetParam();
    EXPECT_EQ(ColumnCaption(c.Name, SettingsFrom(c.Settings), MarkedTexts()), c.Expected);
}

// The steps replace parts of a name, not only whole names: LAMBDA holds AM and becomes L[am]BDA.
// After that replacement the result is not looked up again, so the key "L[am]BDA" has no effect.
// The unit step differs: its result "[unit]" still passes the final lookup and can become "UoM".
// Some captions use the key of another column: PBezeichnung takes that of PName, and Beschreibung
// takes that of MName while HideMNameCol is set, even if it has a key of its own.
INSTANTIATE_TEST_SUITE_P(
    Captions, CaptionRules,
    testing::Values(
        TCaptionCase{"SampleName", "PName", {}, "[pname]"},
        TCaptionCase{"SampleNameOverridden", "PName", {"[ColNames]", "PName=Sample"}, "Sample"},
        TCaptionCase{"ColNamesKeyIgnoresCase", "PName", {"[colnames]", "pname=Sample"}, "Sample"},
        TCaptionCase{"SampleDescriptionTakesSampleCaption", "PBezeichnung", {"[ColNames]", "PName=Sample"}, "Sample"},
        TCaptionCase{"Measurand", "MName", {}, "[mname]"},
        TCaptionCase{"Description", "Beschreibung", {}, "[description]"},
        TCaptionCase{"DescriptionOverridden", "Beschreibung", {"[ColNames]", "Beschreibung=Text"}, "Text"},
        TCaptionCase{"DescriptionWithHiddenMeasurand", "Beschreibung", {"[Protokoll]", "HideMNameCol=1"}, "[mname]"},
        TCaptionCase{"DescriptionWithHiddenMeasurandOverridden",
                     "Beschreibung",
                     {"[Protokoll]", "HideMNameCol=1", "[ColNames]", "MName=Analyte", "Beschreibung=Text"},
                     "Analyte"},
        TCaptionCase{"GHAtTheStart", "GH1", {}, "[gh]1"},
        TCaptionCase{"GHInsideTheName", "xGHyGH", {}, "x[gh]y[gh]"},
        TCaptionCase{"GHOverriddenByTheCaptionBefore", "GH1", {"[ColNames]", "GH1=First value"}, "First value"},
        TCaptionCase{"UncertaintyKeepsTheAbbreviation", "Cd_measurement_uncertainty", {},
                     "Cd_[measurementuncertainty]"},
        TCaptionCase{"UncertaintyOverridden", "Cd_measurement_uncertainty",
                     {"[ColNames]", "measurement_uncertainty=U (k=2)"}, "Cd_U (k=2)"},
        TCaptionCase{"RecoveryRate", "Pb_recovery_rate", {}, "Pb_[recoveryrate]"},
        TCaptionCase{"MethodColumn", "AM", {}, "[am]"},
        TCaptionCase{"AMInsideAWord", "LAMBDA", {}, "L[am]BDA"},
        TCaptionCase{"AMInsideAWordOverridden", "LAMBDA", {"[ColNames]", "AM=M"}, "LMBDA"},
        TCaptionCase{"MarkedStepSkipsTheFinalLookup", "LAMBDA", {"[ColNames]", "L[am]BDA=never"}, "L[am]BDA"},
        TCaptionCase{"PreparationColumn", "PV", {"[ColNames]", "PV=Preparation"}, "Preparation"},
        TCaptionCase{"MasseinheitTakesTheUnitTextWithoutOverride", kMasseinheit, {"[ColNames]", "Unit=Einheit"},
                     "[unit]"},
        TCaptionCase{"UnitOverridden", "Unit", {"[ColNames]", "Unit=Einheit"}, "Einheit"},
        TCaptionCase{"UnitUnmarkedStepThenFinalLookup", kMasseinheit, {"[ColNames]", "[unit]=UoM"}, "UoM"},
        TCaptionCase{"SampleCode", "PCode", {}, "[pcode]"},
        TCaptionCase{"Date", "Analysendatum", {"[ColNames]", "Analysendatum=Date"}, "Date"},
        TCaptionCase{"Remark", "Bemerkung", {}, "[bemerkung]"},
        TCaptionCase{"ResultWithoutOverride", "Ergebnis", {}, "Ergebnis"},
        TCaptionCase{"ResultOverridden", "Ergebnis", {"[ColNames]", "Ergebnis=Result (mg/kg)"}, "Result (mg/kg)"},
        TCaptionCase{"OverrideWithEmptyValue", "Ergebnis", {"[ColNames]", "Ergebnis="}, ""},
        TCaptionCase{"NameInCodePage", "Cd \xB5g", {"[ColNames]", "Cd \xB5g=Cd \xB5g/kg"},
                     QString::fromUtf8("Cd \xC2\xB5g/kg")}),
    [](const testing::TestParamInfo<TCaptionCase>& info) { return info.param.Label; });

TEST(CaptionRules, EnglishUnitTextPassesTheUnitOverride)
{
    // "Maßeinheit" becomes the Unit text "Unit", which the later step then
    // finds and replaces by the organizer's caption.
    const TStringConstLookup english = [](std::string_view key) {
        return key == "Unit" ? QStringLiteral("Unit") : QStringLiteral("?");
    };
    EXPECT_EQ(ColumnCaption(kMasseinheit, SettingsFrom({"[ColNames]", "Unit=Einheit"}), english), "Einheit");
}

// One header with its settings and the expected layout.
struct TLayoutCase {
    const char* Label;
    std::vector<std::string> Header;
    std::vector<std::string> Settings;
    // Indexed by the position in the header, not by the position on the screen.
    std::vector<bool> Visible;
    // Lists header positions from left to right on the screen: {0, 3, 1, 2, 4} shows column 3 in
    // second place. Hidden columns keep an entry.
    std::vector<int> DisplayOrder;
};

class LayoutRules : public testing::TestWithParam<TLayoutCase> {};

TEST_P(LayoutRules, VisibilityAndScreenOrder)
{
    const TLayoutCase& c = GetParam();
    const OrganizerSettings settings = SettingsFrom(c.Settings);
    const TMeasurementLayout layout =
        BuildMeasurementLayout(c.Header, settings, MeasurementListsFrom(settings), MarkedTexts());
    ASSERT_EQ(layout.Columns.size(), c.Header.size());
    std::vector<bool> visible;
    for (const TShownColumn& column : layout.Columns)
        visible.push_back(column.Visible);
    EXPECT_EQ(visible, c.Visible);
    EXPECT_EQ(layout.DisplayOrder, c.DisplayOrder);
}

// One method and one preparation, so neither the AM nor the PV column is hidden for want of a
// list.
const std::vector<std::string> kLists = {"[Analysemethoden]", "M1=DIN 1", "[Probenvorbereitung2]", "P1=dry"};

// PV moves directly before AM when it stands after it, and stays where it is when it already comes
// first. The move also happens when the columns are hidden: with empty lists, AM at 1 and PV at 2
// still give the order {0, 2, 1, 3}. HideMNameCol hides MName only if the header also has
// Beschreibung. An entry in [Probenvorbereitung] is enough to show PV while [Probenvorbereitung2]
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutRules,
    testing::Values(
        TLayoutCase{"SampleDescriptionHidesSampleName", {"PName", "PBezeichnung", "MName"}, {},
                    {false, true, true}, {0, 1, 2}},
        TLayoutCase{"HideMNameColWithDescription", {"PName", "MName", "Beschreibung"},
                    {"[Protokoll]", "HideMNameCol=1"}, {true, false, true}, {0, 1, 2}},
        TLayoutCase{"HideMNameColWithoutDescription", {"PName", "MName", "Wert"},
                    {"[Protokoll]", "HideMNameCol=1"}, {true, true, true}, {0, 1, 2}},
        TLayoutCase{"EmptyListsHideMethodAndPreparation", {"PName", "AM", "PV", "Wert"}, {},
                    {true, false, false, true}, {0, 2, 1, 3}},
        TLayoutCase{"PreparationMovedBeforeMethod", {"PName", "AM", "Wert", "PV", "Bemerkung"}, kLists,
                    {true, true, true, true, true}, {0, 3, 1, 2, 4}},
        TLayoutCase{"PreparationAlreadyFirst", {"PName", "PV", "Wert", "AM"}, kLists, {true, true, true, true},
                    {0, 1, 2, 3}},
        TLayoutCase{"OldPreparationSectionCounts", {"AM", "PV"},
                    {"[Probenvorbereitung2]", "[Probenvorbereitung]", "P1=dry"}, {false, true}, {1, 0}}),
    [](const testing::TestParamInfo<TLayoutCase>& info) { return info.param.Label; });

TEST(LayoutRules, RolesEditorsAndFixedColumns)
{
    // The checks below use positions in this list: PCode is 1, Unit 3, Analysendatum 4, AM 5, PV
    // 6, the two limits 8 and 9, GH1 10.
    const std::vector<std::string> header = {"PName", "PCode", "MName", "Unit", "Analysendatum", "AM",
                                             "PV", "Bemerkung", "Bestimmungsgrenze", "Determination limit", "GH1"};
    const OrganizerSettings settings;
    const TMeasurementLayout fixedCodes = BuildMeasurementLayout(header, settings, {}, MarkedTexts());
    const TMeasurementLayout editableCodes =
        BuildMeasurementLayout(header, settings, {}, MarkedTexts(), TLayoutOptions{.SampleCodesEditable = true});

    // Sample, code, measurand and unit are fixed, the rest is editable. The option for sample
    // codes changes only the answer for column 1 that is checked below.
    const std::vector<bool> fixed = {true, true, true, true, false, false, false, false, false, false, false};
    EXPECT_EQ(fixedCodes.FixedColumns(), fixed);
    EXPECT_TRUE(fixedCodes.IsFixedColumn(1));
    EXPECT_FALSE(editableCodes.IsFixedColumn(1));
    // Position 11 is one past the last column, and asking for it has to give false.
    EXPECT_FALSE(fixedCodes.IsFixedColumn(11));

    EXPECT_EQ(fixedCodes.Columns[4].Editor, TCellEditorKind::Date);
    EXPECT_EQ(fixedCodes.Columns[5].Editor, TCellEditorKind::Method);
    EXPECT_EQ(fixedCodes.Columns[6].Editor, TCellEditorKind::Preparation);
    EXPECT_EQ(fixedCodes.Columns[8].Role, TColumnRole::FirstLimit);
    EXPECT_EQ(fixedCodes.Columns[9].Role, TColumnRole::SecondLimit);
    EXPECT_EQ(fixedCodes.Columns[10].Editor, TCellEditorKind::Result);
    EXPECT_TRUE(fixedCodes.Columns[10].RightAligned);
    EXPECT_FALSE(fixedCodes.Columns[9].RightAligned);
    EXPECT_EQ(fixedCodes.RoleColumn(TColumnRole::Unit), 3);
    // A role that no column has gives -1, so callers must test the result before they use it as an
    // index.
    EXPECT_EQ(fixedCodes.RoleColumn(TColumnRole::SampleDescription), -1);
}

// Roles need the exact name: lower case or a trailing blank makes a column an ordinary result. The
// keys of [ColNames] are more lenient and ignore case.
TEST(LayoutRules, ReservedNamesAreWholeAndCaseSensitive)
{
    EXPECT_EQ(ColumnRoleOf("pname").Role, TColumnRole::Result);
    EXPECT_EQ(ColumnRoleOf("AM ").Role, TColumnRole::Result);
    EXPECT_EQ(ColumnRoleOf("Ma\xDF" "einheit").Role, TColumnRole::Unit);
    EXPECT_EQ(ColumnRoleOf("Limit of detection").Role, TColumnRole::FirstLimit);
}

// The sum of the widths decides, not the number of columns: nine columns of 50 make 450 pixels,
// which stays under the mark and allows 150, although there is one column more than in the first
// call.
TEST(LayoutRules, BestFitLimitFollowsTheWidthOfAllColumns)
{
    const std::vector<std::string> eight(8, "Wert");
    const std::vector<std::string> nine(9, "Wert");
    const OrganizerSettings settings;
    // 8 x 64 = 512 pixels is over the 510-pixel mark.
    EXPECT_EQ(BuildMeasurementLayout(eight, settings, {}, MarkedTexts()).BestFitMaxWidth, 90);
    EXPECT_EQ(BuildMeasurementLayout(nine, settings, {}, MarkedTexts(), {.DefaultColumnWidth = 50}).BestFitMaxWidth,
              150);
}

// Without a header there are no names to translate, so these four captions have a fixed order of
// their own.
TEST(LayoutRules, EmptyTableBeforeAnyFileIsOpen)
{
    const std::vector<QString> expected = {"[pname]", "[mname]", "[description]", "[unit]"};
    EXPECT_EQ(EmptyTableCaptions(MarkedTexts()), expected);
}

// Both AM columns get the method editor, but RoleColumn returns the first, 0. The preparation
// column is placed before that first one, which turns 0, 1, 2 into 1, 0, 2.
TEST(LayoutRules, ColumnNamedTwiceGetsTheRoleTwiceAndTheFirstIsTheReference)
{
    const OrganizerSettings settings = SettingsFrom(kLists);
    const TMeasurementLayout layout =
        BuildMeasurementLayout({"AM", "PV", "AM"}, settings, MeasurementListsFrom(settings), MarkedTexts());
    EXPECT_EQ(layout.Columns[2].Editor, TCellEditorKind::Method);
    EXPECT_EQ(layout.RoleColumn(TColumnRole::Method), 0);
    EXPECT_EQ(layout.DisplayOrder, (std::vector<int>{1, 0, 2}));
}

} // namespace

namespace {

TEST(OrganizerNotes, OneLineOfTheTextsAfterTheFirstEquals)
{
    // 250 characters after the equals sign, of which the expected text below keeps 200.
    const std::string longLine = "3=" + std::string(250, 'x');
    const OrganizerSettings settings = SettingsFrom(
        {"[Eingang]", "1=Bitte bis 31.1. einsenden", "ohne Gleichheitszeichen", "2=a=b", longLine, "[Kommentar]",
         "1=  ", "[Leer]"});
    // Each line contributes its text and one blank, so the result ends with a blank. Only the
    // first equals sign separates, which leaves "a=b" of "2=a=b", and a line without one is taken
    // whole.
    EXPECT_EQ(OrganizerNotesText(settings, "Eingang"),
              "Bitte bis 31.1. einsenden ohne Gleichheitszeichen a=b " + QString(200, u'x') + u' ');
    EXPECT_TRUE(NotesAreShown(OrganizerNotesText(settings, "Eingang")));
    // Two blanks from the value and one added after it make three. Text of blanks alone does not
    // count as notes to show.
    EXPECT_EQ(OrganizerNotesText(settings, "Kommentar"), "   ");
    EXPECT_FALSE(NotesAreShown(OrganizerNotesText(settings, "Kommentar")));
    EXPECT_EQ(OrganizerNotesText(settings, "Leer"), "");
    EXPECT_EQ(OrganizerNotesText(settings, "Fehlt"), "");
}

} // namespace
