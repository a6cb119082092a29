/*
 * Shows an entry model as a sortable, editable table and handles its painting, keys, mouse and
 * cell editors. The view translates between records (model rows) and rows (proxy positions); its
 * delegate asks it for editor properties, colours the cells, checks an edited text and writes it
 * back. A key typed in an editor passes the delegate's event filter, then HandleEditorKey, and may
 * travel on to keyPressEvent, with m_editorKeyEvent marking it as already seen. A second view on
 * the same proxy and selection covers the left edge with the leading read-only columns while the
 * table is scrolled sideways.
 */
#include "grid_view.h"

#include "grid_styles.h"
#include "qt_text.h"
#include "translate.h"
#include "resource_strings.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QToolTip>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <set>

TGridHeaderView::TGridHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A header view made by hand ignores clicks until told otherwise; without this a click would
    // neither sort here nor reach the sectionClicked handler of the frozen header.
    setSectionsClickable(true);
}

// Returns the caption as it fits into a section of the given width. Without a model the caption is
// empty.
QString TGridHeaderView::ShownCaption(int logical, int width) const
{
    const QString caption = model() ? model()->headerData(logical, orientation(), Qt::DisplayRole).toString() : QString();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, width, height());
    option.text = caption;
    // The style decides how much of the section is left for the label after its margins, so the
    // room is asked for rather than taken as the full width.
    const int room = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width();
    // Each line is shortened on its own: eliding the whole caption at once would measure a
    // two-line caption as one long line and cut it too early.
    QStringList lines = caption.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = fontMetrics().elidedText(line, Qt::ElideRight, room);
    return lines.join(QLatin1Char('\n'));
}

// Paints the section entirely here instead of calling the base class, so whatever the style must
// know (caption, alignment, sort arrow, position, enabled state) has to be put into the option by
// hand. A state left out is simply not drawn.
void TGridHeaderView::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    if (!rect.isValid())
        return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logical;
    option.text = ShownCaption(logical, rect.width());
    const QVariant alignment = model() ? model()->headerData(logical, orientation(), Qt::TextAlignmentRole) : QVariant();
    option.textAlignment = alignment.isValid() ? alignment.value<Qt::Alignment>() : defaultAlignment();
    // SortDown for an ascending order is Qt's own convention for its headers, not a mix-up. The
    // arrow is left out while the indicator is switched off, which happens after an edit in the
    // sorted column.
    if (isSortIndicatorShown() && sortIndicatorSection() == logical)
        option.sortIndicator =
            sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    // First and last are meant as seen on screen, so the position goes by visual index; after a
    // column was dragged, the logical number says nothing about where it stands.
    const int visual = visualIndex(logical);
    const int last = count() - 1;
    option.position = count() == 1  ? QStyleOptionHeader::OnlyOneSection
                      : visual == 0 ? QStyleOptionHeader::Beginning
                      : visual == last ? QStyleOptionHeader::End
                                       : QStyleOptionHeader::Middle;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    // The painter is shared with the sections painted after this one, so changes the style makes
    // to it are undone.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
}

// Builds the view over a sort proxy, never directly over the model. Indexes of this view are
// therefore proxy indexes and must go through mapToSource before they are used on the model.
TGridTableView::TGridTableView(TEntryTableModel* model, QWidget* parent)
    : QTableView(parent), m_model(model), m_proxy(new TNaturalSortProxy(this))
{
    setHorizontalHeader(new TGridHeaderView(this));
    m_proxy->setSourceModel(model);
    setModel(m_proxy);
    setItemDelegate(new TEntryItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // No edit on a click into the selected cell: Qt delays it by the double-
    // click time, and keys typed meanwhile would not reach the cell.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    // Must come before setSortingEnabled, which sorts at once by the column the indicator names.
    // With section -1 the records start in the model's own order.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorClearable(true);
    setSortingEnabled(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A light selection, the same with or without focus, so that the border
    // of the current cell stands out and a search hit shows while the search
    // box has the focus.
    QPalette colours = palette();
    // Both colours are read before the loop below, because the loop overwrites the very highlight
    // the mix is made from.
    const QColor base = colours.color(QPalette::Active, QPalette::Base);
    const QColor strong = colours.color(QPalette::Active, QPalette::Highlight);
    // One part highlight to three parts background. With a channel of 0 in the highlight and 255
    // in the background the result is (0 + 3 * 255) / 4 = 191.
    const QColor light((strong.red() + 3 * base.red()) / 4, (strong.green() + 3 * base.green()) / 4,
                       (strong.blue() + 3 * base.blue()) / 4);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Highlight, light);
        colours.setColor(group, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::Text));
    }
    setPalette(colours);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int logical, int, int) { emit ColumnPositionChanged(logical); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int logical, int, int) { emit ColumnSizeChanged(logical); });
    // An edit in the sorted column leaves the rows in place; the indicator
    // then no longer claims an order until the user sorts again.
    connect(m_model, &TEntryTableModel::CellsEdited, this, [this](const std::vector<TCellChange>& changes, bool) {
        // The indicator keeps its section and is merely hidden. A change is matched by column
        // number, which is the same in the model and in the proxy because the proxy rearranges
        // rows, not columns.
        const int sorted = horizontalHeader()->sortIndicatorSection();
        if (sorted < 0 || !horizontalHeader()->isSortIndicatorShown())
            return;
        if (std::any_of(changes.begin(), changes.end(), [sorted](const TCellChange& c) { return c.Column == sorted; }))
            horizontalHeader()->setSortIndicatorShown(false);
    });
    // Sorting the proxy ends in layoutChanged, so this is where an indicator hidden by an edit
    // comes back, even when the user sorts by the same column again.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] {
        if (isSortingEnabled())
            horizontalHeader()->setSortIndicatorShown(true);
    });
    // The numbers of the columns behind a removed one shift, so kept widths from the first removed
    // column on no longer belong to their keys. With widths kept for 2, 5 and 7 and column 5
    // removed, only the one for 2 stays; the others fall back to the default size in
    // ColumnWidthKept.
    connect(m_model, &QAbstractItemModel::columnsRemoved, this, [this](const QModelIndex&, int first, int) {
        for (auto it = m_hiddenWidths.begin(); it != m_hiddenWidths.end();)
            it = it.key() >= first ? m_hiddenWidths.erase(it) : std::next(it);
    });
    // Comes last because the frozen view copies palette, selection mode and word wrap as they are
    // at this moment.
    CreateFrozenView();
}

