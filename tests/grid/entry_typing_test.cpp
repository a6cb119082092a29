// Data entered the way a participant enters it: clicks and keys as real
// events, one right after the other, with no pause in between.
#include "grid_test_support.h"
#include "grid_styles.h"
#include "keyboard_like_excel.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolTip>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

#include <random>
#include <set>

#include <gtest/gtest.h>

namespace {

// Columns of the entry grid used below.
enum { kSample = 0, kResult = 1, kDate = 2, kRemark = 3 };

class TypingGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TcxGridWithEntryRC::SetTableSettingsFolder(m_dir.path());
        form = std::make_unique<T_TestForm>();
        grid = AddEntryGrid(form.get(), QSize(640, 360));
        grid->SetCell(kSample, 0, QStringLiteral("Probe"));
        grid->SetCell(kResult, 0, QStringLiteral("Ergebnis"));
        grid->SetCell(kDate, 0, QStringLiteral("Datum"));
        grid->SetCell(kRemark, 0, QStringLiteral("Bemerkung"));
        model()->SetColumnValueType(kResult, TColumnValueType::Number);
        model()->SetColumnValueType(kDate, TColumnValueType::Date);
        model()->SetColumnEditable(kSample, false);
        // Record 3's values start with "1", so a keyboard search would land there.
        for (int r = 1; r <= 4; ++r)
            grid->SetCell(kSample, r, QStringLiteral("Probe %1").arg(r));
        grid->SetCell(kResult, 3, QStringLiteral("17"));
        grid->SetCell(kDate, 3, QStringLiteral("11.11.2011"));
        grid->SetCell(kRemark, 3, QStringLiteral("1. Wiederholung"));
    }
    void TearDown() override
    {
        form.reset();
        TcxGridWithEntryRC::SetTableSettingsFolder(QString());
        QLocale::setDefault(m_savedLocale);
    }
    void Show()
    {
        SetupEntryGrids(form.get());
        form->show();
        QApplication::setActiveWindow(form.get());
        view()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view()->hasFocus(); }));
    }
    TGridTableView* view() const { return grid->EntryView(); }
    TEntryTableModel* model() const { return grid->Model(); }
    QModelIndex At(int record, int column) const
    {
        return view()->Proxy()->mapFromSource(model()->index(record, column));
    }
    void ClickCell(int record, int column)
    {
        const QRect rect = view()->visualRect(At(record, column));
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Each key goes where the keyboard focus is at that moment, as a real key does.
    static void Type(const QString& text)
    {
        for (QChar ch : text)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // Lets the move after Enter, if one is pending, happen.
    void SettleMove()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->KeyboardHandler()->MoveTimer()->isActive(); }));
    }
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int r = 0; r < model()->RecordCount(); ++r)
            texts << model()->CellText(r, column);
        return texts;
    }

    QTemporaryDir m_dir;
    QLocale m_savedLocale;
    std::unique_ptr<T_TestForm> form;
    TcxGridWithEntryRC* grid = nullptr;
};

// A click on the selected cell of the next record followed at once by keys:
// the keys belong to the clicked cell, never to a record found by its text.
TEST_F(TypingGrid, KeysRightAfterAClickOnTheSelectedRowGoToThatCell)
{
    struct Case {
        int column;
        QString first, second;
        QStringList expected;
    } cases[] = {
        {kResult, QStringLiteral("12,5"), QStringLiteral("11,1"), {"12,5", "11,1", "17", ""}},
        {kDate, QStringLiteral("12.05.2026"), QStringLiteral("11.01.2026"),
         {"12.05.2026", "11.01.2026", "11.11.2011", ""}},
        {kRemark, QStringLiteral("a"), QStringLiteral("1b"), {"a", "1b", "1. Wiederholung", ""}},
    };
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        ClickCell(0, c.column);
        Type(c.first);
        Press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view()->FocusedRecord() == 1 && !view()->IsEditing(); }));
        ASSERT_TRUE(view()->IsRecordSelected(1));
        ClickCell(1, c.column);
        Type(c.second);
        Press(Qt::Key_Return);
        SettleMove();
        EXPECT_EQ(Column(c.column), c.expected);
    }
}

