/*
 * Grid layouts (column order, widths, visibility and sorting) are checked on their way to a file
 * and back. Setting up a grid writes the designed layout to a defaults file and applies a user
 * file if there is one; destroying the form makes the grid store the user file. Tests therefore
 * put a TForm into an inner block to get a saved layout and build a second one to see it restored.
 * The LayoutFileTest cases do without a grid and call the reader and writer directly.
 */
#include "file_io.h"
#include "grid_popup.h"
#include "grid_test_support.h"
#include "layout_file.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QRandomGenerator>
#include <QTabWidget>

#include "resource_strings.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stay outside the unnamed
// namespace. A view with one column "a" at position 0, width 10, sorted descending by it, prints
// as {[a 0 10] sort a/1}.
void PrintTo(const TStoredView& view, std::ostream* os)
{
    *os << "{";
    for (const TStoredColumn& c : view.Columns)
        *os << "[" << c.Name.toStdString() << " " << c.Position << " " << c.Width << (c.Hidden ? " hidden" : "") << "]";
    *os << " sort " << view.SortColumn.toStdString() << "/" << int(view.SortOrder) << "}";
}

namespace {

// A form with the questions grid as the program designs it: three named
// columns with widths, sorting allowed.
struct TForm {
    // Declared before `grid`, whose initializer uses it as parent. The form owns the grid, so the
    // end of a TForm destroys both and, after setup, stores the layout.
    std::unique_ptr<T_TestForm> form = std::make_unique<T_TestForm>();
    TcxGridWithEntryRC* grid = new TcxGridWithEntryRC(form.get());

    explicit TForm(bool extraColumn = false)
    {
        // The object name becomes part of the layout file names, so UserFile and DefaultsFile must
        // use the same one.
        grid->setObjectName(QStringLiteral("stgAnswers"));
        const char* names[] = {"tvAnswersID", "tvAnswersQuestion", "tvAnswersAnswer", "tvAnswersExtra"};
        const int columns = extraColumn ? 4 : 3;
        grid->SetColCount(columns);
        for (int c = 0; c < columns; ++c) {
            grid->Model()->SetColumnName(c, QString::fromLatin1(names[c]));
            // Designed widths are 60, 70, 80 and, with the extra column, 90. The tests expect 70
            // for column 1 and 80 for column 2 after a reset.
            grid->EntryView()->setColumnWidth(c, 60 + 10 * c);
        }
        // Out of order on purpose for sorting: descending natural order puts "Probe 10" on top,
        // while a plain text order would start with "Probe 2".
        grid->SetCell(1, 1, QStringLiteral("Probe 10"));
        grid->SetCell(1, 2, QStringLiteral("Probe 2"));
        grid->SetCell(1, 3, QStringLiteral("Probe 1"));
    }
    QHeaderView* Header() const { return grid->EntryView()->horizontalHeader(); }
};

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Only the path is set; the folder itself does not exist yet and has to be created by the
        // first write.
        TcxGridWithEntryRC::SetTableSettingsFolder(m_dir.filePath(QStringLiteral("TableSettings")));
    }
    void TearDown() override { TcxGridWithEntryRC::SetTableSettingsFolder(QString()); }

    // File names are made of the form's class name, a dot and the grid's object name; the defaults
    // file adds "default" before the extension.
    QString UserFile() const { return m_dir.filePath(QStringLiteral("TableSettings/T_TestForm.stgAnswers.cxts")); }
    QString DefaultsFile() const
    {
        return m_dir.filePath(QStringLiteral("TableSettings/T_TestForm.stgAnswersdefault.cxts"));
    }
    QTemporaryDir m_dir;
};

TEST_F(LayoutTest, SetupNamesTheFilesAndWritesTheDesignedLayoutFirst)
{
    TForm f;
    SetupEntryGrids(f.form.get());
    EXPECT_EQ(f.grid->OwnerClassName, QStringLiteral("T_TestForm"));
    EXPECT_EQ(f.grid->DefaultsLayoutFile, DefaultsFile());
    EXPECT_TRUE(QFile::exists(DefaultsFile()));
    // Setup alone stores no user layout, so the user file appears only after a save.
    EXPECT_FALSE(QFile::exists(UserFile()));
    EXPECT_TRUE(f.grid->IsSetUp());
    EXPECT_NE(f.grid->Popup(), nullptr);
}

