/*
 * Drives a grid's popup menu through copying, deleting, choosing columns and exporting, then
 * checks the clipboard, the dialogs shown and the files written. The basic fixture fills a
 * three-column grid on a form and keeps files in a temporary folder; a test makes its own changes,
 * calls SetUpGrid and only then uses the popup. Dialogs run through one shared helper, so an
 * answer or a file name must be given before the action that opens the dialog. The derived fixture
 * adds a fourth record, a sort order and a selection, exports through the same menu actions and
 * reads the files back, mostly with outside programs.
 */
#include "dialog_test_support.h"
#include "grid_popup.h"
#include "grid_test_support.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QTest>

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one and shows up in the
// failure message.
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// Runs a peer program; returns its exit code and standard output.
std::pair<int, QByteArray> RunPeer(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    // waitForFinished also returns false when the program could not be started, so -1 stands for a
    // missing program as well as for a run of more than 60 seconds.
    if (!process.waitForFinished(60000))
        return {-1, QByteArray()};
    // Standard error is appended so that a failed check can print the program's own message. The
    // callers that parse JSON therefore need a script that writes nothing there on success.
    return {process.exitCode(), process.readAllStandardOutput() + process.readAllStandardError()};
}

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedLocale = QLocale();
        // Fixes the default locale so that number texts such as "1.5" do not depend on the
        // machine's regional settings; TearDown puts the saved one back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The folder is a static setting shared by the whole process. Pointing it into the
        // temporary directory keeps this test's settings apart from those of other tests.
        TcxGridWithEntryRC::SetTableSettingsFolder(dir.filePath(QStringLiteral("TableSettings")));
        form = std::make_unique<T_TestForm>();
        form->setWindowTitle(QStringLiteral("Messwerte"));
        grid = new TcxGridWithEntryRC(form.get());
        grid->setObjectName(QStringLiteral("stgInput"));
        grid->SetCell(0, 0, QStringLiteral("Mess-\r\nwert"));
        grid->SetCell(1, 0, QStringLiteral("Probe\r\nName"));
        grid->SetCell(2, 0, QStringLiteral("Menge"));
        grid->Model()->SetColumnValueType(2, TColumnValueType::Number);
        // The records cover the difficult cases: umlauts, markup characters with quotes, an empty
        // number cell, a tab inside a text and a negative number.
        const char* rows[][3] = {{"Größe", "Probe 1", "1.5"}, {"Maß <&> \"q\"", "Probe 2", ""}, {"Übung", "Tab\there", "-3"}};
        // Grid row 0 holds the captions, so record r goes to row r + 1. SetCell takes the column
        // first and the row second.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                grid->SetCell(c, r + 1, QString::fromUtf8(rows[r][c]));
        form->resize(600, 300);
    }
    void TearDown() override
    {
        // The form goes first, and the grid with it as its child, while the settings folder and
        // the locale are still those of the test.
        form.reset();
        TcxGridWithEntryRC::SetTableSettingsFolder(QString());
        QLocale::setDefault(savedLocale);
    }
    // Kept apart from SetUp so that a test can still change cells, alignment or editors before the
    // grid is set up. The callback receives the popup and may add items of its own.
    void SetUpGrid(const TcxGridWithEntryRC::TPopupCreated& callback = {})
    {
        SetupEntryGrids(form.get(), QString(), callback);
        form->show();
    }
    TExpressGridPopup* popup() const { return grid->Popup(); }
    TGridTableView* view() const { return grid->EntryView(); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    QLocale savedLocale;
    std::unique_ptr<T_TestForm> form;
    // Owned by the form as its Qt parent; the pointer is invalid once TearDown has reset the form.
    TcxGridWithEntryRC* grid = nullptr;
    TTestDialogs dialogs;
};

