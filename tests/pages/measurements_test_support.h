/*
 * Sets up a shown measurements page over a writable copy of fixture files, so that tests can edit
 * cells and look at the result. Open has to run first: it copies the files, opens the document,
 * builds the page on it and shows the window; the other helpers reach the grid through the page
 * pointer it sets. Cells are addressed by record and column name, which the document's table turns
 * into an index. TearDown destroys the window and clears the static folder settings that Open
 * made.
 */
#pragma once

#include "widget_test_support.h"

#include "entry_grid.h"
#include "keyboard_like_excel.h"
#include "lab_file.h"
#include "measurements_page.h"
#include "string_consts.h"
#include "user_store.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

inline QString FixturePath(const QString& name)
{
    return qEnvironmentVariable("KALVUNA_FIXTURES") + QStringLiteral("/measurements/") + name;
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A copy of a fixture pair opened into the page on a shown window; the user
// store and the grid layouts live in a folder of the test's own.
class MeasurementsPage : public ::testing::Test {
protected:
    // A failed ASSERT here leaves Open only; the calling test goes on unless it checks for a fatal
    // failure itself.
    void Open(const QString& name, const std::string& extraSettings = {})
    {
        ASSERT_TRUE(dir.isValid());
        UserStore::SetFilePath(dir.filePath(QStringLiteral("user_registry.ini")));
        TcxGridWithEntryRC::SetTableSettingsFolder(dir.path());
        lab = dir.filePath(name + QStringLiteral(".LAB"));
        ASSERT_TRUE(QFile::copy(FixturePath(name + QStringLiteral(".LAB")), lab));
        const QString la2 = dir.filePath(name + QStringLiteral(".LA2"));
        ASSERT_TRUE(QFile::copy(FixturePath(name + QStringLiteral(".LA2")), la2));
        // QFile::copy takes over the permissions of the source, so a read-only fixture would make
        // the append below fail.
        QFile::setPermissions(lab, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(la2, QFile::ReadOwner | QFile::WriteOwner);
        // The bytes go unchanged to the end of the copied settings, before the document is opened.
        if (!extraSettings.empty()) {
            QFile file(la2);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(extraSettings.data(), static_cast<qint64>(extraSettings.size()));
        }
        document.Open(lab);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        TMeasurementsServices services = DefaultMeasurementsServices(&GermanStringConstText);
        services.DateFormat = QStringLiteral("dd.MM.yyyy");
        page = new T_Measurements(document, services, window.get());
        layout->addWidget(page);
        SetupEntryGrids(page->stgInput, dir.path(), [this](TExpressGridPopup* menu, TGridTableView* view) {
            page->ExtendPopup(menu, view);
        });
        // Connected before LoadMeasurements, so changes announced while loading are counted too.
        QObject::connect(page, &T_Measurements::Changed, [this] { ++changes; });
        page->LoadMeasurements();
        window->resize(1000, 500);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view()->setFocus();
    }
    void TearDown() override
    {
        // The page is a child of the window and goes with it, while the document and the folder
        // paths are still in place.
        window.reset();
        TcxGridWithEntryRC::SetTableSettingsFolder(QString());
        UserStore::SetFilePath(QString());
    }

    TGridTableView* view() const { return page->stgInput->EntryView(); }
    TEntryTableModel* model() const { return page->stgInput->Model(); }
    int Column(const char* name) const { return document.Table().ColumnIndex(name); }
    QString Cell(int record, const char* column) const { return model()->CellText(record, Column(column)); }
    // Focuses a cell and selects only it.
    void Focus(int record, const char* column)
    {
        // A user's click makes a pending move after Enter happen first.
        if (auto* keys = view()->findChild<TExpressGridKeyboardLikeExcel*>(); keys && keys->MoveTimer()->isActive())
            keys->Move();
        ASSERT_TRUE(view()->FocusCell(record, Column(column)));
        view()->selectionModel()->select(view()->currentIndex(), QItemSelectionModel::ClearAndSelect);
        view()->setFocus();
    }
    // Stores a text as a committed cell editor does.
    void Type(int record, const char* column, const QString& text)
    {
        ASSERT_TRUE(model()->setData(model()->index(record, Column(column)), text, Qt::EditRole));
    }
    QString Caption(const char* column) const { return model()->Column(Column(column)).Caption; }
    bool Shown(const char* column) const { return !view()->horizontalHeader()->isSectionHidden(Column(column)); }
    QColor Background(int record, const char* column) const
    {
        // A cell without a background gives an empty variant, which becomes an invalid QColor.
        return model()->data(model()->index(record, Column(column)), Qt::BackgroundRole).value<QColor>();
    }

    QTemporaryDir dir;
    QString lab;
    TLabFile document;
    // Declared after the document, so it is destroyed first even without TearDown.
    std::unique_ptr<QWidget> window;
    T_Measurements* page = nullptr;
    int changes = 0;
};