// Creates the overlay and wires it to the main headers and scroll bars. It gets no model yet;
// ShowFrozenIfNeeded attaches one at the first sideways scroll.
void TGridTableView::CreateFrozenView()
{
    // A second view over the same rows and selection, laid over the left of
    // this one; it shows only the frozen columns and never takes the focus.
    m_frozen = new QTableView(this);
    m_frozen->setObjectName(QStringLiteral("frozenColumns"));
    m_frozen->setHorizontalHeader(new TGridHeaderView(m_frozen));
    m_frozen->setItemDelegate(new TEntryItemDelegate(this));
    m_frozen->setFocusPolicy(Qt::NoFocus);
    // Editing happens in the main view alone. An editor opened in the overlay would be unknown to
    // IsEditing, PostEdit and the key handling here.
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setSelectionBehavior(selectionBehavior());
    m_frozen->setSelectionMode(selectionMode());
    m_frozen->verticalHeader()->hide();
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollMode(verticalScrollMode());
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setPalette(palette());
    m_frozen->setWordWrap(wordWrap());
    m_frozen->horizontalHeader()->setHighlightSections(false);
    // Widths cannot be dragged in the overlay; they follow the main header through the
    // sectionResized handler below.
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->setContextMenuPolicy(Qt::CustomContextMenu);
    m_frozen->hide();
    // The position arrives in coordinates of the overlay's viewport. It goes by way of global
    // coordinates into those of this viewport, so that a listener can treat the request as if the
    // click had been made in the table itself.
    connect(m_frozen, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        emit customContextMenuRequested(viewport()->mapFromGlobal(m_frozen->viewport()->mapToGlobal(at)));
    });
    // A click there is a click into this table: the keys stay here.
    connect(m_frozen, &QAbstractItemView::pressed, this, [this] { setFocus(); });
    // The overlay does not sort by itself. A click there sets the indicator of the main header,
    // which triggers the sort as long as sorting is enabled: a column already sorted ascending
    // turns descending, anything else starts ascending.
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        if (isSortingEnabled())
            horizontalHeader()->setSortIndicator(logical, horizontalHeader()->sortIndicatorSection() == logical &&
                                                                  horizontalHeader()->sortIndicatorOrder() ==
                                                                      Qt::AscendingOrder
                                                              ? Qt::DescendingOrder
                                                              : Qt::AscendingOrder);
    });
    // The two vertical scroll bars drive each other. This does not run in circles, because setting
    // a scroll bar to the value it already has emits nothing.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    // Before the overlay has its model its header has no sections, so the count is checked before
    // a width is passed on. The frozen columns are worked out again because a new width also
    // changes the width of the overlay.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (m_frozen->horizontalHeader()->count() > logical)
            m_frozen->setColumnWidth(logical, size);
        UpdateFrozenColumns();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { UpdateFrozenColumns(); });
    connect(horizontalHeader(), &QHeaderView::sectionCountChanged, this, [this] { UpdateFrozenColumns(); });
    connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        m_frozen->setRowHeight(logical, size);
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { UpdateFrozenColumns(); });
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this] { ShowFrozenIfNeeded(); });
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this] { UpdateFrozenColumns(); });
}

// Counts how many columns at the left are frozen and brings the overlay in line. Runs after a
// column is moved, resized, added, removed, hidden or shown, and after a model reset.
void TGridTableView::UpdateFrozenColumns()
{
    // A call that arrives while another is still at work is dropped; the running one finishes the
    // job.
    if (!m_frozen || m_updatingFrozen)
        return;
    m_updatingFrozen = true;
    const QHeaderView* header = horizontalHeader();
    int count = 0;
    // Walks the columns as they stand on screen and stops at the first shown one that can be
    // edited. With the order read-only, hidden, read-only, editable, read-only the count is 2: the
    // hidden column is passed over and the last one comes too late.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        // The range check stands first because the header may know a column number the model's own
        // column list does not have; Column() is not asked for such a number.
        if (logical >= m_model->ColumnCountRaw() || m_model->Column(logical).Editable)
            break;
        ++count;
    }
    // Nothing to freeze when every shown column would be frozen.
    if (count == header->count() - header->hiddenSectionCount())
        count = 0;
    // Has to be stored before the two calls below, since both read it.
    m_frozenCount = count;
    if (m_frozen->model())
        SyncFrozenSections();
    ShowFrozenIfNeeded();
    m_updatingFrozen = false;
}

// Shows or hides the overlay for the current scroll position, then puts it in place. Runs at each
// change of the horizontal scroll bar, so it does the costly setup once.
void TGridTableView::ShowFrozenIfNeeded()
{
    // Unscrolled, the table shows its fixed columns in place itself; the
    // frozen part, with its rows, is made only once the table scrolls sideways.
    const bool needed = m_frozenCount > 0 && horizontalScrollBar()->value() > 0;
    if (needed && !m_frozen->model()) {
        // The order matters: Qt accepts a selection model only if it works on the same model as
        // the view. Sharing it lets a selection made in either view appear in both. The sections
        // exist only after setModel, so syncing comes last.
        m_frozen->setModel(m_proxy);
        m_frozen->setSelectionModel(selectionModel());
        SyncFrozenSections();
    }
    m_frozen->setVisible(needed);
    PlaceFrozenView();
}

// Gives the overlay the same column order as the table and hides there whatever is not frozen.
// Needs the overlay's model; without it its header has no sections and nothing happens to them.
void TGridTableView::SyncFrozenSections()
{
    const QHeaderView* header = horizontalHeader();
    QHeaderView* frozenHeader = m_frozen->horizontalHeader();
    const int count = m_frozenCount;
    // Works from left to right, so positions before `visual` are already right and a misplaced
    // section can only stand further right. With the table showing 2, 0, 1 and the overlay 0, 1,
    // 2, moving section 2 to the front settles all three.
    for (int visual = 0; visual < header->count() && visual < frozenHeader->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const int at = frozenHeader->visualIndex(logical);
        if (at != visual)
            frozenHeader->moveSection(at, visual);
    }
    // The first m_frozenCount shown columns stay, the others are hidden in the overlay. A column
    // hidden in the table is hidden here too and does not use up a place in the count.
    int shown = 0;
    for (int visual = 0; visual < header->count() && visual < frozenHeader->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        const bool frozen = !header->isSectionHidden(logical) && shown < count;
        if (frozen)
            ++shown;
        frozenHeader->setSectionHidden(logical, !frozen);
        if (frozen)
            m_frozen->setColumnWidth(logical, header->sectionSize(logical));
    }
    // Both headers need the same height, or the rows of the overlay would not line up with those
    // of the table beneath.
    frozenHeader->setFixedHeight(header->height());
    for (int row = 0; row < m_proxy->rowCount() && verticalHeader()->sectionResizeMode(0) != QHeaderView::Fixed &&
                      verticalHeader()->sectionResizeMode(0) == QHeaderView::ResizeToContents;
         ++row)
        m_frozen->setRowHeight(row, rowHeight(row));
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
}