TEST_F(PopupTest, ItemsInOrderAndOwnerItemsFromTheCallback)
{
    SetUpGrid([](TExpressGridPopup* menu, TGridTableView*) {
        // Inserted before the first action, so the owner's item has to lead the list that is
        // checked below.
        menu->insertAction(menu->actions().constFirst(), new QAction(QStringLiteral("Einfügen"), menu));
    });
    QStringList texts;
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), view()->viewport()->mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers the event before it returns, so the popup can be checked straight away
    // without running an event loop.
    QApplication::sendEvent(view()->viewport(), &click);
    ASSERT_TRUE(popup()->isVisible());
    // Hidden actions are skipped. Delete is missing from the expected list because it is not
    // offered by default.
    for (QAction* a : popup()->actions())
        if (a->isVisible())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    popup()->close();
    EXPECT_EQ(texts, (QStringList{"Einfügen", "Copy table", "Copy selection", "-", "Text suchen", "Spaltenauswahl",
                                  "-", "Save as text file", "Save as Excel file", "Save as XML file",
                                  "Save as HTML file"}));

    // Delete becomes visible when the menu is requested again after this flag is set, so the order
    // of these two steps matters.
    view()->NavigatorDeleteVisible = true;
    emit view()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(popup()->ActionDelete()->isVisible());
    popup()->close();
}

TEST_F(PopupTest, CopyTablePutsOneLineCaptionsAndAllRecordsOnTheClipboard)
{
    SetUpGrid();
    // One selected cell must not narrow the result: copying the table still yields all three
    // records.
    view()->selectionModel()->select(view()->model()->index(0, 0), QItemSelectionModel::Select);
    // The clipboard outlives a single test, so it is emptied first; otherwise text left by an
    // earlier copy could satisfy the check.
    QApplication::clipboard()->clear();
    popup()->ActionCopyTable()->trigger();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QDialog*>(w) && w->isVisible()) << "the notice window is closed";
    const QString text = QApplication::clipboard()->text();
    // Captions are joined into one line: "Mess-\r\nwert" loses its hyphen and becomes "Messwert",
    // while "Probe\r\nName" gets a space. A cell is put in quotes when it contains a tab; the
    // quotes inside the second record stay as they are.
    EXPECT_EQ(text, QStringLiteral("Messwert\tProbe Name\tMenge\r\n"
                                   "Größe\tProbe 1\t1.5\r\n"
                                   "Maß <&> \"q\"\tProbe 2\t\r\n"
                                   "Übung\t\"Tab\there\"\t-3\r\n"));
    // Joining applies to the copied text alone. The grid keeps its line break, and the header
    // still shows two lines.
    EXPECT_EQ(grid->GetCell(0, 0), QStringLiteral("Mess-\r\nwert"));
    EXPECT_EQ(view()->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Probe\nName"));

    // A hidden column is left out; the selection copy takes only the selection.
    view()->SetColumnVisible(1, false);
    // The selection is still the single cell in record 0, yet the whole record is copied, without
    // captions. "Probe 1" is missing because its column is hidden.
    popup()->ActionCopySelection()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Größe\t1.5\r\n"));
}

TEST_F(PopupTest, DeleteRespectsOptionsSelectionAndFocus)
{
    SetUpGrid();
    view()->AllowDeleting = false;
    popup()->ActionDelete()->trigger();
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Text, QStringLiteral("Datensatz kann nicht gelöscht werden!"));
    // Four rows are the caption row and three records, so nothing was deleted.
    EXPECT_EQ(grid->RowCount(), 4);

    view()->AllowDeleting = true;
    view()->clearSelection();
    // The current index is cleared along with the selection, so that no record is marked in either
    // way and the user has to be asked for one.
    view()->setCurrentIndex(QModelIndex());
    popup()->ActionDelete()->trigger();
    ASSERT_EQ(dialogs.Shown.size(), 2);
    EXPECT_EQ(dialogs.Shown[1].Text, QStringLiteral("Bitte wählen Sie eine Zeile aus der Liste aus."));

    // Model row 1 is grid row 2, since the model does not count the caption row. Deleting "Probe
    // 2" moves the third record up, which is why "Tab\there" is then found in grid row 2.
    view()->selectionModel()->select(view()->model()->index(1, 0), QItemSelectionModel::Select);
    popup()->ActionDelete()->trigger();
    EXPECT_EQ(dialogs.Shown.size(), 2) << "a selected row is deleted without a question";
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->GetCell(1, 2), QStringLiteral("Tab\there"));
}

