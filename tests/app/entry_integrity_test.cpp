// What a lab technician types into the window is what the saved file holds:
// real key and mouse events into the main window with the measurement page
// shown, then the file on disk read back by a document of its own.
#include "entry_integrity_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QUndoStack>

#include "questions_page.h"
#include "value_rules.h"

namespace {

using namespace entry_test;

// After Enter the whole next row is highlighted, yet paste and Delete may touch its current cell
// only. A block selected with Shift is filled completely.
TEST_F(EntryWindow, PasteAndDeleteAfterEnterActOnTheCurrentCellOnly)
{
    OpenSample();
    // Model columns and the fields of a line in the file share one numbering, so this index serves
    // both. Records count from 0 in file order, without the heading line.
    const int gh = Column("GH");
    Click(2, gh);
    Type(QStringLiteral("4"));
    Key(Qt::Key_Return);
    // The next row is highlighted; a single value goes into its current cell alone.
    EXPECT_TRUE(View()->IsRecordSelected(3));
    // Enter moved from record 2 to record 3, so the value belongs there.
    SetClipboard(QStringLiteral("33"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.Shown.isEmpty()) << "the current cell is empty: nothing to overwrite: "
                                         << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    // Enter without an editor onto the filled record, then Delete.
    Click(0, gh);
    // From record 0 to record 1, the one SampleTable fills in, so that Delete has something to
    // clear.
    Key(Qt::Key_Return);
    EXPECT_TRUE(View()->IsRecordSelected(1));
    Key(Qt::Key_Delete);
    Save();
    const TRows rows = Reopened();
    const TRows before = SampleRows();
    EXPECT_EQ(rows[2][gh], "4");
    EXPECT_EQ(rows[3][gh], "33");
    EXPECT_EQ(rows[1][gh], "") << "Delete after Enter clears the current cell";
    // The two rows that were highlighted must match the sample in every other column; an edit
    // applied to the whole row would show here.
    for (std::size_t record : {1u, 3u})
        for (int c = 0; c < static_cast<int>(before[record].size()); ++c) {
            if (c != gh) {
                EXPECT_EQ(rows[record][c], before[record][c]) << "record " << record << " column " << c;
            }
        }

    // A block the user chose is still the target.
    Click(3, gh);
    // Down and Right with Shift stretch the selection to records 3 and 4 in two columns. The
    // single value on the clipboard has to land in all four cells.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    SetClipboard(QStringLiteral("7"));
    Key(Qt::Key_V, Qt::ControlModifier);
    Save();
    const TRows block = Reopened();
    for (int record : {3, 4})
        for (int column : {gh, Column("measurement_uncertainty")})
            EXPECT_EQ(block[record][column], "7") << record << "," << column;
}

// Clearing a cell counts as a change like typing does: it enables the save button, and the save
// disables it again.
TEST_F(EntryWindow, DeleteEnablesSavingAndTheEmptyCellIsSaved)
{
    OpenSample();
    const int remark = Column("Bemerkung");
    // Record 1 carries the remark "alt", so the cell is not empty beforehand.
    Click(1, remark);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_EQ(Shown(1, remark), "");
    Save();
    EXPECT_FALSE(window->btnSave->isEnabled());
    EXPECT_EQ(Reopened()[1][remark], "");
}

// Covers the same short dates typed and pasted, a refused entry and the sort order of the column.
TEST_F(EntryWindow, ShortDatesAreReadAndASlipKeepsTheOldDate)
{
    OpenSample();
    const int date = Column("Analysendatum");
    // Stored in the entry format of the locale; typed day first in both tested locales.
    const auto stored = [](int day, int month) { return QDate(2026, month, day).toString(EntryDateFormat()); };
    Click(0, date);
    // With dots and without them, left by Enter and by Tab: both must give 3 April 2026.
    Type(QStringLiteral("3.4.26"));
    Key(Qt::Key_Return);
    Click(2, date);
    Type(QStringLiteral("030426"));
    Key(Qt::Key_Tab);
    EXPECT_EQ(Shown(0, date), stored(3, 4));
    EXPECT_EQ(Shown(2, date), stored(3, 4));

    // A slip over a stored date: the editor stays open, marked, and says why.
    Click(1, date);
    // Record 1 holds 01.03.2026 from SampleTable. The text is no date, so Enter must not commit
    // it, and the model keeps the old value while the editor is still open.
    Type(QStringLiteral("7,777"));
    Key(Qt::Key_Return);
    QWidget* editor = View()->ActiveEditor();
    ASSERT_NE(editor, nullptr) << "the editor stays open";
    EXPECT_FALSE(editor->toolTip().isEmpty());
    EXPECT_EQ(Model()->CellText(1, date), "01.03.2026");
    // Escape drops the slip, and the cell shows the stored date again.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Shown(1, date), "01.03.2026");

    // Pasted short dates are read the same way.
    Click(3, date);
    // Two lines fill two records downwards: record 3 gets 3 April, record 4 gets 4 May.
    SetClipboard(QStringLiteral("03.04.26\n4.5.26"));
    Key(Qt::Key_V, Qt::ControlModifier);
    Save();
    const TRows rows = Reopened();
    EXPECT_EQ(rows[0][date], stored(3, 4).toStdString());
    EXPECT_EQ(rows[1][date], "01.03.2026");
    EXPECT_EQ(rows[2][date], stored(3, 4).toStdString());
    EXPECT_EQ(rows[3][date], stored(3, 4).toStdString());
    EXPECT_EQ(rows[4][date], stored(4, 5).toStdString());

    // The date column sorts by the date, not by its text.
    View()->sortByColumn(date, Qt::AscendingOrder);
    std::vector<QDate> order;
    // Walks the rows as displayed and leaves out the empty cells, so only real dates are compared.
    // 1 March in record 1 is the earliest of them and has to lead.
    for (int record : View()->RecordsInDisplayOrder())
        if (!Model()->IsCellEmpty(record, date))
            order.push_back(ParseTypedDate(Model()->CellText(record, date), EntryDateFormat()));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.front(), QDate(2026, 3, 1));
}

// A closed drop-down must not swallow the arrow keys, or walking through the table would change
// methods unnoticed.
TEST_F(EntryWindow, ArrowsInADropDownReachedByTabMoveAndDoNotChooseAltDownOpensTheList)
{
    OpenSample();
    const int method = Column("AM");
    const std::vector<int> columns = View()->VisibleColumnsInOrder();
    // The column shown left of the method is needed as the starting point of the Tab, so the
    // method must not be the first one.
    const auto at = std::find(columns.begin(), columns.end(), method);
    ASSERT_NE(at, columns.begin());
    const int before = *(at - 1);
    Click(1, before);
    Key(Qt::Key_F2);
    Key(Qt::Key_Tab);
    ASSERT_EQ(View()->FocusedColumn(), method);
    auto* combo = qobject_cast<QComboBox*>(View()->ActiveEditor());
    // The cell may or may not have its editor open after the Tab; if it has, the list must still
    // be closed.
    if (combo) {
        ASSERT_FALSE(combo->view()->isVisible());
    }
    // Two Downs and the Enter each move one record: 1 to 2, 3 and then 4.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(View()->FocusedRecord(), 4);
    Save();
    EXPECT_EQ(Reopened()[1][method], SampleRows()[1][method]) << "arrow keys chose nothing";

    // Alt+Down opens the list; a pick with Enter is in the cell, Esc afterwards keeps it.
    Click(0, method);
    Key(Qt::Key_F2);
    combo = qobject_cast<QComboBox*>(View()->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }));
    const int item = combo->findText(QStringLiteral("Photometrie (DIN 38405-9)"));
    ASSERT_GE(item, 0);
    // The item is made current in the list and Enter is sent to the list itself, not through Key,
    // which sends to the widget with the focus.
    combo->view()->setCurrentIndex(combo->view()->model()->index(item, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([combo] { return !combo->view()->isVisible(); }));
    // The pick was already taken over when the list closed, so Escape has nothing left to discard.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Shown(0, method), "Photometrie (DIN 38405-9)");
    Save();
    EXPECT_EQ(Reopened()[0][method], "Photometrie (DIN 38405-9)");
}