// Enter and the next value typed at once: the pending move to the next row
// happens before the key, so each value lands in its own record.
TEST_F(TypingGrid, ValuesTypedWithoutPauseAfterEnterFillSuccessiveRecords)
{
    Show();
    ClickCell(0, kRemark);
    Type(QStringLiteral("a"));
    Press(Qt::Key_Return);
    Type(QStringLiteral("b"));
    Press(Qt::Key_Return);
    Type(QStringLiteral("c"));
    Press(Qt::Key_Return);
    SettleMove();
    EXPECT_EQ(Column(kRemark), (QStringList{"a", "b", "c", ""}));
    EXPECT_EQ(view()->FocusedRecord(), 3);
}

// A read-only cell takes no letters and does not jump to a record by its text.
TEST_F(TypingGrid, LettersOnAReadOnlyCellChangeNothing)
{
    Show();
    ClickCell(0, kSample);
    Type(QStringLiteral("p4"));
    EXPECT_FALSE(view()->IsEditing());
    EXPECT_EQ(view()->FocusedRecord(), 0);
    EXPECT_EQ(view()->FocusedColumn(), kSample);
    EXPECT_EQ(Column(kSample), (QStringList{"Probe 1", "Probe 2", "Probe 3", "Probe 4"}));
}

// What a number column stores and shows under a German and an English
// locale; "refused" keeps the editor open, marked, and the cell unchanged.
TEST_F(TypingGrid, NumberInputUnderGermanAndEnglishLocales)
{
    const struct {
        QLocale::Language language;
        int column;
        const char* typed;
        const char* shown;   // nullptr: refused
        double value;
    } rows[] = {
        {QLocale::German, kResult, "1,234", "1,234", 1.234},
        {QLocale::German, kResult, "1.234", "1,234", 1.234},
        {QLocale::German, kResult, "2,5", "2,5", 2.5},
        {QLocale::German, kRemark, "< 0,1", "< 0,1", 0},
        {QLocale::German, kResult, "ca. 1", nullptr, 0},
        {QLocale::German, kResult, "1e3", "1000", 1000},
        {QLocale::German, kResult, "1.234,5", nullptr, 0},
        {QLocale::English, kResult, "1,234", "1.234", 1.234},
        {QLocale::English, kResult, "1.234", "1.234", 1.234},
        {QLocale::English, kResult, "2,5", "2.5", 2.5},
        {QLocale::English, kRemark, "< 0,1", "< 0,1", 0},
        {QLocale::English, kResult, "ca. 1", nullptr, 0},
        {QLocale::English, kResult, "1e3", "1000", 1000},
    };
    Show();
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + (r.language == QLocale::German ? " de" : " en"));
        QLocale::setDefault(QLocale(r.language));
        grid->SetCell(r.column, 1, r.column == kResult ? QStringLiteral("7") : QString());
        const QString before = grid->GetCell(r.column, 1);
        ClickCell(0, r.column);
        Type(QString::fromLatin1(r.typed));
        Press(Qt::Key_Return);
        if (r.shown) {
            EXPECT_FALSE(view()->IsEditing());
            EXPECT_EQ(grid->GetCell(r.column, 1), QString::fromLatin1(r.shown));
            if (r.column == kResult) {
                EXPECT_DOUBLE_EQ(model()->Cell(0, r.column).Value, r.value);
            }
        } else {
            ASSERT_TRUE(view()->IsEditing());
            auto* editor = qobject_cast<QLineEdit*>(view()->ActiveEditor());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text(), QString::fromLatin1(r.typed));
            EXPECT_FALSE(editor->toolTip().isEmpty());
            EXPECT_EQ(grid->GetCell(r.column, 1), before);
            EXPECT_EQ(view()->FocusedRecord(), 0);
            Press(Qt::Key_Escape);
            EXPECT_FALSE(view()->IsEditing());
            EXPECT_EQ(grid->GetCell(r.column, 1), before);
        }
        SettleMove();
    }
}