// Sums the widths in the main header, not in the overlay, so the result holds even before the
// overlay has been given its model. It says nothing about whether the overlay is shown at the
// moment.
int TGridTableView::FrozenWidth() const
{
    if (!m_frozen || m_frozenCount == 0)
        return 0;
    int width = 0;
    const QHeaderView* header = horizontalHeader();
    int counted = 0;
    for (int visual = 0; visual < header->count() && counted < m_frozenCount; ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        width += header->sectionSize(logical);
        ++counted;
    }
    return width;
}

void TGridTableView::PlaceFrozenView()
{
    // Layout calls can arrive from the base class while the constructor is still setting up
    // headers and model, before the overlay exists.
    if (!m_frozen || m_frozen->isHidden())
        return;
    // Starts inside the frame and to the right of the row indicator, and covers header and rows
    // together.
    m_frozen->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), FrozenWidth(),
                          viewport()->height() + horizontalHeader()->height());
    // A hidden overlay is not kept in place, so the vertical position is taken over again here
    // before it is seen.
    m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_frozen->raise();
}

void TGridTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    PlaceFrozenView();
}

// Qt calls this when headers, scroll bars or the viewport change their space, also without a
// resize of the widget, so the overlay has to be placed here as well as in resizeEvent.
void TGridTableView::updateGeometries()
{
    QTableView::updateGeometries();
    PlaceFrozenView();
}

QModelIndex TGridTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // A cell left of the scrolled part but not frozen must come out from under the frozen columns.
    const int frozenWidth = horizontalScrollBar()->value() > 0 ? FrozenWidth() : 0;
    if (frozenWidth > 0 && current.isValid() && action == MoveLeft &&
        horizontalHeader()->visualIndex(current.column()) >= m_frozenCount) {
        const int left = visualRect(current).left();
        if (left < frozenWidth)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - frozenWidth);
    }
    return current;
}

void TGridTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || FrozenWidth() == 0) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // Only the row: a frozen cell is always in view sideways.
    const int horizontal = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    if (horizontalHeader()->visualIndex(index.column()) < m_frozenCount) {
        horizontalScrollBar()->setValue(horizontal);
        return;
    }
    const int left = visualRect(index).left();
    if (left < FrozenWidth())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - FrozenWidth());
}

// Sets the editor and display properties for a whole column; a null pointer takes them away again.
// The list grows on demand, and the columns skipped over get null entries, which PropertiesFor
// reads as having none. A negative column is ignored.
void TGridTableView::SetColumnProperties(int column, TCellEditorPropertiesPtr properties)
{
    if (column < 0)
        return;
    if (static_cast<size_t>(column) >= m_columnProperties.size())
        m_columnProperties.resize(static_cast<size_t>(column) + 1);
    m_columnProperties[static_cast<size_t>(column)] = std::move(properties);
    viewport()->update();
}

// The owner's hook decides for the single cell first; if it is absent or returns null, the
// column's setting applies. Null as the result means plain text without an editor of its own, so
// callers have to test for it.
TCellEditorPropertiesPtr TGridTableView::PropertiesFor(int record, int column) const
{
    if (OnGetProperties)
        if (auto p = OnGetProperties(record, column))
            return p;
    if (column >= 0 && static_cast<size_t>(column) < m_columnProperties.size())
        return m_columnProperties[static_cast<size_t>(column)];
    return nullptr;
}

// The text as the user sees it, after the column's or cell's properties have formatted it.
// Tooltips, best fit and ShownTable take it from here, while the delegate does the same formatting
// in initStyleOption; a change to one needs the other.
QString TGridTableView::DisplayText(int record, int column) const
{
    const QString text = m_model->CellText(record, column);
    if (const auto props = PropertiesFor(record, column))
        return props->DisplayText(text);
    return text;
}

bool TGridTableView::IsColumnVisible(int column) const
{
    return column >= 0 && column < m_model->columnCount() && !horizontalHeader()->isSectionHidden(column);
}

// Nothing happens for an unknown column or when the state is already right. That check also
// protects the kept width: hiding a hidden column again would store its reported width of 0.
void TGridTableView::SetColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_model->columnCount() || visible == IsColumnVisible(column))
        return;
    // A hidden section reports width 0; keep the width it comes back with.
    if (!visible)
        m_hiddenWidths[column] = columnWidth(column);
    horizontalHeader()->setSectionHidden(column, !visible);
    // Showing or hiding a column can change how many leading columns are frozen, or make all shown
    // columns read-only.
    UpdateFrozenColumns();
}

// The width a column has, or will have once shown again. A column hidden by other means than
// SetColumnVisible has no kept width and is given the header's default size.
int TGridTableView::ColumnWidthKept(int column) const
{
    if (!horizontalHeader()->isSectionHidden(column))
        return columnWidth(column);
    return m_hiddenWidths.value(column, horizontalHeader()->defaultSectionSize());
}

// The choice is remembered because SetColumnAutoWidth needs it when stretching is switched off.
// Calling this while columns are stretched ends the stretching, since both set the same resize
// mode.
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
        // Clears the indicator and the order while sorting is still enabled; in Qt, sorting by
        // column -1 returns to the order of the source model. Switching sorting off alone would
        // leave the rows as last sorted.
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
    // Stretched columns share the width of the table and cannot be dragged. Switching this off
    // goes back to whatever SetAllowColumnSizing last allowed, not simply to adjustable columns.
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Stretch
                                                : (m_allowColumnSizing ? QHeaderView::Interactive : QHeaderView::Fixed));
}

// The way from record to view; RecordAtRow is the way back. The index is invalid for a record or
// column the model does not have, and RowOfRecord turns that into -1.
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