TEST_F(PopupTest, ColumnChooserWithShiftOpensTheTwoListDialog)
{
    SetUpGrid();
    view()->SetShowIndicator(true);
    view()->SetColumnVisible(2, false);
    QStringList hidden, visible;
    // The answer has to be set before the key press below, because the dialog opens and closes
    // within that call.
    dialogs.Answer({QDialog::Accepted});
    // Runs while the dialog is open, the one moment when its lists can be read and changed. The
    // texts are collected before any item is moved. An ASSERT in here leaves the lambda, not the
    // test.
    dialogs.OnShown([&](QDialog& shown) {
        auto* dialog = qobject_cast<TColumnChooserDialog*>(&shown);
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < dialog->HiddenList()->count(); ++i)
            hidden << dialog->HiddenList()->item(i)->text();
        for (int i = 0; i < dialog->VisibleList()->count(); ++i)
            visible << dialog->VisibleList()->item(i)->text();
        // Show "Menge", hide the first column.
        dialog->VisibleList()->addItem(dialog->HiddenList()->takeItem(0));
        // takeItem hands ownership to the caller, so the removed item must be deleted here; the
        // one moved above passes to the other list.
        delete dialog->VisibleList()->takeItem(0);
    });
    emit view()->customContextMenuRequested(QPoint(5, 5));
    QAction* chooser = popup()->ActionColumnChooser();
    ASSERT_TRUE(chooser->isVisible());
    // Return triggers the active action. Going through the keyboard lets the Shift state reach the
    // menu, which a plain trigger() would not carry.
    popup()->setActiveAction(chooser);
    QTest::keyClick(popup(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Caption, QStringLiteral("Spaltenauswahl"));
    EXPECT_EQ(hidden, QStringList{"Menge"});
    EXPECT_EQ(visible, (QStringList{"Mess-\r\nwert", "Probe\r\nName"}));
    EXPECT_FALSE(view()->IsColumnVisible(0));
    EXPECT_TRUE(view()->IsColumnVisible(1));
    EXPECT_TRUE(view()->IsColumnVisible(2));

    // Without Shift and with the row indicator: the quick list instead.
    popup()->ShowColumnChooser(false);
    // The call returns while the quick list is still open, so the menu can be looked up by its
    // object name.
    auto* quick = grid->findChild<QMenu*>(QStringLiteral("QuickCustomization"));
    ASSERT_NE(quick, nullptr);
    // One entry for each column, including column 0, which the dialog has just hidden.
    EXPECT_EQ(quick->actions().size(), 3);
    quick->close();
}