// Leaving an unreadable number by a click elsewhere does not drop it
// silently: the editor comes back on its cell with the text, marked.
TEST_F(TypingGrid, UnreadableNumberLeftByAClickComesBack)
{
    Show();
    grid->SetCell(kResult, 1, QStringLiteral("7"));
    ClickCell(0, kResult);
    Type(QStringLiteral("ca. 1"));
    ClickCell(2, kRemark);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->IsEditing(); }));
    EXPECT_EQ(view()->FocusedRecord(), 0);
    EXPECT_EQ(view()->FocusedColumn(), kResult);
    auto* editor = qobject_cast<QLineEdit*>(view()->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("ca. 1"));
    EXPECT_FALSE(editor->toolTip().isEmpty());
    EXPECT_EQ(grid->GetCell(kResult, 1), QStringLiteral("7"));
}

// Dates typed in the short format, with or without dots, into a filled and
// into an empty cell.
TEST_F(TypingGrid, DateInput)
{
    const struct {
        const char* typed;
        const char* stored;
    } rows[] = {
        {"15.03.2025", "15.03.2025"},
        {"15032025", "15.03.2025"},
        {"150325", "15.03.2025"},
        {"1.3.25", "01.03.2025"},
        {"31.02.2026", ""},
        {"morgen", ""},
        {"", ""},
    };
    Show();
    for (const auto& r : rows) {
        for (const char* before : {"24.12.2026", ""}) {
            SCOPED_TRACE(std::string(r.typed) + " over \"" + before + "\"");
            grid->SetCell(kDate, 1, QString::fromLatin1(before));
            ClickCell(0, kDate);
            Press(Qt::Key_F2);
            ASSERT_TRUE(view()->IsEditing());
            auto* editor = qobject_cast<QLineEdit*>(view()->ActiveEditor());
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text(), QString::fromLatin1(before));
            editor->selectAll();
            if (*r.typed)
                Type(QString::fromLatin1(r.typed));
            else
                Press(Qt::Key_Backspace);
            Press(Qt::Key_Return);
            if (*r.typed && !*r.stored) {
                // A text that names no date is refused: the editor stays, the cell keeps its date.
                EXPECT_TRUE(view()->IsEditing());
                Press(Qt::Key_Escape);
                EXPECT_EQ(grid->GetCell(kDate, 1), QString::fromLatin1(before));
                continue;
            }
            EXPECT_FALSE(view()->IsEditing());
            EXPECT_EQ(grid->GetCell(kDate, 1), QString::fromLatin1(r.stored));
            SettleMove();
        }
    }
}

TEST_F(TypingGrid, DateCalendarOpensAtTheCellsDateOrToday)
{
    Show();
    for (const auto& [before, shown] : {std::pair<QString, QDate>{QString(), QDate::currentDate()},
                                         std::pair<QString, QDate>{QStringLiteral("05.06.2024"), QDate(2024, 6, 5)}}) {
        SCOPED_TRACE(before.toStdString());
        grid->SetCell(kDate, 2, before);
        ClickCell(1, kDate);
        Press(Qt::Key_F2);
        auto* editor = qobject_cast<TDateCellEditor*>(view()->ActiveEditor());
        ASSERT_NE(editor, nullptr);
        editor->ShowCalendar();
        ASSERT_NE(editor->Calendar(), nullptr);
        EXPECT_EQ(editor->Calendar()->selectedDate(), shown);
        EXPECT_EQ(editor->Calendar()->yearShown(), shown.year());
        // Choosing a day in the calendar puts it into the editor, which stays open.
        const QDate chosen = shown.addDays(1);
        editor->Calendar()->setSelectedDate(chosen);
        emit editor->Calendar()->clicked(chosen);
        EXPECT_TRUE(view()->IsEditing());
        Press(Qt::Key_Return);
        EXPECT_EQ(grid->GetCell(kDate, 2), chosen.toString(QStringLiteral("dd.MM.yyyy")));
        SettleMove();
    }
}

QColor PixelAt(QWidget* widget, QPoint at)
{
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(at.x() * ratio), int(at.y() * ratio)));
}

