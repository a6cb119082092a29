/*
 * Synthetic key, mouse and context menu events are sent to a small entry grid, and the tests check
 * what a user would see afterwards: focused cell, colour of the search field, sort order, editors
 * and stored text. The fixture builds a form with a 3x3 grid, the test adjusts cells or hooks, and
 * ShowAndSetUp then wires up the grid and gives it the keyboard focus. Three ways of counting meet
 * here: SetCell and GetCell take the column and a row from 1, records count from 0 in data order,
 * and model rows count from 0 in screen order. Sorting changes only the last.
 */
#include "grid_test_support.h"
#include "grid_popup.h"
#include "keyboard_like_excel.h"
#include "../support/widget_test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Tests that need special cells or hooks set them before ShowAndSetUp, so that setup finds them in
// place, as it would with a form of the program.
class GridInteraction : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // settings folder.
        ASSERT_TRUE(m_dir.isValid());
        // The folder is static and thus shared by all grids of the process. Pointing it at a
        // temporary directory keeps layouts stored by one test away from the next one.
        TcxGridWithEntryRC::SetTableSettingsFolder(m_dir.path());
        form = std::make_unique<T_TestForm>();
        grid = AddEntryGrid(form.get(), QSize(700, 400));
        // Data order: column 0 "a1 b1 c1", column 1 "Probe 10, x, Probe 2", column 2 "y, Probe 1, z".
        const char* cells[3][3] = {{"a1", "Probe 10", "y"}, {"b1", "x", "Probe 1"}, {"c1", "Probe 2", "z"}};
        // SetCell counts rows from 1, records count from 0: r = 2, c = 1 writes "Probe 2" with
        // SetCell(1, 3), and the same cell is later focused as record 2, column 1.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                grid->SetCell(c, r + 1, QString::fromLatin1(cells[r][c]));
    }
    void TearDown() override
    {
        // The grid stores its layout when its form goes, so the form has to be destroyed while the
        // temporary folder is still set.
        form.reset();
        TcxGridWithEntryRC::SetTableSettingsFolder(QString());
    }
    // Wires up the grid, shows the form and waits for the focus. Key events sent to the view
    // before that would depend on the state of the window.
    void ShowAndSetUp()
    {
        SetupEntryGrids(form.get());
        form->show();
        // A widget has the keyboard focus only in the active window, so the form is activated
        // before the view asks for the focus.
        QApplication::setActiveWindow(form.get());
        view()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view()->hasFocus(); }));
    }
    TGridTableView* view() const { return grid->EntryView(); }
    QColor SearchColor() const { return grid->SearchEdit()->palette().color(QPalette::Base); }
    // Column first, record second, the reverse of FocusCell(record, column). The record is a data
    // index, so the pair stays the same however the view is sorted.
    std::pair<int, int> Focus() const { return {view()->FocusedColumn(), view()->FocusedRecord()}; }

    QTemporaryDir m_dir;
    // Owns the grid through Qt's parent-child relation; `grid` is only a plain pointer into it and
    // dangles once the form is reset.
    std::unique_ptr<T_TestForm> form;
    TcxGridWithEntryRC* grid = nullptr;
};

// Background of the search field after a hit; kRed stands for a search without one.
const QColor kGreen(128, 255, 128);
const QColor kRed(255, 80, 80);

