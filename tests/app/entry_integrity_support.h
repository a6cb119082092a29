#pragma once

// The main window on a copy of the bundled sample (as a pair, one record
// filled), driven by real key and mouse events; the file on disk is read back
// by a document of its own.

#include "address_page.h"
#include "entry_grid.h"
#include "grid_popup.h"
#include "grid_view.h"
#include "keyboard_like_excel.h"
#include "lab_file.h"
#include "lab_file_pages.h"
#include "main_window.h"
#include "measurements_page.h"
#include "program_paths.h"
#include "win1252_text.h"
#include "labfile_test_support.h"
#include "../support/dialog_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace entry_test {

using TRows = std::vector<std::vector<std::string>>;

inline QByteArray SampleMember(const char* extension)
{
    QFile file(qEnvironmentVariable("KALVUNA_SOURCE_DIR") +
               QStringLiteral("/samples/Ringversuch_Trinkwasser_2026.Kalvuna"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const auto& [name, bytes] : labfile_test::ContainerMembers(file.readAll().toStdString()))
        if (QString::fromStdString(name).endsWith(QLatin1String(extension), Qt::CaseInsensitive))
            return QByteArray::fromStdString(bytes);
    return {};
}

// The sample's table with its second record filled in as a laboratory would.
inline QByteArray SampleTable()
{
    QByteArray table = SampleMember(".LAB");
    const QByteArray empty("Probe A;TW26-A;Sulfat;mg/l;;;;;;;;;");
    const QByteArray filled("Probe A;TW26-A;Sulfat;mg/l;12;5;98;01.03.2026;Ionenchromatographie (DIN EN ISO "
                            "10304-1);OHNE;0,5;alt;");
    table.replace(empty, filled);
    return table;
}

inline QByteArray SampleSettings()
{
    return SampleMember(".LA2");
}

class EntryWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(ProgramIniFile());
        TcxGridWithEntryRC::SetTableSettingsFolder(dir.filePath(QStringLiteral("layouts")));
    }
    void TearDown() override
    {
        window.reset();
        QFile::remove(ProgramIniFile());
        TcxGridWithEntryRC::SetTableSettingsFolder(QString());
    }

    void OpenSample(const QByteArray& table = SampleTable(), const QByteArray& settings = SampleSettings())
    {
        lab = dir.filePath(QStringLiteral("Ring.LAB"));
        WriteFile(lab, table);
        WriteFile(dir.filePath(QStringLiteral("Ring.LA2")), settings);
        window = std::make_unique<T_Main>(QStringList{});
        window->resize(1400, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->OpenLabFile(lab);
        window->PageControl->setCurrentWidget(window->tshMesswerte);
        QApplication::setActiveWindow(window.get());
        View()->setFocus();
        m_sample = RowsOfFile();
    }

    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    TGridTableView* View() const { return window->stgInput->EntryView(); }
    TEntryTableModel* Model() const { return window->stgInput->Model(); }

    int Column(const char* name) const
    {
        for (int c = 0; c < Model()->ColumnCountRaw(); ++c)
            if (Model()->Column(c).Name == QLatin1String(name))
                return c;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }

    // The view's cell of a record (file order) and a model column.
    QModelIndex Cell(int record, int column) const
    {
        return View()->model()->index(View()->RowOfRecord(record), column);
    }

    void Click(int record, int column)
    {
        const QModelIndex index = Cell(record, column);
        View()->scrollTo(index);
        QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, View()->visualRect(index).center());
    }

    // Each key to whichever widget has the focus when it comes, as a keyboard does.
    static QWidget* Focus()
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : QApplication::activeWindow();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Focus(), key, modifiers);
        // The move after Enter is due 20 ms later; a keyboard waits for nothing,
        // but the test reads the state the user would see next.
        TExpressGridKeyboardLikeExcel* keys = window->stgInput->KeyboardHandler();
        (void)QTest::qWaitFor([keys] { return !keys->MoveTimer()->isActive(); }, 200);
    }
    void Type(const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, Focus(), c.unicode() < 0x80 ? Qt::Key(QChar(c).toUpper().unicode())
                                                                           : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
    }
    void Save() { Key(Qt::Key_S, Qt::ControlModifier); }

    static void SetClipboard(const QString& text) { QApplication::clipboard()->setText(text); }

    QString Shown(int record, int column) const { return View()->DisplayText(record, column); }

    // The records of the table file as it lies on disk, field by field: the
    // window holds the pair open, so it is read as plain bytes.
    TRows RowsOfFile() const
    {
        QFile file(lab);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const std::string bytes = file.readAll().toStdString();
        TRows rows;
        std::size_t start = bytes.find("\r\n");
        while (start != std::string::npos) {
            start += 2;
            const std::size_t end = bytes.find("\r\n", start);
            const std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
            rows.emplace_back();
            std::size_t field = 0;
            for (std::size_t semicolon = line.find(';'); semicolon != std::string::npos;
                 field = semicolon + 1, semicolon = line.find(';', field))
                rows.back().push_back(line.substr(field, semicolon - field));
            start = end;
        }
        return rows;
    }
    TRows Reopened() const { return RowsOfFile(); }
    const TRows& SampleRows() const { return m_sample; }
    QString SampleText(int record, int column) const
    {
        return LabText(m_sample[static_cast<std::size_t>(record)][static_cast<std::size_t>(column)]);
    }

    QByteArray DiskBytes() const
    {
        QFile table(lab);
        QFile settings(dir.filePath(QStringLiteral("Ring.LA2")));
        if (!table.open(QIODevice::ReadOnly) || !settings.open(QIODevice::ReadOnly))
            return {};
        return table.readAll() + '\0' + settings.readAll();
    }

    // The colour the cell is painted in, read from the screen.
    QColor CellColour(int record, int column)
    {
        const QRect rect = View()->visualRect(Cell(record, column));
        const QImage image = View()->viewport()->grab(rect).toImage();
        return image.pixelColor(image.width() / 4, image.height() / 2);
    }

    // The first one-line field of the first address page.
    QLineEdit* FirstAddressLine() const
    {
        T_Adresse* page = AddressPageOn(*window->PageControl, *window->tshAdresse1);
        for (std::size_t field = 0; page && field < AddressFieldCount; ++field)
            if (auto* line = qobject_cast<QLineEdit*>(page->Editor(field)); line && line->isVisible())
                return line;
        return nullptr;
    }

    static QMenu* PopupOf(TGridTableView* view)
    {
        for (QObject* p = view->parent(); p; p = p->parent())
            if (auto* grid = qobject_cast<TcxGridWithEntryRC*>(p))
                return grid->Popup();
        return nullptr;
    }

    QTemporaryDir dir;
    TTestDialogs dialogs;
    std::unique_ptr<T_Main> window;
    QString lab;

private:
    TRows m_sample;
};

} // namespace entry_test