// The current cell has a border of its own; other cells of the selected row do not.
TEST_F(TypingGrid, CurrentCellAfterEnterHasAClearBorder)
{
    Show();
    ClickCell(0, kRemark);
    Type(QStringLiteral("x"));
    Press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->FocusedRecord() == 1 && !view()->IsEditing(); }));
    const QRect current = view()->visualRect(At(1, kRemark));
    const QRect neighbour = view()->visualRect(At(1, kDate));
    EXPECT_EQ(PixelAt(view()->viewport(), QPoint(current.left() + 1, current.center().y())), CurrentCellBorderColour());
    EXPECT_EQ(PixelAt(view()->viewport(), QPoint(current.center().x(), current.top() + 1)), CurrentCellBorderColour());
    EXPECT_NE(PixelAt(view()->viewport(), QPoint(neighbour.left() + 1, neighbour.center().y())), CurrentCellBorderColour());
    if (const QByteArray shot = qgetenv("KALVUNA_GRID_SCREENSHOT"); !shot.isEmpty())
        form->grab().save(QString::fromLocal8Bit(shot).replace(QStringLiteral(".png"), QStringLiteral("-enter.png")));
}

// A search hit is the current and only selected cell at once, scrolled to,
// while the search box keeps the focus; Esc leaves that one marker.
TEST_F(TypingGrid, SearchHitIsTheCurrentCellAndScrolledTo)
{
    grid->SetRowCount(301);
    grid->SetCell(kRemark, 250, QStringLiteral("Nachmessung"));
    Show();
    ClickCell(0, kRemark);
    Press(Qt::Key_Return);   // row 1 selected, as after typing
    grid->ShowSearchBar();
    Type(QStringLiteral("nachm"));
    ASSERT_TRUE(grid->SearchEdit()->hasFocus());
    EXPECT_EQ(view()->FocusedRecord(), 249);
    EXPECT_EQ(view()->FocusedColumn(), kRemark);
    const QModelIndexList selected = view()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first(), At(249, kRemark));
    const QRect hit = view()->visualRect(At(249, kRemark));
    EXPECT_TRUE(view()->viewport()->rect().contains(hit));
    EXPECT_EQ(PixelAt(view()->viewport(), QPoint(hit.left() + 1, hit.center().y())), CurrentCellBorderColour());
    if (const QByteArray shot = qgetenv("KALVUNA_GRID_SCREENSHOT"); !shot.isEmpty()) {
        view()->SetColumnWidth(kRemark, 60);   // a clipped text and caption
        grid->SetCell(kDate, 0, QStringLiteral("Datum der Probenahme"));
        form->grab().save(QString::fromLocal8Bit(shot));
    }
    Press(Qt::Key_Escape);
    EXPECT_FALSE(grid->SearchBar()->isVisible());
    EXPECT_EQ(view()->selectionModel()->selectedIndexes(), QModelIndexList{At(249, kRemark)});
}

// Read-only columns are drawn with the fixed-cell styles by row position;
// Tab and Right at the end of a text still move cell by cell across them.
TEST_F(TypingGrid, FixedColumnsLookFixedAndKeysMoveThroughThem)
{
    Show();
    view()->SelectCell(3, kRemark);
    for (int row = 0; row < 2; ++row) {
        const QRect fixedCell = view()->visualRect(At(row, kSample));
        const QRect freeCell = view()->visualRect(At(row, kResult));
        const QPoint inside(fixedCell.right() - 3, fixedCell.top() + 3);
        EXPECT_EQ(PixelAt(view()->viewport(), inside), row % 2 == 0 ? cxsEvenFixed : cxsOddFixed) << row;
        EXPECT_EQ(PixelAt(view()->viewport(), QPoint(freeCell.right() - 3, freeCell.top() + 3)),
                  view()->palette().color(QPalette::Base));
    }
    ClickCell(0, kSample);
    Press(Qt::Key_Tab);
    EXPECT_EQ(view()->FocusedColumn(), kResult);
    Type(QStringLiteral("4"));
    Press(Qt::Key_Right);     // caret at the end: on to the next cell
    EXPECT_EQ(view()->FocusedColumn(), kDate);
    EXPECT_EQ(grid->GetCell(kResult, 1), QStringLiteral("4"));
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);       // from the last column to the fixed one of the next row
    EXPECT_EQ(view()->FocusedRecord(), 1);
    EXPECT_EQ(view()->FocusedColumn(), kSample);
    Press(Qt::Key_Tab);
    EXPECT_EQ(view()->FocusedColumn(), kResult);
}