// A record number, not a row: after a sort the focused cell in row 0 may belong to record 17.
// Without a current cell the answer is -1, as for FocusedColumn.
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

// Moves the current cell and leaves the selection as it is; SelectCell below replaces the
// selection with that cell.
bool TGridTableView::FocusCell(int record, int column)
{
    return MakeCurrent(record, column, QItemSelectionModel::NoUpdate);
}

bool TGridTableView::SelectCell(int record, int column)
{
    return MakeCurrent(record, column, QItemSelectionModel::ClearAndSelect);
}

// Shared by FocusCell and SelectCell. False means that the cell does not exist, and then neither
// the current cell nor the selection has changed.
bool TGridTableView::MakeCurrent(int record, int column, QItemSelectionModel::SelectionFlags selection)
{
    const QModelIndex index = ViewIndex(record, column);
    if (!index.isValid())
        return false;
    selectionModel()->setCurrentIndex(index, selection);
    scrollTo(index);
    return true;
}

// The records that have at least one selected cell, in the order in which they are shown.
std::vector<int> TGridTableView::SelectedRecords() const
{
    // A record with several selected cells comes up once per cell; the set keeps it once. Its
    // order is by record number, so the result still has to be sorted by row. With records 2 and 9
    // selected and 9 shown above 2, the set holds 2, 9 and the result is 9, 2.
    std::set<int> records;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        records.insert(m_proxy->mapToSource(index).row());
    std::vector<int> result(records.begin(), records.end());
    std::sort(result.begin(), result.end(),
              [this](int a, int b) { return RowOfRecord(a) < RowOfRecord(b); });
    return result;
}

// One selected cell is enough, which matches SelectedRecords; the whole row need not be selected.
// An unknown record counts as not selected.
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

// The Rows flag widens the one index to the full row. Other selected records stay as they are, so
// a caller that wants this record alone has to clear the selection first.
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

// Logical column numbers from left to right as shown. After the user drags column 3 to the front
// the list starts with 3, so a position in it must not be used as a column number.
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

// Takes a snapshot of the wanted part as it looks on screen: shown columns in their order, rows in
// sorted order, texts as displayed. First the rows and columns are chosen, then the column
// descriptions are filled, then the cells. `rows` holds view rows throughout and is turned into
// records at the end.
TShownTable TGridTableView::ShownTable(TShownPart part) const
{
    TShownTable table;
    if (TableTitle)
        table.Title = TableTitle();
    if (TableName)
        table.Name = TableName();
    std::vector<int> columns = VisibleColumnsInOrder();
    std::vector<int> rows;
    // Of the selected block: which of its cells are selected (all when one
    // range spans it); the others stay empty, as in a spreadsheet.
    std::function<bool(int row, int column)> selected;
    const QItemSelectionModel* selection = selectionModel();
    switch (part) {
    case TShownPart::AllRecords:
        for (int row = 0; row < m_proxy->rowCount(); ++row)
            rows.push_back(row);
        break;
    case TShownPart::SelectedRecords:
        for (int record : SelectedRecords())
            rows.push_back(RowOfRecord(record));
        break;
    case TShownPart::SelectedBlock: {
        const QItemSelection ranges = selection->selection();
        // With nothing selected the current cell stands in as a block of one; if there is none
        // either, the table comes back without rows and columns.
        if (ranges.isEmpty()) {
            columns.clear();
            const QModelIndex current = currentIndex();
            if (current.isValid()) {
                rows.push_back(current.row());
                columns.push_back(current.column());
            }
            break;
        }
        // Rows and columns touched by any range make up the block, and untouched ones in between
        // are left out. Cells A1 to B2 plus D5 give rows 1, 2, 5 and columns A, B, D: nine cells,
        // of which five carry text.
        std::vector<bool> rowUsed(static_cast<size_t>(m_proxy->rowCount()), false);
        std::vector<bool> columnUsed(static_cast<size_t>(m_proxy->columnCount()), false);
        for (const QItemSelectionRange& range : ranges) {
            for (int r = range.top(); r <= range.bottom(); ++r)
                rowUsed[static_cast<size_t>(r)] = true;
            for (int c = range.left(); c <= range.right(); ++c)
                columnUsed[static_cast<size_t>(c)] = true;
        }
        // Removing from the list, rather than building a new one, keeps the order on screen and
        // leaves out hidden columns that a range happens to span.
        std::erase_if(columns, [&](int c) { return !columnUsed[static_cast<size_t>(c)]; });
        for (int row = 0; row < static_cast<int>(rowUsed.size()); ++row)
            if (rowUsed[static_cast<size_t>(row)])
                rows.push_back(row);
        // A single range covers its block completely, so the function stays empty and the test for
        // each cell is saved; an empty function further down means that every cell counts.
        if (ranges.size() > 1)
            selected = [this, selection](int row, int column) {
                return selection->isSelected(m_proxy->index(row, column));
            };
        break;
    }
    }

    for (int c : columns) {
        const TEntryColumn& column = m_model->Column(c);
        TShownTableColumn shown;
        shown.Name = column.Name;
        shown.Caption = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        shown.Width = ColumnWidthKept(c);
        shown.ValueType = column.ValueType;
        // Alignment is a property of cells, so the first shown row speaks for the column. Without
        // rows it stays at the default.
        if (m_proxy->rowCount() > 0) {
            const QVariant alignment = m_proxy->index(0, c).data(Qt::TextAlignmentRole);
            // The alignment role may deliver either Qt::Alignment or a plain integer; reading one
            // as the other would lose the flag.
            const int flags = alignment.metaType() == QMetaType::fromType<Qt::Alignment>()
                                  ? static_cast<int>(alignment.value<Qt::Alignment>())
                                  : alignment.toInt();
            shown.RightAligned = (flags & Qt::AlignRight) != 0;
        }
        shown.SourceColumn = c;
        table.Columns.push_back(std::move(shown));
    }
    table.Rows.reserve(rows.size());
    for (int row : rows) {
        const int record = RecordAtRow(row);
        TShownRow shown;
        shown.Texts.reserve(static_cast<qsizetype>(columns.size()));
        shown.Numbers.reserve(columns.size());
        // Texts and Numbers get one entry for every column, also for an unselected or empty cell.
        // Leaving one out would shift the values after it into the wrong column.
        for (int c : columns) {
            if (selected && !selected(row, c)) {
                shown.Texts.append(QString());
                shown.Numbers.emplace_back();
                continue;
            }
            shown.Texts.append(DisplayText(record, c));
            const TEntryCell& cell = m_model->Cell(record, c);
            // A number is passed on only where the column is numeric and the cell has text, so an
            // empty cell does not turn up as a value of its own.
            if (m_model->Column(c).ValueType == TColumnValueType::Number && !cell.Text.isEmpty())
                shown.Numbers.emplace_back(cell.Value);
            else
                shown.Numbers.emplace_back();
        }
        table.Rows.push_back(std::move(shown));
    }
    return table;
}

