/*
 * Drives the measurements page as a user would, with keys, clicks, clipboard and dialogs, and
 * checks cells, file bytes and the change counter. The fixture tests begin with Open, after which
 * the shared document, window and page are ready; Focus picks a cell by record and column name,
 * and Cell or Background reads the outcome. A value goes from the editor into the grid, through
 * SaveMeasurements into the document, and through document.Save to disk. The window must be
 * destroyed before the document closes, because the page works on it. A ModalWatcher must exist
 * before the step that raises its dialog.
 */
#include "measurements_test_support.h"

#include "cell_editors.h"
#include "grid_popup.h"
#include "labfile_test_support.h"
#include "layout_file.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <sys/stat.h>

namespace {

// Text of every label of a dialog, joined by newlines.
QString DialogText(QWidget* dialog)
{
    QString text;
    // findChildren goes through the whole widget tree, so labels in nested panels count as well,
    // and hidden ones too. The order of the labels is not a promise to build on; callers look for
    // substrings only.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        text += label->text() + QLatin1Char('\n');
    return text;
}

// The button is found by its object name and not by its caption, so the interface language plays
// no part. The assertion leaves only this function: if the button is missing, the calling handler
// goes on and the dialog is still open.
void Press(QWidget* dialog, const char* button)
{
    auto* push = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(push, nullptr) << button;
    push->click();
}

// --- The table as shown ---------------------------------------------------------

TEST_F(MeasurementsPage, CaptionsFollowEveryRuleAndVisibility)
{
    Open(QStringLiteral("captions"));
    struct TCase {
        const char* Column;
        QString Caption;
        bool Shown;
    };
    // Keys are replaced inside a column name, not just when the whole name matches: GH_Cd becomes
    // the German text for GH plus "_Cd", and in CAMPHER the letters AM are replaced even in the
    // middle of the word, with C and PHER left around them. The entries marked [ColNames] get
    // their caption from the file instead.
    const TCase cases[] = {
        {"PName", GermanStringConstText("PName"), false},       // a sample description is there
        {"PBezeichnung", GermanStringConstText("PName"), true},
        {"MName", GermanStringConstText("MName"), false},       // HideMNameCol
        {"Beschreibung", GermanStringConstText("MName"), true},
        {"Unit", GermanStringConstText("Unit"), true},
        {"GH_Cd", GermanStringConstText("GH") + QStringLiteral("_Cd"), true},
        {"Cd_measurement_uncertainty", QStringLiteral("Cd_") + GermanStringConstText("MeasurementUncertainty"), true},
        {"CAMPHER", QStringLiteral("C") + GermanStringConstText("AM") + QStringLiteral("PHER"), true},
        {"Analysendatum", GermanStringConstText("Analysendatum"), true},
        {"Bemerkung", QStringLiteral("Anmerkung"), true},   // [ColNames]
        {"Pb", QStringLiteral("Blei (mg/kg)"), true},      // [ColNames] for a result
    };
    // The loop uses EXPECT and streams the column name, so one wrong caption does not hide the
    // others and the report says which column failed.
    for (const TCase& c : cases) {
        EXPECT_EQ(Caption(c.Column), c.Caption) << c.Column;
        EXPECT_EQ(Shown(c.Column), c.Shown) << c.Column;
    }
    EXPECT_EQ(page->laRingVersuch->text(), QStringLiteral("Boden 2026"));
    EXPECT_FALSE(page->panHint->isVisible()) << "no hints in the file";
}

// A name with markup is shown as it is written: no local picture, no hidden text.
TEST_F(MeasurementsPage, MarkupInTheComparisonNameIsShownAsText)
{
    const std::string name = "<img src=\"/usr/share/pixmaps/debian-logo.png\"><font color=white>Boden</font>";
    Open(QStringLiteral("captions"));
    // The name goes into the settings of the document that is already open, so LoadMeasurements
    // has to run again before the label can show it.
    document.Settings().WriteString("Namen", "RBezeichnung", name);
    page->LoadMeasurements();
    QLabel* label = page->laRingVersuch;
    ASSERT_EQ(label->text(), QString::fromStdString(name));
    // As text, every character takes room; as markup, only "Boden" would.
    EXPECT_GE(label->sizeHint().width(), label->fontMetrics().horizontalAdvance(label->text()));
}

TEST_F(MeasurementsPage, ResultHeadersAlignLikeTheirCells)
{
    Open(QStringLiteral("captions"));
    for (const char* column : {"GH_Cd", "Pb"}) {
        const QModelIndex cell = model()->index(0, Column(column));
        ASSERT_TRUE(cell.isValid()) << column;
        // The model answers for the header with an alignment of its own in result columns, and it
        // must be the same one the cells return; otherwise numbers and caption would stand at
        // different edges.
        const QVariant header = model()->headerData(Column(column), Qt::Horizontal, Qt::TextAlignmentRole);
        EXPECT_TRUE(header.value<Qt::Alignment>() & Qt::AlignRight) << column;
        EXPECT_EQ(header.value<Qt::Alignment>(), cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>()) << column;
    }
    // Other headers keep the header's own alignment.
    for (const char* column : {"PBezeichnung", "Unit", "Analysendatum"})
        EXPECT_FALSE(model()->headerData(Column(column), Qt::Horizontal, Qt::TextAlignmentRole).isValid()) << column;
}

TEST_F(MeasurementsPage, PreparationShownBeforeMethodAndTheFileOrderKeptOnSave)
{
    Open(QStringLiteral("page"));
    const std::vector<int> shown = view()->VisibleColumnsInOrder();
    // Index of a column in display order, which is not the file order: the file has AM before PV,
    // while the page shows PV directly to the left of AM. That is why the check below asks for a
    // distance of exactly one.
    const auto position = [&](const char* name) {
        return std::find(shown.begin(), shown.end(), Column(name)) - shown.begin();
    };
    EXPECT_EQ(position("PV") + 1, position("AM"));
    EXPECT_TRUE(page->panHint->isVisible());
    EXPECT_EQ(page->memHints->toPlainText(),
              QStringLiteral("Proben kühl lagern. Ergebnisse mit Komma oder Punkt. "));
    EXPECT_EQ(page->RecordCount(), 4);

    // In memory the pair form; on disk the right part, in file order.
    EXPECT_EQ(Cell(0, "AM"), QStringLiteral("DIN 38405 \\ D19"));
    EXPECT_EQ(Cell(0, "PV"), QStringLiteral("Filtration \\ F"));
    EXPECT_EQ(view()->DisplayText(0, Column("AM")), QStringLiteral("DIN 38405"));
    // Saving takes two steps: SaveMeasurements brings the page's cells into the document, and
    // document.Save writes the document to disk. The bytes are read after both.
    ASSERT_TRUE(page->SaveMeasurements());
    document.Save(QStringLiteral("Deutsch"));
    // The first line is cut out including its line break, so the CRLF is compared too. \xDF is the
    // single-byte form of the sharp s. The literal is split after it because a hex escape takes in
    // every hex digit that follows, and the e of "einheit" is one.
    EXPECT_EQ(ReadBytes(lab).left(ReadBytes(lab).indexOf('\n') + 1),
              QByteArray("PName;MName;Ma\xDF" "einheit;GH_Nitrat;Analysendatum;AM;PV;Bemerkung;"
                         "Bestimmungsgrenze;\r\n"));
    EXPECT_TRUE(ReadBytes(lab).contains("Probe A;Nitrat;mg/l;;01.02.2026;D19;F;;;\r\n"));
    EXPECT_EQ(changes, 0) << "loading and saving are no change";
}

TEST_F(MeasurementsPage, AssignedListsPerRecordAndOnlyTheEmptyItemWithoutAssignment)
{
    Open(QStringLiteral("assign"));
    // Descriptions of the choices offered for one cell. A column without a combo editor gives an
    // empty list, which differs from the list with one empty string, so the "no assignment" checks
    // also prove that a drop-down exists. The local props keeps the properties alive while their
    // items are read.
    const auto items = [&](int record, const char* column) {
        QStringList descriptions;
        const auto props = view()->PropertiesFor(record, Column(column));
        if (auto* combo = dynamic_cast<const TComboEditorProperties*>(props.get()))
            for (const auto& item : combo->Items)
                descriptions << item.Description;
        return descriptions;
    };
    // "ICP=M1" is allowed by its code and shows its name; "AAS=M2" by its name and shows its code.
    EXPECT_EQ(items(0, "AM"), (QStringList{QString(), QStringLiteral("ICP"), QStringLiteral("M2")}));
    EXPECT_EQ(items(1, "AM"), QStringList{QString()}) << "Zn has no assignment";
    EXPECT_EQ(items(0, "PV"), (QStringList{QString(), QStringLiteral("Aufschluss")}));
    EXPECT_EQ(items(2, "PV"), QStringList{QString()}) << "P2 has no assignment";

    // Chosen through the drop-down: stored in the pair form, written as the right part.
    Focus(0, "AM");
    QTest::keyClick(view(), Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(view()->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    view()->PostEdit();
    EXPECT_EQ(Cell(0, "AM"), QStringLiteral("AAS \\ M2"));
    EXPECT_GE(changes, 1);
    ASSERT_TRUE(page->SaveMeasurements());
    document.Save(QString());
    EXPECT_TRUE(ReadBytes(lab).contains("P1;Cd;;M2;;\r\n"));
}

TEST_F(MeasurementsPage, AClickOnTheDropDownButtonOpensTheRecordsList)
{
    Open(QStringLiteral("assign"));
    Focus(0, "AM");
    const QModelIndex current = view()->currentIndex();
    ASSERT_TRUE(view()->ShowsDropDownButton(current));
    // The button is not a widget of its own but an area of the cell. Its rectangle is derived from
    // visualRect, which uses viewport coordinates, and so the click has to go to the viewport and
    // not to the view.
    const QPoint button = view()->DropDownButtonRect(view()->visualRect(current)).center();
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, button);
    auto* combo = qobject_cast<QComboBox*>(view()->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }));
    // Three items for record 0: the empty one, ICP and M2.
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(changes, 0) << "opening the list changes nothing";
    // Escape closes the list without a choice, and PostEdit then ends the edit. The cell must
    // still be empty, so opening and leaving the list stores nothing.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    view()->PostEdit();
    EXPECT_EQ(Cell(0, "AM"), QString());
}

