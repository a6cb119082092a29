#include "choice_lists.h"

#include "measurement_layout.h"
#include "rules_test_support.h"

#include <gtest/gtest.h>

namespace {

using TItems = std::vector<std::pair<QString, QString>>; // description, value

// A null list gives the same empty result as a list without items, so a caller that cares about
// the difference has to check the pointer as well.
TItems ItemsOf(const TChoiceList* list)
{
    TItems items;
    if (list) {
        for (const TChoiceItem& item : list->Items)
            items.emplace_back(item.Description, item.Value);
    }
    return items;
}

// The settings and the measurement lists end with this function, so the returned object must not
// refer to them.
TChoiceLists ListsFrom(const std::vector<std::string>& lines)
{
    const OrganizerSettings settings = SettingsFrom(lines);
    return TChoiceLists(settings, MeasurementListsFrom(settings));
}

const std::vector<std::string> kMethods = {
    "[Analysemethoden]", "M1=DIN 1", " DIN 2 = M2 ", "M3=ISO 3=extra", "M4=DIN 4",
};

// A Measurand of nullopt stands for a table without that column, an empty string for a record
// whose measurand is blank. HasList is false where a null pointer is expected.
struct TChoiceCase {
    const char* Label;
    std::vector<std::string> Assignments;
    std::optional<std::string> Measurand;
    bool HasList;
    TItems Items;
};

// The parameterized cases are registered under the prefix "Methods/", so the plain test further
// down can use the same suite name.
class MethodChoices : public testing::TestWithParam<TChoiceCase> {};

TEST_P(MethodChoices, ItemsForTheRecord)
{
    const TChoiceCase& c = GetParam();
    std::vector<std::string> lines = kMethods;
    // The assignments bring their own section header, so they can simply follow the method lines.
    lines.insert(lines.end(), c.Assignments.begin(), c.Assignments.end());
    TChoiceLists lists = ListsFrom(lines);
    const TChoiceList* list = lists.MethodChoices(c.Measurand);
    ASSERT_EQ(list != nullptr, c.HasList);
    EXPECT_EQ(ItemsOf(list), c.Items);
}

// Without assignments every method line is offered by its left part. With them, a line is picked
// when either part matches, ignoring case and outer blanks, and is shown by the part that was not
// named: "m1" gives "DIN 1", while "M2", the right part of its line, gives " DIN 2 ". A third part
// stays out of the description, so "m3" gives "ISO 3". The assigned names may be separated by
// commas or blanks and may be quoted.
INSTANTIATE_TEST_SUITE_P(
    Methods, MethodChoices,
    testing::Values(
        TChoiceCase{"WithoutAssignmentsAllLinesByLeftPart", {}, std::nullopt, true,
                    {{"", ""},
                     {"M1", "M1 \\ DIN 1"},
                     {" DIN 2 ", " DIN 2  \\  M2 "},
                     {"M3", "M3 \\ ISO 3 \\ extra"},
                     {"M4", "M4 \\ DIN 4"}}},
        TChoiceCase{"AssignedByLeftOrRightPart", {"[Zuordnung AM]", "Cd=m1,\"M2\" m3"}, "Cd", true,
                    {{"", ""}, {"DIN 1", "M1 \\ DIN 1"}, {" DIN 2 ", " DIN 2  \\  M2 "}, {"ISO 3", "M3 \\ ISO 3 \\ extra"}}},
        TChoiceCase{"MeasurandKeyIgnoresCase", {"[Zuordnung AM]", "cd=M4"}, "CD", true,
                    {{"", ""}, {"DIN 4", "M4 \\ DIN 4"}}},
        TChoiceCase{"MeasurandWithoutAssignmentOffersTheEmptyItem", {"[Zuordnung AM]", "Cd=M1"}, "Pb", true,
                    {{"", ""}}},
        TChoiceCase{"EmptyMeasurandHasNoList", {"[Zuordnung AM]", "Cd=M1"}, "", false, {}},
        TChoiceCase{"NoMeasurandColumnHasNoList", {"[Zuordnung AM]", "Cd=M1"}, std::nullopt, false, {}}),
    [](const testing::TestParamInfo<TChoiceCase>& info) { return info.param.Label; });

// The list name drops the dash, so "Cd-total" and "Cdtotal" both lead to "cmbAMCdtotal". The
// second has no assignment of its own here, but asked for after the first it gets the same
// pointer. Without an assignment section the name is plain "cmbAM", whatever the measurand.
TEST(MethodChoices, MeasurandsEqualWithoutDashesShareOneList)
{
    TChoiceLists lists = ListsFrom({"[Analysemethoden]", "M1=DIN 1", "[Zuordnung AM]", "Cd-total=M1", "Pb=M1"});
    const TChoiceList* first = lists.MethodChoices("Cd-total");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Name, "cmbAMCdtotal");
    EXPECT_EQ(lists.MethodChoices("Cdtotal"), first);
    EXPECT_NE(lists.MethodChoices("Pb"), first);
    EXPECT_EQ(ListsFrom(kMethods).MethodChoices("Cd")->Name, "cmbAM");
}