// The settings name the list's items by code, in mixed case. The editor offers the readable texts,
// while the file stores the codes.
TEST_F(EntryWindow, APreparationListAssignedByCodesOffersItsItemsAndAStrayPasteIsReported)
{
    QByteArray settings = SampleSettings();
    // The settings are Windows-1252 bytes, where the micro sign is the single byte B5; the strings
    // compared below are Unicode.
    settings.replace(QByteArray("Probe A=ohne,\"Filtration 0,45 \xB5m\""), QByteArray("Probe A=OHNE,filt"));
    OpenSample(SampleTable(), settings);
    const int preparation = Column("PV");
    Click(0, preparation);
    Key(Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(View()->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // The empty first item comes ahead of the two assigned ones and allows the cell to be cleared.
    EXPECT_EQ(items, (QStringList{QString(), QStringLiteral("ohne"), QStringLiteral("Filtration 0,45 \u00B5m")}));
    Key(Qt::Key_Escape);

    // The first line is the text of an item and is saved as its code, FILT. The second line
    // matches no item: it is named in a message, and record 1 keeps OHNE.
    SetClipboard(QStringLiteral("Filtration 0,45 \u00B5m\nFILT"));
    Key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_FALSE(dialogs.Shown.isEmpty());
    EXPECT_TRUE(dialogs.Shown.back().Text.contains(QStringLiteral("FILT (")));
    Save();
    const TRows rows = Reopened();
    EXPECT_EQ(rows[0][preparation], "FILT");
    EXPECT_EQ(rows[1][preparation], "OHNE") << "a value no item matches keeps the cell";
}

// A notice must not take the focus: text typed straight after the Tab belongs in the next cell,
// the remark.
TEST_F(EntryWindow, TheLimitHintTakesNoKeyTypedAfterIt)
{
    OpenSample();
    const int limit = Column("Bestimmungsgrenze");
    const int remark = Column("Bemerkung");
    Click(0, limit);
    Type(QStringLiteral("0,5"));
    Key(Qt::Key_Tab);
    // The hint comes while the user types on: beside the work, the keys stay in the grid.
    QCoreApplication::processEvents();
    // One notice so far, and the editor of the remark still has the focus.
    EXPECT_EQ(dialogs.Notices, 1);
    ASSERT_NE(View()->ActiveEditor(), nullptr);
    EXPECT_TRUE(View()->ActiveEditor()->hasFocus());
    Type(QStringLiteral("pH 7"));
    Key(Qt::Key_Return);
    // A second limit in another record runs through the same path but must not raise the count
    // again.
    Click(2, limit);
    Type(QStringLiteral("0,1"));
    Key(Qt::Key_Tab);
    Type(QStringLiteral("klar"));
    Key(Qt::Key_Return);
    EXPECT_EQ(dialogs.Notices, 1) << "once per file";
    Save();
    const TRows rows = Reopened();
    EXPECT_EQ(rows[0][limit], "0,5");
    EXPECT_EQ(rows[0][remark], "pH 7");
    EXPECT_EQ(rows[2][limit], "0,1");
    EXPECT_EQ(rows[2][remark], "klar");
}

// A semicolon separates the fields of the file, so a typed one cannot be stored as it is. The save
// writes a comma for it and single quotes for double ones, and the cell then shows that text
// instead of what was typed.
TEST_F(EntryWindow, AfterASaveTheCellsShowWhatTheFileHolds)
{
    OpenSample();
    const int remark = Column("Bemerkung");
    Click(0, remark);
    Type(QStringLiteral("pH 7; \"tr\u00FCb\""));
    Key(Qt::Key_Return);
    Save();
    // The literal is split because the hex escape would otherwise take the following "b" as
    // another digit. FC is the u with umlaut in Windows-1252.
    EXPECT_EQ(Reopened()[0][remark], "pH 7, 'tr\xFC" "b'");
    EXPECT_EQ(Shown(0, remark), QStringLiteral("pH 7, 'tr\u00FCb'"));
}

// The red of a missing entry must stay visible under the selection colour, and a refused key must
// leave an explanation on the editor.
TEST_F(EntryWindow, TheMarkOfAMissingEntryShowsOnASelectedCellAndARefusedKeySaysWhy)
{
    OpenSample();
    const int gh = Column("GH");
    // A save with gaps marks them; the row selected after Enter keeps the red.
    Click(4, Column("Bemerkung"));
    // Any edit will do: it gives the save something to write, and Enter moves the highlight to
    // record 5, whose result is missing.
    Type(QStringLiteral("x"));
    Key(Qt::Key_Return);
    Save();
    EXPECT_TRUE(View()->IsRecordSelected(5));
    const QColor highlighted = CellColour(5, gh);
    // The selection may tint the red, so no exact colour is asked for, only red more than 40 above
    // green.
    EXPECT_GT(highlighted.red(), highlighted.green() + 40) << highlighted.name().toStdString();
    Click(2, gh);
    // Selects records 2 and 3. Record 6 lies outside and shows the plain mark, record 3 the mark
    // within a selection.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    const QColor unselected = CellColour(6, gh);
    EXPECT_GT(unselected.red(), unselected.green() + 40) << unselected.name().toStdString();
    const QColor marked = CellColour(3, gh);
    EXPECT_GT(marked.red(), marked.green() + 40) << marked.name().toStdString();

    // A letter in a result cell is refused, and the cell says why.
    Click(5, gh);
    // The less-than sign is a valid start of a result and opens the editor; of " BG" nothing may
    // be added to it.
    Type(QStringLiteral("<"));
    QWidget* editor = View()->ActiveEditor();
    ASSERT_NE(editor, nullptr);
    Type(QStringLiteral(" BG"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->text(), "<");
    EXPECT_TRUE(editor->toolTip().contains(QStringLiteral("Nachweisgrenze"))) << editor->toolTip().toStdString();
}

// Typing, paste, Delete and fill make four undo steps. Saving keeps them, and the save button
// follows whether the window differs from the file, whichever way it got there.
TEST_F(EntryWindow, UndoAndRedoTakeBackEveryKindOfEditOneActionAtATime)
{
    OpenSample();
    const int gh = Column("GH");
    const int remark = Column("Bemerkung");
    Click(0, gh);
    Type(QStringLiteral("1,5"));
    Key(Qt::Key_Return);
    Click(0, remark);
    SetClipboard(QStringLiteral("a\nb\nc"));
    Key(Qt::Key_V, Qt::ControlModifier);
    Click(1, remark);
    Key(Qt::Key_Delete);
    window->Measurements->AutoFillAM();
    Save();
    const QByteArray saved = DiskBytes();
    EXPECT_FALSE(window->btnSave->isEnabled());

    // The fill, the Delete and the paste, each as one step.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(window->btnSave->isEnabled()) << "the window now differs from the file";
    // The fill is the latest step, so it goes first and empties the method of record 2.
    EXPECT_EQ(Shown(2, Column("AM")), "");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Shown(1, remark), "b");
    Key(Qt::Key_Z, Qt::ControlModifier);
    // The paste covered three records, and one undo restores all of them: empty, "alt" and the
    // sample's own value. The typed 1,5 is an older step and stays.
    EXPECT_EQ(Shown(0, remark), "");
    EXPECT_EQ(Shown(1, remark), "alt");
    EXPECT_EQ(Shown(2, remark), SampleText(2, remark));
    EXPECT_EQ(Shown(0, gh), "1,5");
    // Redo back to what was saved: nothing left to save.
    Key(Qt::Key_Y, Qt::ControlModifier);
    // Ctrl+Shift+Z redoes just as Ctrl+Y does, so these three keys bring back paste, Delete and
    // fill.
    Key(Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(window->btnSave->isEnabled());
    EXPECT_EQ(Shown(2, Column("AM")), Shown(1, Column("AM")));
    // Four times now: the fill, the Delete, the paste and the typed result.
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    Save();
    EXPECT_EQ(Reopened(), SampleRows()) << "every step undone: the table as it came";
    // The file must also differ from the first save, which shows that the undone state was really
    // written.
    EXPECT_NE(DiskBytes(), saved);

    // An undo of an edit on another page shows that page.
    window->PageControl->setCurrentWidget(window->tshAdresse1);
    QLineEdit* address = FirstAddressLine();
    ASSERT_NE(address, nullptr);
    const QString old = address->text();
    address->setFocus();
    // Ten keys in one field, yet the single undo below has to take back the whole text.
    Type(QStringLiteral("Labor Nord"));
    window->PageControl->setCurrentWidget(window->tshMesswerte);
    Click(0, gh);
    // Pressed on the measurement page, although the latest edit was made on the address page.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->PageControl->currentWidget(), window->tshAdresse1);
    EXPECT_EQ(address->text(), old);
    EXPECT_FALSE(window->btnSave->isEnabled()) << "back to what was saved";
}

// The leading "* " of the title stands for unsaved changes. It is put on the title only, never on
// BaseCaption, from which it could not be told apart later.
TEST_F(EntryWindow, TheCaptionMarksUnsavedChangesAndTheStatusBarTellsTheSave)
{
    OpenSample();
    ASSERT_FALSE(window->BaseCaption.isEmpty()) << "taken when the window was first active";
    EXPECT_FALSE(window->windowTitle().startsWith(QStringLiteral("* ")));
    Click(0, Column("GH"));
    Type(QStringLiteral("5"));
    Key(Qt::Key_Return);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("* "))) << window->windowTitle().toStdString();
    EXPECT_FALSE(window->BaseCaption.startsWith(QStringLiteral("*")));
    Save();
    EXPECT_FALSE(window->windowTitle().startsWith(QStringLiteral("* ")));
    EXPECT_TRUE(window->windowTitle().endsWith(QDir::toNativeSeparators(lab)));
    // The time is matched by its shape, two digits, a colon and two digits, so the test does not
    // depend on the clock.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Gespeichert \\d\\d:\\d\\d$")).match(window->laSaved->text()).hasMatch())
        << window->laSaved->text().toStdString();
    // Undone back to the saved state: nothing to save, no mark.
    Key(Qt::Key_Z, Qt::ControlModifier);
    // The undo leaves the saved state and brings the mark back; the redo returns to that state and
    // removes it.
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("* ")));
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(window->windowTitle().startsWith(QStringLiteral("* ")));
}

