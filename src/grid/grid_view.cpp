#include "grid_view.h"

#include "entry_grid.h"
#include "resource_strings.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <set>

TGridTableView::TGridTableView(TEntryTableModel* model, QWidget* parent)
    : QTableView(parent), m_model(model), m_proxy(new TNaturalSortProxy(this))
{
    m_proxy->setSourceModel(model);
    setModel(m_proxy);
    setItemDelegate(new TEntryItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorClearable(true);
    setSortingEnabled(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int logical, int, int) { emit ColumnPositionChanged(logical); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int) { emit ColumnSizeChanged(logical); });
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, [this](const QModelIndex&, int first, int) {
        for (auto it = m_hiddenWidths.begin(); it != m_hiddenWidths.end();)
            it = it.key() >= first ? m_hiddenWidths.erase(it) : std::next(it);
    });
}

TcxGridWithEntryRC* TGridTableView::Grid() const
{
    for (QObject* p = parent(); p; p = p->parent())
        if (auto* grid = qobject_cast<TcxGridWithEntryRC*>(p))
            return grid;
    return nullptr;
}

void TGridTableView::SetColumnProperties(int column, TCellEditorPropertiesPtr properties)
{
    if (column < 0)
        return;
    if (static_cast<size_t>(column) >= m_columnProperties.size())
        m_columnProperties.resize(static_cast<size_t>(column) + 1);
    m_columnProperties[static_cast<size_t>(column)] = std::move(properties);
    viewport()->update();
}

TCellEditorPropertiesPtr TGridTableView::PropertiesFor(int record, int column) const
{
    if (OnGetProperties)
        if (auto p = OnGetProperties(record, column))
            return p;
    if (column >= 0 && static_cast<size_t>(column) < m_columnProperties.size())
        return m_columnProperties[static_cast<size_t>(column)];
    return nullptr;
}

QString TGridTableView::DisplayText(int record, int column) const
{
    const QString& text = m_model->CellText(record, column);
    if (const auto props = PropertiesFor(record, column))
        return props->DisplayText(text);
    return text;
}

bool TGridTableView::IsColumnVisible(int column) const
{
    return column >= 0 && column < m_model->columnCount() && !horizontalHeader()->isSectionHidden(column);
}

void TGridTableView::SetColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_model->columnCount() || visible == IsColumnVisible(column))
        return;
    // A hidden section reports width 0; keep the width it comes back with.
    if (!visible)
        m_hiddenWidths[column] = columnWidth(column);
    horizontalHeader()->setSectionHidden(column, !visible);
}

int TGridTableView::ColumnWidthKept(int column) const
{
    if (!horizontalHeader()->isSectionHidden(column))
        return columnWidth(column);
    return m_hiddenWidths.value(column, horizontalHeader()->defaultSectionSize());
}

void TGridTableView::SetAllowColumnSizing(bool allow)
{
    m_allowColumnSizing = allow;
    horizontalHeader()->setSectionResizeMode(allow ? QHeaderView::Interactive : QHeaderView::Fixed);
}

bool TGridTableView::AllowColumnMoving() const
{
    return horizontalHeader()->sectionsMovable();
}

void TGridTableView::SetAllowColumnMoving(bool allow)
{
    horizontalHeader()->setSectionsMovable(allow);
}

void TGridTableView::SetAllowSorting(bool allow)
{
    if (!allow) {
        horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        m_proxy->sort(-1);
    }
    setSortingEnabled(allow);
}

bool TGridTableView::ShowIndicator() const
{
    return verticalHeader()->isVisible();
}

void TGridTableView::SetShowIndicator(bool show)
{
    verticalHeader()->setVisible(show);
}

void TGridTableView::SetCellAutoHeight(bool on)
{
    setWordWrap(on);
    verticalHeader()->setSectionResizeMode(on ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
}

void TGridTableView::SetColumnAutoWidth(bool on)
{
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Stretch
                                                : (m_allowColumnSizing ? QHeaderView::Interactive : QHeaderView::Fixed));
}

QModelIndex TGridTableView::ViewIndex(int record, int column) const
{
    return m_proxy->mapFromSource(m_model->index(record, column));
}

int TGridTableView::RecordAtRow(int row) const
{
    return m_proxy->mapToSource(m_proxy->index(row, 0)).row();
}

int TGridTableView::RowOfRecord(int record) const
{
    return ViewIndex(record, 0).row();
}

int TGridTableView::FocusedRecord() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_proxy->mapToSource(current).row() : -1;
}

int TGridTableView::FocusedColumn() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

bool TGridTableView::FocusCell(int record, int column)
{
    const QModelIndex index = ViewIndex(record, column);
    if (!index.isValid())
        return false;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    return true;
}

std::vector<int> TGridTableView::SelectedRecords() const
{
    std::set<int> records;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        records.insert(m_proxy->mapToSource(index).row());
    std::vector<int> result(records.begin(), records.end());
    std::sort(result.begin(), result.end(),
              [this](int a, int b) { return RowOfRecord(a) < RowOfRecord(b); });
    return result;
}

