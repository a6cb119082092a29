// The bundled sample's measurement table as the user takes it out of the
// window: the four exports, the clipboard copies and the protocol's table,
// compared byte for byte with files kept under tests/fixtures/shown_table.
// KALVUNA_WRITE_FIXTURES=1 writes those files from the program as it is.
#include "entry_grid.h"
#include "grid_popup.h"
#include "lab_file.h"
#include "lab_file_protocol.h"
#include "main_window.h"
#include "program_paths.h"
#include "../support/dialog_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kSampleName = QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna");

QString FixturePath(const QString& name)
{
    return qEnvironmentVariable("KALVUNA_FIXTURES") + QStringLiteral("/shown_table/") + name;
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Compares with the kept file, or writes it when asked to.
void ExpectFixture(const QString& name, const QByteArray& bytes)
{
    SCOPED_TRACE(name.toStdString());
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = FixturePath(name);
    if (qEnvironmentVariableIntValue("KALVUNA_WRITE_FIXTURES") == 1) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return;
    }
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(ReadBytes(path) == bytes) << "differs from " << path.toStdString() << ":\n"
                                          << bytes.left(2000).toStdString();
}

#ifdef Q_OS_WIN
// The .xls with the widths of its columns (COLINFO records) blanked. They
// follow the screen font, which Windows measures in its own way; the kept file
// holds those of Linux.
QByteArray WithoutColumnWidths(QByteArray xls)
{
    static const QByteArray colInfo("\x7d\x00\x0c\x00", 4); // record 0x007D, 12 bytes
    for (qsizetype at = xls.indexOf(colInfo); at >= 0 && at + 10 <= xls.size(); at = xls.indexOf(colInfo, at + 4)) {
        xls[at + 8] = 0;
        xls[at + 9] = 0;
    }
    return xls;
}
#endif

// The protocol's measurement table: per column caption and alignment, then
// the cells; widths follow the screen font and are left out.
QByteArray ProtocolTableText(const TGridReportInput& grid)
{
    QString out;
    for (const TReportColumnInput& column : grid.Columns)
        out += column.Caption + QLatin1Char('|') + (column.Visible ? QLatin1Char('v') : QLatin1Char('h')) +
               (column.NumberColumn ? QLatin1Char('r') : QLatin1Char('l')) + QLatin1Char('\n');
    for (int record = 0; record < grid.RecordCount; ++record) {
        for (int c = 0; c < static_cast<int>(grid.Columns.size()); ++c)
            out += (c > 0 ? QStringLiteral("\t") : QString()) + grid.Cell(c, record);
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

class ShownTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile::remove(ProgramIniFile());
        QDir::setCurrent(dir.path());
        // No layout another test left behind changes the columns.
        TcxGridWithEntryRC::SetTableSettingsFolder(dir.filePath(QStringLiteral("TableSettings")));
        file = dir.filePath(kSampleName);
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KALVUNA_SOURCE_DIR") + QStringLiteral("/samples/") + kSampleName,
                                file));
    }
    void TearDown() override
    {
        TcxGridWithEntryRC::SetTableSettingsFolder(QString());
        QFile::remove(ProgramIniFile());
    }

    QTemporaryDir dir;
    QString file;
    TTestDialogs dialogs;
};

} // namespace

TEST_F(ShownTableTest, TheSamplesMeasurementsLeaveTheWindowAsKept)
{
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    window.OpenLabFile(file);
    window.PageControl->setCurrentWidget(window.tshMesswerte);
    QCoreApplication::processEvents();
    TGridTableView* view = window.stgInput->EntryView();
    // The sample comes empty: values of every kind, drop-downs that show
    // their descriptions, and texts the formats must escape.
    const struct {
        int column;
        int row;
        const char* text;
    } typed[] = {
        {4, 1, "3,25"},
        {5, 1, "5"},
        {7, 1, "03.03.2026"},
        {8, 1, "IC"},
        {11, 1, "Trüb <&> \"klar\"\tja"},
        {4, 3, "-0,5"},
        {11, 3, "zwei\r\nZeilen"},
        {4, 7, "0,012"},
        {6, 7, "98"},
        {8, 7, "ICPMS"},
        {9, 7, "Ansäuerung mit HNO3"},
        {10, 7, "<0,001"},
        {11, 12, "\"zitiert"},
    };
    for (const auto& t : typed)
        ASSERT_TRUE(view->Model()->setData(view->Model()->index(t.row - 1, t.column), QString::fromUtf8(t.text), Qt::EditRole));
    TExpressGridPopup* menu = window.stgInput->Popup();
    ASSERT_NE(menu, nullptr);

    const struct {
        TExportFormat format;
        const char* fixture;
    } exports[] = {
        {TExportFormat::Text, "sample.txt"},
        {TExportFormat::Excel, "sample.xls"},
        {TExportFormat::Xml, "sample.xml"},
        {TExportFormat::Html, "sample.html"},
    };
    for (const auto& e : exports) {
        const QString fixture = QString::fromLatin1(e.fixture);
        const QString path = dir.filePath(QStringLiteral("export_") + fixture);
        dialogs.ChooseFile(path);
        menu->ActionExport(e.format)->trigger();
#ifdef Q_OS_WIN
        if (e.format == TExportFormat::Excel) {
            ASSERT_EQ(ReadBytes(path).size(), ReadBytes(FixturePath(fixture)).size());
            EXPECT_TRUE(WithoutColumnWidths(ReadBytes(path)) ==
                        WithoutColumnWidths(ReadBytes(FixturePath(fixture))));
            continue;
        }
#endif
        ExpectFixture(fixture, ReadBytes(path));
    }
    EXPECT_TRUE(dialogs.Shown.isEmpty()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();

    QApplication::clipboard()->clear();
    menu->ActionCopyTable()->trigger();
    ExpectFixture(QStringLiteral("copy_table.txt"), QApplication::clipboard()->text().toUtf8());

    // A block of three rows over the first columns; then a second range
    // apart from it, whose spanned block has unselected cells.
    const QAbstractItemModel* shown = view->model();
    QItemSelectionModel* selection = view->selectionModel();
    selection->clearSelection();
    selection->setCurrentIndex(shown->index(1, 0), QItemSelectionModel::NoUpdate);
    selection->select(QItemSelection(shown->index(1, 0), shown->index(3, 3)), QItemSelectionModel::Select);
    menu->ActionCopySelection()->trigger();
    ExpectFixture(QStringLiteral("copy_selection.txt"), QApplication::clipboard()->text().toUtf8());

    view->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    ExpectFixture(QStringLiteral("ctrl_c_block.txt"), QApplication::clipboard()->text().toUtf8());

    selection->select(QItemSelection(shown->index(5, 5), shown->index(6, 6)), QItemSelectionModel::Select);
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    ExpectFixture(QStringLiteral("ctrl_c_two_ranges.txt"), QApplication::clipboard()->text().toUtf8());

    selection->clearSelection();
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    ExpectFixture(QStringLiteral("ctrl_c_current.txt"), QApplication::clipboard()->text().toUtf8());

    // The protocol kalvuna-tool prints of the same values, saved.
    ASSERT_TRUE(window.SaveLabFile());
    TLabFile doc;
    doc.Open(file);
    const auto protocol = ProtocolFromLabFile(doc);
    ExpectFixture(QStringLiteral("protocol_measurements.txt"), ProtocolTableText(protocol->Input.Measurements));
}