// The editor of the current cell, or null when none is open. IsEditing is asked first because a
// widget can also sit on a cell without being an editor.
QWidget* TGridTableView::ActiveEditor() const
{
    return IsEditing() ? indexWidget(currentIndex()) : nullptr;
}

// Writes an open edit into the model and closes the editor; does nothing when none is open. The
// delegate may refuse the text, in which case the cell keeps its old value and the editor opens
// again shortly after, so a caller must not count on the typed text being stored.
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
    // The wider of contents and caption, capped by the column's limit. Contents of 340 and a
    // caption of 90 with a limit of 200 give 200; a limit of 0 means no cap.
    int width = std::max(sizeHintForColumn(column), horizontalHeader()->sectionSizeHint(column));
    const int limit = m_model->Column(column).BestFitMaxWidth;
    if (limit > 0)
        width = std::min(width, limit);
    setColumnWidth(column, width);
}

// Replaces Qt's measuring, which visits a limited number of rows and could miss a long text far
// away. Visible rows come first, then rows around them up to the header's precision, then the
// records with the longest stored texts.
int TGridTableView::sizeHintForColumn(int column) const
{
    if (!model() || column < 0 || column >= model()->columnCount())
        return -1;
    ensurePolished();
    const QHeaderView* rows = verticalHeader();
    const int last = model()->rowCount() - 1;
    // visualIndexAt gives -1 where there is no row. At the top that becomes 0; at the bottom it
    // means that the rows end above the lower edge, so the last row is taken.
    const int top = std::max(0, rows->visualIndexAt(0));
    int bottom = rows->visualIndexAt(viewport()->height());
    if (!isVisible() || bottom == -1)
        bottom = last;
    // In Qt a precision of -1 stands for all rows and 0 for the visible ones alone. Both work
    // without a special case: the counter starts at 0 and is raised before it is compared, so the
    // first loop is cut short by neither, and the second is skipped for 0.
    const int limit = horizontalHeader()->resizeContentsPrecision();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QSet<QString> measured;
    int hint = 0;
    int processed = 0;
    const auto measure = [&](int logical) {
        // Counts before the check for repeated texts, so that duplicates use up the precision too
        // and a column full of equal values still ends on time. The size itself is worked out once
        // per distinct text.
        ++processed;
        const QModelIndex index = model()->index(logical, column);
        const QModelIndex source = m_proxy->mapToSource(index);
        const QString shown = DisplayText(source.row(), source.column());
        if (measured.contains(shown))
            return;
        measured.insert(shown);
        hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    };
    // The visible rows first, then alternately above and below until the
    // header's precision is reached.
    int visual = top;
    for (; visual <= bottom; ++visual) {
        const int logical = rows->logicalIndex(visual);
        if (rows->isSectionHidden(logical))
            continue;
        measure(logical);
        if (processed == limit)
            break;
    }
    // `above` and `below` name the outermost rows already looked at. With rows 10 to 29 visible,
    // 20 rows are done; the even count takes row 30 next, then 21 is odd and takes row 9, and so
    // on. When one side runs out, the other goes on alone.
    int above = top, below = visual - 1;
    while (limit != 0 && processed != limit && (above > 0 || below < last)) {
        int logical = -1;
        if ((processed % 2 && above > 0) || below == last) {
            // Hidden rows are stepped over without being counted. If the side ends in hidden rows,
            // `logical` stays -1 and nothing is measured in this round.
            while (above > 0 && logical < 0) {
                const int candidate = rows->logicalIndex(--above);
                if (!rows->isSectionHidden(candidate))
                    logical = candidate;
            }
        } else {
            while (below < last && logical < 0) {
                const int candidate = rows->logicalIndex(++below);
                if (!rows->isSectionHidden(candidate))
                    logical = candidate;
            }
        }
        if (logical >= 0)
            measure(logical);
    }
    // The longest stored texts too, wherever they stand in a large table.
    const QModelIndex sourceColumn = m_proxy->mapToSource(model()->index(0, column));
    if (sourceColumn.isValid())
        for (const int record : m_model->RecordsWithLongestTexts(sourceColumn.column(), 8)) {
            const int row = RowOfRecord(record);
            if (row >= 0 && !rows->isSectionHidden(row))
                measure(row);
        }
    // One pixel more for the grid line, which is drawn inside the width of the column.
    return showGrid() ? hint + 1 : hint;
}

void TGridTableView::BestFitVisibleColumns()
{
    // Holds back painting so that the columns do not jump one by one. There must be no way out
    // between the two calls, or the table would stay unpainted. BestFitColumn itself passes over
    // hidden columns.
    setUpdatesEnabled(false);
    for (int c = 0; c < m_model->columnCount(); ++c)
        BestFitColumn(c);
    setUpdatesEnabled(true);
}