// Ctrl+C copies the selected block the way a spreadsheet does.
TEST_F(TypingGrid, CtrlCCopiesTheSelectedBlock)
{
    grid->SetCell(kResult, 1, QStringLiteral("1,5"));
    grid->SetCell(kResult, 2, QStringLiteral("2"));
    Show();
    ClickCell(0, kSample);
    const QRect corner = view()->visualRect(At(2, kResult));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ShiftModifier, corner.center());
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Probe 1\t1,5\r\nProbe 2\t2\r\nProbe 3\t17\r\n"));
    // Only the current cell selected: that one cell.
    ClickCell(2, kRemark);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1. Wiederholung\r\n"));
}

// Delete clears the selected editable cells through the editing check and
// with the change event; fixed and refused cells keep their values.
TEST_F(TypingGrid, DeleteClearsSelectedEditableCells)
{
    grid->SetCell(kResult, 1, QStringLiteral("1,5"));
    grid->SetCell(kRemark, 1, QStringLiteral("ok"));
    grid->SetCell(kRemark, 2, QStringLiteral("gesperrt"));
    view()->OnEditing = [](int record, int column) { return !(record == 1 && column == kRemark); };
    Show();
    QSignalSpy changed(model(), &TEntryTableModel::CellEdited);
    ClickCell(0, kSample);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ShiftModifier, view()->visualRect(At(2, kRemark)).center());
    Press(Qt::Key_Delete);
    EXPECT_EQ(Column(kSample), (QStringList{"Probe 1", "Probe 2", "Probe 3", "Probe 4"}));
    EXPECT_EQ(Column(kResult), (QStringList{"", "", "", ""}));
    EXPECT_EQ(Column(kDate), (QStringList{"", "", "", ""}));
    EXPECT_EQ(Column(kRemark), (QStringList{"", "gesperrt", "", ""}));
    // 1,5, ok, 17, 11.11.2011, 1. Wiederholung: one change event per cleared cell.
    EXPECT_EQ(changed.size(), 5);
}