// --- Typing ---------------------------------------------------------------------

TEST_F(MeasurementsPage, ResultCellsTakeOnlyWhatTheMaskAllows)
{
    Open(QStringLiteral("page"));
    // Typed holds the keys sent one after another, Stored the text that must be in the cell after
    // Enter. The two differ where the mask drops a key.
    struct TCase {
        QString Typed;
        QString Stored;
    };
    // A key that does not fit is swallowed and typing goes on; the entry as a whole is not
    // refused. In "1,2,3" the second comma is dropped and the 3 still arrives, giving "1,23".
    // Comma and point share one place, so "1.2,3" becomes "1.23". At most two "<" are kept, and
    // none after a digit.
    const TCase cases[] = {
        {QStringLiteral("12,5"), QStringLiteral("12,5")},   {QStringLiteral("12.5"), QStringLiteral("12.5")},
        {QStringLiteral("<0,3"), QStringLiteral("<0,3")},   {QStringLiteral("<<0.2"), QStringLiteral("<<0.2")},
        {QStringLiteral(">100"), QStringLiteral(">100")},   {QStringLiteral("<<<1"), QStringLiteral("<<1")},
        {QStringLiteral("1a2b"), QStringLiteral("12")},     {QStringLiteral("1,2,3"), QStringLiteral("1,23")},
        {QStringLiteral("1.2,3"), QStringLiteral("1.23")},  {QStringLiteral("-4,5"), QStringLiteral("-4,5")},
        {QStringLiteral("5<"), QStringLiteral("5")},        {QStringLiteral("< 1"), QStringLiteral("<1")},
    };
    for (const TCase& c : cases) {
        Focus(1, "GH_Nitrat");
        QTest::keyClick(view(), Qt::Key_F2);
        auto* edit = qobject_cast<QLineEdit*>(view()->ActiveEditor());
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->alignment() & Qt::AlignRight);
        // One cell serves all the cases, so the text left by the previous case has to go before
        // the new keys are sent.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, c.Typed);
        QTest::keyClick(edit, Qt::Key_Return);
        // The wait runs the event loop until the editor has closed, so the cell is read after the
        // value was taken over.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view()->IsEditing(); }));
        EXPECT_EQ(Cell(1, "GH_Nitrat"), c.Stored) << c.Typed.toStdString();
    }
    EXPECT_GT(changes, 0);
}

