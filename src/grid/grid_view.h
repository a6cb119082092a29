#pragma once

#include "cell_editors.h"
#include "entry_model.h"
#include "shown_table.h"

#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

class QComboBox;
class QKeyEvent;
#include <QTableView>

#include <functional>
#include <vector>

// Column header whose captions end in "…" when the column is too narrow, each
// line of a broken caption on its own.
class TGridHeaderView final : public QHeaderView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGridHeaderView)
public:
    explicit TGridHeaderView(QWidget* parent);
    // The caption as drawn into a section of `width` pixels.
    QString ShownCaption(int logical, int width) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
};

// Which records a shown table holds: all, those with a selected cell, or
// the block that spans the selected cells (the current cell when none is).
enum class TShownPart { AllRecords, SelectedRecords, SelectedBlock };

// The table view of an entry grid. Records are the model's rows in data
// order; the view shows them through the natural-order sort proxy. Owners hook
// in through the On... handlers, which run before the view's own handling.
class TGridTableView final : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGridTableView)
public:
    TGridTableView(TEntryTableModel* model, QWidget* parent);

    TEntryTableModel* Model() const { return m_model; }
    TNaturalSortProxy* Proxy() const { return m_proxy; }

    // A key handler may change `key` (0 swallows it); the view then handles
    // the key as changed.
    using TKeyHandler = std::function<void(TGridTableView* view, int& key, Qt::KeyboardModifiers modifiers)>;
    using TEditKeyHandler =
        std::function<void(TGridTableView* view, QWidget* editor, int& key, Qt::KeyboardModifiers modifiers)>;
    using TMouseHandler =
        std::function<void(TGridTableView* view, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)>;
    TKeyHandler OnKeyDown;
    TEditKeyHandler OnEditKeyDown;
    TMouseHandler OnMouseDown;
    // May the cell (record, column) be edited now; unset: every editable column.
    std::function<bool(int record, int column)> OnEditing;
    // Editor for one cell; unset or null: the column's editor, else a text edit.
    std::function<TCellEditorPropertiesPtr(int record, int column)> OnGetProperties;

    void SetColumnProperties(int column, TCellEditorPropertiesPtr properties);
    TCellEditorPropertiesPtr PropertiesFor(int record, int column) const;
    // What the cell shows (a drop-down shows its description).
    QString DisplayText(int record, int column) const;

    bool IsColumnVisible(int column) const;
    void SetColumnVisible(int column, bool visible);
    void SetColumnWidth(int column, int width) { setColumnWidth(column, width); }
    // The width a column has, or will have again when shown, also while hidden.
    int ColumnWidthKept(int column) const;

    // Options of the view.
    bool AllowDeleting = true;
    bool NavigatorDeleteVisible = false;   // the "Delete row" menu item
    bool AllowColumnSizing() const { return m_allowColumnSizing; }
    void SetAllowColumnSizing(bool allow);
    bool AllowColumnMoving() const;
    void SetAllowColumnMoving(bool allow);
    bool AllowSorting() const { return isSortingEnabled(); }
    void SetAllowSorting(bool allow);
    bool ShowIndicator() const;
    void SetShowIndicator(bool show);
    // Rows grow to show every line of their cells.
    void SetCellAutoHeight(bool on);
    // Columns share the view's width (the user does not size them).
    void SetColumnAutoWidth(bool on);

    // Focus and selection, in record and model-column numbers.
    int FocusedRecord() const;
    int FocusedColumn() const;
    bool FocusCell(int record, int column);
    // Makes the cell current and the only selected one, and scrolls to it.
    bool SelectCell(int record, int column);
    std::vector<int> SelectedRecords() const;
    bool IsRecordSelected(int record) const;
    void SelectRecord(int record, bool select);
    void SelectAllRecords();
    int RecordAtRow(int row) const;
    int RowOfRecord(int record) const;
    std::vector<int> RecordsInDisplayOrder() const;
    std::vector<int> VisibleColumnsInOrder() const;

    // What the table is called for the user and which grid it is; set by
    // the owner, asked when a table is shown.
    std::function<QString()> TableTitle;
    std::function<QString()> TableName;
    // The visible columns in their order and the records in display order,
    // as the view shows them.
    TShownTable ShownTable(TShownPart part) const;

    // Commits the value being typed, if an editor is open.
    void PostEdit();
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    QWidget* ActiveEditor() const;

    void BestFitColumn(int column);
    void BestFitVisibleColumns();

    // Called by the delegate for every key pressed in a cell editor; true when
    // the key was swallowed.
    bool HandleEditorKey(QWidget* editor, QKeyEvent* event);
    // The delegate took the key the editor handler saw; it never reaches the view.
    void ForgetEditorKey() { m_editorKeyEvent = nullptr; }

    // Whether the open editor's text can be stored in its cell; when not, the
    // editor is marked and says why.
    bool CheckEditorText(QWidget* editor);
    // Why the editor's text cannot be stored in the cell at `index`; empty when it can.
    QString EditorRefusal(QWidget* editor, const QModelIndex& index) const;
    // A value the column could not read left its editor some other way than
    // by a key: open the editor again on that cell with the text, marked.
    void ReopenRejected(const QModelIndex& index, const QString& text);

    // The row a move after Enter highlighted; while the selection is still
    // exactly that row, paste and Delete act on the current cell alone.
    void SetMoveHighlight(const QModelIndex& index);
    // The cells a paste or Delete acts on, as view indexes: the selected
    // block, or the current cell while the selection is a move's highlight.
    QModelIndexList EditTargets() const;

    // Clears the target cells that may be edited, as typing would (the
    // edit check, the change event); cells already empty stay untouched.
    void ClearSelectedCells();

    // The current cell shows the button of its drop-down list while it may
    // be edited; a click on the button opens the list.
    bool ShowsDropDownButton(const QModelIndex& index) const;
    QRect DropDownButtonRect(const QRect& cell) const;

    // The leading run of fixed columns in display order stays in view while
    // the rest scrolls sideways, like a spreadsheet's frozen panes; keys,
    // selection and clicks work across the boundary as in one table.
    int FrozenColumnCount() const { return m_frozenCount; }
    QTableView* FrozenView() const { return m_frozen; }
    // A cell of a frozen column is in view whenever its row is; any other
    // cell is scrolled clear of the frozen part.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // An entry grid never jumps to a record by its text: typed keys belong
    // to the current cell.
    void keyboardSearch(const QString& search) override;
    // Measures the rows Qt would measure, but each shown text only once: its
    // width is the same in every row.
    int sizeHintForColumn(int column) const override;

