#pragma once

#include "errors.h"
#include "grid_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TExpressGridPopup;
class TExpressGridKeyboardLikeExcel;
class TExtendHeaderMenu;

// Errors of the entry operations (bad row or column numbers).
class EGridError : public EKalvunaError {
public:
    using EKalvunaError::EKalvunaError;
};

// The grid on which every table is typed. Its entry view is a table view over
// plain rows of text; the entry operations address it like a string grid:
// row 0 is the column captions, rows 1..n are the records.
class TcxGridWithEntryRC final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcxGridWithEntryRC)
public:
    using TPopupCreated = std::function<void(TExpressGridPopup* menu, TGridTableView* view)>;
    using TResetGrid = std::function<void(TGridTableView* view)>;

    explicit TcxGridWithEntryRC(QWidget* parent = nullptr);
    ~TcxGridWithEntryRC() override;

    TGridTableView* EntryView() const { return m_view; }
    TEntryTableModel* Model() const { return m_model; }

    // Entry operations. Columns count from 0, except in SetEntry (from 1).
    QString GetCell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);
    void SetEntry(int row, int column, const QString& text);
    int RowCount() const;
    void SetRowCount(int count);
    int ColCount() const;
    void SetColCount(int count);
    int ColWidth(int column) const;
    void BestFitColumns();

    // Update bracket: changes inside are shown once, when the last bracket ends.
    void BeginUpdate();
    void EndUpdate();

    // What the table is called for the user (Excel sheet, HTML title); empty:
    // the title of the page or window that shows the grid.
    QString Caption;
    QString TitleText() const;

    // Layouts.
    QString OwnerClassName;
    QString DefaultsLayoutFile;
    QString UserLayoutFile;      // set once the grid is set up
    TResetGrid OnResetGrid;
    TPopupCreated OnPopupCreated;
    // Builds the layout file name (unless `pathField` already names a file in
    // the settings folder), writes it back into `pathField` and stores the
    // layout there. Failures are not shown.
    void SaveTableSettings(QString& pathField);
    // Restores the layout from the file named after `path`; a file that
    // cannot be restored is deleted.
    void LoadTableSettings(const QString& path);
    void ResetTableSettings(TGridTableView* view);
    QString LayoutFileName(const QString& path) const;
    // The folder of layout_file.h's LayoutFolder(); tests point it
    // elsewhere, empty restores the default.
    static QString TableSettingsFolder();
    static void SetTableSettingsFolder(const QString& folder);
    static void CreateTableSettingsFolder();

    // Search bar.
    void ShowSearchBar();
    void HideSearchBar();
    void FindText(bool incremental);
    QFrame* SearchBar() const { return m_searchBar; }
    QLineEdit* SearchEdit() const { return m_searchEdit; }
    QPushButton* SearchNextButton() const { return m_searchNext; }

    TExpressGridPopup* Popup() const { return m_popup; }
    TExtendHeaderMenu* HeaderMenu() const { return m_headerMenu; }
    TExpressGridKeyboardLikeExcel* KeyboardHandler() const { return m_keyboard; }
    bool IsSetUp() const { return !UserLayoutFile.isEmpty(); }

    // The setup steps that follow the layouts (menus, keyboard handler); run
    // once by SetupEntryGrid.
    void CreateMenusAndHandlers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateSearchBar();
    void StoreLayout(const QString& file) const;
    void RestoreLayout(const QByteArray& bytes);
    void Retranslate();

    TEntryTableModel* m_model;
    TGridTableView* m_view;
    QVBoxLayout* m_layout;
    QFrame* m_searchBar = nullptr;
    QToolButton* m_searchClose = nullptr;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QPushButton* m_searchNext = nullptr;
    TExpressGridPopup* m_popup = nullptr;
    TExtendHeaderMenu* m_headerMenu = nullptr;
    TExpressGridKeyboardLikeExcel* m_keyboard = nullptr;
};

// Sets up every entry grid below `root` (or `root` itself): key, mouse and
// sorting hooks, layouts, menus and keyboard handling. `folder` only marks
// the defaults and user layouts; the files live in TableSettingsFolder().
void SetupEntryGrids(QObject* root, const QString& folder = QString(),
                     const TcxGridWithEntryRC::TPopupCreated& onPopupCreated = {});
void SetupEntryGrids(QObject* root, const TcxGridWithEntryRC::TPopupCreated& onPopupCreated);
void SetupEntryGrid(TcxGridWithEntryRC* grid, const QString& userPath, const QString& defaultsPath,
                    const TcxGridWithEntryRC::TPopupCreated& onPopupCreated);