TEST_F(MeasurementsPage, EnterMovesDownAndRightAtTheEndMovesToTheNextCell)
{
    Open(QStringLiteral("page"));
    Focus(1, "GH_Nitrat");
    QTest::keyClick(view(), Qt::Key_F2);
    ASSERT_NE(qobject_cast<QLineEdit*>(view()->ActiveEditor()), nullptr);
    // Moves the caret to the end without selecting anything, so the 7 is appended and "12,5"
    // becomes "12,57". With the text selected it would be replaced.
    qobject_cast<QLineEdit*>(view()->ActiveEditor())->end(false);
    QTest::keyClicks(view()->ActiveEditor(), QStringLiteral("7"));
    QTest::keyClick(view()->ActiveEditor(), Qt::Key_Return);
    // Enter must move the focus to the next row as displayed. The rest of the test works in that
    // row, hence an assertion that stops the test here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->FocusedRecord() == view()->RecordAtRow(2); }));
    EXPECT_EQ(Cell(1, "GH_Nitrat"), QStringLiteral("12,57"));

    const std::vector<int> shown = view()->VisibleColumnsInOrder();
    // The neighbour is taken from the display order, since that is the way the right arrow moves.
    // This needs GH_Nitrat to be visible and to have a column after it.
    const auto next = *(std::find(shown.begin(), shown.end(), Column("GH_Nitrat")) + 1);
    QTest::keyClick(view(), Qt::Key_F2);
    auto* edit = qobject_cast<QLineEdit*>(view()->ActiveEditor());
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("3"));
    // From the start of the one-character text "3", the first Right moves the caret from 0 to 1,
    // which is still a move inside the editor. Only the second one, pressed at the end, leaves the
    // cell, and leaving stores the 3.
    edit->home(false);
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_EQ(view()->FocusedColumn(), Column("GH_Nitrat")) << "not at the end yet";
    QTest::keyClick(edit, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view()->FocusedColumn() == next; }));
    EXPECT_EQ(Cell(2, "GH_Nitrat"), QStringLiteral("3"));
}

TEST_F(MeasurementsPage, DatesInEveryShortFormAndASlipKeepsTheEditorOpen)
{
    Open(QStringLiteral("page"));
    struct TCase {
        QString Typed;
        QString Stored; // empty: refused, the editor stays open and the cell keeps its date
    };
    // Accepted forms are stored as dd.mm.yyyy: "5.3.2026" gains its zeros, "6.3.26" its century,
    // and "280226" is read as day, month and year without separators. The first case has to be a
    // valid one, because the refused case after it compares the cell with the date stored before.
    const TCase cases[] = {
        {QStringLiteral("5.3.2026"), QStringLiteral("05.03.2026")},
        {QStringLiteral("31.02.2026"), QString()},
        {QStringLiteral("6.3.26"), QStringLiteral("06.03.2026")},
        {QStringLiteral("Montag"), QString()},
        {QStringLiteral("280226"), QStringLiteral("28.02.2026")},
    };
    // Last date that was accepted. After "31.02.2026" the cell must still hold "05.03.2026", after
    // "Montag" still "06.03.2026".
    QString kept;
    for (const TCase& c : cases) {
        Focus(1, "Analysendatum");
        QTest::keyClick(view(), Qt::Key_F2);
        auto* edit = qobject_cast<QLineEdit*>(view()->ActiveEditor());
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, c.Typed);
        QTest::keyClick(edit, Qt::Key_Return);
        if (c.Stored.isEmpty()) {
            // Checked without a wait, since a refused entry leaves the editor as it is. The
            // tooltip must then have a text.
            EXPECT_TRUE(view()->IsEditing()) << c.Typed.toStdString();
            EXPECT_FALSE(edit->toolTip().isEmpty());
            // Escape gives up the refused text and closes the editor, so that the next case can
            // open a new one on the same cell.
            QTest::keyClick(edit, Qt::Key_Escape);
            EXPECT_EQ(Cell(1, "Analysendatum"), kept) << c.Typed.toStdString();
            continue;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view()->IsEditing(); }));
        EXPECT_EQ(Cell(1, "Analysendatum"), c.Stored) << c.Typed.toStdString();
        kept = c.Stored;
    }
    // A date the file holds stays as it is when its editor is only opened.
    Type(2, "Analysendatum", QStringLiteral("1.2.26"));
    // Type has put "1.2.26" into the cell as it is; through the editor it would have become
    // "01.02.2026", as "6.3.26" did above. Enter without a change must therefore not rewrite the
    // text.
    Focus(2, "Analysendatum");
    QTest::keyClick(view(), Qt::Key_F2);
    ASSERT_NE(view()->ActiveEditor(), nullptr);
    QTest::keyClick(view()->ActiveEditor(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view()->IsEditing(); }));
    EXPECT_EQ(Cell(2, "Analysendatum"), QStringLiteral("1.2.26"));
}

TEST_F(MeasurementsPage, TheLimitHintComesOnceAfterTheFirstLimitIsTyped)
{
    Open(QStringLiteral("page"));
    QString hint;
    // Installed before the first key, because the hint is modal and has to be answered while the
    // edit is still being finished. The text is copied into hint, since the dialog is gone when it
    // is checked.
    ModalWatcher watcher([&](QWidget* dialog) {
        hint = DialogText(dialog);
        Press(dialog, "OK");
    });
    // The first value brings the hint, the second must not. The awaited count is therefore 1 in
    // both rounds, together with the value just typed.
    for (const QString& typed : {QStringLiteral("0,1"), QStringLiteral("0,2")}) {
        Focus(1, "Bestimmungsgrenze");
        QTest::keyClick(view(), Qt::Key_F2);
        auto* edit = qobject_cast<QLineEdit*>(view()->ActiveEditor());
        ASSERT_NE(edit, nullptr);
        // F2 puts the caret after the text: replace it as a user would.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.Count() == 1 && Cell(1, "Bestimmungsgrenze") == typed; }))
            << watcher.Count() << " " << Cell(1, "Bestimmungsgrenze").toStdString();
    }
    // Fires the keyboard handler's timer now instead of waiting for it, so that a second hint
    // coming from there would be counted by the check that follows.
    FireTimer(page->stgInput->KeyboardHandler()->MoveTimer());
    EXPECT_EQ(watcher.Count(), 1) << "once per run";
    EXPECT_TRUE(hint.contains(QStringLiteral("Werte kleiner Bestimmungsgrenze mit < BG"))) << hint.toStdString();
}