void TGridTableView::keyPressEvent(QKeyEvent* event)
{
    // This very event was already shown to OnEditKeyDown by HandleEditorKey, and the editor let it
    // pass up to here. It goes straight to Qt so that the owner does not get the same key a second
    // time through OnKeyDown.
    if (event == m_editorKeyEvent) {
        m_editorKeyEvent = nullptr;
        QTableView::keyPressEvent(event);
        return;
    }
    int key = event->key();
    // The hook may change `key`: 0 swallows the key, another value replaces it. The event itself
    // cannot be altered, so a replacement goes to Qt as a new event, and whether it was accepted
    // is carried back to the original.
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
    // Plain Delete, also from the keypad, empties the cells without opening an editor. With Shift,
    // Ctrl or Alt it is left to Qt.
    if (key == Qt::Key_Delete && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        ClearSelectedCells();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Qt jumps to a row starting with the typed letters when no editor opens for the key. Doing
// nothing here keeps the current cell in place when the user types on a read-only cell.
void TGridTableView::keyboardSearch(const QString&) {}

void TGridTableView::SetMoveHighlight(const QModelIndex& index)
{
    m_moveHighlight = index;
}

// The cells an edit on the selection applies to, as proxy indexes. This is normally the selection;
// if the current row is the one marked by SetMoveHighlight and all its shown cells are selected,
// it is the current cell alone.
QModelIndexList TGridTableView::EditTargets() const
{
    QModelIndexList selected = selectionModel()->selectedIndexes();
    const QModelIndex current = currentIndex();
    if (!m_moveHighlight.isValid() || !current.isValid() || current.row() != m_moveHighlight.row())
        return selected;
    // A row selected by the move is a highlight, not a block the user chose:
    // a single value pasted there must not fill every column of the record.
    // Whatever else stayed selected from before the move is no target either.
    for (int column = 0; column < model()->columnCount(); ++column)
        if (!isIndexHidden(model()->index(current.row(), column)) &&
            !selectionModel()->isSelected(model()->index(current.row(), column)))
            return selected;
    return {current};
}

// Empties the target cells as one step. Read-only cells, cells already empty and cells the owner
// refuses through OnEditing are passed over, so they do not show up as changes.
void TGridTableView::ClearSelectedCells()
{
    QModelIndexList selected = EditTargets();
    // Top to bottom, left to right as shown: an undo shows the first of them.
    std::sort(selected.begin(), selected.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        // Columns compare by visual index, since the user may have moved them; rows need no such
        // step because a proxy row is already the position shown.
        const int visualA = horizontalHeader()->visualIndex(a.column());
        const int visualB = horizontalHeader()->visualIndex(b.column());
        return a.row() != b.row() ? a.row() < b.row() : visualA < visualB;
    });
    // One edit, undone as one.
    m_model->BeginEdit();
    m_model->BeginUpdate();
    for (const QModelIndex& index : selected) {
        const QModelIndex source = m_proxy->mapToSource(index);
        if (!(m_model->flags(source) & Qt::ItemIsEditable) || m_model->IsCellEmpty(source.row(), source.column()))
            continue;
        if (OnEditing && !OnEditing(source.row(), source.column()))
            continue;
        m_model->setData(source, QString(), Qt::EditRole);
    }
    // Closed in the reverse order of opening, so the update ends while the edit that groups the
    // changes is still open. There is no early return between, which would leave both open.
    m_model->EndUpdate();
    m_model->EndEdit();
}

// Says why the editor's content cannot be stored; an empty result means that it can. The
// properties have the first word, then the model checks the text against the column. The reason
// comes back untranslated, and CheckEditorText translates it for display.
QString TGridTableView::EditorRefusal(QWidget* editor, const QModelIndex& index) const
{
    const QModelIndex source = m_proxy->mapToSource(index);
    // The cast relies on the delegate set in the constructor. Giving the view a delegate of
    // another class would break it.
    const TCellEditorPropertiesPtr props = static_cast<TEntryItemDelegate*>(itemDelegate())->EditorPropertiesAt(index);
    if (props) {
        QString refusal = props->Refusal(editor);
        if (!refusal.isEmpty())
            return refusal;
    }
    QString text;
    if (props)
        text = props->EditorValue(editor);
    else if (auto* edit = qobject_cast<QLineEdit*>(editor))
        text = edit->text();
    else
        return {};
    if (m_model->CanStore(source.column(), text))
        return {};
    return QStringLiteral("Der Wert kann nicht als Zahl gelesen werden.");
}

// True lets the key go on, also when there is no editor or no current cell. On a refusal the
// editor is tinted, the reason appears as its tooltip and at once below it, and the caller keeps
// the editor open.
bool TGridTableView::CheckEditorText(QWidget* editor)
{
    const QModelIndex index = currentIndex();
    if (!editor || !index.isValid())
        return true;
    const QString refusal = EditorRefusal(editor, index);
    if (refusal.isEmpty())
        return true;
    QPalette marked = editor->palette();
    marked.setColor(QPalette::Base, QColor(255, 160, 160));
    editor->setPalette(marked);
    editor->setAutoFillBackground(true);
    const QString why = TranslateText(refusal);
    editor->setToolTip(PlainToolTip(why));
    QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), PlainToolTip(why), editor);
    return false;
}

// Called from the event loop after setModelData has refused a text. By then the row may be gone or
// another editor open; in both cases nothing happens.
void TGridTableView::ReopenRejected(const QModelIndex& index, const QString& text)
{
    if (!index.isValid() || IsEditing())
        return;
    setCurrentIndex(index);
    if (!edit(index, QAbstractItemView::EditKeyPressed, nullptr))
        return;
    // The refused text is put back and checked again, so the user sees the same text with its mark
    // and reason. An editor that is not a line edit opens with the value of the cell.
    if (auto* line = qobject_cast<QLineEdit*>(indexWidget(index))) {
        line->setText(text);
        CheckEditorText(line);
    }
}

// Offers a key typed in an editor to OnEditKeyDown. True means that the key is used up and must
// not reach the editor; false lets it go on unchanged.
bool TGridTableView::HandleEditorKey(QWidget* editor, QKeyEvent* event)
{
    // The replacement sent below comes through the event filter again. Without this check the hook
    // would be asked about its own replacement and could go on replacing without end.
    if (m_inEditorKey)
        return false;
    m_editorKeyEvent = event;
    // The event is recognised by its address alone, and a later event may be created at the same
    // one. The pointer is therefore dropped as soon as the event loop runs again.
    QTimer::singleShot(0, this, [this] { m_editorKeyEvent = nullptr; });
    int key = event->key();
    if (OnEditKeyDown)
        OnEditKeyDown(this, editor, key, event->modifiers());
    if (key == 0)
        return true;
    if (key == event->key())
        return false;
    QKeyEvent changed(event->type(), key, event->modifiers());
    // sendEvent works synchronously, so the flag covers exactly the handling of the replacement.
    m_inEditorKey = true;
    QCoreApplication::sendEvent(editor, &changed);
    m_inEditorKey = false;
    return true;
}