TEST_F(LayoutTest, UserLayoutIsSavedWithTheFormAndRestoredAtTheNextStart)
{
    {
        TForm f;
        SetupEntryGrids(f.form.get());
        // moveSection takes visual positions, so the logical column 2 is translated first.
        f.Header()->moveSection(f.Header()->visualIndex(2), 0);   // answer column first
        f.Header()->resizeSection(1, 222);
        f.Header()->resizeSection(0, 111);
        f.grid->EntryView()->SetColumnVisible(0, false);
        // Qt reports size 0 for a hidden section, so the grid has to remember the width itself, or
        // the file would lose it.
        EXPECT_EQ(f.grid->ColWidth(0), 111);
        f.grid->EntryView()->sortByColumn(1, Qt::DescendingOrder);
    }   // the form goes, the grid stores the layout
    ASSERT_TRUE(QFile::exists(UserFile()));

    TForm f;
    SetupEntryGrids(f.form.get());
    EXPECT_EQ(f.Header()->visualIndex(2), 0);
    EXPECT_EQ(f.Header()->sectionSize(1), 222);
    EXPECT_FALSE(f.grid->EntryView()->IsColumnVisible(0));
    EXPECT_EQ(f.grid->ColWidth(0), 111);
    // Showing the column for a moment proves that the stored width reaches the header; it is
    // hidden again so that the reset below has something to bring back.
    f.grid->EntryView()->SetColumnVisible(0, true);
    EXPECT_EQ(f.Header()->sectionSize(0), 111);
    f.grid->EntryView()->SetColumnVisible(0, false);
    EXPECT_EQ(f.Header()->sortIndicatorSection(), 1);
    EXPECT_EQ(f.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Row 0 of the model is the top row on screen, so this checks that the rows are really sorted
    // and not just the indicator set.
    const QModelIndex top = f.grid->EntryView()->model()->index(0, 1);
    EXPECT_EQ(top.data().toString(), QStringLiteral("Probe 10"));
    // The defaults file still holds the designed layout.
    f.grid->ResetTableSettings(f.grid->EntryView());
    EXPECT_EQ(f.Header()->visualIndex(2), 2);
    EXPECT_EQ(f.Header()->sectionSize(1), 70);
    EXPECT_TRUE(f.grid->EntryView()->IsColumnVisible(0));
}

TEST_F(LayoutTest, RestoreTouchesOnlyColumnsPresentOnBothSides)
{
    {
        // Saves a layout with four columns, the last being tvAnswersExtra with width 150.
        TForm f(true);
        SetupEntryGrids(f.form.get());
        f.Header()->resizeSection(3, 150);
        f.Header()->resizeSection(0, 33);
    }
    TForm f;   // the extra column is gone from the design
    // The new fourth column has the same index as the lost one but another name. Columns are
    // matched by name: tvAnswersID takes 33 from the file, while NewColumn keeps 44 instead of
    // 150.
    f.grid->SetColCount(4);
    f.grid->Model()->SetColumnName(3, QStringLiteral("NewColumn"));
    f.grid->EntryView()->setColumnWidth(3, 44);
    SetupEntryGrids(f.form.get());
    EXPECT_EQ(f.grid->ColCount(), 4);
    EXPECT_EQ(f.Header()->sectionSize(0), 33);
    EXPECT_EQ(f.Header()->sectionSize(3), 44);
}

TEST_F(LayoutTest, ResetRaisesOnResetGridAndHeaderMenuHasTheItemOnce)
{
    TForm f;
    TGridTableView* resetView = nullptr;
    f.grid->OnResetGrid = [&](TGridTableView* v) { resetView = v; };
    SetupEntryGrids(f.form.get());
    f.form->resize(400, 300);
    // The menu can be opened and checked for visibility only on a shown form.
    f.form->show();
    f.Header()->resizeSection(2, 300);
    const QPoint onHeader(f.Header()->sectionViewportPosition(0) + 5, 5);
    // Opened twice, because the extra item is added to a menu that lives on; a second opening must
    // not add it again.
    for (int i = 0; i < 2; ++i) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, onHeader, f.Header()->viewport()->mapToGlobal(onHeader));
        QApplication::sendEvent(f.Header()->viewport(), &click);
        TExtendHeaderMenu* menu = f.grid->HeaderMenu();
        ASSERT_TRUE(menu->isVisible());
        int resets = 0;
        for (QAction* a : menu->actions())
            resets += a->objectName() == QLatin1String("mniReset");
        EXPECT_EQ(resets, 1);
        EXPECT_EQ(menu->actions().constLast()->objectName(), QStringLiteral("mniReset"));
        EXPECT_TRUE(menu->actions().at(menu->actions().size() - 2)->isSeparator());
        menu->close();
    }
    // Replaced grid texts reach the menu at its next opening.
    SetResourceString(QStringLiteral("CxSGridSortColumnAsc"), QStringLiteral("Aufsteigend sortieren"));
    // Opens the menu through the signal alone. The replaced texts are global, so they are reset
    // right after, before a failing check or another test could meet them; the open menu keeps the
    // text it was given.
    emit f.Header()->customContextMenuRequested(onHeader);
    ResetResourceStrings();
    EXPECT_EQ(f.grid->HeaderMenu()->actions().constFirst()->text(), QStringLiteral("Aufsteigend sortieren"));
    f.grid->HeaderMenu()->actions().constLast()->trigger();
    // Back from 300 to the designed width of column 2, 60 + 10 * 2.
    EXPECT_EQ(f.Header()->sectionSize(2), 80);
    EXPECT_EQ(resetView, f.grid->EntryView());
}