// --- Fill, clear and locked files ---------------------------------------------

TEST_F(MeasurementsPage, FillTakesTheLastValueDownAndClearEmptiesTheColumn)
{
    Open(QStringLiteral("page"));
    // AM: D19, -, I1, -  (records in file order)
    page->AutoFillAM();
    // Each filled cell is the source for the empty ones below it until the next filled cell: D19,
    // -, I1, - becomes D19, D19, I1, I1. Record 2 keeps its own value.
    EXPECT_EQ(Cell(1, "AM"), QStringLiteral("DIN 38405 \\ D19"));
    EXPECT_EQ(Cell(2, "AM"), QStringLiteral("ISO 10304 \\ I1"));
    EXPECT_EQ(Cell(3, "AM"), QStringLiteral("ISO 10304 \\ I1"));
    // One command reports one change, however many cells it filled; here there were two.
    EXPECT_EQ(changes, 1) << "a fill that changed cells can be saved";
    // ClearSP empties the PV column, while the two commands ending in AM work on the AM column.
    page->ClearSP();
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(Cell(r, "PV"), QString());
    EXPECT_EQ(changes, 2);
    // The same command on an empty column must not report a change, or the file would count as
    // modified for nothing.
    page->ClearSP();
    EXPECT_EQ(changes, 2) << "nothing left to clear";

    // Fill with an empty first record: empty down to the first filled one.
    page->ClearAM();
    Type(2, "AM", QStringLiteral("ISO 10304 \\ I1"));
    page->AutoFillAM();
    EXPECT_EQ(Cell(0, "AM"), QString());
    EXPECT_EQ(Cell(1, "AM"), QString());
    EXPECT_EQ(Cell(3, "AM"), QStringLiteral("ISO 10304 \\ I1"));

    // The popup carries the items: paste third, the four commands at the end.
    view()->setFocus();
    TExpressGridPopup* popup = page->stgInput->Popup();
    ASSERT_NE(popup, nullptr);
    const QList<QAction*> items = popup->actions();
    // Seven is the least number at which the third item and the last four cannot overlap.
    ASSERT_GE(items.size(), 7);
    EXPECT_EQ(items[2], page->PasteAction());
    EXPECT_EQ(items[2]->text(), GermanStringConstText("Paste"));
    // mid with size minus 4 takes the last four actions, so their order among themselves is
    // checked as well: fill and clear for PV, then fill and clear for AM.
    EXPECT_EQ(items.mid(items.size() - 4),
              (QList<QAction*>{page->FillSPAction(), page->ClearSPAction(), page->FillAMAction(),
                               page->ClearAMAction()}));
    EXPECT_TRUE(page->FillAMAction()->isVisible());
}

TEST_F(MeasurementsPage, AFinalizedFileRefusesEditingFillClearAndPaste)
{
    // The section passed to Open makes this a finalized document, while the data are those of the
    // other "page" tests. The cell values expected below are thus the ones the file starts with.
    Open(QStringLiteral("page"), "[Abschluss]\r\nAbschluss=1\r\nDatum=2026-03-01\r\n");
    ASSERT_TRUE(document.IsFinalized());
    EXPECT_TRUE(page->EditingLocked());
    Focus(1, "GH_Nitrat");
    QTest::keyClick(view(), Qt::Key_F2);
    EXPECT_FALSE(view()->IsEditing());
    // A character key is the second way into an editor beside F2, so it is tried separately.
    QTest::keyClick(view(), Qt::Key_5);
    EXPECT_FALSE(view()->IsEditing());
    page->AutoFillAM();
    page->ClearSP();
    // A fill that worked would have copied D19 from record 0 into this empty cell, and a working
    // clear would have emptied PV in record 0. These two cells are enough to show that both
    // commands did nothing.
    EXPECT_EQ(Cell(1, "AM"), QString());
    EXPECT_EQ(Cell(0, "PV"), QStringLiteral("Filtration \\ F"));
    QGuiApplication::clipboard()->setText(QStringLiteral("9"));
    // No dialog is expected here. The handler is there so that an unwanted one gets closed and
    // counted instead of blocking the test.
    ModalWatcher watcher([](QWidget* dialog) { Press(dialog, "OK"); });
    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Cell(1, "GH_Nitrat"), QStringLiteral("12,5"));
    EXPECT_EQ(watcher.Count(), 0) << "no question when nothing is writable";
    EXPECT_EQ(changes, 0);
    Focus(0, "AM");
    EXPECT_FALSE(view()->ShowsDropDownButton(view()->currentIndex())) << "no list to open";
}

TEST_F(MeasurementsPage, AReadOnlyFileRefusesEditing)
{
    Open(QStringLiteral("page"));
    // The page is a child of the window and works on the document, so the window is destroyed
    // before the document closes. From here on the page pointer is stale until check assigns a new
    // one.
    window.reset();
    document.Close();
    // What the page does with the file it may only read; exit code 0 when all is right.
    const auto check = [this] {
        // The file is opened anew because write access is found out when opening; the permissions
        // therefore have to be set before check runs.
        document.Open(lab);
        // Each failing step returns its own number instead of using a test assertion, because
        // check may run in a child process, where the exit code is what the parent gets to see.
        if (!document.ReadOnlyMode())
            return 1;
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        page = new T_Measurements(document, DefaultMeasurementsServices(&GermanStringConstText), window.get());
        layout->addWidget(page);
        QObject::connect(page, &T_Measurements::Changed, [this] { ++changes; });
        page->LoadMeasurements();
        window->show();
        if (!page->EditingLocked())
            return 2;
        view()->FocusCell(1, Column("GH_Nitrat"));
        QTest::keyClick(view(), Qt::Key_F2);
        if (view()->IsEditing())
            return 3;
        page->ClearSP();
        page->AutoFillAM();
        // The same two witness cells as for a finalized file: PV in record 0 would be emptied by a
        // clear, AM in record 1 would be filled by a fill.
        if (Cell(0, "PV") != QStringLiteral("Filtration \\ F") || !Cell(1, "AM").isEmpty())
            return 4;
        QGuiApplication::clipboard()->setText(QStringLiteral("9"));
        QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
        if (Cell(1, "GH_Nitrat") != QStringLiteral("12,5") || changes != 0)
            return 5;
        // The window goes before the function returns, so the page is gone while the document
        // still exists.
        window.reset();
        return 0;
    };
    // Permission bits do not hold root back, so for root the file would not open as read-only and
    // check would end with 1.
    if (labfile_test::RunningAsRoot()) {
        // Root may write any file; a user who may only read it is the real case.
        if (!labfile_test::FoldersAboveOpenToAll(dir.path().toStdString()))
            GTEST_SKIP() << "the user nobody cannot reach " << dir.path().toStdString();
        ::chmod(dir.path().toLocal8Bit().constData(), 0755);
        ::chmod(lab.toLocal8Bit().constData(), 0444);
        ::chmod(dir.filePath(QStringLiteral("page.LA2")).toLocal8Bit().constData(), 0444);
        // Changing the user affects the whole process, hence the child. The folder was opened to
        // others beforehand, because a temporary directory is made for its owner alone and the
        // other user could not even reach the files in it.
        EXPECT_EQ(labfile_test::RunInChild([&] {
                      labfile_test::BecomeNobody();
                      return check();
                  }),
                  0);
    } else {
        ::chmod(lab.toLocal8Bit().constData(), 0444);
        // An ordinary user is already bound by the 0444 set above, so check can run in this
        // process.
        EXPECT_EQ(check(), 0);
    }
}