bool TGridTableView::IsRecordSelected(int record) const
{
    const int row = RowOfRecord(record);
    if (row < 0)
        return false;
    for (int c = 0; c < m_proxy->columnCount(); ++c)
        if (selectionModel()->isSelected(m_proxy->index(row, c)))
            return true;
    return false;
}

void TGridTableView::SelectRecord(int record, bool select)
{
    const QModelIndex index = ViewIndex(record, 0);
    if (index.isValid())
        selectionModel()->select(index, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                            QItemSelectionModel::Rows);
}

void TGridTableView::SelectAllRecords()
{
    selectAll();
}

std::vector<int> TGridTableView::RecordsInDisplayOrder() const
{
    std::vector<int> records;
    const int rows = m_proxy->rowCount();
    records.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row)
        records.push_back(RecordAtRow(row));
    return records;
}

std::vector<int> TGridTableView::VisibleColumnsInOrder() const
{
    std::vector<int> columns;
    const QHeaderView* header = horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && !header->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

QWidget* TGridTableView::ActiveEditor() const
{
    return IsEditing() ? indexWidget(currentIndex()) : nullptr;
}

void TGridTableView::PostEdit()
{
    if (QWidget* editor = ActiveEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TGridTableView::BestFitColumn(int column)
{
    if (column < 0 || column >= m_model->columnCount() || horizontalHeader()->isSectionHidden(column))
        return;
    int width = std::max(sizeHintForColumn(column), horizontalHeader()->sectionSizeHint(column));
    const int limit = m_model->Column(column).BestFitMaxWidth;
    if (limit > 0)
        width = std::min(width, limit);
    setColumnWidth(column, width);
}

void TGridTableView::BestFitVisibleColumns()
{
    setUpdatesEnabled(false);
    for (int c = 0; c < m_model->columnCount(); ++c)
        BestFitColumn(c);
    setUpdatesEnabled(true);
}

void TGridTableView::keyPressEvent(QKeyEvent* event)
{
    if (event == m_editorKeyEvent) {
        m_editorKeyEvent = nullptr;
        QTableView::keyPressEvent(event);
        return;
    }
    int key = event->key();
    if (OnKeyDown)
        OnKeyDown(this, key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    if (key != event->key()) {
        QKeyEvent changed(event->type(), key, event->modifiers());
        QTableView::keyPressEvent(&changed);
        event->setAccepted(changed.isAccepted());
        return;
    }
    QTableView::keyPressEvent(event);
}

bool TGridTableView::HandleEditorKey(QWidget* editor, QKeyEvent* event)
{
    if (m_inEditorKey)
        return false;
    m_editorKeyEvent = event;
    QTimer::singleShot(0, this, [this] { m_editorKeyEvent = nullptr; });
    int key = event->key();
    if (OnEditKeyDown)
        OnEditKeyDown(this, editor, key, event->modifiers());
    if (key == 0)
        return true;
    if (key == event->key())
        return false;
    QKeyEvent changed(event->type(), key, event->modifiers());
    m_inEditorKey = true;
    QCoreApplication::sendEvent(editor, &changed);
    m_inEditorKey = false;
    return true;
}

void TGridTableView::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), event->position().toPoint());
    QTableView::mousePressEvent(event);
}

bool TGridTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (index.isValid() && OnEditing && trigger != QAbstractItemView::NoEditTriggers) {
        const QModelIndex source = m_proxy->mapToSource(index);
        if (!OnEditing(source.row(), source.column()))
            return false;
    }
    return QTableView::edit(index, trigger, event);
}

void TGridTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_proxy->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect area = viewport()->rect().adjusted(0, 8, 0, 0);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop,
                     ResourceString(QStringLiteral("scxGridNoDataInfoText"), QStringLiteral("<No data to display>")));
}

TEntryItemDelegate::TEntryItemDelegate(TGridTableView* view) : QStyledItemDelegate(view), m_view(view) {}

TCellEditorPropertiesPtr TEntryItemDelegate::PropertiesAt(const QModelIndex& index) const
{
    const QModelIndex source = m_view->Proxy()->mapToSource(index);
    return m_view->PropertiesFor(source.row(), source.column());
}

QWidget* TEntryItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (const auto props = PropertiesAt(index))
        return props->CreateEditor(parent);
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        if (alignment.isValid())
            edit->setAlignment(alignment.value<Qt::Alignment>());
    }
    return editor;
}

void TEntryItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (const auto props = PropertiesAt(index)) {
        props->SetEditorValue(editor, index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TEntryItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (const auto props = PropertiesAt(index)) {
        model->setData(index, props->EditorValue(editor), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void TEntryItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (const auto props = PropertiesAt(index))
        option->text = props->DisplayText(option->text);
    // Texts from lab files break lines with CR LF; the line feed alone draws the break.
    if (option->text.contains(QLatin1Char('\r')))
        option->text.remove(QLatin1Char('\r'));
}

bool TEntryItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (auto* editor = qobject_cast<QWidget*>(object))
            if (m_view->HandleEditorKey(editor, static_cast<QKeyEvent*>(event)))
                return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