TEST_F(LayoutTest, SecondSetupChangesNothing)
{
    TForm f;
    int created = 0;
    // Called for a popup when setup creates it, so `created` shows whether the second setup made
    // another one.
    auto count = [&](TExpressGridPopup*, TGridTableView*) { ++created; };
    SetupEntryGrids(f.form.get(), QString(), count);
    TExpressGridPopup* popup = f.grid->Popup();
    f.Header()->resizeSection(0, 123);
    SetupEntryGrids(f.form.get(), QString(), count);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(f.grid->Popup(), popup);
    // Applying the designed layout again would have set the column back to 60.
    EXPECT_EQ(f.Header()->sectionSize(0), 123);
}

// Any content in place of a user layout: either restored or deleted, never
// fatal, and the designed layout survives a deleted one.
TEST_F(LayoutTest, DamagedLayoutFilesAreDeleted)
{
    QByteArray valid;
    {
        // A real save supplies the valid bytes from which most damaged cases are made.
        TForm f;
        SetupEntryGrids(f.form.get());
        f.Header()->resizeSection(1, 99);
    }
    {
        QFile file(UserFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        valid = file.readAll();
    }
    // The first six entries are the fixed cases that must be rejected; the loops below rely on
    // that number. A new fixed case belongs before the random ones, and the limits of 6 have to
    // grow with it.
    std::vector<QByteArray> damaged = {
        QByteArray(),
        QByteArray("<xml>not a layout</xml>"),
        valid.left(valid.size() / 2),
        valid + QByteArray("\x01", 1),
        QByteArray::fromHex("4b4c41590001000100ffffff"),      // huge column count
        QByteArray::fromHex("4b4c415900010001000000017fffffff"), // name longer than the file
    };
    // A fixed seed gives the same files in each run, so a failing case number can be reproduced.
    QRandomGenerator random(20240501);
    for (int i = 0; i < 200; ++i) {
        QByteArray mutated = valid;
        // One to four bytes are replaced. Some results may still be readable layouts, so these
        // cases are not required to be rejected.
        const int flips = 1 + random.bounded(4);
        for (int k = 0; k < flips; ++k)
            mutated[random.bounded(mutated.size())] = static_cast<char>(random.bounded(256));
        damaged.push_back(mutated);
    }
    // Zero to 199 random bytes follow the same eight bytes with which both hex cases above begin.
    for (int i = 0; i < 50; ++i) {
        QByteArray noise(random.bounded(200), '\0');
        for (char& ch : noise)
            ch = static_cast<char>(random.bounded(256));
        damaged.push_back(QByteArray::fromHex("4b4c415900010001") + noise);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        {
            // The block closes the file before the grid reads it, so the whole content is on disk
            // by then.
            QFile file(UserFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged[i]);
        }
        TForm f;
        // Setup is skipped here, so the class name that forms the file name has to be set by hand.
        f.grid->OwnerClassName = QStringLiteral("T_TestForm");
        f.grid->LoadTableSettings(QStringLiteral("grids.ini"));
        // A file that is still there was accepted, so the grid must be in a sensible state; a
        // rejected one has been deleted.
        if (QFile::exists(UserFile())) {
            // Restored: columns kept their count and every width is sane.
            EXPECT_EQ(f.grid->ColCount(), 3) << i;
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(f.Header()->sectionSize(c), 100000) << i;
        } else if (i < 6) {
            EXPECT_EQ(f.Header()->sectionSize(1), 70) << "designed width kept, case " << i;
        }
    }
    // The fixed cases are all damaged.
    for (size_t i = 0; i < 6; ++i) {
        QFile file(UserFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged[i]);
        file.close();
        TForm f;
        SetupEntryGrids(f.form.get());
        // Has to be checked while `f` lives, because the grid stores a new user file when the form
        // goes.
        EXPECT_FALSE(QFile::exists(UserFile())) << i;
        EXPECT_EQ(f.Header()->sectionSize(1), 70) << i;
    }
}

TEST_F(LayoutTest, SetupReachesGridsAtAnyDepthAndAGridAsRoot)
{
    T_TestForm form;
    auto* tabs = new QTabWidget(&form);
    // Has no parent at first; the tab widget takes ownership of it in addTab.
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("Messwerte"));
    auto* deep = new TcxGridWithEntryRC(page);
    deep->setObjectName(QStringLiteral("stgInput"));
    auto* direct = new TcxGridWithEntryRC(&form);
    direct->setObjectName(QStringLiteral("stgAnswers"));
    SetupEntryGrids(&form);
    for (TcxGridWithEntryRC* grid : {deep, direct}) {
        EXPECT_TRUE(grid->IsSetUp());
        // The owner is the form even for the grid inside the tab page, so both files carry the
        // form's class name.
        EXPECT_EQ(grid->OwnerClassName, QStringLiteral("T_TestForm"));
        EXPECT_NE(grid->KeyboardHandler(), nullptr);
    }
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("TableSettings/T_TestForm.stgInputdefault.cxts"))));

    T_TestForm other;
    auto* alone = new TcxGridWithEntryRC(&other);
    alone->setObjectName(QStringLiteral("stgAlone"));
    // The root passed in is the grid itself, not a parent of it.
    SetupEntryGrids(alone);
    EXPECT_TRUE(alone->IsSetUp());
}

