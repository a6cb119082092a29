#include "grid_popup.h"
#include "grid_test_support.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QRandomGenerator>
#include <QTabWidget>

#include "resource_strings.h"

#include <gtest/gtest.h>

namespace {

// A form with the questions grid as the program designs it: three named
// columns with widths, sorting allowed.
struct TForm {
    std::unique_ptr<T_TestForm> form = std::make_unique<T_TestForm>();
    TcxGridWithEntryRC* grid = new TcxGridWithEntryRC(form.get());

    explicit TForm(bool extraColumn = false)
    {
        grid->setObjectName(QStringLiteral("stgAnswers"));
        const char* names[] = {"tvAnswersID", "tvAnswersQuestion", "tvAnswersAnswer", "tvAnswersExtra"};
        const int columns = extraColumn ? 4 : 3;
        grid->SetColCount(columns);
        for (int c = 0; c < columns; ++c) {
            grid->Model()->SetColumnName(c, QString::fromLatin1(names[c]));
            grid->EntryView()->setColumnWidth(c, 60 + 10 * c);
        }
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
        TcxGridWithEntryRC::SetTableSettingsFolder(m_dir.filePath(QStringLiteral("TableSettings")));
    }
    void TearDown() override { TcxGridWithEntryRC::SetTableSettingsFolder(QString()); }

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
    EXPECT_FALSE(QFile::exists(UserFile()));
    EXPECT_TRUE(f.grid->IsSetUp());
    EXPECT_NE(f.grid->Popup(), nullptr);
}

TEST_F(LayoutTest, UserLayoutIsSavedWithTheFormAndRestoredAtTheNextStart)
{
    {
        TForm f;
        SetupEntryGrids(f.form.get());
        f.Header()->moveSection(f.Header()->visualIndex(2), 0);   // answer column first
        f.Header()->resizeSection(1, 222);
        f.Header()->resizeSection(0, 111);
        f.grid->EntryView()->SetColumnVisible(0, false);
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
    f.grid->EntryView()->SetColumnVisible(0, true);
    EXPECT_EQ(f.Header()->sectionSize(0), 111);
    f.grid->EntryView()->SetColumnVisible(0, false);
    EXPECT_EQ(f.Header()->sortIndicatorSection(), 1);
    EXPECT_EQ(f.Header()->sortIndicatorOrder(), Qt::DescendingOrder);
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
        TForm f(true);
        SetupEntryGrids(f.form.get());
        f.Header()->resizeSection(3, 150);
        f.Header()->resizeSection(0, 33);
    }
    TForm f;   // the extra column is gone from the design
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
    f.form->show();
    f.Header()->resizeSection(2, 300);
    const QPoint onHeader(f.Header()->sectionViewportPosition(0) + 5, 5);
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
    emit f.Header()->customContextMenuRequested(onHeader);
    ResetResourceStrings();
    EXPECT_EQ(f.grid->HeaderMenu()->actions().constFirst()->text(), QStringLiteral("Aufsteigend sortieren"));
    f.grid->HeaderMenu()->actions().constLast()->trigger();
    EXPECT_EQ(f.Header()->sectionSize(2), 80);
    EXPECT_EQ(resetView, f.grid->EntryView());
}

TEST_F(LayoutTest, SecondSetupChangesNothing)
{
    TForm f;
    int created = 0;
    auto count = [&](TExpressGridPopup*, TGridTableView*) { ++created; };
    SetupEntryGrids(f.form.get(), QString(), count);
    TExpressGridPopup* popup = f.grid->Popup();
    f.Header()->resizeSection(0, 123);
    SetupEntryGrids(f.form.get(), QString(), count);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(f.grid->Popup(), popup);
    EXPECT_EQ(f.Header()->sectionSize(0), 123);
}

// Any content in place of a user layout: either restored or deleted, never
// fatal, and the designed layout survives a deleted one.
TEST_F(LayoutTest, DamagedLayoutFilesAreDeleted)
{
    QByteArray valid;
    {
        TForm f;
        SetupEntryGrids(f.form.get());
        f.Header()->resizeSection(1, 99);
    }
    {
        QFile file(UserFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        valid = file.readAll();
    }
    std::vector<QByteArray> damaged = {
        QByteArray(),
        QByteArray("<xml>not a layout</xml>"),
        valid.left(valid.size() / 2),
        valid + QByteArray("\x01", 1),
        QByteArray::fromHex("4b4c41590001000100ffffff"),      // huge column count
        QByteArray::fromHex("4b4c415900010001000000017fffffff"), // name longer than the file
    };
    QRandomGenerator random(20240501);
    for (int i = 0; i < 200; ++i) {
        QByteArray mutated = valid;
        const int flips = 1 + random.bounded(4);
        for (int k = 0; k < flips; ++k)
            mutated[random.bounded(mutated.size())] = static_cast<char>(random.bounded(256));
        damaged.push_back(mutated);
    }
    for (int i = 0; i < 50; ++i) {
        QByteArray noise(random.bounded(200), '\0');
        for (char& ch : noise)
            ch = static_cast<char>(random.bounded(256));
        damaged.push_back(QByteArray::fromHex("4b4c415900010001") + noise);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
        {
            QFile file(UserFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged[i]);
        }
        TForm f;
        f.grid->OwnerClassName = QStringLiteral("T_TestForm");
        f.grid->LoadTableSettings(QStringLiteral("grids.ini"));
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
        EXPECT_FALSE(QFile::exists(UserFile())) << i;
        EXPECT_EQ(f.Header()->sectionSize(1), 70) << i;
    }
}

TEST_F(LayoutTest, SetupReachesGridsAtAnyDepthAndAGridAsRoot)
{
    T_TestForm form;
    auto* tabs = new QTabWidget(&form);
    auto* page = new QWidget;
    tabs->addTab(page, QStringLiteral("Messwerte"));
    auto* deep = new TcxGridWithEntryRC(page);
    deep->setObjectName(QStringLiteral("stgInput"));
    auto* direct = new TcxGridWithEntryRC(&form);
    direct->setObjectName(QStringLiteral("stgAnswers"));
    SetupEntryGrids(&form);
    for (TcxGridWithEntryRC* grid : {deep, direct}) {
        EXPECT_TRUE(grid->IsSetUp());
        EXPECT_EQ(grid->OwnerClassName, QStringLiteral("T_TestForm"));
        EXPECT_NE(grid->KeyboardHandler(), nullptr);
    }
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("TableSettings/T_TestForm.stgInputdefault.cxts"))));

    T_TestForm other;
    auto* alone = new TcxGridWithEntryRC(&other);
    alone->setObjectName(QStringLiteral("stgAlone"));
    SetupEntryGrids(alone);
    EXPECT_TRUE(alone->IsSetUp());
}

TEST_F(LayoutTest, GridWithoutNameStoresNothing)
{
    T_TestForm form;
    auto* grid = new TcxGridWithEntryRC(&form);
    grid->SetColCount(2);
    QString path = QStringLiteral("grids.ini");
    grid->OwnerClassName = QStringLiteral("T_TestForm");
    grid->SaveTableSettings(path);
    EXPECT_TRUE(QDir(TcxGridWithEntryRC::TableSettingsFolder()).entryList(QDir::Files).isEmpty());
}

} // namespace
