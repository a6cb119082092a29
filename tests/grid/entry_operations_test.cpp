/*
 * Drives a TcxGridWithEntryRC through its cell, count, width and update calls and compares the
 * outcome with what the grid, its view and the view's model report. Row 0 of the grid is the
 * heading row, so n records make n + 1 rows, while the view's model counts records alone. Invalid
 * coordinates surface as EGridError texts, whereas text that a typed column cannot convert leaves
 * the old value in place and adds a crash report. Changes between BeginUpdate and EndUpdate reach
 * the view only when the bracket closes.
 */
#include "crash_reporter.h"
#include "entry_grid.h"

#include <QHeaderView>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Turns the outcome of a call into text, so that a missing error shows up as a plain mismatch.
// Exceptions of other types pass through and fail the test.
template <typename F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const EGridError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(EntryOperations, SetCellOnEmptyGridCreatesNumberedColumnsAndRecords)
{
    TcxGridWithEntryRC grid;
    // Column index 3 needs four columns, and row 5 needs five records, which with the heading row
    // makes six rows.
    grid.SetCell(3, 5, QStringLiteral("x"));
    EXPECT_EQ(grid.ColCount(), 4);
    EXPECT_EQ(grid.RowCount(), 6);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(grid.GetCell(c, 0), QString::number(c + 1));
    EXPECT_EQ(grid.GetCell(3, 5), QStringLiteral("x"));
    EXPECT_EQ(grid.GetCell(0, 1), QString());
    // The view shows what the model holds.
    EXPECT_EQ(grid.EntryView()->model()->rowCount(), 5);
    EXPECT_EQ(grid.EntryView()->model()->columnCount(), 4);
}