// A method the record's list does not offer is kept as a pair of code and text. It must stay
// readable on the screen and reach the file unharmed.
TEST_F(EntryWindow, AStoredPairOutsideTheRecordsListShowsItsReadablePart)
{
    // Nitrat's list holds IC and PHOT; the file names the ICP-MS line for it.
    QByteArray table = SampleTable();
    table.replace(QByteArray("Probe A;TW26-A;Nitrat;mg/l;;;;;;;;;"),
                  QByteArray("Probe A;TW26-A;Nitrat;mg/l;;;;;ICP-MS (DIN EN ISO 17294-2);;;;"));
    OpenSample(table);
    const int method = Column("AM");
    // The model holds both parts, joined by a backslash, while the cell shows only the part before
    // it. Record 1 has a method from its list and shows the full text.
    EXPECT_EQ(Model()->CellText(0, method), QStringLiteral("ICPMS \\ ICP-MS (DIN EN ISO 17294-2)"));
    EXPECT_EQ(Shown(0, method), QStringLiteral("ICPMS"));
    EXPECT_EQ(Shown(1, method), QStringLiteral("Ionenchromatographie (DIN EN ISO 10304-1)"));
    // Saved unchanged.
    Click(0, Column("Bemerkung"));
    // An edit in another column gives the save something to write, so that the untouched method
    // goes through it too.
    Type(QStringLiteral("x"));
    Key(Qt::Key_Return);
    Save();
    // The file gets the text alone, as it was read, without the code.
    EXPECT_EQ(Reopened()[0][method], "ICP-MS (DIN EN ISO 17294-2)");
}