// The table exports, copies and the protocol read: the view's visible
// columns in their order, its texts (a drop-down's description), widths,
// alignment and the values of number cells; the block copy of Ctrl+C
// leaves the unselected cells of the spanned block empty.
TEST_F(PopupTest, TheShownTableIsWhatTheViewShows)
{
    auto methods = std::make_shared<TComboEditorProperties>();
    methods->Items = {{QStringLiteral("P1"), QStringLiteral("erste Probe")}};
    // Only record 0 of column 1 gets the drop-down; a null result leaves the other cells without
    // special properties.
    view()->OnGetProperties = [methods](int record, int column) -> TCellEditorPropertiesPtr {
        return record == 0 && column == 1 ? methods : nullptr;
    };
    // The cell stores the second text of the item pair, while the view shows the first: "erste
    // Probe" is displayed as "P1".
    grid->SetCell(1, 1, QStringLiteral("erste Probe"));
    grid->Model()->SetColumnAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    SetUpGrid();
    // Moving a section changes the visual order and not the logical numbers. After it the order is
    // 2, 0, 1, so the width set for column 0 below is expected at Columns[1].
    view()->horizontalHeader()->moveSection(2, 0);
    view()->setColumnWidth(0, 77);

    const TShownTable all = view()->ShownTable(TShownPart::AllRecords);
    EXPECT_EQ(all.Title, QStringLiteral("Messwerte"));
    EXPECT_EQ(all.Name, QStringLiteral("stgInput"));
    // Listed in visual order. Captions keep their line breaks here, as "\n"; joining them into one
    // line is left to the copy and the exports.
    const struct {
        int source;
        const char* caption;
        TColumnValueType type;
        bool right;
    } columns[] = {{2, "Menge", TColumnValueType::Number, true},
                   {0, "Mess-\nwert", TColumnValueType::Text, false},
                   {1, "Probe\nName", TColumnValueType::Text, false}};
    ASSERT_EQ(all.Columns.size(), std::size(columns));
    for (size_t i = 0; i < std::size(columns); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all.Columns[i].SourceColumn, columns[i].source);
        EXPECT_EQ(all.Columns[i].Caption, QString::fromUtf8(columns[i].caption));
        EXPECT_EQ(all.Columns[i].ValueType, columns[i].type);
        EXPECT_EQ(all.Columns[i].RightAligned, columns[i].right);
        EXPECT_EQ(all.Columns[i].Width, view()->columnWidth(columns[i].source));
    }
    EXPECT_EQ(all.Columns[1].Width, 77);
    ASSERT_EQ(all.Rows.size(), 3u);
    EXPECT_EQ(all.Rows[0].Texts, (QStringList{"1.5", "Größe", view()->DisplayText(0, 1)}));
    EXPECT_EQ(view()->DisplayText(0, 1), QStringLiteral("P1"));
    // Numbers runs parallel to Texts, with no value for cells of text columns.
    EXPECT_EQ(all.Rows[0].Numbers, (std::vector<std::optional<double>>{1.5, std::nullopt, std::nullopt}));
    EXPECT_EQ(all.Rows[1].Numbers[0], std::nullopt) << "an empty number cell has no value";
    EXPECT_EQ(all.Rows[2].Numbers[0], -3.0);

    view()->SetColumnVisible(0, false);
    const QAbstractItemModel* shown = view()->model();
    QItemSelectionModel* selection = view()->selectionModel();
    selection->select(shown->index(0, 1), QItemSelectionModel::Select);
    selection->select(shown->index(2, 2), QItemSelectionModel::Select);
    // With column 0 hidden, the selected cells lie in columns 2 and 1 of records 0 and 2. Record 1
    // has no selected cell and is left out, so the block has two rows.
    const TShownTable block = view()->ShownTable(TShownPart::SelectedBlock);
    ASSERT_EQ(block.Columns.size(), 2u);
    EXPECT_EQ(block.Columns[0].SourceColumn, 2);
    EXPECT_EQ(block.Columns[1].SourceColumn, 1);
    ASSERT_EQ(block.Rows.size(), 2u);
    // In record 0 only column 1 is selected, so the leading "Menge" cell stays empty instead of
    // showing 1.5; record 2 is the reverse.
    EXPECT_EQ(block.Rows[0].Texts, (QStringList{QString(), QStringLiteral("P1")}));
    EXPECT_EQ(block.Rows[1].Texts, (QStringList{QStringLiteral("-3"), QString()}));
    EXPECT_EQ(view()->ShownTable(TShownPart::SelectedRecords).Rows.size(), 2u);
}