TEST(EntryOperations, SetEntryRowZeroRenamesOnlyTheColumn)
{
    TcxGridWithEntryRC grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    // SetEntry takes the row first and counts columns from 1, unlike SetCell and GetCell, which
    // take the column first and count from 0. Column 2 here is therefore column 1 in the checks
    // below.
    grid.SetEntry(0, 2, QStringLiteral("Probe"));
    EXPECT_EQ(grid.GetCell(1, 0), QStringLiteral("Probe"));
    EXPECT_EQ(grid.GetCell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.EntryView()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Probe"));
}

TEST(EntryOperations, ErrorTexts)
{
    TcxGridWithEntryRC grid;
    grid.SetCell(1, 2, QStringLiteral("v"));   // 2 columns, 2 records
    // The texts are compared to the letter, including the differences between them: ColWidth names
    // the item count for an index that is too high but not for a negative one.
    struct Case {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { grid.SetEntry(1, 0, QStringLiteral("a")); }, "SetEntry: Invalid col (0)"},
        {[&] { grid.GetCell(0, grid.RowCount()); }, "Invalid Row: 3 (RecordCount=2)"},
        {[&] { grid.GetCell(0, -1); }, "Invalid Row: -1 (RecordCount=2)"},
        {[&] { grid.GetCell(2, 1); }, "Invalid Col: 2 (ItemCount=2)"},
        {[&] { grid.GetCell(-1, 1); }, "Invalid Col: -1 (ItemCount=2)"},
        {[&] { grid.ColWidth(2); }, "Invalid Col: 2 , ItemCount: 2"},
        {[&] { grid.ColWidth(-3); }, "Invalid Col: -3"},
        {[&] { grid.SetEntry(-1, 1, QStringLiteral("a")); }, "Invalid Row: -1 (RecordCount=2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.call), c.message);
    // None of the failed calls may have renamed a heading or added a column or record.
    EXPECT_EQ(grid.GetCell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.RowCount(), 3);
}

TEST(EntryOperations, RowAndColumnCounts)
{
    TcxGridWithEntryRC grid;
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.SetCell(2, 3, QStringLiteral("last"));
    grid.SetCell(0, 1, QStringLiteral("first"));
    EXPECT_EQ(grid.RowCount(), 4);
    grid.SetRowCount(3);               // drops the last record
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.GetCell(0, 1), QStringLiteral("first"));
    // Shrinking discards the record for good; growing again makes a new one and does not bring
    // "last" back.
    grid.SetRowCount(4);               // comes back empty
    EXPECT_EQ(grid.GetCell(2, 3), QString());
    grid.SetColCount(1);
    EXPECT_EQ(grid.ColCount(), 1);
    grid.SetColCount(2);
    // The new column takes its heading from its position, not from what stood there before.
    EXPECT_EQ(grid.GetCell(1, 0), QStringLiteral("2"));
    EXPECT_EQ(grid.GetCell(1, 1), QString());
    // The heading row cannot be removed, so a count of 0 leaves one row and no records.
    grid.SetRowCount(0);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_GT(grid.ColWidth(0), 0);
}

struct ConversionCase {
    TColumnValueType type;
    const char* text;
    const char* stored;   // nullptr: conversion fails, cell keeps "before"
};

class NumberAndDateColumns : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(NumberAndDateColumns, ConvertOrReportOnce)
{
    const ConversionCase& c = GetParam();
    // A default-constructed QLocale is a copy of the current default, kept here because the
    // setting below applies to the whole process and has to be put back.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TcxGridWithEntryRC grid;
    grid.SetColCount(1);
    grid.Model()->SetColumnValueType(0, c.type);
    // A valid starting value for the column's type, written as the German locale shows it, so that
    // a failed conversion has something recognisable to keep.
    const QString before = c.type == TColumnValueType::Number ? QStringLiteral("7") : QStringLiteral("01.02.2024");
    grid.SetCell(0, 1, before);
    ASSERT_EQ(grid.GetCell(0, 1), before);
    // Taken after the first SetCell, so that the difference counts the reports of the second one
    // alone.
    const int reports = CrashReportCount();
    grid.SetCell(0, 1, QString::fromUtf8(c.text));
    if (c.stored) {
        EXPECT_EQ(grid.GetCell(0, 1), QString::fromUtf8(c.stored));
        EXPECT_EQ(CrashReportCount(), reports);
    } else {
        EXPECT_EQ(grid.GetCell(0, 1), before);
        EXPECT_EQ(CrashReportCount(), reports + 1);
    }
    QLocale::setDefault(saved);
}

// Numbers are accepted with a point or a comma and shown with a comma, but a text with both, such
// as "1.234,5", is refused. Dates are accepted in ISO or German order and shown with two-digit
// days and months; 31.02.2024 fails because that day does not exist. Empty text clears the cell
// without a report.
INSTANTIATE_TEST_SUITE_P(Cases, NumberAndDateColumns, ::testing::Values(
    ConversionCase{TColumnValueType::Number, "", ""},
    ConversionCase{TColumnValueType::Number, "abc", nullptr},
    ConversionCase{TColumnValueType::Number, "1.5", "1,5"},
    ConversionCase{TColumnValueType::Number, "2,25", "2,25"},
    ConversionCase{TColumnValueType::Number, "1.234,5", nullptr},
    ConversionCase{TColumnValueType::Number, " 42 ", "42"},
    ConversionCase{TColumnValueType::Number, "< 0.42", nullptr},
    ConversionCase{TColumnValueType::Date, "", ""},
    ConversionCase{TColumnValueType::Date, "2024-03-05", "05.03.2024"},
    ConversionCase{TColumnValueType::Date, "5.3.2024", "05.03.2024"},
    ConversionCase{TColumnValueType::Date, "31.02.2024", nullptr},
    ConversionCase{TColumnValueType::Date, "morgen", nullptr}));

TEST(EntryOperations, UpdateBracketAnnouncesOnce)
{
    TcxGridWithEntryRC grid;
    grid.SetColCount(2);
    grid.SetRowCount(3);
    // Both spies watch the model the view displays, so they count what the view is told, not what
    // is stored during the bracket.
    QAbstractItemModel* shown = grid.EntryView()->model();
    QSignalSpy changed(shown, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(shown, &QAbstractItemModel::rowsInserted);
    grid.BeginUpdate();
    for (int r = 1; r <= 50; ++r)
        for (int c = 0; c < 2; ++c)
            grid.SetCell(c, r, QStringLiteral("%1/%2").arg(c).arg(r));
    EXPECT_EQ(shown->rowCount(), 2);    // the view still sees the old table
    EXPECT_EQ(changed.count(), 0);
    grid.EndUpdate();
    EXPECT_EQ(shown->rowCount(), 50);
    // The growth from 2 to 50 records must arrive as a single insertion, not one per record. The
    // two old records may be announced as changed, at most once.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_LE(changed.count(), 1);
    // The view's model has no heading row, so its row 49 is row 50 of the grid.
    EXPECT_EQ(shown->index(49, 1).data().toString(), QStringLiteral("1/50"));
}

TEST(EntryOperations, ColumnsMadeAnewInABracketStartVisible)
{
    TcxGridWithEntryRC grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.EntryView()->SetColumnVisible(1, false);
    grid.BeginUpdate();
    // Dropping all columns and creating three again leaves the same count as before the bracket.
    // Comparing counts alone would miss the replacement and keep the new column 1 hidden.
    grid.SetColCount(0);
    grid.SetRowCount(1);
    grid.SetCell(2, 1, QStringLiteral("neu"));
    grid.EndUpdate();
    EXPECT_TRUE(grid.EntryView()->IsColumnVisible(1));
    EXPECT_EQ(grid.EntryView()->model()->rowCount(), 1);
    EXPECT_EQ(grid.EntryView()->model()->index(0, 2).data().toString(), QStringLiteral("neu"));
    EXPECT_EQ(grid.GetCell(1, 0), QStringLiteral("2"));
}

TEST(EntryOperations, BestFitWidensToContentWithinTheColumnLimit)
{
    TcxGridWithEntryRC grid;
    grid.resize(600, 300);
    grid.SetColCount(2);
    grid.SetCell(0, 1, QString(60, QLatin1Char('W')));
    grid.SetCell(1, 1, QString(60, QLatin1Char('W')));
    // Column 1 gets the same wide text as column 0 but a limit of 90, so the two results differ by
    // the limit alone.
    grid.Model()->SetColumnBestFitMaxWidth(1, 90);
    // Starts far too narrow, so that the width checked below can come only from the best fit.
    grid.EntryView()->setColumnWidth(0, 20);
    grid.BestFitColumns();
    EXPECT_GT(grid.ColWidth(0), 200);
    EXPECT_EQ(grid.ColWidth(1), 90);
}

// Best fit measures the rows Qt measures (up to the header's precision) and the
// records of the longest stored texts,
// each shown text once; the widest shown text decides, also when a record's
// drop-down shows a description wider than the value it stores.
struct BestFitCase {
    // Counted from 0 without the heading row; record 5 is row 6 of the grid.
    int wideRecord;     // the one record holding the wide text
    // When set, the wide text is stored nowhere and appears only through the drop-down. The record
    // must then be an odd one, because those hold "D1", the value the description belongs to.
    bool wideAsDescription;
    bool fitsWide;
};

class BestFitOverRepeatedTexts : public ::testing::TestWithParam<BestFitCase> {};

TEST_P(BestFitOverRepeatedTexts, TheWidestMeasuredTextDecides)
{
    const BestFitCase& c = GetParam();
    const QString wide(40, QLatin1Char('W'));
    TcxGridWithEntryRC grid;
    grid.resize(600, 300);
    // Without the bracket, the view would be told about each of the 3000 new records separately.
    grid.BeginUpdate();
    for (int r = 1; r <= 3000; ++r)
        grid.SetCell(0, r, r % 2 ? QStringLiteral("ab") : QStringLiteral("D1"));
    if (!c.wideAsDescription)
        grid.SetCell(0, c.wideRecord + 1, wide);
    grid.EndUpdate();
    TGridTableView* view = grid.EntryView();
    auto described = std::make_shared<TComboEditorProperties>();
    // Each item pairs the description shown with the value stored, in that order.
    described->Items = {{wide, QStringLiteral("D1")}};
    // Only one record shows the description; the others show "D1" as it is.
    view->OnGetProperties = [&](int record, int) -> TCellEditorPropertiesPtr {
        return c.wideAsDescription && record == c.wideRecord ? described : nullptr;
    };
    // Makes sure the wide text is really on display; otherwise the width check would say nothing
    // about the description cases.
    ASSERT_EQ(view->DisplayText(c.wideRecord, 0), wide);
    grid.BestFitColumns();
    const int wideWidth = view->fontMetrics().horizontalAdvance(wide);
    // The column may be wider than the bare text, as margins can be added, so the check is for at
    // least this width.
    EXPECT_EQ(grid.ColWidth(0) >= wideWidth, c.fitsWide) << grid.ColWidth(0) << " vs " << wideWidth;
}

INSTANTIATE_TEST_SUITE_P(Cases, BestFitOverRepeatedTexts, ::testing::Values(
    BestFitCase{0, false, true},
    BestFitCase{998, false, true},
    BestFitCase{2500, false, true},    // beyond the rows measured, but one of the longest texts stored
    BestFitCase{5, true, true},
    BestFitCase{901, true, true}));

} // namespace
