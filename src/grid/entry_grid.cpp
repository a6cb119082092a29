/*
 * Puts an entry table into one widget that a form can fill cell by cell, search, and have remember
 * its column layout. Text reaches the model through SetEntry and GetCell, where row 0 is the
 * caption line, while the view shows the same model. SetupEntryGrids walks a form's object tree
 * and gives the grids it finds their key rules, layout files and menus. StoreLayout writes the
 * header's state to a file and RestoreLayout applies it again, matching columns by key. The setup
 * saves the designed layout before it loads the user's, and the destructor saves the user's.
 */
#include "entry_grid.h"
#include "layout_file.h"

#include "crash_reporter.h"
#include "file_io.h"
#include "grid_popup.h"
#include "keyboard_like_excel.h"
#include "program_paths.h"
#include "translate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

EGridError GridError(const QString& message)
{
    return EGridError(message.toStdString());
}

// Ties EndUpdate to the end of the scope, so an early return or an exception cannot leave the
// model in update state. SetEntry holds one while SetColCount opens another, so the pairs nest.
class TGridUpdate {
public:
    explicit TGridUpdate(TcxGridWithEntryRC* grid) : m_grid(grid) { m_grid->BeginUpdate(); }
    ~TGridUpdate() { m_grid->EndUpdate(); }
    TGridUpdate(const TGridUpdate&) = delete;
    TGridUpdate& operator=(const TGridUpdate&) = delete;
private:
    TcxGridWithEntryRC* m_grid;
};

// The name under which a column is stored in a layout file; saving and restoring must both use it.
// A nameless column at model index 3 becomes "#3", so its key depends on its place in the model.
QString ColumnKey(const TEntryTableModel* model, int column)
{
    const QString& name = model->Column(column).Name;
    return name.isEmpty() ? QStringLiteral("#%1").arg(column) : name;
}

} // namespace

TcxGridWithEntryRC::TcxGridWithEntryRC(QWidget* parent)
    : QWidget(parent), m_model(new TEntryTableModel(this)), m_view(new TGridTableView(m_model, this)),
      m_layout(new QVBoxLayout(this))
{
    m_view->setObjectName(QStringLiteral("EntryView"));
    m_view->TableTitle = [this] { return TitleText(); };
    m_view->TableName = [this] { return objectName(); };
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_view);
}

TcxGridWithEntryRC::~TcxGridWithEntryRC()
{
    // The owning form is going away: keep the user's layout for the next start.
    if (!UserLayoutFile.isEmpty())
        SaveTableSettings(UserLayoutFile);
}

QString TcxGridWithEntryRC::TitleText() const
{
    if (!Caption.isEmpty())
        return Caption;
    // A page in a tab widget is titled by its tab; any other container by its
    // window title.
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        // Qt keeps a tab page inside an inner stacked widget, so the QTabWidget is the page's
        // grandparent. The '&' removed from the tab's text marks its shortcut key.
        const QWidget* stack = w->parentWidget();
        const auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(const_cast<QWidget*>(w)) >= 0) {
            const QString tab = tabs->tabText(tabs->indexOf(const_cast<QWidget*>(w))).remove(QLatin1Char('&'));
            if (!tab.isEmpty())
                return tab;
        }
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    }
    return TranslateText(QStringLiteral("Tabelle"));
}

QString TcxGridWithEntryRC::GetCell(int column, int row) const
{
    const int records = m_model->RecordCount();
    // Row 0 is the caption line and records are rows 1 to RecordCount, so row == records is still
    // valid and addresses the last record. Columns count from 0 here, unlike in SetEntry.
    if (row < 0 || row > records)
        throw GridError(QStringLiteral("Invalid Row: %1 (RecordCount=%2)").arg(row).arg(records));
    if (column < 0 || column >= m_model->ColumnCountRaw())
        throw GridError(QStringLiteral("Invalid Col: %1 (ItemCount=%2)").arg(column).arg(m_model->ColumnCountRaw()));
    if (row == 0)
        return m_model->Column(column).Caption;
    return m_model->CellText(row - 1, column);
}