TEST_F(PopupTest, ExportSuggestionsAndTheExtensionRule)
{
    SetUpGrid();
    // Without a suggestion the dialog offers only its folder.
    const auto suggestsNothing = [](const TShownSaveDialog& shown) {
        return shown.Selected.size() == 1 && QFileInfo(shown.Selected[0]).isDir();
    };
    dialogs.ChooseFile(Path("Liste.csv"));
    popup()->ActionExport(TExportFormat::Text)->trigger();
    ASSERT_EQ(dialogs.SaveDialogs.size(), 1);
    // The reference is read before the next export adds an entry to the list, which could move the
    // stored elements.
    const TShownSaveDialog& first = dialogs.SaveDialogs[0];
    EXPECT_TRUE(suggestsNothing(first)) << first.Selected.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(first.Title, QStringLiteral("Save grid data as text file"));
    EXPECT_EQ(first.Filters, (QStringList{"Text files (*.txt)", "All files (*.*)"}));
    EXPECT_EQ(first.DefaultSuffix, QStringLiteral("txt"));
    // The export format decides the extension: the chosen "Liste.csv" is written as "Liste.txt".
    EXPECT_TRUE(QFile::exists(Path("Liste.txt")));
    EXPECT_FALSE(QFile::exists(Path("Liste.csv")));

    popup()->ActionExport(TExportFormat::Html)->trigger();   // text export set no name
    ASSERT_EQ(dialogs.SaveDialogs.size(), 2);
    EXPECT_TRUE(suggestsNothing(dialogs.SaveDialogs.back()));

    dialogs.ChooseFile(Path("Werte.xls"));
    popup()->ActionExport(TExportFormat::Excel)->trigger();
    ASSERT_EQ(dialogs.SaveDialogs.size(), 3);
    EXPECT_EQ(dialogs.SaveDialogs.back().DefaultSuffix, QStringLiteral("xls"));
    // Remembered without its extension, so that each later format can add its own: "Werte" is
    // suggested as "Werte.html" and then as "Werte.xml".
    EXPECT_EQ(popup()->LastExportName, Path("Werte"));
    // Nothing chosen below: the dialogs are cancelled.
    popup()->ActionExport(TExportFormat::Html)->trigger();
    ASSERT_EQ(dialogs.SaveDialogs.size(), 4);
    EXPECT_EQ(dialogs.SaveDialogs.back().Selected, QStringList{Path("Werte.html")});
    popup()->ActionExport(TExportFormat::Xml)->trigger();
    ASSERT_EQ(dialogs.SaveDialogs.size(), 5);
    EXPECT_EQ(dialogs.SaveDialogs.back().Selected, QStringList{Path("Werte.xml")});
    // A cancelled dialog may show a suggestion, but it must not create the file.
    EXPECT_FALSE(QFile::exists(Path("Werte.html")));
    EXPECT_TRUE(dialogs.Shown.isEmpty());
}

TEST_F(PopupTest, ExportFailuresAreReportedAndTheGridStaysUsable)
{
    SetUpGrid();
    dialogs.ChooseFile(Path("missing-folder/Werte.xls"));
    popup()->ActionExport(TExportFormat::Excel)->trigger();
    ASSERT_EQ(dialogs.Shown.size(), 1);
    QString shown = dialogs.Shown[0].Text;
    // The positions are compared because the message has to give the reason with the path first
    // and the advice after it.
    const qsizetype reason = shown.indexOf(QStringLiteral("missing-folder"));
    const qsizetype advice = shown.indexOf(QStringLiteral("Stellen Sie bitte sicher, dass die Datei nicht von einer "
                                                          "anderen Anwendung verwendet wird."));
    EXPECT_GE(reason, 0) << shown.toStdString();
    EXPECT_GT(advice, reason) << shown.toStdString();
    // The reason in the program's language, not the system's English.
    EXPECT_TRUE(shown.contains(QStringLiteral("Der Ordner existiert nicht."))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("No such file"))) << shown.toStdString();

    // A folder in the place of the file: the text export's error reaches the
    // general error handling; nothing is left behind.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Besetzt.txt")));
    dialogs.ChooseFile(Path("Besetzt.txt"));
    popup()->ActionExport(TExportFormat::Text)->trigger();
    ASSERT_EQ(dialogs.Shown.size(), 2);
    shown = dialogs.Shown[1].Text;
    EXPECT_TRUE(shown.contains(QStringLiteral("Besetzt.txt")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Unter diesem Namen gibt es bereits einen Ordner."))) << shown.toStdString();
    // QDir::Files leaves out folders, so "Besetzt.txt" itself does not count. An empty list shows
    // that neither failed export left a partial or temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());

    grid->SetCell(0, 1, QStringLiteral("weiter"));
    dialogs.ChooseFile(Path("ok.xls"));
    popup()->ActionExport(TExportFormat::Excel)->trigger();
    EXPECT_TRUE(QFile::exists(Path("ok.xls")));
    // Still the two messages from before: the edit and the last export ran without an error.
    EXPECT_EQ(dialogs.Shown.size(), 2);
}

// The four files, read back by independent programs.
class ExportPeerTest : public PopupTest {
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        SetUpGrid();
        // Row 4 does not exist yet, so this adds a fourth record whose other cells are empty. The
        // control character and the markup characters test what each format can carry. The hex
        // escape ends at "<", which is not a hex digit.
        grid->SetCell(0, 4, QStringLiteral("ctl\x01<&>"));
        view()->sortByColumn(1, Qt::DescendingOrder);   // display order: Probe 2, Probe 1, Tab…, ctl
        // A selection is present on purpose: the exports must still write every record.
        view()->selectionModel()->select(view()->model()->index(0, 0), QItemSelectionModel::Select);
    }
    // The returned path always has the base name "export" and the format's own extension. Callers
    // may therefore vary the extension in the chosen name, but not the name itself.
    QString ExportAs(TExportFormat format, const char* chosen)
    {
        dialogs.ChooseFile(Path(chosen));
        popup()->ActionExport(format)->trigger();
        return Path("export.") + ExportExtension(format);
    }
    // Expected cells in display order, captions first.
    // XML and HTML carry the control character as a replacement character.
    QList<QStringList> MarkupExpected() const
    {
        // Works on a copy, since the Excel check needs the unchanged rows. Row 4 is the added
        // record, which comes last in display order.
        QList<QStringList> rows = expected;
        rows[4][0] = QStringLiteral("ctl\uFFFD<&>");
        return rows;
    }
    // The records follow the descending sort on the second column: "Tab\there", "Probe 2", "Probe
    // 1", then the empty text. Changing the sort or the cells in SetUp means changing this list
    // too.
    const QList<QStringList> expected{
        {"Messwert", "Probe Name", "Menge"},
        {"Übung", "Tab\there", "-3"},
        {"Maß <&> \"q\"", "Probe 2", ""},
        {"Größe", "Probe 1", "1.5"},
        {"ctl\x01<&>", "", ""},
    };
};