TEST_F(GridInteraction, CtrlFOpensTheSearchBarAndTypingSearchesIncrementally)
{
    ShowAndSetUp();
    // The bar may not exist before it is first opened, hence the null check before its members are
    // used.
    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(grid->SearchBar(), nullptr);
    EXPECT_TRUE(grid->SearchBar()->isVisible());
    EXPECT_TRUE(grid->SearchEdit()->hasFocus());
    EXPECT_TRUE(view()->ShowIndicator());
    EXPECT_EQ(grid->SearchNextButton()->text(), QStringLiteral("nächste Fundstelle zeigen - F3"));

    // Column 0 holds a1, b1 and c1, so the first cell containing "pro", in either case, is "Probe
    // 10" in column 1, record 0. The search runs down a whole column before it goes on to the
    // next.
    QTest::keyClicks(grid->SearchEdit(), QStringLiteral("pro"));
    EXPECT_EQ(Focus(), std::make_pair(1, 0));       // first hit in data order from the first cell
    EXPECT_EQ(SearchColor(), kGreen);
    QTest::keyClicks(grid->SearchEdit(), QStringLiteral("be 1"));  // still matches "Probe 10"
    EXPECT_EQ(Focus(), std::make_pair(1, 0));
    EXPECT_EQ(SearchColor(), kGreen);
    // "probe 1q" occurs nowhere, so the field turns red.
    QTest::keyClicks(grid->SearchEdit(), QStringLiteral("q"));
    EXPECT_EQ(SearchColor(), kRed);
    // An empty search text is neither a hit nor a miss, so the red has to go again.
    grid->SearchEdit()->clear();
    EXPECT_NE(SearchColor(), kRed);
    EXPECT_NE(SearchColor(), QColor(Qt::yellow));

    // Escape hides the bar and hands the focus back to the grid, so the user can go on typing
    // there.
    QTest::keyClick(grid->SearchEdit(), Qt::Key_Escape);
    EXPECT_FALSE(grid->SearchBar()->isVisible());
    EXPECT_TRUE(view()->hasFocus());
}

TEST_F(GridInteraction, FindNextWalksRecordsThenColumnsAndWrapsAround)
{
    ShowAndSetUp();
    // Sorted descending, the screen shows c1, b1, a1. If the search followed screen rows, the hits
    // below would come in another order.
    view()->sortByColumn(0, Qt::DescendingOrder);   // screen order does not matter
    // Record 2, column 1, which Focus() reports as (1, 2).
    ASSERT_TRUE(view()->FocusCell(2, 1));            // "Probe 2"
    grid->ShowSearchBar();
    {
        // setText would start the incremental search and could move the focus before the first F3.
        // With the signals blocked, the walk starts exactly at "Probe 2".
        QSignalBlocker quiet(grid->SearchEdit());
        grid->SearchEdit()->setText(QStringLiteral("probe"));
    }
    // As column and record: from (1, 2) the search goes on in column 2 to "Probe 1", then wraps to
    // "Probe 10" and "Probe 2" in column 1, and reaches "Probe 1" again.
    const std::pair<int, int> expected[] = {{2, 1}, {1, 0}, {1, 2}, {2, 1}};
    for (const auto& hit : expected) {
        QTest::keyClick(grid->SearchEdit(), Qt::Key_F3);
        EXPECT_EQ(Focus(), hit);
        EXPECT_EQ(SearchColor(), kGreen);
    }
    // F3 in the grid itself searches on as well.
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F3);
    EXPECT_EQ(Focus(), std::make_pair(1, 0));
}

TEST_F(GridInteraction, F3InACellEditorSearchesOnce)
{
    ShowAndSetUp();
    grid->ShowSearchBar();
    {
        // The text is set quietly so that the F3 below is the first search.
        QSignalBlocker quiet(grid->SearchEdit());
        grid->SearchEdit()->setText(QStringLiteral("1"));
    }
    view()->setFocus();
    // The edited cell is "a1", which contains "1" itself; the next hits down the column are "b1"
    // and then "c1".
    view()->setCurrentIndex(view()->model()->index(0, 0));
    QTest::keyClick(view(), Qt::Key_F2);
    ASSERT_NE(view()->ActiveEditor(), nullptr);
    QTest::keyClick(view()->ActiveEditor(), Qt::Key_F3);
    // Fires the handler's move timer by hand, so that a second, delayed step would show up now.
    FireTimer(grid->KeyboardHandler()->MoveTimer());
    // One search ends on "b1", column 0, record 1. A second one would have gone on to "c1", record
    // 2.
    EXPECT_EQ(Focus(), std::make_pair(0, 1));
}