void TGridTableView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), pos);
    // Everything about the button is worked out before the press is handled, because the press may
    // change the current cell. The button belongs to the cell that was current beforehand: the
    // first click on a cell selects it, and a second one on the arrow opens the list.
    const QModelIndex current = currentIndex();
    const bool onButton = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
                          indexAt(pos) == current && ShowsDropDownButton(current) &&
                          DropDownButtonRect(visualRect(current)).contains(pos);
    QTableView::mousePressEvent(event);
    // The press may have moved on or changed the selection through a slot, so the cell is compared
    // again. AllEditTriggers makes Qt open the editor even though a single click is not among the
    // view's triggers; the owner can still refuse in edit().
    if (!onButton || currentIndex() != current || !edit(current, QAbstractItemView::AllEditTriggers, nullptr))
        return;
    if (auto* combo = qobject_cast<QComboBox*>(indexWidget(current)))
        combo->showPopup();
}

// The button stands in the current cell only, while it is not being edited, may be edited and has
// properties with a list. The delegate asks this while painting, so OnEditing is called on
// repaints too: it should answer quickly and change nothing.
bool TGridTableView::ShowsDropDownButton(const QModelIndex& index) const
{
    if (!index.isValid() || index != currentIndex() || IsEditing() || !(index.flags() & Qt::ItemIsEditable))
        return false;
    const QModelIndex source = m_proxy->mapToSource(index);
    if (OnEditing && !OnEditing(source.row(), source.column()))
        return false;
    const TCellEditorPropertiesPtr props = PropertiesFor(source.row(), source.column());
    return props && props->HasDropDown();
}

QRect TGridTableView::DropDownButtonRect(const QRect& cell) const
{
    // Inside the border the current cell gets.
    const int width = std::min(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this), cell.width() / 2);
    return QRect(cell.right() - width - 2, cell.top() + 3, width, cell.height() - 6);
}

// The one place where the owner can forbid editing, whether it starts by key, double click or
// code. NoEditTriggers is left out because it opens no editor, so there is nothing to ask about.
bool TGridTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (index.isValid() && OnEditing && trigger != QAbstractItemView::NoEditTriggers) {
        const QModelIndex source = m_proxy->mapToSource(index);
        if (!OnEditing(source.row(), source.column()))
            return false;
    }
    if (!QTableView::edit(index, trigger, event))
        return false;
    // F2 goes on with the text: the caret at its end, nothing selected.
    if (trigger == QAbstractItemView::EditKeyPressed)
        if (auto* line = qobject_cast<QLineEdit*>(indexWidget(index))) {
            line->deselect();
            line->end(false);
        }
    return true;
}

void TGridTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        // The current cell keeps a clear border of its own, whatever is
        // selected and wherever the focus is.
        const QRect cell = visualRect(current);
        // Skipped when the cell lies outside the area to be repainted. The frame, two pixels wide,
        // is drawn one pixel inside the cell so that it does not spill over into its neighbours,
        // where it would not be cleared.
        if (cell.isValid() && event->rect().intersects(cell)) {
            QPainter painter(viewport());
            painter.setPen(QPen(CurrentCellBorderColour(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(cell.adjusted(1, 1, -1, -1));
        }
    }
    if (m_proxy->rowCount() > 0)
        return;
    // The painter for the frame has ended with its block by now; two painters must not be active
    // on the same viewport at once.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect area = viewport()->rect().adjusted(0, 8, 0, 0);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop,
                     ResourceString(QStringLiteral("scxGridNoDataInfoText"), QStringLiteral("<No data to display>")));
}

bool TGridTableView::viewportEvent(QEvent* event)
{
    // Tooltips are answered completely here and do not go to the base class, so a tooltip the
    // model might supply for a cell is not shown.
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    // A cell too narrow for its text shows the whole text as a tooltip.
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return true;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    // The delegate's size hint is what the text needs with its formatting; the tooltip appears if
    // that exceeds the cell in width or height, so a cut-off second line counts as well.
    const QSize needed = itemDelegateForIndex(index)->sizeHint(option, index);
    const QModelIndex source = m_proxy->mapToSource(index);
    QString text = DisplayText(source.row(), source.column());
    text.remove(QLatin1Char('\r'));
    if (!text.isEmpty() && (needed.width() > option.rect.width() || needed.height() > option.rect.height()))
        QToolTip::showText(help->globalPos(), PlainToolTip(text), viewport(), option.rect);
    else
        QToolTip::hideText();
    return true;
}

QColor CurrentCellBorderColour()
{
    return QColor(0, 0, 160);
}

TEntryItemDelegate::TEntryItemDelegate(TGridTableView* view) : QStyledItemDelegate(view), m_view(view) {}

// The properties set by the owner, used for display. EditorPropertiesAt adds the date editor on
// top and is meant for editing: creating, filling, checking and storing must all ask that one, or
// they would disagree about the kind of editor.
TCellEditorPropertiesPtr TEntryItemDelegate::PropertiesAt(const QModelIndex& index) const
{
    const QModelIndex source = m_view->Proxy()->mapToSource(index);
    return m_view->PropertiesFor(source.row(), source.column());
}

TCellEditorPropertiesPtr TEntryItemDelegate::EditorPropertiesAt(const QModelIndex& index) const
{
    if (auto props = PropertiesAt(index))
        return props;
    // A date column without an editor of its own takes the date editor.
    const TEntryColumn& column = m_view->Model()->Column(m_view->Proxy()->mapToSource(index).column());
    if (column.ValueType != TColumnValueType::Date)
        return nullptr;
    auto date = std::make_shared<TDateEditorProperties>();
    date->Format = column.DateFormat;
    return date;
}

// Handles keys that mean something else in a combo box than in the grid. True means done; false
// sends the key on through the usual checks of the event filter.
bool TEntryItemDelegate::ComboKey(QComboBox* combo, QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool alt = modifiers == Qt::AltModifier;
    // The list opens only when asked for, as in a spreadsheet.
    if (key->key() == Qt::Key_F4 || (alt && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up))) {
        combo->showPopup();
        return true;
    }
    // A closed list does not change its choice on an arrow key: the key
    // moves to another row, as everywhere else in the grid.
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    default:
        return false;
    }
    // Ctrl is let through so that Ctrl+Home and Ctrl+End move through the table. With Shift or Alt
    // the key is not treated as leaving the cell here.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ControlModifier)
        return false;
    // The choice is stored and the editor closed before the view gets the key, so that it moves
    // from a finished cell. The view receives a new event, which therefore passes through
    // OnKeyDown like a key typed in the table.
    m_view->ForgetEditorKey();
    emit commitData(combo);
    emit closeEditor(combo, QAbstractItemDelegate::NoHint);
    QKeyEvent moved(QEvent::KeyPress, key->key(), key->modifiers());
    QCoreApplication::sendEvent(m_view, &moved);
    return true;
}

