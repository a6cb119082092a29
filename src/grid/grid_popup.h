#pragma once

#include "bundled_icons.h"
#include "grid_export.h"
#include "grid_view.h"

#include <QDialog>
#include <QMenu>
#include <QPointer>

#include <optional>

class QListWidget;

// What an export asks the save dialog.
struct TSaveDialogRequest {
    QString Title;
    QString Filter;          // "Description (*.ext)|*.ext|..." as translated
    QString DefaultSuffix;   // without dot
    QString SuggestedName;   // empty: none
};

// Context menu of a table view of an entry grid: copy, delete, search,
// column chooser and the exports. Owners add items through the grid's
// OnPopupCreated; texts are translated each time the menu opens. What the
// owner does (the search) it is asked for by signal.
class TExpressGridPopup final : public QMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TExpressGridPopup)
public:
    TExpressGridPopup(QWidget* owner, TGridTableView* view);

    TGridTableView* View() const { return m_view; }
    QPointer<TGridTableView> ClipboardView;
    QString LastExportName;

    // Opens the menu at a global position (non-blocking).
    void Open(const QPoint& globalPos);

    void CopyTable();
    void CopySelection();
    void DeleteRecords();
    void ShowColumnChooser(bool forceDialog);
    // Asks for a file name, then exports; Excel errors are shown here, the
    // others go to the application's error handling.
    void Export(TExportFormat format);
    // Exports to `chosenName` with its extension replaced by the format's;
    // returns the written path. Throws EKalvunaError.
    QString ExportTo(TExportFormat format, const QString& chosenName);

    QAction* ActionCopyTable() const { return m_copyTable; }
    QAction* ActionCopySelection() const { return m_copySelection; }
    QAction* ActionDelete() const { return m_delete; }
    QAction* ActionFind() const { return m_find; }
    QAction* ActionColumnChooser() const { return m_chooser; }
    QAction* ActionExport(TExportFormat format) const;

signals:
    void FindRequested();

private:
    QAction* AddItem(const QString& source, std::optional<TKalvunaIcon> icon, void (TExpressGridPopup::*command)());
    void UpdateItems();
    QString AskFileName(const TSaveDialogRequest& request);

    TGridTableView* m_view;
    QAction* m_copyTable;
    QAction* m_copySelection;
    QAction* m_deleteSeparator;
    QAction* m_delete;
    QAction* m_find;
    QAction* m_chooser;
    QAction* m_exports[std::size(kExportFormats)];
};

// Two lists: hidden and visible columns. Columns are matched by caption.
class TColumnChooserDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TColumnChooserDialog)
public:
    explicit TColumnChooserDialog(TGridTableView* view, QWidget* parent = nullptr);
    QListWidget* HiddenList() const { return m_hidden; }
    QListWidget* VisibleList() const { return m_visible; }
    // Shows exactly the columns whose caption is in the visible list.
    void Apply();

private:
    TGridTableView* m_view;
    QListWidget* m_hidden;
    QListWidget* m_visible;
};

// Column-header menu: sorting, best fit, remove column, column chooser and,
// when offered, "Reset table settings". Rebuilt at every opening so that
// replaced grid texts show at once. The column chooser and the reset are the
// owner's, asked for by signal.
class TExtendHeaderMenu final : public QMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TExtendHeaderMenu)
public:
    TExtendHeaderMenu(QWidget* owner, TGridTableView* view);
    // Opens for the header section at `pos` (header coordinates).
    void Open(const QPoint& pos);
    TGridTableView* View() const { return m_view; }
    int Column() const { return m_column; }
    // The grid has a defaults layout to go back to.
    bool OffersReset = false;

signals:
    void ColumnChooserRequested(bool forceDialog);
    void ResetRequested(TGridTableView* view);

private:
    TGridTableView* m_view;
    int m_column = -1;
};