signals:
    void ColumnSizeChanged(int column);      // -1: all columns
    void ColumnPositionChanged(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QModelIndex ViewIndex(int record, int column) const;
    void CreateFrozenView();
    // Which columns the frozen part shows and how wide it is, after any change of the columns.
    void UpdateFrozenColumns();
    void PlaceFrozenView();
    void ShowFrozenIfNeeded();
    // The frozen part's columns in the table's order, widths and rows.
    void SyncFrozenSections();
    int FrozenWidth() const;
    bool MakeCurrent(int record, int column, QItemSelectionModel::SelectionFlags selection);

    TEntryTableModel* m_model;
    TNaturalSortProxy* m_proxy;
    std::vector<TCellEditorPropertiesPtr> m_columnProperties;
    QHash<int, int> m_hiddenWidths;
    bool m_allowColumnSizing = true;
    QPersistentModelIndex m_moveHighlight;
    QTableView* m_frozen = nullptr;
    int m_frozenCount = 0;
    bool m_updatingFrozen = false;
    bool m_inEditorKey = false;
    // The key event an editor's handler saw; when the editor passes it on to
    // the view, the view's handlers have had it already.
    const QKeyEvent* m_editorKeyEvent = nullptr;
};

// Paints and edits cells through the editor chosen for each cell.
class TEntryItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TEntryItemDelegate)
public:
    explicit TEntryItemDelegate(TGridTableView* view);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The editor a cell gets (a date column without one of its own: the date editor).
    TCellEditorPropertiesPtr EditorPropertiesAt(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TCellEditorPropertiesPtr PropertiesAt(const QModelIndex& index) const;
    // Keys of a drop-down editor; true when taken here.
    bool ComboKey(QComboBox* combo, QKeyEvent* key);
    TGridTableView* m_view;
};