void TcxGridWithEntryRC::SetCell(int column, int row, const QString& text)
{
    // SetEntry takes the row first and counts columns from 1: SetCell(2, 5, text) becomes
    // SetEntry(5, 3, text).
    SetEntry(row, column + 1, text);
}

void TcxGridWithEntryRC::SetEntry(int row, int column, const QString& text)
{
    if (column < 1)
        throw GridError(QStringLiteral("SetEntry: Invalid col (%1)").arg(column));
    if (row < 0)
        throw GridError(QStringLiteral("Invalid Row: %1 (RecordCount=%2)").arg(row).arg(m_model->RecordCount()));
    TGridUpdate update(this);
    // The table grows to fit the target: SetEntry(5, 3, text) on 2 records and 1 column leaves 5
    // records and 3 columns. Both arguments are checked before this point, so a bad one changes
    // nothing.
    if (m_model->RecordCount() < row)
        m_model->SetRecordCount(row);
    if (m_model->ColumnCountRaw() < column)
        SetColCount(column);
    const int c = column - 1;
    if (row == 0) {
        m_model->SetCaption(c, text);
        return;
    }
    const TEntryColumn& col = m_model->Column(c);
    // An empty text clears the cell to null and skips the conversion to the column's value type.
    if (text.isEmpty()) {
        m_model->SetNull(row - 1, c);
        return;
    }
    // A text that the column's type does not accept is reported, not thrown as EGridError like a
    // bad row or column. Records and columns added above stay.
    if (!m_model->StoreText(row - 1, c, text)) {
        const QString message = QStringLiteral("\"%1\" is not a valid %2 value").arg(text, ValueTypeName(col.ValueType)) +
                                QStringLiteral(", iRow=%1, col=%2, wert=%3, type=%4")
                                    .arg(row)
                                    .arg(column)
                                    .arg(text, ValueTypeName(col.ValueType));
        ReportCrash(QStringLiteral("TcxGridWithEntryRC.SetEntry"), message);
    }
}

int TcxGridWithEntryRC::RowCount() const
{
    return m_model->RecordCount() + 1;
}

void TcxGridWithEntryRC::SetRowCount(int count)
{
    // The count includes the caption line, as in RowCount: 4 rows are 3 records, and both 1 and 0
    // leave no record.
    m_model->SetRecordCount(std::max(0, count - 1));
}

int TcxGridWithEntryRC::ColCount() const
{
    return m_model->ColumnCountRaw();
}

void TcxGridWithEntryRC::SetColCount(int count)
{
    TGridUpdate update(this);
    while (m_model->ColumnCountRaw() < count) {
        TEntryColumn column;
        // Numbers count from 1, so the column added at index 2 gets the caption "3" and the name
        // "Column3".
        const QString number = QString::number(m_model->ColumnCountRaw() + 1);
        column.Caption = number;
        column.Name = QStringLiteral("Column") + number;
        m_model->AppendColumn(column);
    }
    while (m_model->ColumnCountRaw() > std::max(0, count)) {
        // The view's editor properties for the last column are cleared while its index still
        // exists in the model. A negative count acts as 0.
        m_view->SetColumnProperties(m_model->ColumnCountRaw() - 1, nullptr);
        m_model->RemoveLastColumn();
    }
}

int TcxGridWithEntryRC::ColWidth(int column) const
{
    const int count = m_model->ColumnCountRaw();
    if (column >= count)
        throw GridError(QStringLiteral("Invalid Col: %1 , ItemCount: %2").arg(column).arg(count));
    if (column < 0)
        throw GridError(QStringLiteral("Invalid Col: %1").arg(column));
    return m_view->ColumnWidthKept(column);
}

void TcxGridWithEntryRC::BestFitColumns()
{
    TGridUpdate update(this);
    try {
        m_view->BestFitVisibleColumns();
    } catch (const std::exception&) {
        // A column that cannot be measured keeps its width.
    }
}