TEST_F(GridInteraction, TextOnlyInTheFocusedCellTurnsRedAndKeepsTheCell)
{
    ShowAndSetUp();
    ASSERT_TRUE(view()->FocusCell(1, 2));            // "Probe 1"
    grid->ShowSearchBar();
    // Incremental typing starts at the focused cell itself. "Probe 1" matches after each typed
    // character, so the focus stays although "Probe 10" matches as well.
    QTest::keyClicks(grid->SearchEdit(), QStringLiteral("be 1"));   // "Probe 1" and "Probe 10"
    EXPECT_EQ(Focus(), std::make_pair(2, 1));
    grid->SearchEdit()->setText(QStringLiteral("z"));
    EXPECT_EQ(Focus(), std::make_pair(2, 2));
    // Searching on looks for another cell. "z" stands only in the focused one, so the button
    // reports a miss and leaves the focus where it is.
    QTest::mouseClick(grid->SearchNextButton(), Qt::LeftButton);
    EXPECT_EQ(Focus(), std::make_pair(2, 2));
    EXPECT_EQ(SearchColor(), kRed);
}

TEST_F(GridInteraction, SearchShowsASwitchedOffColumnAndSkipsMarkedHiddenOnes)
{
    ShowAndSetUp();
    // Two kinds of hidden column: one switched off in the view, which a hit brings back, and one
    // marked hidden in the model, which the search passes over.
    view()->SetColumnVisible(2, false);
    grid->Model()->SetColumnHidden(0, true);
    ASSERT_TRUE(view()->FocusCell(0, 1));
    grid->ShowSearchBar();
    QTest::keyClicks(grid->SearchEdit(), QStringLiteral("y"));
    EXPECT_EQ(Focus(), std::make_pair(2, 0));
    // The hit lies in the switched-off column, which must be visible again for the focus to be
    // seen.
    EXPECT_TRUE(view()->IsColumnVisible(2));
    grid->SearchEdit()->setText(QStringLiteral("c1"));   // only in the hidden-marked column
    EXPECT_EQ(SearchColor(), kRed);
}

TEST_F(GridInteraction, NaturalOrderWhenTheHeaderIsClicked)
{
    // Compared character by character, "x10" would come before "x9", and a case-sensitive order
    // would treat "X1" apart from both. Natural order compares the digits as numbers and ignores
    // case: X1, x9, x10.
    grid->SetCell(0, 1, QStringLiteral("x10"));
    grid->SetCell(0, 2, QStringLiteral("x9"));
    grid->SetCell(0, 3, QStringLiteral("X1"));
    ShowAndSetUp();
    QHeaderView* header = view()->horizontalHeader();
    for (int column : {0, 1}) {
        // The middle of the section keeps the click clear of the section edges, where a press
        // would start resizing the column.
        const QPoint center(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, center);
        ASSERT_EQ(header->sortIndicatorSection(), column);
        QStringList shown;
        for (int row = 0; row < 3; ++row)
            shown << view()->model()->index(row, column).data().toString();
        // For column 0 the first click must sort ascending. For column 1 the direction is left
        // open: "Probe 2" has to stand before "Probe 10" exactly when the indicator says
        // ascending.
        if (column == 0)
            EXPECT_EQ(shown, (QStringList{"X1", "x9", "x10"}));
        else
            EXPECT_EQ(shown.indexOf(QStringLiteral("Probe 2")) < shown.indexOf(QStringLiteral("Probe 10")),
                      header->sortIndicatorOrder() == Qt::AscendingOrder);
    }
    // Entry operations keep using data order.
    EXPECT_EQ(grid->GetCell(0, 1), QStringLiteral("x10"));
}