TEST_F(MeasurementsPage, SampleCodesFixedUnlessTheFileAllowsThem)
{
    Open(QStringLiteral("codes"));
    // The column is fixed as long as the file says nothing about it. That shows twice: in a
    // background colour of its own, and in F2 opening no editor.
    EXPECT_TRUE(page->IsFixedColumn(Column("PCode")));
    EXPECT_TRUE(Background(0, "PCode").isValid()) << "drawn in the fixed style";
    Focus(0, "PCode");
    QTest::keyClick(view(), Qt::Key_F2);
    EXPECT_FALSE(view()->IsEditing());
}

TEST_F(MeasurementsPage, SampleCodesEditableWhenTheFileAllowsThem)
{
    // The same data as in the test before, with only this section added, so the different outcome
    // comes from the setting alone.
    Open(QStringLiteral("codes"), "[ProbenCode]\r\nPCode=1\r\n");
    ASSERT_TRUE(document.SampleCodesEditable());
    EXPECT_FALSE(page->IsFixedColumn(Column("PCode")));
    EXPECT_FALSE(Background(0, "PCode").isValid());
    Focus(0, "PCode");
    QTest::keyClick(view(), Qt::Key_F2);
    ASSERT_TRUE(view()->IsEditing());
    QTest::keyClicks(view()->ActiveEditor(), QStringLiteral("X-7"));
    QTest::keyClick(view()->ActiveEditor(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Cell(0, "PCode") == QStringLiteral("X-7"); }));
}

// --- Mandatory cells ----------------------------------------------------------

TEST_F(MeasurementsPage, ThreeFlagsMarkAfterACheckAndTheMarksSurviveSorting)
{
    // The marks follow a cycle: nothing is marked on loading, CheckBeforeFinalize sets them, and
    // filling a cell takes its own mark away without another check.
    Open(QStringLiteral("three_flags"));
    EXPECT_FALSE(Background(0, "Ergebnis1").isValid()) << "no mark before a check";
    QString box;
    {
        // The watcher lives only in this block, so its count belongs to this one check.
        ModalWatcher watcher([&](QWidget* dialog) {
            box = DialogText(dialog);
            Press(dialog, "OK");
        });
        EXPECT_FALSE(page->CheckBeforeFinalize());
        EXPECT_EQ(watcher.Count(), 1);
    }
    EXPECT_TRUE(box.contains(QStringLiteral("Die Datei kann nicht abgeschlossen werden")));
    EXPECT_FALSE(box.contains(QStringLiteral("Zeile"))) << "no record is partly filled";
    // S1/Cd: the first and third named columns; S2/Cd: the first two.
    EXPECT_TRUE(Background(0, "Ergebnis1").isValid());
    EXPECT_FALSE(Background(0, "Ergebnis2").isValid());
    EXPECT_TRUE(Background(0, "Ergebnis3").isValid());
    EXPECT_TRUE(Background(2, "Ergebnis2").isValid());
    EXPECT_FALSE(Background(2, "Ergebnis1").isValid()) << "filled";
    EXPECT_FALSE(Background(1, "Ergebnis1").isValid()) << "S1/Pb has no flags";
    // The two tints alternate by row position.
    EXPECT_EQ(Background(0, "Ergebnis1"), QColor(255, 130, 152));

    // Sorted by the sample name descending: the marks stay with their records.
    view()->sortByColumn(Column("Ergebnis1"), Qt::DescendingOrder);
    // Makes sure the sort really moved record 0. If it had stayed in row 0, marks tied to rows
    // instead of records would pass the following checks unnoticed.
    EXPECT_NE(view()->RowOfRecord(0), 0);
    EXPECT_TRUE(Background(0, "Ergebnis1").isValid());
    EXPECT_TRUE(Background(2, "Ergebnis2").isValid());
    EXPECT_FALSE(Background(3, "Ergebnis1").isValid());
    // The tint belongs to the row and the mark to the record, so after sorting the expected colour
    // is worked out from the new row: the lighter red in even rows, the darker one in odd rows.
    const bool even = view()->RowOfRecord(0) % 2 == 0;
    EXPECT_EQ(Background(0, "Ergebnis1"), even ? QColor(255, 130, 152) : QColor(255, 83, 113));

    // Filling a marked cell removes its mark at once; a blank counts as filled.
    Type(0, "Ergebnis1", QStringLiteral(" "));
    EXPECT_FALSE(Background(0, "Ergebnis1").isValid());
    Type(0, "Ergebnis3", QStringLiteral("1"));
    Type(2, "Ergebnis2", QStringLiteral("2"));
    // Three cells were marked: Ergebnis1 and Ergebnis3 of record 0 and Ergebnis2 of record 2. All
    // of them are filled now, so the check succeeds.
    EXPECT_TRUE(page->CheckBeforeFinalize());
}