// Rows that jumped while values are entered would put the next key into the wrong record, so a
// sorted table keeps its order until it is sorted again.
TEST_F(EntryWindow, AnEditInASortedTableLeavesItsRowWhereItIs)
{
    OpenSample();
    const int gh = Column("GH");
    View()->sortByColumn(gh, Qt::AscendingOrder);
    ASSERT_TRUE(View()->horizontalHeader()->isSortIndicatorShown());
    const std::vector<int> order = View()->RecordsInDisplayOrder();
    const int first = order.front();
    ASSERT_TRUE(Model()->IsCellEmpty(first, gh)) << "empty cells sort first";
    // The first row shown is empty in the sorted column; its new value, 99, would belong at the
    // other end.
    Click(first, gh);
    SetClipboard(QStringLiteral("99\n98"));
    Key(Qt::Key_V, Qt::ControlModifier);
    Click(order[3], gh);
    Type(QStringLiteral("97"));
    // Enter follows the displayed order: from order[3] to order[4], where Delete then clears the
    // result.
    Key(Qt::Key_Return);
    Key(Qt::Key_Delete);
    EXPECT_EQ(View()->RecordsInDisplayOrder(), order) << "typing, paste and Delete move no row";
    EXPECT_FALSE(View()->horizontalHeader()->isSortIndicatorShown()) << "the order is no longer current";
    EXPECT_EQ(View()->FocusedRecord(), order[4]);
    // Sorting again puts the pasted values in their place.
    View()->sortByColumn(gh, Qt::AscendingOrder);
    EXPECT_TRUE(View()->horizontalHeader()->isSortIndicatorShown());
    // 99 is the largest result, so the record that was shown first now comes last.
    EXPECT_EQ(View()->RecordsInDisplayOrder().back(), first);
}