TEST_F(GridInteraction, HeaderMenuSortsClearsSortingBestFitsAndRemoves)
{
    ShowAndSetUp();
    QHeaderView* header = view()->horizontalHeader();
    // Opens the menu for a column with a real context menu event and triggers the item with the
    // given index. Separators are left out of the count, so the indexes below depend only on the
    // order of the real items.
    auto run = [&](int column, int item) {
        const QPoint at(header->sectionViewportPosition(column) + 3, 3);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &click);
        QMenu* menu = grid->HeaderMenu();
        ASSERT_TRUE(menu->isVisible());
        QList<QAction*> items;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items << a;
        ASSERT_GT(items.size(), item);
        items[item]->trigger();
        // Triggering an action from code does not close the menu, and the next call has to open it
        // afresh.
        menu->close();
    };
    // Texts of column 1 from top to bottom as shown on screen, that is, in sorted order.
    auto column1 = [&] {
        QStringList shown;
        for (int row = 0; row < 3; ++row)
            shown << view()->model()->index(row, 1).data().toString();
        return shown;
    };
    run(1, 1);   // Sort Descending
    EXPECT_EQ(column1(), (QStringList{"x", "Probe 10", "Probe 2"}));
    run(1, 0);   // Sort Ascending
    EXPECT_EQ(column1(), (QStringList{"Probe 2", "Probe 10", "x"}));
    run(1, 2);   // Clear Sorting
    // Without sorting the rows are back in data order, and the indicator section is -1.
    EXPECT_EQ(column1(), (QStringList{"Probe 10", "x", "Probe 2"}));
    EXPECT_EQ(header->sortIndicatorSection(), -1);

    // 15 pixels is narrower than the captions and texts need, so a best fit has to widen the
    // column visibly.
    view()->setColumnWidth(1, 15);
    run(1, 3);   // Best Fit
    EXPECT_GT(grid->ColWidth(1), 30);
    run(2, 5);   // Remove This Column
    EXPECT_FALSE(view()->IsColumnVisible(2));
}

TEST_F(GridInteraction, EnterCommitsAndMovesDownAfterTheEditor)
{
    ShowAndSetUp();
    view()->setCurrentIndex(view()->model()->index(0, 1));
    // The typed character replaces the old text "Probe 10", so "n" followed by "eu" gives "neu".
    QTest::keyClick(view(), Qt::Key_N);     // the first key opens the editor
    ASSERT_TRUE(view()->IsEditing());
    QTest::keyClicks(view()->ActiveEditor(), QStringLiteral("eu"));
    QTest::keyClick(view()->ActiveEditor(), Qt::Key_Return);
    // The move after an editor is delayed, so the test waits for the current row to change instead
    // of checking it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->currentIndex().row() == 1; }));
    FireTimer(grid->KeyboardHandler()->MoveTimer());   // no second move
    EXPECT_EQ(grid->GetCell(1, 1), QStringLiteral("neu"));
    EXPECT_EQ(view()->currentIndex().row(), 1);
    EXPECT_EQ(view()->currentIndex().column(), 1);
    // The selection follows the move: the record now current is selected and the one just left is
    // not.
    EXPECT_TRUE(view()->IsRecordSelected(view()->RecordAtRow(1)));
    EXPECT_FALSE(view()->IsRecordSelected(view()->RecordAtRow(0)));

    // Without an editor Enter moves at once; on the last row nothing happens.
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(view()->currentIndex().row(), 2);
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(view()->currentIndex().row(), 2);
}

TEST_F(GridInteraction, RightArrowLeavesTheCellOnlyAtTheEndOfTheText)
{
    ShowAndSetUp();
    view()->setCurrentIndex(view()->model()->index(0, 1));
    QTest::keyClick(view(), Qt::Key_F2);
    auto* edit = qobject_cast<QLineEdit*>(view()->ActiveEditor());
    ASSERT_NE(edit, nullptr);
    // "Probe 10" has eight characters. From position 2 the key moves the text cursor to 3 and
    // stays in the cell; from position 8 it goes to the next column.
    edit->setCursorPosition(2);
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_EQ(view()->currentIndex().column(), 1);
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(view()->currentIndex().column(), 2);
    EXPECT_EQ(view()->currentIndex().row(), 0);

    // In the last column it goes on to the first cell of the next row.
    QWidget* editor = view()->ActiveEditor();
    // The move may or may not have opened an editor in the new cell; the test accepts both and
    // opens one if needed.
    if (!editor) {
        QTest::keyClick(view(), Qt::Key_F2);
        editor = view()->ActiveEditor();
    }
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    qobject_cast<QLineEdit*>(editor)->end(false);
    QTest::keyClick(editor, Qt::Key_Right);
    EXPECT_EQ(view()->currentIndex().row(), 1);
    EXPECT_EQ(view()->currentIndex().column(), 0);
}