void TcxGridWithEntryRC::BeginUpdate()
{
    m_model->BeginUpdate();
}

void TcxGridWithEntryRC::EndUpdate()
{
    m_model->EndUpdate();
}

QString TcxGridWithEntryRC::TableSettingsFolder()
{
    return LayoutFolder();
}

void TcxGridWithEntryRC::SetTableSettingsFolder(const QString& folder)
{
    SetLayoutFolder(folder);
}

void TcxGridWithEntryRC::CreateTableSettingsFolder()
{
    QDir().mkpath(TableSettingsFolder());
}

QString TcxGridWithEntryRC::LayoutFileName(const QString& path) const
{
    return LayoutFilePath(OwnerClassName, objectName(), path);
}

void TcxGridWithEntryRC::SaveTableSettings(QString& pathField)
{
    // The object name is part of the layout's file name, so a grid without one is not saved.
    if (objectName().isEmpty())
        return;
    // The caller's field is changed: a path without the .cxts ending is replaced by the full file
    // name, and later saves use that name as it is. SetupEntryGrid relies on this to leave
    // DefaultsLayoutFile naming a file that ResetTableSettings can open.
    if (!pathField.endsWith(QStringLiteral(".cxts")))
        pathField = LayoutFileName(pathField);
    StoreLayout(pathField);
}

void TcxGridWithEntryRC::StoreLayout(const QString& file) const
{
    const QHeaderView* header = m_view->horizontalHeader();
    TStoredView stored;
    const int count = m_model->columnCount();
    for (int c = 0; c < count; ++c) {
        stored.Columns.push_back({ColumnKey(m_model, c), qint32(header->visualIndex(c)),
                                  qint32(m_view->ColumnWidthKept(c)), header->isSectionHidden(c)});
    }
    // With sorting switched off, or no sorted column, SortColumn stays empty, which RestoreLayout
    // takes as "unsorted".
    const int sortColumn = m_view->AllowSorting() ? header->sortIndicatorSection() : -1;
    if (sortColumn >= 0 && sortColumn < count)
        stored.SortColumn = ColumnKey(m_model, sortColumn);
    stored.SortOrder = header->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0;
    try {
        WriteLayoutFile(file, {stored});
    } catch (const EFileWriteError&) {
        // A layout that cannot be kept is not worth a message; the old file stays.
    }
}