// The button is drawn on the focused cell before any editor exists, and one click on it must both
// open the editor and drop the list.
TEST_F(EntryWindow, AChoiceAnswerShowsItsDropDownButtonAndAClickOpensTheList)
{
    OpenSample();
    window->PageControl->setCurrentWidget(window->tshFragen);
    TGridTableView* answers = window->stgAnswers->EntryView();
    const int column = TQuestionsPage::tvAnswersAnswer;
    int record = -1;
    // Stops at the first answer whose editor has a list. An answer may have no editor properties,
    // hence the null check.
    for (int r = 0; r < window->stgAnswers->Model()->RecordCount() && record < 0; ++r) {
        const TCellEditorPropertiesPtr props = answers->PropertiesFor(r, column);
        if (props && props->HasDropDown())
            record = r;
    }
    ASSERT_GE(record, 0) << "the sample asks its first question with a list";
    answers->setFocus();
    ASSERT_TRUE(answers->FocusCell(record, column));
    const QModelIndex current = answers->currentIndex();
    EXPECT_TRUE(answers->ShowsDropDownButton(current));
    const QRect button = answers->DropDownButtonRect(answers->visualRect(current));
    QTest::mouseClick(answers->viewport(), Qt::LeftButton, {}, button.center());
    auto* combo = qobject_cast<QComboBox*>(answers->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([combo] { return combo->view()->isVisible(); }));
    // Closed here, so no popup is left open when the window is torn down.
    combo->hidePopup();
}

