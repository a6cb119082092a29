/*
 * Feeds clipboard text to ParsePaste and compares the returned plan with what the paste should do
 * to a small table. A TGrid holds that table, and its Target hands the columns, sizes, start cell,
 * selection and three callbacks to the parser, which reads the cells through them. Most behaviour
 * is listed as rows of one parameterized test; the separate tests cover the choice of kind, a
 * locked table and the error text. Large random input has no expected plan, so CheckPlanIsSane
 * tests rules that its changes must keep.
 */
#include "paste_parser.h"

#include "choice_lists.h"
#include "rules_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <tuple>

namespace {

using TChange = std::tuple<int, int, QString>; // row, column, text

// Seven shown columns over three rows; columns 0 and 2 are fixed.
struct TGrid {
    // The captions serve the header cases and the error texts, as in "M2 (AM)"; the kind decides
    // how a pasted field is read.
    std::vector<TPasteColumn> Columns = {
        {"[pname]", TPasteKind::Text},       {"Wert 1", TPasteKind::Text},   {"[unit]", TPasteKind::Text},
        {"Analysendatum", TPasteKind::Date}, {"AM", TPasteKind::Choice},     {"Wert 2", TPasteKind::Text},
        {"Bemerkung", TPasteKind::Text},
    };
    // Indexed by column without a bounds check, so it needs one entry for each of Columns.
    std::vector<bool> Fixed = {true, false, true, false, false, false, false};
    // Row 1 alone holds a method and a result. The cases that expect Overwrites all reach its
    // column 4 or 5.
    std::vector<std::vector<QString>> Cells = {
        {"S1", "", "mg/kg", "", "", "", ""},
        {"S1", "", "mg/kg", "", "M1 \\ DIN 1", "3", ""},
        {"S2", "", "mg/kg", "", "", "", ""},
    };
    TChoiceList Methods{"cmbAM", {{"", ""}, {"DIN 1", "M1 \\ DIN 1"}, {"DIN 2", "M2 \\ DIN 2"}}};
    bool Locked = false;