QWidget* TEntryItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    if (const auto props = EditorPropertiesAt(index)) {
        QWidget* editor = props->CreateEditor(parent);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A choice picked from the list is in the cell at once: Esc
            // afterwards closes the editor without dropping it.
            auto* self = const_cast<TEntryItemDelegate*>(this);
            connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
        }
        return editor;
    }
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // A pasted text is taken whole (Qt cuts at 32767 characters).
        edit->setMaxLength(std::numeric_limits<int>::max());
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        if (alignment.isValid())
            edit->setAlignment(alignment.value<Qt::Alignment>());
    }
    return editor;
}

void TEntryItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (const auto props = EditorPropertiesAt(index)) {
        props->SetEditorValue(editor, index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

// Stores the editor's content, unless it is refused: then the model is left alone and the cell is
// reopened with the refused text.
void TEntryItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (!m_view->EditorRefusal(editor, index).isEmpty()) {
        // Left by a click or a focus change: back into the cell with the
        // text, and the cell keeps its value meanwhile.
        const auto* line = qobject_cast<QLineEdit*>(editor);
        const QString text = line ? line->text() : QString();
        // Put off until the event loop runs, since the editor is still being closed now and
        // ReopenRejected would find the view editing. The text is copied beforehand because the
        // editor may be gone by then, and the persistent index follows the cell if rows move in
        // between.
        QTimer::singleShot(0, m_view, [view = m_view, cell = QPersistentModelIndex(index), text] {
            view->ReopenRejected(cell, text);
        });
        return;
    }
    if (const auto props = EditorPropertiesAt(index)) {
        model->setData(index, props->EditorValue(editor), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// Cells without a drop-down button are drawn by Qt. The one with a button is drawn in steps:
// background over the full cell, text in the space left of the button, then button and arrow.
void TEntryItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_view->ShowsDropDownButton(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The text stops short of the button.
    const QRect button = m_view->DropDownButtonRect(option.rect);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QStyle* style = m_view->style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, m_view);
    cell.rect.setRight(button.left() - 1);
    // The background with its selection tint is already painted. Leaving brush and selected state
    // in place would paint it a second time over the shortened part; the text is then drawn in the
    // normal colour.
    cell.backgroundBrush = Qt::NoBrush;
    cell.state &= ~QStyle::State_Selected;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, m_view);
    QStyleOptionButton panel;
    panel.initFrom(m_view);
    panel.rect = button;
    panel.state |= QStyle::State_Raised;
    style->drawPrimitive(QStyle::PE_PanelButtonTool, &panel, painter, m_view);
    QStyleOption arrow;
    arrow.initFrom(m_view);
    arrow.rect = button.adjusted(3, 3, -3, -3);
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, m_view);
}

// Prepares colours and text for painting and for size hints alike. The base class goes first,
// since the steps here depend on the background and text it takes from the model.
void TEntryItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A column that cannot be edited is a fixed column, unless the owner
    // chose a colour for the cell.
    if (option->backgroundBrush.style() == Qt::NoBrush && !(index.flags() & Qt::ItemIsEditable))
        option->backgroundBrush = index.row() % 2 == 0 ? cxsEvenFixed : cxsOddFixed;
    // A selected cell keeps its own colour under the selection tint, so that
    // a red mark of a missing entry stays visible in a selected row.
    if ((option->state & QStyle::State_Selected) && option->backgroundBrush.style() != Qt::NoBrush) {
        const QColor own = option->backgroundBrush.color();
        const QColor tint = option->palette.color(QPalette::Active, QPalette::Highlight);
        // Two parts own colour to one part tint. Pure red (255, 0, 0) under a tint of (191, 191,
        // 255) becomes (233, 63, 85), still clearly red. Both colour groups get it, so the cell
        // looks the same when the table loses the focus.
        const QColor mixed((own.red() * 2 + tint.red()) / 3, (own.green() * 2 + tint.green()) / 3,
                           (own.blue() * 2 + tint.blue()) / 3);
        for (auto group : {QPalette::Active, QPalette::Inactive})
            option->palette.setColor(group, QPalette::Highlight, mixed);
    }
    if (const auto props = PropertiesAt(index))
        option->text = props->DisplayText(option->text);
    // Texts from lab files break lines with CR LF; the line feed alone draws the break.
    if (option->text.contains(QLatin1Char('\r')))
        option->text.remove(QLatin1Char('\r'));
}

// The order of the steps matters: combo box keys, then the check of the text, then the owner's
// hook, then Enter and Tab, and at last Qt. Returning true stops the key before it reaches the
// editor.
bool TEntryItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* editor = qobject_cast<QWidget*>(object);
        if (auto* combo = qobject_cast<QComboBox*>(object); combo && ComboKey(combo, key))
            return true;
        // These keys can end the edit and move on, so the text is checked first. Esc is not among
        // them: it must let the user leave a refused text behind.
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // A value the column cannot read keeps its editor open.
            if (!m_view->CheckEditorText(editor))
                return true;
            break;
        default:
            break;
        }
        // Comes after the check, so the owner's hook does not see a key that was stopped because
        // of an unreadable value.
        if (editor && m_view->HandleEditorKey(editor, key))
            return true;
        if (editor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Commit at once rather than queued as Qt does: the next key,
            // typed right after, must find the editor closed.
            m_view->ForgetEditorKey();
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
            return true;
        }
        if (editor && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier) {
            // Qt's own Tab keeps the editor open when a line's text does not
            // fit its mask; a pasted value may not, and must not trap the user.
            m_view->ForgetEditorKey();
            emit commitData(editor);
            // Shift+Tab usually arrives as Backtab, but may come as Tab with Shift; both go back
            // one cell. Either hint also opens the editor of the cell reached.
            emit closeEditor(editor, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)
                                         ? QAbstractItemDelegate::EditNextItem
                                         : QAbstractItemDelegate::EditPreviousItem);
            return true;
        }
        if (QStyledItemDelegate::eventFilter(object, event)) {
            // Taken here (Tab, Esc): it will not reach the view, and a later
            // key must not pass for it.
            m_view->ForgetEditorKey();
            return true;
        }
        // Not handled by anyone so far: the editor gets the key, and m_editorKeyEvent stays set so
        // that keyPressEvent recognises it if the editor ignores it.
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