// The fixed columns are a second table view laid over the scrolled one. Place, width, focus and
// key movement of the two have to agree.
TEST_F(EntryWindow, TheFixedColumnsStayInViewAndTheKeysWalkAcrossThem)
{
    OpenSample();
    window->resize(660, 500);
    TGridTableView* view = View();
    // The narrower table gets its sideways scroll range once its layout has run.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->horizontalScrollBar()->maximum() > 0; }));
    ASSERT_EQ(view->FrozenColumnCount(), 4) << "sample, code, measurand and unit";
    QTableView* frozen = view->FrozenView();
    // Unscrolled, the table shows the fixed columns in their place itself.
    EXPECT_FALSE(frozen->isVisible());
    // Taken before any scrolling, as the place where the overlay must appear later.
    const int tableLeft = view->visualRect(Cell(0, Column("PName"))).left();
    Click(0, Column("GH"));
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(view->horizontalScrollBar()->value(), 0) << "the table scrolled sideways";
    ASSERT_TRUE(frozen->isVisible());
    // The two viewports have origins of their own, so the corner is compared by way of screen
    // coordinates.
    EXPECT_EQ(view->viewport()->mapFromGlobal(frozen->viewport()->mapToGlobal(QPoint(0, 0))).x(), tableLeft);
    int frozenWidth = 0;
    for (int position = 0; position < 4; ++position)
        frozenWidth += view->columnWidth(view->VisibleColumnsInOrder()[static_cast<std::size_t>(position)]);
    EXPECT_EQ(frozen->width(), frozenWidth);
    // A click on a frozen cell selects it and leaves the keys with the table.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {},
                      frozen->visualRect(frozen->model()->index(view->RowOfRecord(2), Column("MName"))).center());
    EXPECT_EQ(view->FocusedRecord(), 2);
    EXPECT_EQ(view->FocusedColumn(), Column("MName"));
    EXPECT_TRUE(view->hasFocus());
    EXPECT_GT(view->horizontalScrollBar()->value(), 0) << "a frozen cell needs no scrolling";
    Key(Qt::Key_End, Qt::ControlModifier);
    // Every cell the keys reach is in view: a frozen one in its place, any other clear of the frozen part.
    const std::vector<int> columns = view->VisibleColumnsInOrder();
    // Starts in the last column, so one press fewer than there are columns ends in the first. With
    // 10 columns that would be 9 presses.
    for (std::size_t step = 1; step < columns.size(); ++step) {
        Key(Qt::Key_Left);
        const QModelIndex current = view->currentIndex();
        const bool isFrozen = view->horizontalHeader()->visualIndex(current.column()) < view->FrozenColumnCount();
        if (!isFrozen) {
            // The table paints this cell itself; any further left it would lie under the overlay.
            EXPECT_GE(view->visualRect(current).left(), frozen->width()) << "column " << current.column();
        }
    }
    EXPECT_EQ(view->FocusedColumn(), columns.front());
    // Four steps from the first column cross the four fixed ones and reach the result column.
    for (int step = 0; step < 4; ++step)
        Key(Qt::Key_Right);
    EXPECT_EQ(view->FocusedColumn(), Column("GH"));
    // Once the table is scrolled back to its start the overlay is hidden and covers nothing, so
    // the bound drops to 0.
    EXPECT_GE(view->visualRect(view->currentIndex()).left(), frozen->isVisible() ? frozen->width() : 0);
}