TEST(PreparationChoices, DescriptionsBySectionAndAssignments)
{
    // The new section: right parts; the old one: left parts.
    TChoiceLists current = ListsFrom({"[Probenvorbereitung2]", "  P1=dry  ", "P2=wet"});
    EXPECT_EQ(ItemsOf(current.PreparationChoices(std::nullopt)),
              (TItems{{"", ""}, {"dry", "P1 \\ dry"}, {"wet", "P2 \\ wet"}}));
    EXPECT_FALSE(current.UsesOldPreparationSection());

    // A new section that is present but empty does not count, and the old one is used. Leading
    // blanks stay in the left part there, whereas the new section above trims them.
    TChoiceLists old = ListsFrom({"[Probenvorbereitung2]", "[Probenvorbereitung]", "  P1=dry", "P2=wet"});
    EXPECT_TRUE(old.UsesOldPreparationSection());
    EXPECT_EQ(ItemsOf(old.PreparationChoices("S1")),
              (TItems{{"", ""}, {"  P1", "  P1 \\ dry"}, {"P2", "P2 \\ wet"}}));

    // Items follow the order of the section, not of the assignment: "p3,P1" gives P1 before P3.
    // Unlike assigned methods, these are shown by their left part even when that is the part
    // named. A sample without an assignment gets just the empty item, and an empty sample name
    // gets no list.
    TChoiceLists assigned =
        ListsFrom({"[Probenvorbereitung2]", "P1=dry", "P2=wet", "P3=ash", "[Zuordnung PV]", "S1=p3,P1", "S2=P2"});
    const TChoiceList* s1 = assigned.PreparationChoices("S1");
    EXPECT_EQ(s1->Name, "cmbPVS1");
    EXPECT_EQ(ItemsOf(s1), (TItems{{"", ""}, {"P1", "P1 \\ dry"}, {"P3", "P3 \\ ash"}}));
    EXPECT_EQ(ItemsOf(assigned.PreparationChoices("S9")), (TItems{{"", ""}}));
    EXPECT_EQ(assigned.PreparationChoices(""), nullptr);

    // Assignments that name the codes (right parts) offer the same lines,
    // shown by their left part.
    TChoiceLists byCode = ListsFrom({"[Probenvorbereitung2]", "Koenigswasseraufschluss=P1", "Trocknung=P2",
                                     "Veraschung = P3 ", "[Zuordnung PV]", "Boden A=P1,p3"});
    EXPECT_EQ(ItemsOf(byCode.PreparationChoices("Boden A")),
              (TItems{{"", ""},
                      {"Koenigswasseraufschluss", "Koenigswasseraufschluss \\ P1"},
                      {"Veraschung ", "Veraschung  \\  P3"}}));
}

// The two records are crossed on purpose: S1 with Cd has a method but no preparation, S2 with Pb
// the reverse. Taking the wrong row or the wrong key column would therefore change a result.
TEST(ChoiceLists, ForARecordOfTheTable)
{
    const OrganizerSettings settings =
        SettingsFrom({"[Analysemethoden]", "M1=DIN 1", "M2=DIN 2", "[Zuordnung AM]", "Cd=M2", "[Probenvorbereitung2]",
                      "P1=dry", "[Zuordnung PV]", "S2=P1"});
    const TMeasurementLists measurementLists = MeasurementListsFrom(settings);
    const TMeasurementTable table = TableFrom("PName;MName;AM;PV;\r\nS1;Cd;;;\r\nS2;Pb;;;", measurementLists);
    const TMeasurementLayout layout =
        BuildMeasurementLayout(table.ColumnNames(), settings, measurementLists, MarkedTexts());
    TChoiceLists lists(settings, measurementLists);
    EXPECT_EQ(ItemsOf(lists.MethodChoicesFor(table, layout, 0)), (TItems{{"", ""}, {"DIN 2", "M2 \\ DIN 2"}}));
    EXPECT_EQ(ItemsOf(lists.MethodChoicesFor(table, layout, 1)), (TItems{{"", ""}}));
    EXPECT_EQ(ItemsOf(lists.PreparationChoicesFor(table, layout, 0)), (TItems{{"", ""}}));
    EXPECT_EQ(ItemsOf(lists.PreparationChoicesFor(table, layout, 1)), (TItems{{"", ""}, {"P1", "P1 \\ dry"}}));

    lists.Clear();
    EXPECT_TRUE(lists.MethodList().empty());
    EXPECT_TRUE(lists.PreparationAssignments().empty());
}

// Position 0 is the empty item, so the method lines start at 1. Both searches compare the whole
// text, and the description search respects case; -1 means not found.
TEST(ChoiceLists, FindByDescriptionAndByValue)
{
    TChoiceLists lists = ListsFrom(kMethods);
    const TChoiceList* list = lists.MethodChoices(std::nullopt);
    EXPECT_EQ(list->FindDescription(u"M3"), 3);
    EXPECT_EQ(list->FindDescription(u"m3"), -1);
    EXPECT_EQ(list->FindDescription(u""), 0);
    EXPECT_EQ(list->FindValue(u"M4 \\ DIN 4"), 4);
    EXPECT_EQ(list->FindValue(u"DIN 4"), -1);
}

} // namespace