    // The callbacks keep a pointer to this grid, so it must outlive the target. They read Locked
    // and Cells when called, not when the target is made.
    TPasteTarget Target(int row, int column, int rows = 1, int columns = 1) const
    {
        TPasteTarget target;
        target.Columns = Columns;
        target.RowCount = static_cast<int>(Cells.size());
        target.StartRow = row;
        target.StartColumn = column;
        target.SelectedRows = rows;
        target.SelectedColumns = columns;
        target.DateFormat = QStringLiteral("dd.MM.yyyy");
        target.Writable = [this](int, int c) { return !Locked && !Fixed[static_cast<std::size_t>(c)]; };
        target.CurrentText = [this](int r, int c) {
            // Unchecked access: the parser may ask only for cells inside the table, also when the
            // paste starts at row 3, below the last one.
            return Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        };
        target.Choices = [this](int, int) { return &Methods; };
        return target;
    }
};

// Tuples compare and print without help from the plan's own type. The plan's order is kept, so
// expected changes are listed row by row, left to right.
std::vector<TChange> ChangesOf(const TPastePlan& plan)
{
    std::vector<TChange> changes;
    for (const TPasteCell& cell : plan.Changes)
        changes.emplace_back(cell.Row, cell.Column, cell.Text);
    return changes;
}

struct TPasteCase {
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits or underscores.
    const char* Label;
    QString Clipboard;
    int Row, Column, SelectedRows, SelectedColumns;
    std::vector<TChange> Changes;
    QStringList Errors;
    bool HeaderDropped;
    // True once a writable cell in reach already holds text, even if nothing changes: "3" pasted
    // onto "3" gives no change but still sets it. Text in fixed cells does not count.
    bool Overwrites;
    // The last cell the paste reaches, changed or not: two fields from column 1 end at column 2
    // although that one is fixed. Both are -1 when no data lands in the table.
    int LastRow, LastColumn;
};

class PasteParsing : public testing::TestWithParam<TPasteCase> {};

TEST_P(PasteParsing, Plan)
{
    const TPasteCase& c = GetParam();
    const TGrid grid;
    const TPastePlan plan = ParsePaste(c.Clipboard, grid.Target(c.Row, c.Column, c.SelectedRows, c.SelectedColumns));
    EXPECT_EQ(ChangesOf(plan), c.Changes);
    EXPECT_EQ(plan.Errors, c.Errors);
    EXPECT_EQ(plan.HeaderDropped, c.HeaderDropped);
    EXPECT_EQ(plan.Overwrites, c.Overwrites);
    EXPECT_EQ(plan.LastRow, c.LastRow);
    EXPECT_EQ(plan.LastColumn, c.LastColumn);
}

// One line repeats over the selected rows, but two lines over three rows fill only two. A first
// line is dropped as a header if its fields match a run of captions, wherever the paste starts:
// "AM", "Wert 2" goes even at column 1, while "Wert 2", "Remark" stays as data. The INT_MAX
// selection must be cut to the table without overflowing when added to the start cell.
INSTANTIATE_TEST_SUITE_P(
    Clipboard, PasteParsing,
    testing::Values(
        TPasteCase{"SingleValue", "1,5", 0, 1, 1, 1, {{0, 1, "1,5"}}, {}, false, false, 0, 1},
        TPasteCase{"SingleValueWithLineEnd", "1,5\r\n", 0, 1, 1, 1, {{0, 1, "1,5"}}, {}, false, false, 0, 1},
        TPasteCase{"OneValueOverThreeRowsAndTwoColumns", "7\r\n", 0, 5, 3, 2,
                   {{0, 5, "7"}, {0, 6, "7"}, {1, 5, "7"}, {1, 6, "7"}, {2, 5, "7"}, {2, 6, "7"}}, {}, false, true,
                   2, 6},
        TPasteCase{"OneLineOverSelectedRows", "4\tok", 0, 5, 2, 2, {{0, 5, "4"}, {0, 6, "ok"}, {1, 5, "4"},
                   {1, 6, "ok"}}, {}, false, true, 1, 6},
        TPasteCase{"SelectionLargerThanTheTable", "5", 2, 5, INT_MAX, INT_MAX, {{2, 5, "5"}, {2, 6, "5"}}, {}, false,
                   false, 2, 6},
        TPasteCase{"LinesDoNotRepeat", "1\n2", 0, 1, 3, 1, {{0, 1, "1"}, {1, 1, "2"}}, {}, false, false, 1, 1},
        TPasteCase{"OwnHeaderRowDropped", "Wert 2\tBemerkung\r\n1\tok\r\n2\tgood\r\n", 0, 5, 1, 1,
                   {{0, 5, "1"}, {0, 6, "ok"}, {1, 5, "2"}, {1, 6, "good"}}, {}, true, true, 1, 6},
        TPasteCase{"HeaderOfOtherColumnsDropped", "AM\tWert 2\r\n8", 2, 1, 1, 1, {{2, 1, "8"}}, {}, true, false, 2,
                   1},
        TPasteCase{"HeaderRunningPastTheLastColumn", "Bemerkung\tExtra\r\nx", 0, 6, 1, 1, {{0, 6, "x"}}, {}, true,
                   false, 0, 6},
        TPasteCase{"NotAHeaderWhenOneFieldDiffers", "Wert 2\tRemark\r\n1", 0, 5, 1, 1,
                   {{0, 5, "Wert 2"}, {0, 6, "Remark"}, {1, 5, "1"}}, {}, false, true, 1, 6},
        TPasteCase{"WiderAndLongerThanTheTable", "a\tb\tc\td\r\ne\tf\tg\th\r\ni\tj\tk\tl\r\n", 1, 5, 1, 1,
                   {{1, 5, "a"}, {1, 6, "b"}, {2, 5, "e"}, {2, 6, "f"}}, {}, false, true, 2, 6},
        TPasteCase{"FixedColumnSkipped", "1\tg/kg\t16.12.2026", 0, 1, 1, 1, {{0, 1, "1"}, {0, 3, "16.12.2026"}},
                   {}, false, false, 0, 3},
        TPasteCase{"FixedCellsDoNotAskToOverwrite", "S9\t2", 0, 0, 1, 1, {{0, 1, "2"}}, {}, false, false, 0, 1},
        TPasteCase{"MethodByDescription", "DIN 2", 0, 4, 1, 1, {{0, 4, "M2 \\ DIN 2"}}, {}, false, false, 0, 4},
        TPasteCase{"MethodByCodeIsRefusedAndKeepsTheCell", "M2", 1, 4, 1, 1, {}, {"M2 (AM)"}, false, true, 1, 4},
        TPasteCase{"MethodDescriptionIsExact", "din 2\r\nDIN 2", 0, 4, 1, 1, {{1, 4, "M2 \\ DIN 2"}}, {"din 2 (AM)"},
                   false, true, 1, 4},
        TPasteCase{"LettersIntoAResultColumnAsPasted", "n.n.\t< 0,1 mg", 0, 1, 1, 1, {{0, 1, "n.n."}}, {}, false,
                   false, 0, 2},
        TPasteCase{"DateWithoutLeadingZeros", "1.2.2026", 0, 3, 1, 1, {{0, 3, "01.02.2026"}}, {}, false, false, 0,
                   3},
        TPasteCase{"ShortDateReadAsTyped", "03.04.26\n3.4.26", 0, 3, 1, 1, {{0, 3, "03.04.2026"}, {1, 3, "03.04.2026"}},
                   {}, false, false, 1, 3},
        TPasteCase{"UnreadableDateReportedOthersPasted", "31.02.2026\tDIN 1\t5", 0, 3, 1, 1,
                   {{0, 4, "M1 \\ DIN 1"}, {0, 5, "5"}}, {"31.02.2026 (Analysendatum)"}, false, false, 0, 5},
        TPasteCase{"EmptyFieldClears", "\t", 1, 5, 1, 1, {{1, 5, ""}}, {}, false, true, 1, 6},
        TPasteCase{"SameTextIsNoChange", "3", 1, 5, 1, 1, {}, {}, false, true, 1, 5},
        TPasteCase{"EmptyClipboard", "", 0, 1, 1, 1, {}, {}, false, false, -1, -1},
        TPasteCase{"OneFieldEqualToACaptionIsAHeader", "Bemerkung", 0, 6, 1, 1, {}, {}, true, false, -1, -1},
        TPasteCase{"StartBelowTheLastRow", "1", 3, 1, 1, 1, {}, {}, false, false, -1, -1}),
    [](const testing::TestParamInfo<TPasteCase>& info) { return info.param.Label; });

// Uses a layout built by the real rules instead of the grid, so a column whose editor changes
// shows up here. AM and PV both have to come out as choices.
TEST(PasteParsing, KindFollowsTheColumnsEditor)
{
    const OrganizerSettings settings;
    const TMeasurementLayout layout = BuildMeasurementLayout(
        {"PName", "Analysendatum", "AM", "PV", "Wert", "Bemerkung"}, settings, {}, MarkedTexts());
    std::vector<TPasteKind> kinds;
    for (const TShownColumn& column : layout.Columns)
        kinds.push_back(PasteKindOf(column.Editor));
    EXPECT_EQ(kinds, (std::vector<TPasteKind>{TPasteKind::Text, TPasteKind::Date, TPasteKind::Choice,
                                              TPasteKind::Choice, TPasteKind::Text, TPasteKind::Text}));
}

// The four fields fall on columns 4 and 5 of rows 0 and 1. Row 1 has text in both, and "1" and "3"
// are no known methods, so a parser that looked at content before asking Writable would report
// overwriting or errors.
TEST(PasteParsing, LockedFileTakesNothingAndAsksNothing)
{
    TGrid grid;
    grid.Locked = true;
    const TPastePlan plan = ParsePaste(u"1\t2\r\n3\t4", grid.Target(0, 4, 1, 1));
    EXPECT_TRUE(plan.Changes.empty());
    EXPECT_FALSE(plan.Overwrites);
    EXPECT_TRUE(plan.Errors.isEmpty());
}

TEST(PasteParsing, ErrorMessageForm)
{
    // Matches only the first three letters, which keeps the umlaut out of the comparison, and
    // returns other texts unchanged.
    const TTranslateText english = [](const QString& text) {
        return text.startsWith(QStringLiteral("Ung")) ? QStringLiteral("Invalid data: ") : text;
    };
    EXPECT_EQ(PasteErrorMessage({"31.02.2026 (Analysendatum)", "x (Datum)"}, english),
              "Invalid data: \r31.02.2026 (Analysendatum)\r\nx (Datum)\r\n");
    // The untranslated text shows here. The bytes C3 BC are the UTF-8 form of ü; the letters after
    // them are no hex digits, so each escape ends where it should.
    EXPECT_EQ(PasteErrorMessage({"a (b)"}, KeepText()),
              QString::fromUtf8("Ung\xC3\xBCltige Daten beim Einf\xC3\xBCgen aus der Zwischenablage: \ra (b)\r\n"));
}

// Outside input of any size or content: every change lies inside the table,
// on a writable cell, and holds no separator of the clipboard text.
void CheckPlanIsSane(const TPastePlan& plan, const TGrid& grid, const QString& clipboard)
{
    // The range checks come first because the column then indexes Fixed and Columns. A failed
    // assertion leaves this helper only; the calling test goes on.
    for (const TPasteCell& cell : plan.Changes) {
        ASSERT_GE(cell.Row, 0);
        ASSERT_LT(cell.Row, static_cast<int>(grid.Cells.size()));
        ASSERT_GE(cell.Column, 0);
        ASSERT_LT(cell.Column, static_cast<int>(grid.Columns.size()));
        ASSERT_FALSE(grid.Fixed[static_cast<std::size_t>(cell.Column)]);
        ASSERT_FALSE(cell.Text.contains(u'\t') || cell.Text.contains(u'\r') || cell.Text.contains(u'\n'));
        // Only plain text must occur literally in the clipboard. Dates are rewritten, "1.2.2026"
        // to "01.02.2026", and choices are replaced by their stored text.
        if (grid.Columns[static_cast<std::size_t>(cell.Column)].Kind == TPasteKind::Text) {
            ASSERT_TRUE(clipboard.contains(cell.Text));
        }
    }
}

TEST(PasteParsing, OneMegabyteOfTextAndBinaryBytes)
{
    const TGrid grid;
    // A fixed seed, so that a failure can be repeated.
    std::mt19937 random(20261216);

    QString lines;
    // About every fourth field ends a line, which gives thousands of lines for a table of three
    // rows.
    while (lines.size() < 1024 * 1024)
        lines += QString::number(random()) + (random() % 4 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\t"));
    const TPastePlan many = ParsePaste(lines, grid.Target(0, 1, 3, 6));
    CheckPlanIsSane(many, grid, lines);
    EXPECT_LE(many.LastRow, 2);

    const QString oneField(1024 * 1024, u'9');
    const TPastePlan single = ParsePaste(oneField, grid.Target(1, 1));
    // Stops the test here if the plan is empty, since front() on an empty vector is undefined.
    ASSERT_EQ(single.Changes.size(), 1u);
    EXPECT_EQ(single.Changes.front().Text, oneField);

    QByteArray bytes(1024 * 1024, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    // The same bytes in three readings: Latin-1 turns each byte into a character, tabs and line
    // ends included, UTF-8 meets invalid sequences, and UTF-16 takes two bytes per unit, hence
    // half the size.
    for (const QString& binary : {QString::fromLatin1(bytes), QString::fromUtf8(bytes),
                                  QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                                     bytes.size() / 2)}) {
        // Columns 3 to 6 take in all three kinds: date, choice and text.
        const TPastePlan plan = ParsePaste(binary, grid.Target(0, 3, 3, 4));
        CheckPlanIsSane(plan, grid, binary);
    }
}

} // namespace