TEST_F(GridInteraction, EarlierKeyHandlersStillGetEveryKeyAfterwards)
{
    std::vector<std::pair<int, int>> seen;   // key, current row when it arrived
    // Installed before setup, so the keyboard handler finds it and has to pass keys on to it.
    view()->OnKeyDown = [&](TGridTableView* v, int& key, Qt::KeyboardModifiers) {
        // QTest sends a press of the Ctrl key itself before Ctrl+F. Without this filter `seen`
        // would hold three entries instead of two.
        if (key != Qt::Key_Control)
            seen.emplace_back(key, v->currentIndex().row());
    };
    ShowAndSetUp();
    view()->setCurrentIndex(view()->model()->index(0, 0));
    QTest::keyClick(view(), Qt::Key_Return);
    QTest::keyClick(view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(seen.size(), 2u);
    // The current row was 0 when Enter was pressed. Row 1 in the record shows that the grid's own
    // reaction came first.
    EXPECT_EQ(seen[0], std::make_pair(int(Qt::Key_Return), 1));   // moved before the owner saw it
    EXPECT_EQ(seen[1].first, int(Qt::Key_F));
    // The owner's handler replaced the key rule in the grid, so Ctrl+F works
    // only in a cell editor.
    EXPECT_TRUE(grid->SearchBar() == nullptr || !grid->SearchBar()->isVisible());
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_F2);
    ASSERT_NE(view()->ActiveEditor(), nullptr);
    QTest::keyClick(view()->ActiveEditor(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(grid->SearchBar(), nullptr);
    EXPECT_TRUE(grid->SearchBar()->isVisible());
}

TEST_F(GridInteraction, CtrlKeypadPlusBestFitsAllColumns)
{
    // Fifty wide letters need far more than 150 pixels, while the column starts at 10.
    grid->SetCell(0, 1, QString(50, QLatin1Char('M')));
    ShowAndSetUp();
    view()->setColumnWidth(0, 10);
    // The spy is created after the width was set by hand, so it records only what the key causes.
    QSignalSpy sized(view(), &TGridTableView::ColumnSizeChanged);
    QTest::keyClick(view(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_GT(grid->ColWidth(0), 150);
    ASSERT_FALSE(sized.isEmpty());
    // A column number of -1 says that the widths changed as a whole rather than in one column.
    EXPECT_EQ(sized.constLast().at(0).toInt(), -1);
}

TEST_F(GridInteraction, PressOnEmptyAreaPostsTheEdit)
{
    ShowAndSetUp();
    view()->setCurrentIndex(view()->model()->index(0, 0));
    QTest::keyClick(view(), Qt::Key_Z);
    ASSERT_TRUE(view()->IsEditing());
    QTest::keyClicks(view()->ActiveEditor(), QStringLiteral("z"));
    // Three rows do not reach the bottom of the viewport; the assertion below makes sure that the
    // point really lies on no cell.
    const QPoint empty(5, view()->viewport()->height() - 5);
    ASSERT_FALSE(view()->indexAt(empty).isValid());
    QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, empty);
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_FALSE(view()->IsEditing());
    // The first "z" opened the editor and replaced "a1", the second was typed into it. The press
    // posted both.
    EXPECT_EQ(grid->GetCell(0, 1), QStringLiteral("zz"));
}

TEST_F(GridInteraction, EditingHookAndNumberColumnRejectText)
{
    grid->Model()->SetColumnValueType(2, TColumnValueType::Number);
    grid->SetCell(2, 1, QStringLiteral("5"));
    // The hook gets record and column and refuses editing by returning false, here for column 0
    // only.
    view()->OnEditing = [](int, int column) { return column != 0; };
    ShowAndSetUp();
    view()->setCurrentIndex(view()->model()->index(0, 0));
    QTest::keyClick(view(), Qt::Key_F2);
    EXPECT_FALSE(view()->IsEditing());
    view()->setCurrentIndex(view()->model()->index(0, 2));
    QTest::keyClick(view(), Qt::Key_F2);
    ASSERT_TRUE(view()->IsEditing());
    auto* edit = qobject_cast<QLineEdit*>(view()->ActiveEditor());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("abc"));
    // "abc" is no number, so posting drops it and the cell keeps its old value.
    view()->PostEdit();
    EXPECT_EQ(grid->GetCell(2, 1), QStringLiteral("5"));
}

TEST_F(GridInteraction, IndicatorHeaderCellSelectsAllRecords)
{
    ShowAndSetUp();
    // The corner belongs to the indicator column and can be clicked only while that is shown.
    view()->SetShowIndicator(true);
    // Qt's table view makes its corner a button child without a public accessor, so it is looked
    // up by type.
    QAbstractButton* corner = view()->findChild<QAbstractButton*>();
    ASSERT_NE(corner, nullptr);
    QTest::mouseClick(corner, Qt::LeftButton);
    EXPECT_EQ(view()->SelectedRecords().size(), 3u);
}

TEST_F(GridInteraction, PerRecordEditorsShowDescriptionsAndStoreValues)
{
    auto methods = std::make_shared<TComboEditorProperties>();
    methods->Items = {{QString(), QString()}, {QStringLiteral("DIN 38405"), QStringLiteral("D1 \\ DIN 38405")},
                      {QStringLiteral("ISO 10304"), QStringLiteral("I2 \\ ISO 10304")}};
    // Only the second record gets the drop-down; the others keep the text edit.
    view()->OnGetProperties = [methods](int record, int column) -> TCellEditorPropertiesPtr {
        // A null result means no special editor for the cell. The lambda holds its own reference
        // to the shared properties, so they live as long as the hook.
        return record == 1 && column == 2 ? methods : nullptr;
    };
    grid->SetCell(2, 2, QStringLiteral("D1 \\ DIN 38405"));
    ShowAndSetUp();
    EXPECT_EQ(view()->DisplayText(1, 2), QStringLiteral("DIN 38405"));
    EXPECT_EQ(grid->GetCell(2, 2), QStringLiteral("D1 \\ DIN 38405"));

    view()->setCurrentIndex(view()->model()->index(1, 2));
    QTest::keyClick(view(), Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(view()->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("DIN 38405"));
    // Index 2 is "ISO 10304", as the empty pair takes index 0. Posting stores its value, not the
    // text shown in the list.
    combo->setCurrentIndex(2);
    view()->PostEdit();
    EXPECT_EQ(grid->GetCell(2, 2), QStringLiteral("I2 \\ ISO 10304"));

    view()->setCurrentIndex(view()->model()->index(0, 2));
    QTest::keyClick(view(), Qt::Key_F2);
    EXPECT_NE(qobject_cast<QLineEdit*>(view()->ActiveEditor()), nullptr);
}

// Dark pixels of a header section, on its left and on its right half.
std::pair<int, int> DarkPixelsByHalf(QHeaderView* header, int section)
{
    const QImage image = header->grab().toImage();
    const int left = header->sectionViewportPosition(section), width = header->sectionSize(section);
    std::pair<int, int> counts{0, 0};
    // Four pixels at either edge are left out, so that the lines between sections don't count as
    // text. With a width of 200, offsets 4 to 99 count as left and 100 to 195 as right.
    for (int y = 0; y < image.height(); ++y)
        for (int x = left + 4; x < left + width - 4; ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++(x < left + width / 2 ? counts.first : counts.second);
    return counts;
}

TEST_F(GridInteraction, HeaderCaptionsFollowTheColumnsHeaderAlignment)
{
    grid->Model()->SetCaption(0, QStringLiteral("WWW"));
    grid->Model()->SetCaption(1, QStringLiteral("WWW"));
    grid->Model()->SetColumnHeaderAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->Model()->SetColumnHeaderAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    ShowAndSetUp();
    QHeaderView* header = view()->horizontalHeader();
    // At 200 pixels the short caption fits into one half, so its alignment decides which half gets
    // dark pixels, and both sections fit into the 700 pixel form.
    for (int c : {0, 1})
        header->resizeSection(c, 200);
    const auto [leftOfLeft, rightOfLeft] = DarkPixelsByHalf(header, 0);
    const auto [leftOfRight, rightOfRight] = DarkPixelsByHalf(header, 1);
    EXPECT_GT(leftOfLeft, 0);
    EXPECT_EQ(rightOfLeft, 0);
    EXPECT_EQ(leftOfRight, 0);
    EXPECT_GT(rightOfRight, 0);
}

// The same grid with a drop-down list in column 2, already shown and focused when the test body
// begins.
class GridDropDownButton : public GridInteraction {
protected:
    void SetUp() override
    {
        // Creates the form and the grid, which the lines below need.
        GridInteraction::SetUp();
        auto methods = std::make_shared<TComboEditorProperties>();
        methods->Items = {{QString(), QString()}, {QStringLiteral("DIN 38405"), QStringLiteral("D1")},
                          {QStringLiteral("ISO 10304"), QStringLiteral("I2")}};
        view()->SetColumnProperties(2, methods);
        // Reads `locked` at each call, so a test can refuse editing halfway through.
        view()->OnEditing = [this](int, int) { return !locked; };
        ShowAndSetUp();
    }
    // The model index takes a screen row, so the record is translated first.
    QRect CellRect(int record, int column) const
    {
        return view()->visualRect(view()->model()->index(view()->RowOfRecord(record), column));
    }
    // Gives the place of the button whether or not the cell shows it at the moment, so a test can
    // click there before the cell is current.
    QPoint ButtonCentre(int record, int column) const
    {
        return view()->DropDownButtonRect(CellRect(record, column)).center();
    }
    QImage CellImage(int record, int column) const
    {
        return view()->viewport()->grab(CellRect(record, column)).toImage();
    }
    bool locked = false;
};

TEST_F(GridDropDownButton, OnlyTheCurrentEditableDropDownCellShowsTheButton)
{
    ASSERT_TRUE(view()->FocusCell(0, 2));
    EXPECT_TRUE(view()->ShowsDropDownButton(view()->currentIndex()));
    // Kept for comparison: the cell must look different once the focus is elsewhere, and exactly
    // the same when it comes back.
    const QImage withButton = CellImage(0, 2);
    ASSERT_TRUE(view()->FocusCell(1, 2));
    EXPECT_NE(CellImage(0, 2), withButton) << "the button goes with the current cell";
    ASSERT_TRUE(view()->FocusCell(0, 2));
    EXPECT_EQ(CellImage(0, 2), withButton);
    ASSERT_TRUE(view()->FocusCell(0, 1));
    EXPECT_FALSE(view()->ShowsDropDownButton(view()->currentIndex())) << "a text column";
    locked = true;
    ASSERT_TRUE(view()->FocusCell(0, 2));
    EXPECT_FALSE(view()->ShowsDropDownButton(view()->currentIndex())) << "editing refused";
}

TEST_F(GridDropDownButton, AClickOnTheButtonOpensTheListAndElsewhereOnlyMovesTheFocus)
{
    // First click: the cell becomes current, nothing opens.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, ButtonCentre(1, 2));
    EXPECT_EQ(Focus(), std::make_pair(2, 1));
    EXPECT_FALSE(view()->IsEditing());
    // Beside the button: still nothing opens.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, CellRect(1, 2).topLeft() + QPoint(3, 3));
    EXPECT_FALSE(view()->IsEditing());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, ButtonCentre(1, 2));
    auto* combo = qobject_cast<QComboBox*>(view()->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); })) << "the list is open";
    // End goes to the last entry, "ISO 10304", and Return takes it; posting then stores "I2".
    QTest::keyClick(combo->view(), Qt::Key_End);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    view()->PostEdit();
    EXPECT_FALSE(view()->IsEditing());
    EXPECT_EQ(grid->GetCell(2, 2), QStringLiteral("I2"));

    // The cell is still current, so only the refusal by OnEditing keeps the same click from
    // opening the list again.
    locked = true;
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, ButtonCentre(1, 2));
    EXPECT_FALSE(view()->IsEditing()) << "editing refused";
}

} // namespace