TEST_F(MeasurementsPage, RowRuleCountsTheHiddenMethodColumnAndWarnsOnSave)
{
    Open(QStringLiteral("row_rule"));
    EXPECT_FALSE(Shown("AM")) << "no method list";
    QString box;
    {
        ModalWatcher watcher([&](QWidget* dialog) {
            box = DialogText(dialog);
            Press(dialog, "OK");
        });
        // Returns true although a dialog appears: a partly filled row is a warning when saving and
        // does not stop it. CheckBeforeFinalize, by contrast, returns false for missing values.
        EXPECT_TRUE(page->SaveMeasurements());
        EXPECT_EQ(watcher.Count(), 1);
    }
    EXPECT_TRUE(box.contains(QStringLiteral("Die Datei wurde gespeichert")));
    // Either language version of the sentence is accepted, so the test does not depend on which
    // one the message uses.
    EXPECT_TRUE(box.contains(QStringLiteral("Bitte lassen Sie entweder die gesamte Zeile leer")) ||
                box.contains(QStringLiteral("Please either leave the whole row empty")));
    // Record 0 is partly filled: every empty editable cell turns red, the remark too.
    EXPECT_TRUE(Background(0, "Analysendatum").isValid());
    EXPECT_TRUE(Background(0, "Bemerkung").isValid());
    // This cell holds a value. In a partly filled record only the empty cells are marked.
    EXPECT_FALSE(Background(0, "Ergebnis").isValid());
    // Record 2 has everything but the hidden method: partly filled as well.
    EXPECT_TRUE(Background(2, "AM").isValid());
    EXPECT_FALSE(Background(1, "Ergebnis").isValid()) << "an empty record is complete";
    EXPECT_EQ(page->GHValuesComplete(), true) << "no GH values required";
}

TEST_F(MeasurementsPage, ACharacterTheFileCannotHoldIsRefusedBeforeAnythingIsWritten)
{
    Open(QStringLiteral("page"));
    // U+03A9, the Greek capital omega, has no place in the single-byte encoding of the file. The
    // good value in record 1 is there to show that the save is refused as a whole and not just for
    // the bad row.
    Type(0, "Bemerkung", QStringLiteral("5 \u03A9"));
    Type(1, "Bemerkung", QStringLiteral("ok"));
    QString box;
    {
        ModalWatcher watcher([&](QWidget* dialog) {
            box = DialogText(dialog);
            Press(dialog, "OK");
        });
        EXPECT_FALSE(page->SaveMeasurements());
    }
    // The message counts rows from 1, so record 0 is "Zeile 1". It also names the column, which
    // lets the user find the cell.
    EXPECT_TRUE(box.contains(QStringLiteral("Zeile 1")) && box.contains(QStringLiteral("Bemerkung")))
        << box.toStdString();
    // Reads the document and not the page: the valid "ok" of record 1 must not have arrived there
    // either. After the bad character is replaced, the same cell holds it.
    EXPECT_EQ(document.Table().Cell(1, Column("Bemerkung")), "") << "nothing written";
    EXPECT_EQ(Cell(0, "Bemerkung"), QStringLiteral("5 \u03A9")) << "nothing lost";
    Type(0, "Bemerkung", QStringLiteral("5 Ohm"));
    EXPECT_TRUE(page->SaveMeasurements());
    EXPECT_EQ(document.Table().Cell(1, Column("Bemerkung")), "ok");
}

// --- Paste through the clipboard -------------------------------------------

class MeasurementsPaste : public MeasurementsPage {
protected:
    // Pastes the way a user does, by Ctrl+V on the view. The target is the focused cell or the
    // selection, so Focus or Select has to come first.
    void Paste(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    }
    // Selects a rectangle of cells. Records are translated to rows because sorting can separate
    // the two; the first record must be displayed above the last, and the first column must come
    // before the last. Focus comes first, since the selection is set separately from the current
    // cell and replaces whatever was selected.
    void Select(int firstRecord, const char* firstColumn, int lastRecord, const char* lastColumn)
    {
        Focus(firstRecord, firstColumn);
        const QModelIndex a = view()->model()->index(view()->RowOfRecord(firstRecord), Column(firstColumn));
        const QModelIndex b = view()->model()->index(view()->RowOfRecord(lastRecord), Column(lastColumn));
        view()->selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect);
    }
};

TEST_F(MeasurementsPaste, OneValueOneCellThenBroadcastOverASelection)
{
    Open(QStringLiteral("three_flags"));
    Focus(0, "Ergebnis1");
    // The line break at the end closes the row and does not start a second one, so the cell below
    // stays empty.
    Paste(QStringLiteral("4,2\r\n"));
    EXPECT_EQ(Cell(0, "Ergebnis1"), QStringLiteral("4,2"));
    EXPECT_EQ(Cell(1, "Ergebnis1"), QString());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("4,2\r\n")) << "the clipboard stays as it was";

    Select(0, "Ergebnis2", 2, "Ergebnis3");   // three rows, two columns, one of them filled
    ModalWatcher watcher([](QWidget* dialog) { Press(dialog, "OK"); });
    // One value over a selection of several cells goes into each of them, here 3 x 2 = 6 cells.
    // Record 3 lies outside and stays empty.
    Paste(QStringLiteral("7"));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Cell(r, "Ergebnis2"), QStringLiteral("7")) << r;
        EXPECT_EQ(Cell(r, "Ergebnis3"), QStringLiteral("7")) << r;
    }
    EXPECT_EQ(Cell(3, "Ergebnis2"), QString());
    EXPECT_EQ(watcher.Count(), 1) << "record 2 held a value: asked once";
}

TEST_F(MeasurementsPaste, CopiedHeaderDroppedBlockCutAndFixedColumnSkipped)
{
    Open(QStringLiteral("three_flags"));
    // Our own header row, then a block wider and longer than what is right and below.
    Focus(2, "Ergebnis2");
    ModalWatcher watcher([](QWidget* dialog) { Press(dialog, "OK"); });
    // The first row repeats the column captions and is dropped. From Ergebnis2 there are three
    // columns to the right edge, so 1, 2, 3 and 6, 7, 8 are stored while 4, 5, 9 and 10 fall away.
    // The rows start at record 2 of 0 to 3, so the row with 11 and 12 has no record left.
    Paste(QStringLiteral("Ergebnis2\tErgebnis3\r\n1\t2\t3\t4\t5\r\n6\t7\t8\t9\t10\r\n11\t12\r\n"));
    EXPECT_EQ(Cell(2, "Ergebnis2"), QStringLiteral("1"));
    EXPECT_EQ(Cell(2, "Ergebnis3"), QStringLiteral("2"));
    EXPECT_EQ(Cell(2, "Bemerkung"), QStringLiteral("3"));
    EXPECT_EQ(Cell(3, "Ergebnis2"), QStringLiteral("6"));
    EXPECT_EQ(Cell(3, "Bemerkung"), QStringLiteral("8"));
    EXPECT_EQ(page->RecordCount(), 4) << "no record appended";
    EXPECT_EQ(model()->RecordCount(), 4);

    // Starting on a fixed column: its field is used up, the next goes on.
    Focus(0, "MName");
    // Pb meets the fixed column MName and is used up there without being stored; kg, 5,5 and x go
    // to the columns after it. If the fixed column were skipped without using its field, the
    // values would all shift by one.
    Paste(QStringLiteral("Pb\tkg\t5,5\tx"));
    EXPECT_EQ(Cell(0, "MName"), QStringLiteral("Cd"));
    EXPECT_EQ(Cell(0, "Einheit"), QStringLiteral("kg"));
    EXPECT_EQ(Cell(0, "Ergebnis1"), QStringLiteral("5,5"));
    // The mask works on keys in the editor. A paste does not pass through it, so the letter stays.
    EXPECT_EQ(Cell(0, "Ergebnis2"), QStringLiteral("x")) << "letters stored as pasted";
}