void TcxGridWithEntryRC::RestoreLayout(const QByteArray& bytes)
{
    // The bytes are parsed before the header is touched, so an exception from ParseLayout leaves
    // the present layout as it is. The callers catch it; this method does not.
    const std::vector<TStoredView> views = ParseLayout(bytes);
    if (views.empty())
        return;
    const TStoredView& stored = views.front();
    QHeaderView* header = m_view->horizontalHeader();

    std::map<QString, int> current;
    for (int c = 0; c < m_model->columnCount(); ++c)
        current.emplace(ColumnKey(m_model, c), c);

    // Stored columns that exist now, in stored order; they take the visual
    // places those columns hold now, so columns not stored keep theirs.
    struct TMatch {
        int Logical;
        const TStoredColumn* Stored;
    };
    std::vector<TMatch> matches;
    for (const TStoredColumn& column : stored.Columns) {
        const auto it = current.find(column.Name);
        if (it != current.end())
            matches.push_back({it->second, &column});
    }
    std::vector<int> places;
    for (const TMatch& m : matches)
        places.push_back(header->visualIndex(m.Logical));
    // Sorting places and matches separately pairs the first stored column with the first free
    // place, and so on. With A, B, C, D shown in that order and a file that lists C before A, the
    // places are 0 and 2, so C is meant for 0 and A for 2.
    std::sort(places.begin(), places.end());
    std::stable_sort(matches.begin(), matches.end(),
                     [](const TMatch& a, const TMatch& b) { return a.Stored->Position < b.Stored->Position; });

    for (size_t i = 0; i < matches.size(); ++i) {
        // Read afresh on each pass, because an earlier move shifts other sections: once C has gone
        // from 2 to 0, A stands at 1, no longer at 0.
        const int from = header->visualIndex(matches[i].Logical);
        if (from != places[i])
            header->moveSection(from, places[i]);
    }
    for (const TMatch& m : matches) {
        // The column is shown while its width is set and gets its stored visibility afterwards, so
        // the width goes to a visible section. A stored width of 0 or less keeps the current one.
        m_view->SetColumnVisible(m.Logical, true);
        if (m.Stored->Width > 0)
            header->resizeSection(m.Logical, m.Stored->Width);
        m_view->SetColumnVisible(m.Logical, !m.Stored->Hidden);
    }
    if (m_view->AllowSorting()) {
        // An empty sort name, or one whose column no longer exists, ends at current.end(). The
        // branch below then removes the present sort from both the header's indicator and the
        // proxy.
        const auto it = stored.SortColumn.isEmpty() ? current.end() : current.find(stored.SortColumn);
        if (it != current.end()) {
            m_view->sortByColumn(it->second, stored.SortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
        } else {
            header->setSortIndicator(-1, Qt::AscendingOrder);
            m_view->Proxy()->sort(-1);
        }
    }
}

void TcxGridWithEntryRC::LoadTableSettings(const QString& path)
{
    const QString name = LayoutFileName(path);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error. Without this check a layout cut short by a
    // failed read could pass for a damaged one and be deleted below.
    if (file.error() != QFileDevice::NoError)
        return;
    // Closed before the restore because the handler below may remove the file, which Windows can
    // refuse while it is open.
    file.close();
    try {
        RestoreLayout(bytes);
    } catch (const std::exception&) {
        // A damaged layout is dropped; the designed layout stays.
        QFile::remove(name);
    }
}

void TcxGridWithEntryRC::ResetTableSettings(TGridTableView* view)
{
    if (!DefaultsLayoutFile.isEmpty()) {
        // Opened without LayoutFileName, because SaveTableSettings has already turned this field
        // into a full file name. Unlike the user's file, a damaged one is not deleted.
        QFile file(DefaultsLayoutFile);
        if (file.open(QIODevice::ReadOnly)) {
            try {
                RestoreLayout(file.readAll());
            } catch (const std::exception&) {
                // A damaged defaults file leaves the layout as it is.
            }
        }
    }
    // Runs with or without a defaults file and after the restore, so the form's handler has the
    // last word on the layout.
    if (OnResetGrid)
        OnResetGrid(view ? view : m_view);
}

void TcxGridWithEntryRC::CreateSearchBar()
{
    if (m_searchBar)
        return;
    m_searchBar = new QFrame(this);
    m_searchBar->setObjectName(QStringLiteral("SearchBar"));
    m_searchBar->setFrameShape(QFrame::NoFrame);
    m_searchBar->setFixedHeight(37);
    // A layout instead of fixed positions, so that translated captions and
    // larger fonts are never cut off.
    auto* row = new QHBoxLayout(m_searchBar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    m_searchClose = new QToolButton(m_searchBar);
    m_searchClose->setObjectName(QStringLiteral("btnSearchClose"));
    m_searchClose->setAutoRaise(true);
    m_searchClose->setText(QString(QChar(0x2715)));
    QFont bold = m_searchClose->font();
    bold.setBold(true);
    m_searchClose->setFont(bold);
    connect(m_searchClose, &QToolButton::clicked, this, &TcxGridWithEntryRC::HideSearchBar);
    m_searchLabel = new QLabel(m_searchBar);
    m_searchLabel->setTextFormat(Qt::PlainText);
    m_searchEdit = new QLineEdit(m_searchBar);
    m_searchEdit->setObjectName(QStringLiteral("edtSearch"));
    m_searchEdit->setFixedWidth(161);
    m_searchEdit->installEventFilter(this);
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this] { FindText(true); });
    m_searchNext = new QPushButton(m_searchBar);
    m_searchNext->setObjectName(QStringLiteral("btnSearchNext"));
    // Without focus of its own the button leaves the cursor in the search box, so typing can go on
    // after a click.
    m_searchNext->setFocusPolicy(Qt::NoFocus);
    connect(m_searchNext, &QPushButton::clicked, this, [this] { FindText(false); });
    row->addWidget(m_searchClose);
    row->addWidget(m_searchLabel);
    row->addWidget(m_searchEdit);
    row->addWidget(m_searchNext);
    row->addStretch(1);
    // FindText also creates the bar, for instance on F3 before any search, so it starts hidden and
    // ShowSearchBar is what shows it.
    m_searchBar->hide();
    m_layout->addWidget(m_searchBar);
    Retranslate();
}