TEST_F(ExportPeerTest, ExcelFileReadsBackWithXlrd)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    const QString path = ExportAs(TExportFormat::Excel, "export");
    ASSERT_TRUE(QFile::exists(path));
    // formatting_info=True is needed because xlrd otherwise does not fill in the column widths and
    // fonts read below. Cell types are returned next to the values, so a number stored as text can
    // be told apart.
    const QString script = QStringLiteral(
        "import json,sys,xlrd\n"
        "b=xlrd.open_workbook(sys.argv[1],formatting_info=True)\n"
        "s=b.sheet_by_index(0)\n"
        "print(json.dumps({'sheets':b.nsheets,'rows':[[c.value for c in s.row(r)] for r in range(s.nrows)],"
        "'types':[[c.ctype for c in s.row(r)] for r in range(s.nrows)],"
        "'sheet':s.name,'width0':s.colinfo_map[0].width,'bold':b.font_list[b.xf_list[s.cell_xf_index(0,0)].font_index].bold}))\n");
    const auto [code, out] = RunPeer(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_EQ(code, 0) << out.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(doc.value(QStringLiteral("sheets")).toInt(), 1);
    EXPECT_EQ(doc.value(QStringLiteral("sheet")).toString(), QStringLiteral("Messwerte"));   // the form's title
    // The file stores widths in 1/256 of a character, and the formula takes 7 pixels as one
    // character: 70 pixels give 2560.
    EXPECT_EQ(doc.value(QStringLiteral("width0")).toInt(), grid->ColWidth(0) * 256 / 7);
    EXPECT_EQ(doc.value(QStringLiteral("bold")).toInt(), 1);   // captions stand out
    const QJsonArray rows = doc.value(QStringLiteral("rows")).toArray();
    // Compared with the raw rows, because the Excel file keeps the control character that XML and
    // HTML replace.
    ASSERT_EQ(rows.size(), expected.size()) << out.toStdString();
    for (int r = 0; r < expected.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        for (int c = 0; c < 3; ++c) {
            // A row may come back with fewer than three cells; a missing one counts as empty text.
            const QJsonValue v = c < row.size() ? row[c] : QJsonValue(QString());
            // Numbers are expected below the caption in the third column where there is a value.
            // The caption "Menge" and the empty cells are compared as text.
            if (r > 0 && c == 2 && !expected[r][c].isEmpty()) {
                EXPECT_DOUBLE_EQ(v.toDouble(), expected[r][c].toDouble()) << r;
                EXPECT_EQ(doc.value(QStringLiteral("types")).toArray()[r].toArray()[c].toInt(), 2);  // number
            } else {
                EXPECT_EQ(v.toString(), expected[r][c]) << r << "," << c;
            }
        }
    }
}