// The undo history is shared by the pages: Ctrl+Z on the measurement page takes back an answer and
// brings its page to the front.
TEST_F(EntryWindow, AnAnswerIsUndoneOnTheQuestionsPage)
{
    OpenSample();
    window->PageControl->setCurrentWidget(window->tshFragen);
    TGridTableView* answers = window->stgAnswers->EntryView();
    const int column = TQuestionsPage::tvAnswersAnswer;
    // The first answer typed into a one-line editor.
    answers->setFocus();
    int record = -1;
    QString before;
    for (int r = 0; r < window->stgAnswers->Model()->RecordCount() && record < 0; ++r) {
        if (!answers->FocusCell(r, column))
            continue;
        // F2 shows which editor the answer has. A one-line editor ends the search and stays open
        // for the typing below; any other is closed with Escape before the next record.
        Key(Qt::Key_F2);
        if (qobject_cast<QLineEdit*>(answers->ActiveEditor())) {
            record = r;
            before = window->stgAnswers->Model()->CellText(r, column);
        } else if (answers->IsEditing()) {
            Key(Qt::Key_Escape);
        }
    }
    ASSERT_GE(record, 0);
    // With the cursor behind the old text the "1" is appended, so the answer is sure to change.
    Key(Qt::Key_End);
    Type(QStringLiteral("1"));
    Key(Qt::Key_Return);
    const QString typed = window->stgAnswers->Model()->CellText(record, column);
    ASSERT_NE(typed, before);
    window->PageControl->setCurrentWidget(window->tshMesswerte);
    View()->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->PageControl->currentWidget(), window->tshFragen);
    EXPECT_EQ(window->stgAnswers->Model()->CellText(record, column), before);
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(window->stgAnswers->Model()->CellText(record, column), typed);
}

// Undo and redo close the context menu. Finalizing ends all editing: the history is emptied, and
// keys reach neither the table nor the disk.
TEST_F(EntryWindow, ThePopupOffersUndoAfterItsOwnItemsAndAFinalizedFileHasNothingToUndo)
{
    // Without mandatory cells, so that the file can be finalized at once.
    QByteArray settings = SampleSettings();
    // Renaming the section heading keeps its options from being found.
    settings.replace(QByteArray("[Options]"), QByteArray("[NoOptions]"));
    OpenSample(SampleTable(), settings);
    QMenu* popup = PopupOf(View());
    ASSERT_NE(popup, nullptr);
    QStringList texts;
    for (QAction* action : popup->actions())
        if (!action->isSeparator() && action->isVisible())
            texts << action->text();
    // Five at least: three items up to Paste, which has index 2, and the undo and redo at the end.
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ(texts[2], window->StringConst(QStringLiteral("Paste")));
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("R\u00FCckg\u00E4ngig"));
    EXPECT_EQ(texts.back(), QStringLiteral("Wiederherstellen"));
    EXPECT_FALSE(window->Pages->UndoAction()->isEnabled());
    Click(0, Column("GH"));
    Type(QStringLiteral("2"));
    Key(Qt::Key_Return);
    EXPECT_TRUE(window->Pages->UndoAction()->isEnabled());

    // Finalizing leaves nothing to undo.
    dialogs.Answer({mrYes});
    window->btnFinalizeClick();
    ASSERT_TRUE(window->Finalized());
    EXPECT_FALSE(window->Pages->UndoAction()->isEnabled());
    // Taken after finalizing, which may itself change the files; from here on not one byte may
    // differ.
    const QByteArray finalized = DiskBytes();
    Key(Qt::Key_Z, Qt::ControlModifier);
    Click(0, Column("GH"));
    Type(QStringLiteral("9"));
    Key(Qt::Key_Delete);
    EXPECT_EQ(DiskBytes(), finalized);
    EXPECT_EQ(Model()->CellText(0, Column("GH")), "2");
}

} // namespace