TEST_F(LayoutTest, GridWithoutNameStoresNothing)
{
    T_TestForm form;
    // No object name is set, so there is nothing to build a file name from, even though the class
    // name is known.
    auto* grid = new TcxGridWithEntryRC(&form);
    grid->SetColCount(2);
    QString path = QStringLiteral("grids.ini");
    grid->OwnerClassName = QStringLiteral("T_TestForm");
    grid->SaveTableSettings(path);
    EXPECT_TRUE(QDir(TcxGridWithEntryRC::TableSettingsFolder()).entryList(QDir::Files).isEmpty());
}

// Layouts the writer must hand back unchanged through the reader: odd names,
// zero widths, the largest width, no sorting, empty views and several views.
struct TRoundTripCase {
    // Shown through SCOPED_TRACE when a case fails.
    const char* label;
    std::vector<TStoredView> views;
};

// A column is given as name, position, width and hidden flag; after the columns come the sort
// column and the order, 0 for ascending and 1 for descending. The failed-write test takes the case
// at index 2, so new cases should go behind it.
std::vector<TRoundTripCase> RoundTripCases()
{
    const QString umlauts = QStringLiteral("Größe Maß Übung");
    return {
        {"no views", {}},
        {"empty view", {TStoredView{}}},
        {"three columns sorted descending",
         {{{{QStringLiteral("tvAnswersID"), 2, 60, false},
            {QStringLiteral("tvAnswersQuestion"), 0, 70, false},
            {QStringLiteral("tvAnswersAnswer"), 1, 80, true}},
           QStringLiteral("tvAnswersQuestion"),
           1}}},
        {"blanks, umlauts and an empty name, zero widths, no sorting",
         {{{{QStringLiteral(" Probe  Name "), 0, 0, false},
            {umlauts, 1, 0, true},
            {QString(), 2, 100000, false},
            {QStringLiteral("Tab\there\r\nzwei Zeilen"), 3, 1, false}},
           QString(),
           0}}},
        {"sorted by a name with an umlaut",
         {{{{umlauts, 0, 55, false}}, umlauts, 0}}},
        {"several views",
         {{{{QStringLiteral("a"), 0, 10, false}}, QStringLiteral("a"), 1},
          TStoredView{},
          {{{QStringLiteral("b"), 1, 20, true}, {QStringLiteral("c"), 0, 30, false}}, QStringLiteral("c"), 0}}},
    };
}