TEST_F(MeasurementsPaste, MethodsByDescriptionNotByCodeAndBadDatesReported)
{
    Open(QStringLiteral("page"));
    QString box;
    ModalWatcher watcher([&](QWidget* dialog) {
        // Text is appended, because one paste can bring two dialogs in turn: the question about
        // overwriting and then the report of what could not be used.
        box += DialogText(dialog);
        Press(dialog, "OK");
    });
    Focus(1, "AM");
    // "ISO 10304" is the description of an AM item and is stored as the full pair. "D19" is a code
    // and not a description, so it is refused and listed in the report, and record 2 keeps what it
    // had.
    Paste(QStringLiteral("ISO 10304\r\nD19"));
    EXPECT_EQ(Cell(1, "AM"), QStringLiteral("ISO 10304 \\ I1"));
    EXPECT_EQ(Cell(2, "AM"), QStringLiteral("ISO 10304 \\ I1"))
        << "the stored code matches no description: reported, and the cell keeps its value";
    EXPECT_TRUE(box.contains(QStringLiteral("Sollen bereits vorhandene Daten")));
    EXPECT_TRUE(box.contains(QStringLiteral("D19 (")));

    // Emptied so that the checks below see only the dialogs of the second paste.
    box.clear();
    Focus(1, "Analysendatum");
    // A field that fails does not stop the paste: the impossible date leaves its cell empty, while
    // the field beside it and the row below are still stored. The second field lands in PV and not
    // in AM because columns are taken in display order.
    Paste(QStringLiteral("31.02.2026\tF\r\n3.4.2026"));
    EXPECT_EQ(Cell(1, "Analysendatum"), QString());
    EXPECT_EQ(Cell(1, "PV"), QStringLiteral("Filtration \\ F")) << "pasted after the failing field";
    EXPECT_EQ(Cell(2, "Analysendatum"), QStringLiteral("03.04.2026"));
    EXPECT_TRUE(box.contains(QStringLiteral("Ungültige Daten beim Einfügen aus der Zwischenablage: ")));
    EXPECT_TRUE(box.contains(QStringLiteral("31.02.2026 (Analysendatum)")));
    EXPECT_EQ(changes, 2) << "a paste that ends in its error report still marks the file changed";
}