TEST_F(TypingGrid, F2PutsTheCaretAtTheEnd)
{
    Show();
    ClickCell(2, kRemark);
    Press(Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(view()->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->hasSelectedText());
    EXPECT_EQ(editor->cursorPosition(), editor->text().size());
    Type(QStringLiteral("x"));
    Press(Qt::Key_Return);
    EXPECT_EQ(grid->GetCell(kRemark, 3), QStringLiteral("1. Wiederholungx"));
}

// A cell too narrow for its text shows it whole as a tooltip; one that fits shows none.
TEST_F(TypingGrid, ClippedCellsShowTheirTextAsATooltip)
{
    const QString longText = QStringLiteral("eine sehr lange Bemerkung zur Probe, die nicht in die Spalte passt");
    grid->SetCell(kRemark, 1, longText);
    grid->SetCell(kRemark, 2, QStringLiteral("kurz"));
    Show();
    view()->SetColumnWidth(kRemark, 80);
    auto tipAt = [&](int record) {
        QToolTip::hideText();
        const QPoint at = view()->visualRect(At(record, kRemark)).center();
        QHelpEvent help(QEvent::ToolTip, at, view()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view()->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(1), QString());
    EXPECT_EQ(tipAt(0), longText);
    // A caption too long for its column ends in "…", each line of a broken one.
    grid->SetCell(kRemark, 0, QStringLiteral("Bemerkung zur\r\nProbenahme"));
    auto* header = qobject_cast<TGridHeaderView*>(view()->horizontalHeader());
    ASSERT_NE(header, nullptr);
    const QStringList narrow = header->ShownCaption(kRemark, 50).split(QLatin1Char('\n'));
    ASSERT_EQ(narrow.size(), 2);
    for (const QString& line : narrow)
        EXPECT_TRUE(line.endsWith(QChar(0x2026))) << line.toStdString();
    EXPECT_EQ(header->ShownCaption(kRemark, 400), QStringLiteral("Bemerkung zur\nProbenahme"));
}

// Bad input: a huge paste into one cell is taken whole.
TEST_F(TypingGrid, HundredThousandCharacterPasteIsTakenWhole)
{
    QString pasted(100000, QLatin1Char('x'));
    pasted[0] = QLatin1Char('A');
    pasted[pasted.size() - 1] = QLatin1Char('Z');
    Show();
    QApplication::clipboard()->setText(pasted);
    ClickCell(1, kRemark);
    Press(Qt::Key_F2);
    ASSERT_TRUE(view()->IsEditing());
    qobject_cast<QLineEdit*>(view()->ActiveEditor())->selectAll();
    Press(Qt::Key_V, Qt::ControlModifier);
    Press(Qt::Key_Return);
    EXPECT_EQ(grid->GetCell(kRemark, 2), pasted);
    EXPECT_EQ(Column(kSample), (QStringList{"Probe 1", "Probe 2", "Probe 3", "Probe 4"}));
}

// Bad input: 10,000 random keys; values may only change in cells that had
// the focus (or were selected when Delete came).
TEST_F(TypingGrid, RandomKeyStormWritesOnlyWhereTheFocusWas)
{
    grid->SetRowCount(21);
    for (int r = 1; r <= 20; ++r) {
        grid->SetCell(kSample, r, QStringLiteral("Probe %1").arg(r));
        grid->SetCell(kResult, r, QString::number(r));
        grid->SetCell(kDate, r, QStringLiteral("%1.01.2026").arg(r, 2, 10, QLatin1Char('0')));
        grid->SetCell(kRemark, r, QStringLiteral("r%1").arg(r));
    }
    std::vector<QStringList> before;
    for (int c = 0; c <= kRemark; ++c)
        before.push_back(Column(c));
    Show();
    const int keys[] = {Qt::Key_A, Qt::Key_B, Qt::Key_1, Qt::Key_5, Qt::Key_Comma, Qt::Key_Period, Qt::Key_Space,
                        Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,
                        Qt::Key_Down, Qt::Key_Escape, Qt::Key_F2, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Home,
                        Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp};
    std::mt19937 random(20261216);
    std::set<std::pair<int, int>> touched;
    for (int i = 0; i < 10000; ++i) {
        if (!QApplication::focusWidget() || !view()->isAncestorOf(QApplication::focusWidget()))
            view()->setFocus();
        const int key = keys[random() % std::size(keys)];
        if (view()->currentIndex().isValid())
            touched.emplace(view()->FocusedRecord(), view()->FocusedColumn());
        if (key == Qt::Key_Delete && !view()->IsEditing())
            for (const QModelIndex& index : view()->selectionModel()->selectedIndexes())
                touched.emplace(view()->Proxy()->mapToSource(index).row(), index.column());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        if (i % 64 == 0)
            QTest::qWait(1);   // now and then the 20 ms move after Enter comes due
    }
    SettleMove();
    if (view()->IsEditing())
        touched.emplace(view()->FocusedRecord(), view()->FocusedColumn());
    for (int c = 0; c <= kRemark; ++c)
        for (int r = 0; r < model()->RecordCount(); ++r)
            if (!touched.count({r, c})) {
                EXPECT_EQ(model()->CellText(r, c), before[static_cast<size_t>(c)][r]) << r << "," << c;
            }
    EXPECT_EQ(Column(kSample), before[kSample]);   // fixed: never changes
}

// Bad input: Ctrl+C of 100,000 selected rows copies them all.
TEST_F(TypingGrid, CtrlCOfAHundredThousandRows)
{
    grid->BeginUpdate();
    grid->SetRowCount(100001);
    for (int r = 1; r <= 100000; ++r)
        grid->SetCell(kSample, r, QStringLiteral("P%1").arg(r));
    grid->EndUpdate();
    Show();
    ClickCell(0, kSample);
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_C, Qt::ControlModifier);
    const QString text = QApplication::clipboard()->text();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 100000);
    EXPECT_TRUE(text.startsWith(QStringLiteral("P1\t\t\t\r\nP2\t"))) << text.left(40).toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("P100000\t\t\t\r\n")));
}

} // namespace