TEST(LayoutFileTest, WrittenLayoutsReadBackUnchanged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name with blanks and umlauts for the file itself, too.
    const QString file = dir.filePath(QStringLiteral("T_Test Größe.stgInput.cxts"));
    for (const TRoundTripCase& row : RoundTripCases()) {
        SCOPED_TRACE(row.label);
        // Checked in memory first, so a failure can be told apart from one in writing the file.
        EXPECT_EQ(ParseLayout(FormatLayout(row.views)), row.views);
        // All cases go to the same file name, so each write has to replace a file left by the case
        // before.
        WriteLayoutFile(file, row.views);
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(ParseLayout(written.readAll()), row.views);
    }
    // Each write replaced the last one, and nothing else is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()});
}

TEST(LayoutFileTest, AFailedWriteThrowsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<TStoredView> views = RoundTripCases()[2].views;
    // The folder "missing" does not exist, and the writer reports that instead of creating it.
    EXPECT_THROW(WriteLayoutFile(dir.filePath(QStringLiteral("missing/x.cxts")), views), EFileWriteError);

    // A folder in the place of the file cannot be replaced by a file.
    const QString folder = dir.filePath(QStringLiteral("x.cxts"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_THROW(WriteLayoutFile(folder, views), EFileWriteError);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The folder x.cxts is not listed under Files, so an empty list means that the failed writes
    // left no partial file behind, hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(LayoutTest, TheGridWritesWhatItsHeaderShows)
{
    TForm f;
    f.grid->Model()->SetColumnName(1, QStringLiteral("Frage Größe"));
    SetupEntryGrids(f.form.get());
    // The screen order is now 2, 0, 1, so columns 0, 1 and 2 have the positions 1, 2 and 0.
    f.Header()->moveSection(f.Header()->visualIndex(2), 0);
    // Width 0 is not the same as hidden: this column must be stored with width 0 and the hidden
    // flag off, column 2 with its width of 80 and the flag on.
    f.Header()->resizeSection(0, 0);
    f.Header()->resizeSection(1, 123);
    f.grid->EntryView()->SetColumnVisible(2, false);
    f.grid->EntryView()->sortByColumn(1, Qt::DescendingOrder);
    QString path = QStringLiteral("grids.ini");
    f.grid->SaveTableSettings(path);
    // The path is passed by reference and comes back as the file actually written.
    EXPECT_EQ(path, UserFile());

    QFile file(UserFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<TStoredView> views = ParseLayout(file.readAll());
    ASSERT_EQ(views.size(), 1u);
    // Columns are listed in logical order, and their place on screen is kept only in the position
    // field.
    const TStoredView expected{{{QStringLiteral("tvAnswersID"), f.Header()->visualIndex(0), 0, false},
                                {QStringLiteral("Frage Größe"), f.Header()->visualIndex(1), 123, false},
                                {QStringLiteral("tvAnswersAnswer"), 0, 80, true}},
                               QStringLiteral("Frage Größe"),
                               1};
    EXPECT_EQ(views.front(), expected);
}

TEST_F(LayoutTest, ALayoutThatCannotBeWrittenIsDroppedQuietly)
{
    TForm f;
    SetupEntryGrids(f.form.get());
    // The settings folder is a file now: no layout file can be created in it.
    ASSERT_TRUE(QDir(TcxGridWithEntryRC::TableSettingsFolder()).removeRecursively());
    {
        QFile blocker(TcxGridWithEntryRC::TableSettingsFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    QString path = QStringLiteral("grids.ini");
    // The writer throws when it fails, so the grid has to catch that. `f` saves once more when it
    // is destroyed at the end of the test, again with the file in the way.
    EXPECT_NO_THROW(f.grid->SaveTableSettings(path));
    EXPECT_TRUE(QFileInfo(TcxGridWithEntryRC::TableSettingsFolder()).isFile());
}

} // namespace