void TcxGridWithEntryRC::Retranslate()
{
    if (!m_searchBar)
        return;
    m_searchClose->setToolTip(TranslateText(QStringLiteral("Schließen")));
    m_searchLabel->setText(TranslateText(QStringLiteral("Suchen nach:")));
    m_searchNext->setText(TranslateText(QStringLiteral("nächste Fundstelle zeigen")) + QStringLiteral(" - F3"));
}

bool TcxGridWithEntryRC::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the key. Otherwise, in a dialog, Escape could go on to close the
    // form and Return could press its default button.
    if (watched == m_searchEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            HideSearchBar();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F3) {
            FindText(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TcxGridWithEntryRC::ShowSearchBar()
{
    CreateSearchBar();
    Retranslate();
    m_searchBar->show();
    m_view->SetShowIndicator(true);
    m_searchEdit->setFocus(Qt::ShortcutFocusReason);
}

void TcxGridWithEntryRC::HideSearchBar()
{
    if (!m_searchBar)
        return;
    m_searchBar->hide();
    m_view->setFocus(Qt::OtherFocusReason);
}

void TcxGridWithEntryRC::FindText(bool incremental)
{
    CreateSearchBar();
    QColor color;    // invalid: the normal window colour
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString needle = m_searchEdit->text();
    // Uses the value color has when it is called, not when it is defined. Each return below must
    // call it first, because every override cursor needs its own restore.
    auto finish = [&] {
        QPalette palette = m_searchEdit->style()->standardPalette();
        if (color.isValid())
            palette.setColor(QPalette::Base, color);
        m_searchEdit->setPalette(palette);
        QApplication::restoreOverrideCursor();
    };
    if (needle.isEmpty()) {
        finish();
        return;
    }
    // Yellow remains if there is no cell to search; later the colour becomes green for a hit or
    // red for none.
    color = Qt::yellow;
    const int records = m_model->RecordCount();
    const int columns = m_model->ColumnCountRaw();
    if (m_view->FocusedRecord() < 0 || m_view->FocusedColumn() < 0) {
        const std::vector<int> visible = m_view->VisibleColumnsInOrder();
        if (records == 0 || visible.empty()) {
            finish();
            return;
        }
        const int record = m_view->FocusedRecord() >= 0 ? m_view->FocusedRecord() : 0;
        const int column = m_view->FocusedColumn() >= 0 ? m_view->FocusedColumn() : visible.front();
        m_view->FocusCell(record, column);
    }
    color = QColor(128, 255, 128);
    const int startColumn = m_view->FocusedColumn(), startRecord = m_view->FocusedRecord();
    int column = startColumn, record = startRecord;
    auto contains = [&](int r, int c) { return m_view->DisplayText(r, c).contains(needle, Qt::CaseInsensitive); };

    // While the user types, the current cell is tested first, so a longer text stays on a hit that
    // still matches. F3, Return and the button pass false and move on from it.
    bool found = incremental && contains(record, column);
    // Each cell once at most, also when the start column is marked hidden.
    for (qint64 steps = 0; !found && steps <= qint64(records) * columns; ++steps) {
        // Goes down the column, then to the top of the next one in model order. With 3 records and
        // 2 columns, starting at record 1 of column 0, the order is (2,0), (0,1), (1,1), (2,1),
        // (0,0), and the walk ends on returning to (1,0).
        if (record + 1 < records) {
            ++record;
        } else {
            int next = column;
            // Skips hidden columns and wraps after the last. The test against column ends the loop
            // when no other column is visible; the check below then stops the search if that
            // column is hidden as well.
            do
                next = (next + 1) % columns;
            while (m_model->Column(next).Hidden && next != column);
            if (m_model->Column(next).Hidden)
                break;
            column = next;
            record = 0;
        }
        if (column == startColumn && record == startRecord)
            break;
        found = contains(record, column);
    }
    if (found) {
        m_view->SetColumnVisible(column, true);
        // The hit becomes the current and only selected cell, so it shows at
        // once, also while the search box keeps the focus.
        m_view->SelectCell(record, column);
    } else {
        color = QColor(255, 80, 80);
    }
    finish();
}

void TcxGridWithEntryRC::CreateMenusAndHandlers()
{
    // A second call would connect the same signals again and open the menus twice.
    if (m_popup)
        return;
    m_popup = new TExpressGridPopup(this, m_view);
    connect(m_popup, &TExpressGridPopup::FindRequested, this, &TcxGridWithEntryRC::ShowSearchBar);
    // The form can add to the popup here, so OnPopupCreated must be set before this method is
    // called.
    if (OnPopupCreated)
        OnPopupCreated(m_popup, m_view);
    connect(m_view, &QWidget::customContextMenuRequested, m_popup,
            [this](const QPoint& pos) { m_popup->Open(m_view->viewport()->mapToGlobal(pos)); });
    m_headerMenu = new TExtendHeaderMenu(this, m_view);
    connect(m_headerMenu, &TExtendHeaderMenu::ColumnChooserRequested, m_popup,
            &TExpressGridPopup::ShowColumnChooser);
    connect(m_headerMenu, &TExtendHeaderMenu::ResetRequested, this, &TcxGridWithEntryRC::ResetTableSettings);
    connect(m_view->horizontalHeader(), &QWidget::customContextMenuRequested, m_headerMenu,
            [this](const QPoint& pos) {
                // Set at each opening, so the menu follows the present state of
                // DefaultsLayoutFile.
                m_headerMenu->OffersReset = !DefaultsLayoutFile.isEmpty();
                m_headerMenu->Open(pos);
            });
    m_keyboard = new TExpressGridKeyboardLikeExcel(m_view);
}

namespace {

// Fills in just the handlers that are still empty, so a handler the form has set before the setup
// stays and replaces the rule here entirely.
void InstallRules(TcxGridWithEntryRC* grid)
{
    TGridTableView* view = grid->EntryView();
    if (!view->OnMouseDown) {
        // A click on the empty area beside or below the cells ends an open edit and posts its
        // value.
        view->OnMouseDown = [](TGridTableView* v, Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos) {
            if (!v->indexAt(pos).isValid())
                v->PostEdit();
        };
    }
    // Both key handlers get a copy of this rule, so the search keys and the column fit work the
    // same on the grid and inside an open cell editor.
    auto keyRule = [grid](TGridTableView* v, int key, Qt::KeyboardModifiers modifiers) {
        const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
        if (key == Qt::Key_F3) {
            grid->FindText(false);
        } else if (key == Qt::Key_F && ctrl) {
            grid->ShowSearchBar();
        } else if (key == Qt::Key_Plus && ctrl && modifiers.testFlag(Qt::KeypadModifier) && v->AllowColumnSizing()) {
            grid->BestFitColumns();
            emit v->ColumnSizeChanged(-1);
        }
    };
    if (!view->OnKeyDown) {
        view->OnKeyDown = [keyRule](TGridTableView* v, int& key, Qt::KeyboardModifiers modifiers) {
            keyRule(v, key, modifiers);
        };
    }
    if (!view->OnEditKeyDown) {
        view->OnEditKeyDown = [keyRule](TGridTableView* v, QWidget*, int& key, Qt::KeyboardModifiers modifiers) {
            keyRule(v, key, modifiers);
        };
    }
}

// The owner is the nearest enclosing form: the first ancestor of a class of
// the program's own (plain Qt containers in between are skipped).
QString OwnerClassOf(const QWidget* grid)
{
    for (const QObject* p = grid->parent(); p; p = p->parent()) {
        const QString name = QString::fromLatin1(p->metaObject()->className());
        if (!name.startsWith(QLatin1Char('Q')))
            return name;
    }
    // Reached when every ancestor's class name starts with Q; the direct parent's class then
    // serves as the owner.
    return grid->parent() ? QString::fromLatin1(grid->parent()->metaObject()->className()) : QString();
}

void SetupAll(QObject* root, const QString& userPath, const QString& defaultsPath,
              const TcxGridWithEntryRC::TPopupCreated& callback)
{
    // The loop runs over a copy of the list, so a callback that adds objects to root does not
    // disturb it.
    const QObjectList children = root->children();
    for (QObject* child : children) {
        // Grids are not searched inside, since their children are their own parts; other children
        // are searched before the next sibling.
        if (!child->children().isEmpty() && !qobject_cast<TcxGridWithEntryRC*>(child))
            SetupAll(child, userPath, defaultsPath, callback);
        if (auto* grid = qobject_cast<TcxGridWithEntryRC*>(child))
            SetupEntryGrid(grid, userPath, defaultsPath, callback);
    }
}

} // namespace

void SetupEntryGrid(TcxGridWithEntryRC* grid, const QString& userPath, const QString& defaultsPath,
                    const TcxGridWithEntryRC::TPopupCreated& onPopupCreated)
{
    // Must come before any save or load below, because the owner's class name is part of the
    // layout's file name.
    if (grid->OwnerClassName.isEmpty() && grid->parent())
        grid->OwnerClassName = OwnerClassOf(grid);
    // A user path already set marks a grid that was set up before. Going on would save the user's
    // layout over the designed one.
    if (!grid->UserLayoutFile.isEmpty())
        return;
    InstallRules(grid);
    if (!defaultsPath.isEmpty()) {
        grid->DefaultsLayoutFile = defaultsPath;
        // The order matters: the grid still has its designed layout here, and that is what a reset
        // must bring back. Loaded first, the user's layout would be stored as the default.
        // UserLayoutFile is set last and from then on makes the destructor save.
        grid->SaveTableSettings(grid->DefaultsLayoutFile);
        grid->LoadTableSettings(userPath);
        grid->UserLayoutFile = userPath;
    }
    grid->OnPopupCreated = onPopupCreated;
    grid->CreateMenusAndHandlers();
}

void SetupEntryGrids(QObject* root, const QString& folder, const TcxGridWithEntryRC::TPopupCreated& onPopupCreated)
{
    TcxGridWithEntryRC::CreateTableSettingsFolder();
    QString base = folder.isEmpty() ? ProgramDirectory() : folder;
    // The layout names are appended directly, so the folder needs its closing slash: "D:/Lab"
    // becomes "D:/Lab/".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString userPath = base + QLatin1String(kUserLayouts);
    const QString defaultsPath = base + QLatin1String(kDefaultLayouts);
    // SetupAll looks at children and not at root itself, so a root that is a grid is handled here.
    if (auto* grid = qobject_cast<TcxGridWithEntryRC*>(root)) {
        SetupEntryGrid(grid, userPath, defaultsPath, onPopupCreated);
        return;
    }
    SetupAll(root, userPath, defaultsPath, onPopupCreated);
}

void SetupEntryGrids(QObject* root, const TcxGridWithEntryRC::TPopupCreated& onPopupCreated)
{
    // The empty folder selects the program's own directory.
    SetupEntryGrids(root, QString(), onPopupCreated);
}