TEST_F(ExportPeerTest, XmlFileIsWellFormed)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    const QString path = ExportAs(TExportFormat::Xml, "export.txt");
    ASSERT_TRUE(QFile::exists(path));
    // xmllint just parses the file. XML 1.0 does not allow the character U+0001, so writing it
    // unreplaced would already fail here.
    const auto [code, out] = RunPeer(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    EXPECT_EQ(code, 0) << out.toStdString();
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("<Cell>Maß &lt;&amp;&gt; &quot;q&quot;</Cell>"))) << text.toStdString();
    // Four records; the captions are written as Column elements and add no Row.
    EXPECT_EQ(text.count(QStringLiteral("<Row>")), 4);
    EXPECT_TRUE(text.contains(QStringLiteral(">Messwert</Column>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Cell>ctl\uFFFD&lt;&amp;&gt;</Cell>")));
}

TEST_F(ExportPeerTest, HtmlFileIsOneTableWithEveryRecord)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    // The caption is to become the page title. Its angle brackets must be escaped in the file, or
    // the parser would not return the same text.
    grid->Caption = QStringLiteral("Ergebnisse <Runde 2>");
    const QString path = ExportAs(TExportFormat::Html, "export");
    ASSERT_TRUE(QFile::exists(path));
    const auto [lint, lintOut] = RunPeer(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), path});
    EXPECT_EQ(lint, 0) << lintOut.toStdString();
    // The parser collects the text of each cell and decodes entities on the way. Non-breaking
    // spaces are removed, so a cell filled with one counts as empty, and a br tag becomes a line
    // break, so a caption that was not joined would fail the comparison.
    const QString script = QStringLiteral(
        "import json,sys\n"
        "from html.parser import HTMLParser\n"
        "class P(HTMLParser):\n"
        "  def __init__(s):\n"
        "    super().__init__(); s.tables=0; s.rows=[]; s.cell=None; s.title=None\n"
        "  def handle_starttag(s,t,a):\n"
        "    if t=='table': s.tables+=1\n"
        "    if t=='title': s.title=''\n"
        "    if t=='tr': s.rows.append([])\n"
        "    if t in('td','th'): s.cell=''\n"
        "    if t=='br' and s.cell is not None: s.cell+='\\n'\n"
        "  def handle_endtag(s,t):\n"
        "    if t in('td','th'): s.rows[-1].append(s.cell.replace('\\xa0','')); s.cell=None\n"
        "  def handle_data(s,d):\n"
        "    if s.cell is not None: s.cell+=d\n"
        "    elif s.title=='': s.title=d\n"
        "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read())\n"
        "print(json.dumps({'tables':p.tables,'rows':p.rows,'title':p.title}))\n");
    const auto [code, out] = RunPeer(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_EQ(code, 0) << out.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(out).object();
    EXPECT_EQ(doc.value(QStringLiteral("tables")).toInt(), 1);
    EXPECT_EQ(doc.value(QStringLiteral("title")).toString(), grid->Caption);
    const QJsonArray rows = doc.value(QStringLiteral("rows")).toArray();
    const QList<QStringList> want = MarkupExpected();
    ASSERT_EQ(rows.size(), want.size());
    for (int r = 0; r < want.size(); ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rows[r].toArray()[c].toString(), want[r][c]) << r << "," << c;
}

TEST_F(ExportPeerTest, TextFileIsTabSeparatedWithCaptionsFirst)
{
    const QString path = ExportAs(TExportFormat::Text, "export.xls");
    ASSERT_TRUE(QFile::exists(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must begin with the UTF-8 byte order mark; its three bytes are cut off before the
    // text is split.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // The last record also ends with a line break, so splitting gives one extra empty piece: five
    // rows make six.
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(lines.constLast(), QString());
    EXPECT_EQ(lines[0], QStringLiteral("Messwert\tProbe Name\tMenge"));
    EXPECT_EQ(lines[1], QStringLiteral("Übung\t\"Tab\there\"\t-3"));
    EXPECT_EQ(lines[3], QStringLiteral("Größe\tProbe 1\t1.5"));
    EXPECT_FALSE(QFile::exists(Path("export.xls")));   // the text export wrote export.txt only
}

} // namespace