TEST_F(MeasurementsPaste, ShiftInsertPastesAndOneMegabyteOfBinaryStoresOnlyText)
{
    Open(QStringLiteral("three_flags"));
    Focus(1, "Bemerkung");
    QGuiApplication::clipboard()->setText(QStringLiteral("ok"));
    QTest::keyClick(view(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Cell(1, "Bemerkung"), QStringLiteral("ok"));
    // The count stays at 1 from the first paste, so the extra modifier must keep the key from
    // pasting.
    QTest::keyClick(view(), Qt::Key_Insert, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(changes, 1) << "Alt+Shift+Insert is no paste key";

    // Ctrl+V in an open editor pastes once, through the page, and closes the editor.
    Focus(3, "Bemerkung");
    QTest::keyClick(view(), Qt::Key_F2);
    ASSERT_TRUE(view()->IsEditing());
    // The key goes to the open editor and not to the view. The editor must hand it on, as its own
    // paste would put the text into the line and stay open.
    QTest::keyClick(view()->ActiveEditor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(view()->IsEditing());
    EXPECT_EQ(Cell(3, "Bemerkung"), QStringLiteral("ok"));

    // About a million replacement characters, which is what undecodable bytes turn into as text. A
    // tab stands at every 97th place, starting at index 96, so the first field has exactly 96
    // characters. There is no line break, so it is one single row.
    QString big(1 << 20, QChar(0xFFFD));
    for (int i = 96; i < big.size(); i += 97)
        big[i] = QLatin1Char('\t');
    // Answers whatever the paste may ask or report. The number of dialogs does not matter in this
    // test.
    ModalWatcher watcher([](QWidget* dialog) { Press(dialog, "OK"); });
    Focus(0, "Ergebnis1");
    Paste(big);
    EXPECT_EQ(model()->RecordCount(), 4);
    EXPECT_EQ(Cell(0, "Ergebnis1"), big.left(96)) << "stored as pasted";
}

TEST_F(MeasurementsPaste, OverwriteQuestionTickedOkIsRememberedCancelNever)
{
    Open(QStringLiteral("three_flags"));
    int asked = 0;
    // Builds a handler that ticks the box and then presses the given button. The returned lambda
    // outlives this call, so button is copied into it, while asked is taken by reference because
    // the count goes on across both watchers.
    const auto answer = [&](const char* button) {
        return [&asked, button](QWidget* dialog) {
            ++asked;
            auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("__DSA_CheckBox"));
            ASSERT_NE(box, nullptr);
            // Ticked before the button is pressed, since the press ends the dialog and its state
            // is read with that answer.
            box->setChecked(true);
            Press(dialog, button);
        };
    };
    {
        // Ticked and cancelled: nothing changes, and the next paste asks again.
        ModalWatcher watcher(answer("Cancel"));
        Focus(2, "Ergebnis1");
        Paste(QStringLiteral("9"));
        EXPECT_EQ(Cell(2, "Ergebnis1"), QStringLiteral("1,5"));
        // The same paste again: had the tick been remembered in spite of Cancel, no second
        // question would come and the 9 would be stored.
        Paste(QStringLiteral("9"));
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(Cell(2, "Ergebnis1"), QStringLiteral("1,5"));
        EXPECT_EQ(changes, 0);
    }
    {
        // Ticked and OK: pasted, and later pastes overwrite without asking.
        ModalWatcher watcher(answer("OK"));
        // No new Focus is needed, the cell from the first block is still the current one. The
        // question comes a third time, now with OK.
        Paste(QStringLiteral("9"));
        EXPECT_EQ(Cell(2, "Ergebnis1"), QStringLiteral("9"));
        EXPECT_EQ(asked, 3);
        // Overwrites the 9 just stored, and asked stays at 3. The choice therefore holds for later
        // pastes too.
        Paste(QStringLiteral("8"));
        EXPECT_EQ(Cell(2, "Ergebnis1"), QStringLiteral("8"));
        EXPECT_EQ(asked, 3);
    }
}

// --- Captions after a language change, the finalization notice ------------------

TEST_F(MeasurementsPage, ApplyCaptionsKeepsOpenCaptionsAndTheNoticeRequestsTheProtocol)
{
    Open(QStringLiteral("page"));
    QString notice;
    {
        ModalWatcher watcher([&](QWidget* dialog) {
            notice = DialogText(dialog);
            Press(dialog, "OK");
        });
        // With a file open the column captions stay as they are, and a notice tells the user so.
        // Texts of the page itself, such as the tooltip checked below, are set anew.
        page->ApplyCaptions();
    }
    EXPECT_TRUE(notice.contains(QStringLiteral("Spaltennamen wurden nicht übersetzt.")));
    EXPECT_EQ(Caption("PName"), GermanStringConstText("PName"));
    EXPECT_EQ(page->laRingVersuch->toolTip(), GermanStringConstText("RingTest"));

    int requests = 0;
    // The connection ends with the page, which is destroyed before the local counter goes out of
    // scope.
    QObject::connect(page, &T_Measurements::ProtocolRequested, [&] { ++requests; });
    page->SetFinalizedShown(true);
    ASSERT_TRUE(page->lblFinalized->isVisible());
    // The label acts as a button: one click has to give exactly one request.
    QTest::mouseClick(page->lblFinalized, Qt::LeftButton);
    EXPECT_EQ(requests, 1);

    // Closed: the lists are gone; a fresh page before any file shows four empty columns.
    page->RefreshProg();
    // The window and the page with it go before the document is closed. The page pointer is
    // assigned again below before it is used.
    window.reset();
    document.Close();
    window = std::make_unique<QWidget>();
    page = new T_Measurements(document, DefaultMeasurementsServices(&GermanStringConstText), window.get());
    // No watcher is installed here: without a file there are no captions to keep, so no notice is
    // expected.
    page->ApplyCaptions();
    ASSERT_EQ(page->stgInput->ColCount(), 4);
    // GetCell takes the column first and then the row. Row 0 is the caption row, which is why an
    // empty table has a RowCount of 1.
    EXPECT_EQ(page->stgInput->GetCell(0, 0), GermanStringConstText("PName"));
    EXPECT_EQ(page->stgInput->GetCell(3, 0), GermanStringConstText("Unit"));
    EXPECT_EQ(page->stgInput->RowCount(), 1) << "the caption row only";
}

} // namespace

namespace {

// The bundled sample in its container: the page as a laboratory first sees it.
TEST(MeasurementsSample, TheBundledContainerOpensIntoThePage)
{
    QTemporaryDir dir;
    // A static setting shared by the whole process. It points into the temporary directory, so the
    // test does not touch the user's own table layouts, and it is reset at the end for tests that
    // run later.
    TcxGridWithEntryRC::SetTableSettingsFolder(dir.path());
    // The source folder comes from the environment. Without it the path is wrong, the copy below
    // fails and the test stops there.
    const QString sample = qEnvironmentVariable("KALVUNA_SOURCE_DIR") +
                           QStringLiteral("/samples/Ringversuch_Trinkwasser_2026.Kalvuna");
    const QString copy = dir.filePath(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna"));
    ASSERT_TRUE(QFile::copy(sample, copy));
    // QFile::copy takes over the permissions of the source. If the sources are read-only, the copy
    // would be too, so write access is set before the document is opened.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    TLabFile document;
    document.Open(copy);
    {
        // The block destroys window and page while the document is still alive and the settings
        // folder still points into the temporary directory.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* page = new T_Measurements(document, DefaultMeasurementsServices(&GermanStringConstText), &window);
        layout->addWidget(page);
        // The grid is set up before the measurements are loaded, so the layout file name checked
        // next already belongs to this table.
        SetupEntryGrids(page->stgInput, dir.path(), {});
        // kalvuna-tool, which has no page, finds the user's layout by name.
        EXPECT_EQ(page->stgInput->LayoutFileName(QLatin1String(kUserLayouts)), MeasurementsLayoutFile());
        page->LoadMeasurements();
        window.resize(1100, 560);
        window.show();
        // The column widths compared below are only meaningful once the window has been laid out
        // and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(page->RecordCount(), 12);
        EXPECT_EQ(page->laRingVersuch->text(), document.ComparisonName());
        // Every shown caption is German or the organizer's own name, never a raw role name.
        const TEntryTableModel* model = page->stgInput->Model();
        // Goes over all columns of the model, hidden ones included, and looks for role names that
        // were left untranslated in a caption.
        for (int c = 0; c < model->ColumnCountRaw(); ++c) {
            EXPECT_FALSE(model->Column(c).Caption.contains(QStringLiteral("measurement_uncertainty")) ||
                         model->Column(c).Caption.contains(QStringLiteral("recovery_rate")))
                << model->Column(c).Caption.toStdString();
        }
        // Values may be cut at the best-fit limit, captions never.
        QHeaderView* header = page->stgInput->EntryView()->horizontalHeader();
        for (int c = 0; c < model->ColumnCountRaw(); ++c) {
            // Hidden sections are left out, because Qt reports their size as 0 and the comparison
            // would fail for them.
            if (!header->isSectionHidden(c)) {
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << model->Column(c).Caption.toStdString();
            }
        }
        // Optional: a picture is saved only when the variable names a target file. An ordinary run
        // writes none.
        const QString shot = qEnvironmentVariable("KALVUNA_SCREENSHOT");
        if (!shot.isEmpty())
            window.grab().save(shot);
    }
    TcxGridWithEntryRC::SetTableSettingsFolder(QString());
}

} // namespace
