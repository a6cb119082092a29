/*
 * Runs the context menus of a grid view: the popup for copying, deleting, searching, choosing
 * columns and exporting, the dialog that moves columns between a hidden and a visible list, and
 * the menu of the column headers. The popup's items are made once and get their texts and
 * visibility anew before it opens, while the header menu is rebuilt for the clicked column. An
 * export runs from Export through AskFileName to ExportTo, which reads the view and writes the
 * file. The copy commands read ClipboardView, the other commands m_view. Code here that shows or
 * hides a column also emits the view's ColumnPositionChanged itself.
 */
#include "grid_popup.h"

#include "application.h"
#include "bundled_icons.h"
#include "dialog_host.h"
#include "errors.h"
#include "message_dialogs.h"
#include "qt_text.h"
#include "resource_strings.h"
#include "translate.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace {

// Dynamic property that keeps an item's untranslated text. UpdateItems translates from it and
// skips actions without it, such as separators.
const char* const kSourceText = "kalvunaSourceText";

// Restores the cursor on every way out.
class TWaitCursor {
public:
    // Qt keeps override cursors on a stack, so each object must pop exactly the one it pushed. A
    // copy would pop twice, hence no copying.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

void ShowCannotCopy()
{
    TranslatedMessageDlg(TranslateText(QStringLiteral("Diese Tabelle kann leider nicht kopiert werden.")) +
                             QStringLiteral("\r\r") +
                             TranslateText(QStringLiteral("Bitte speichern Sie die Tabelle stattdessen in einer Datei.")),
                         TMsgDlgType::mtConfirmation, mbOK, 0);
}

// "Desc (*.x)|*.x|All (*.*)|*.*" → the descriptions, which carry their patterns.
QStringList QtFilters(const QString& filter)
{
    // Descriptions stand at the even positions, bare patterns at the odd ones. "Excel files
    // (*.xls)|*.xls|All files (*.*)|*.*" splits into four parts, of which 0 and 2 are kept.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        result << parts[i];
    return result;
}

} // namespace

TExpressGridPopup::TExpressGridPopup(QWidget* owner, TGridTableView* view) : QMenu(owner), m_view(view)
{
    setObjectName(QStringLiteral("popExpressGrid"));
    ClipboardView = view;
    m_copyTable = AddItem(QStringLiteral("Copy table"), TKalvunaIcon::Copy, &TExpressGridPopup::CopyTable);
    m_copySelection = AddItem(QStringLiteral("Copy selection"), std::nullopt, &TExpressGridPopup::CopySelection);
    m_deleteSeparator = addSeparator();
    m_delete = AddItem(QStringLiteral("Delete row"), TKalvunaIcon::DeleteRow, &TExpressGridPopup::DeleteRecords);
    addSeparator();
    // Items with a null command are connected by hand, because they pass a signal on or need an
    // argument. Searching is left to whoever listens to FindRequested.
    m_find = AddItem(QStringLiteral("Text suchen"), TKalvunaIcon::Find, nullptr);
    connect(m_find, &QAction::triggered, this, &TExpressGridPopup::FindRequested);
    m_chooser = AddItem(QStringLiteral("Spaltenauswahl"), TKalvunaIcon::Columns, nullptr);
    connect(m_chooser, &QAction::triggered, this, [this] {
        // Shift is read when the item is triggered, not when the menu opens; holding it forces the
        // dialog instead of the quick list.
        ShowColumnChooser(QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    addSeparator();
    for (const TExportFormatInfo& e : kExportFormats) {
        QAction* action = AddItem(QString::fromLatin1(e.MenuText), e.Icon, nullptr);
        // Captured by value, so every action keeps its own format after the loop has moved on.
        const TExportFormat format = e.Id;
        connect(action, &QAction::triggered, this, [this, format] { Export(format); });
        m_exports[static_cast<int>(format)] = action;
    }
    // aboutToShow comes before the menu appears, so the changes are in place when the user sees
    // it. The direct call below gives the actions their translated texts before the first opening,
    // for code that gets them from ActionExport.
    connect(this, &QMenu::aboutToShow, this, &TExpressGridPopup::UpdateItems);
    UpdateItems();
}

QAction* TExpressGridPopup::AddItem(const QString& source, std::optional<TKalvunaIcon> icon,
                                    void (TExpressGridPopup::*command)())
{
    QAction* action = addAction(source);
    // The visible text is overwritten by each translation, so the source has to be kept beside it.
    action->setProperty(kSourceText, source);
    if (icon)
        action->setIcon(KalvunaIcon(*icon));
    if (command)
        connect(action, &QAction::triggered, this, command);
    return action;
}

QAction* TExpressGridPopup::ActionExport(TExportFormat format) const
{
    return m_exports[static_cast<int>(format)];
}

void TExpressGridPopup::UpdateItems()
{
    for (QAction* action : actions()) {
        const QVariant source = action->property(kSourceText);
        if (!source.isValid())
            continue;
        // Starts from the stored source and not from the current text, which may already be
        // translated.
        action->setText(TranslateText(source.toString()));
    }
    // This decides only whether the item is seen. Whether rows may be deleted is a separate
    // switch, AllowDeleting, which DeleteRecords checks when it runs.
    const bool canDelete = m_view->NavigatorDeleteVisible;
    m_deleteSeparator->setVisible(canDelete);
    m_delete->setVisible(canDelete);
    m_chooser->setVisible(m_view->ShowIndicator() || m_view->AllowColumnMoving());
}

void TExpressGridPopup::Open(const QPoint& globalPos)
{
    // Overwrites a ClipboardView set earlier, so a menu opened here copies from its own view.
    // popup() returns at once and does not wait for a choice.
    ClipboardView = m_view;
    popup(globalPos);
}

void TExpressGridPopup::CopyTable()
{
    TGridTableView* view = ClipboardView.data();
    if (!view) {
        ShowCannotCopy();
        return;
    }
    // Held until the function returns, so the notice stays up while the text is built and goes
    // away on every way out, also when an exception is thrown.
    std::unique_ptr<QDialog> notice(CreateTranslatedMessageDialog(
        TranslateText(QStringLiteral("Tabelle wird kopiert...")), TMsgDlgType::mtCustom, TMsgDlgButtons()));
    if (notice) {
        // The notice must not block: show() returns and the copying goes on below it. Its height
        // shrinks by 35 pixels but not below the minimum hint: 120 with a hint of 70 gives 85,
        // with a hint of 90 it gives 90.
        notice->setModal(false);
        notice->setWindowFlags(notice->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        notice->show();
        // Built for buttons it has none of: drop their room.
        notice->resize(notice->width(), std::max(notice->minimumSizeHint().height(), notice->height() - 35));
    }
    TWaitCursor wait;
    // Building the text keeps the event loop busy, so pending events are handled now to let the
    // notice paint. User input is held back so that no second command starts in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The captions on screen stay as they are; the clipboard gets one-line forms.
    QApplication::clipboard()->setText(TabSeparatedText(view->ShownTable(TShownPart::AllRecords), true));
}

void TExpressGridPopup::CopySelection()
{
    TGridTableView* view = ClipboardView.data();
    if (!view) {
        ShowCannotCopy();
        return;
    }
    // Unlike CopyTable this takes the selected records, passes false for the flag and shows
    // neither notice nor wait cursor.
    QApplication::clipboard()->setText(TabSeparatedText(view->ShownTable(TShownPart::SelectedRecords), false));
}

void TExpressGridPopup::DeleteRecords()
{
    if (!m_view->AllowDeleting) {
        TranslatedMessageDlg(TranslateText(QStringLiteral("Datensatz kann nicht gelöscht werden!")),
                             TMsgDlgType::mtError, mbOK, 0);
        return;
    }
    // The selection wins; the focused record counts only when nothing is selected. With records 2
    // and 5 selected and 7 focused, 2 and 5 go; with no selection, 7 goes. A negative focused
    // record means there is none, and the user is asked to pick a row.
    std::vector<int> records = m_view->SelectedRecords();
    if (records.empty() && m_view->FocusedRecord() >= 0)
        records.push_back(m_view->FocusedRecord());
    if (records.empty()) {
        TranslatedMessageDlg(TranslateText(QStringLiteral("Bitte wählen Sie eine Zeile aus der Liste aus.")),
                             TMsgDlgType::mtInformation, mbOK, 0);
        return;
    }
    m_view->Model()->RemoveRecords(records);
}

void TExpressGridPopup::ShowColumnChooser(bool forceDialog)
{
    // The quick list needs the indicator header cell to drop from and gets too long for many
    // columns. The count includes columns marked Hidden: a model of 25 columns still gets the
    // list, one of 26 the dialog.
    if (forceDialog || !m_view->ShowIndicator() || m_view->Model()->columnCount() > 25) {
        TColumnChooserDialog dialog(m_view, parentWidget()->window());
        // The dialog changes nothing in the view by itself; cancelling it leaves the columns as
        // they are.
        if (DialogHost().Exec(dialog) == QDialog::Accepted)
            dialog.Apply();
        return;
    }
    // The quick list drops down from the indicator header cell.
    auto* quick = new QMenu(parentWidget());
    quick->setObjectName(QStringLiteral("QuickCustomization"));
    // popup() returns while the menu is still open, so it cannot live on the stack; it deletes
    // itself when it closes.
    quick->setAttribute(Qt::WA_DeleteOnClose);
    quick->setToolTip(PlainToolTip(ResourceString(QStringLiteral("scxGridColumnsQuickCustomizationHint"),
                                                  QStringLiteral("Click here to show/hide/move columns"))));
    TEntryTableModel* model = m_view->Model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->Column(c).Hidden)
            continue;
        QAction* action = quick->addAction(OneLineCaption(model->Column(c).Caption));
        action->setCheckable(true);
        // Set before the connection is made, or filling the menu would already fire toggled and
        // report column changes that did not happen.
        action->setChecked(m_view->IsColumnVisible(c));
        // A click takes effect at once, without the OK step of the dialog. The view is the context
        // object, so the connection ends with it.
        connect(action, &QAction::toggled, m_view, [view = m_view, c](bool on) {
            view->SetColumnVisible(c, on);
            emit view->ColumnPositionChanged(c);
        });
    }
    quick->popup(m_view->mapToGlobal(QPoint(0, m_view->horizontalHeader()->height())));
}

void TExpressGridPopup::Export(TExportFormat format)
{
    const TExportFormatInfo& info = ExportFormatInfo(format);
    TSaveDialogRequest request;
    request.Title = TranslateText(QString::fromLatin1(info.DialogTitle));
    request.Filter = TranslateText(QString::fromLatin1(info.DialogFilter));
    request.DefaultSuffix = ExportExtension(format);
    // ExportTo fills LastExportName for Excel exports only, but the name is then suggested for
    // every format, with that format's extension.
    if (!LastExportName.isEmpty())
        request.SuggestedName = LastExportName + QLatin1Char('.') + ExportExtension(format);
    const QString chosen = AskFileName(request);
    if (chosen.isEmpty())
        return;
    // Excel errors are caught here to add the hint that another application may be using the file.
    // Other formats leave their errors to RunHandled.
    if (format == TExportFormat::Excel) {
        try {
            ExportTo(format, chosen);
        } catch (const std::exception& e) {
            TranslatedMessageDlg(QString::fromUtf8(e.what()) + QStringLiteral("\r\r") +
                                     TranslateText(QStringLiteral("Stellen Sie bitte sicher, dass die Datei nicht "
                                                                  "von einer anderen Anwendung verwendet wird.")),
                                 TMsgDlgType::mtError, mbOK, 0);
        }
        return;
    }
    RunHandled([&] { ExportTo(format, chosen); });
}

// Swaps the suffix of the chosen name for the format's own and returns the path really written,
// which may differ from the chosen one.
QString TExpressGridPopup::ExportTo(TExportFormat format, const QString& chosenName)
{
    const QFileInfo info(chosenName);
    const QString suffix = info.suffix();
    // The extra 1 removes the dot. "data.txt" chosen for Excel gives the suffix "txt", the base
    // "data" and the path "data.xls"; "data" without a suffix is its own base.
    const QString base = suffix.isEmpty() ? chosenName : chosenName.left(chosenName.size() - suffix.size() - 1);
    // Remembered before writing, so the name is suggested again even when this export fails. It
    // keeps the folder of the chosen name.
    if (format == TExportFormat::Excel)
        LastExportName = base;
    const QString path = base + QLatin1Char('.') + ExportExtension(format);
    TWaitCursor wait;
    // Must come before ShownTable reads the cells, so that an edit it stores is part of the file.
    m_view->PostEdit();
    ExportTable(m_view->ShownTable(TShownPart::AllRecords), format, path);
    return path;
}

QString TExpressGridPopup::AskFileName(const TSaveDialogRequest& request)
{
    // Asks again with a fresh dialog until the user cancels, which returns an empty name, or picks
    // a usable file.
    for (;;) {
        QFileDialog dialog(parentWidget()->window(), request.Title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(QtFilters(request.Filter));
        dialog.setDefaultSuffix(request.DefaultSuffix);
        if (!request.SuggestedName.isEmpty())
            dialog.selectFile(request.SuggestedName);
        const QString chosen = DialogHost().SaveFile(dialog);
        if (chosen.isEmpty())
            return {};
        const QFileInfo info(chosen);
        // The existence test is needed because isWritable() is false for a file that does not
        // exist yet, and a new name must be accepted.
        if (!info.exists() || info.isWritable())
            return chosen;
        QString message = TranslateText(QStringLiteral("The file %s is read-only and cannot be saved."));
        message.replace(QStringLiteral("%s"), chosen);
        TranslatedMessageDlg(message, TMsgDlgType::mtError, mbOK, 0);
    }
}

TColumnChooserDialog::TColumnChooserDialog(TGridTableView* view, QWidget* parent)
    : QDialog(parent), m_view(view), m_hidden(new QListWidget(this)), m_visible(new QListWidget(this))
{
    setObjectName(QStringLiteral("ColumnChooserDialog"));
    setWindowTitle(TranslateText(QStringLiteral("Spaltenauswahl")));
    m_hidden->setObjectName(QStringLiteral("lstHidden"));
    m_visible->setObjectName(QStringLiteral("lstVisible"));
    m_hidden->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_visible->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const TEntryTableModel* model = view->Model();
    // Captions go in unchanged, line breaks included, because Apply finds the columns by comparing
    // item texts with captions. Shortening them to one line here would break that match.
    for (int c : view->VisibleColumnsInOrder())
        m_visible->addItem(model->Column(c).Caption);
    // Columns marked Hidden in the model are not offered.
    for (int c = 0; c < model->columnCount(); ++c)
        if (!view->IsColumnVisible(c) && !model->Column(c).Hidden)
            m_hidden->addItem(model->Column(c).Caption);

    auto* toVisible = new QPushButton(QStringLiteral(">"), this);
    auto* toHidden = new QPushButton(QStringLiteral("<"), this);
    auto move = [](QListWidget* from, QListWidget* to) {
        // selectedItems() returns a list of its own, so taking items out during the loop is fine.
        // takeItem() gives up ownership and addItem() passes it to the other list. Moved items
        // land at the end, which has no effect on Apply, as it ignores the order.
        for (QListWidgetItem* item : from->selectedItems())
            to->addItem(from->takeItem(from->row(item)));
    };
    connect(toVisible, &QPushButton::clicked, this, [=, this] { move(m_hidden, m_visible); });
    connect(toHidden, &QPushButton::clicked, this, [=, this] { move(m_visible, m_hidden); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK only closes the dialog as accepted; the caller then has to call Apply.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    // The numbers are grid columns: hidden list on the left, visible list on the right, with
    // column 1 between them for the two buttons. Each list spans rows 1 to 3.
    for (const auto& [text, column] : {std::pair{QStringLiteral("Ausgeblendete Spalten"), 0},
                                       std::pair{QStringLiteral("Sichtbare Spalten"), 2}}) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setText(TranslateText(text) + QLatin1Char(':'));
        layout->addWidget(label, 0, column);
    }
    layout->addWidget(m_hidden, 1, 0, 3, 1);
    layout->addWidget(toVisible, 1, 1);
    layout->addWidget(toHidden, 2, 1);
    layout->addWidget(m_visible, 1, 2, 3, 1);
    layout->addWidget(buttons, 4, 0, 1, 3);
}

void TColumnChooserDialog::Apply()
{
    // Only the visible list is read; a column whose caption is not in it counts as hidden.
    std::set<QString> visible;
    for (int i = 0; i < m_visible->count(); ++i)
        visible.insert(m_visible->item(i)->text());
    const TEntryTableModel* model = m_view->Model();
    for (int c = 0; c < model->columnCount(); ++c) {
        const bool show = visible.count(model->Column(c).Caption) > 0;
        // Columns already in the wanted state are skipped, so ColumnPositionChanged reports real
        // changes only.
        if (show != m_view->IsColumnVisible(c)) {
            m_view->SetColumnVisible(c, show);
            emit m_view->ColumnPositionChanged(c);
        }
    }
}

TExtendHeaderMenu::TExtendHeaderMenu(QWidget* owner, TGridTableView* view) : QMenu(owner), m_view(view)
{
    setObjectName(QStringLiteral("mnuHeader"));
}

// Takes `pos` in header coordinates, as both the section lookup and the mapping at the end expect.
void TExtendHeaderMenu::Open(const QPoint& pos)
{
    QHeaderView* header = m_view->horizontalHeader();
    m_column = header->logicalIndexAt(pos);
    // Right of the last section the lookup gives -1, and no menu opens.
    if (m_column < 0)
        return;
    // Removes the items of the last opening, whose handlers are bound to the column clicked then.
    clear();
    // The handlers capture this copy, so they stay with the clicked column whatever happens to
    // m_column later.
    const int column = m_column;
    TGridTableView* view = m_view;
    const bool sorting = view->AllowSorting();
    // Looks the text up by its resource name and hands over the English text as the built-in one.
    auto item = [this](const char* id, const char* builtIn) {
        return addAction(ResourceString(QString::fromLatin1(id), QString::fromLatin1(builtIn)));
    };
    QAction* asc = item("CxSGridSortColumnAsc", "Sort Ascending");
    asc->setEnabled(sorting);
    connect(asc, &QAction::triggered, view, [view, column] { view->sortByColumn(column, Qt::AscendingOrder); });
    QAction* desc = item("CxSGridSortColumnDesc", "Sort Descending");
    desc->setEnabled(sorting);
    connect(desc, &QAction::triggered, view, [view, column] { view->sortByColumn(column, Qt::DescendingOrder); });
    QAction* clearSort = item("CxSGridClearSorting", "Clear Sorting");
    // Without a sorted column the indicator section is negative and there is nothing to clear.
    clearSort->setEnabled(sorting && header->sortIndicatorSection() >= 0);
    connect(clearSort, &QAction::triggered, view, [view] {
        // The header arrow and the row order are reset separately. For Qt's sort proxy, column -1
        // means going back to the order of the source model.
        view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        view->Proxy()->sort(-1);
    });
    addSeparator();
    QAction* bestFit = item("CxSGridBestFit", "Best Fit");
    bestFit->setEnabled(view->AllowColumnSizing());
    connect(bestFit, &QAction::triggered, view, [view, column] {
        view->BestFitColumn(column);
        emit view->ColumnSizeChanged(column);
    });
    QAction* bestFitAll = item("CxSGridBestFitAllColumns", "Best Fit (all columns)");
    bestFitAll->setEnabled(view->AllowColumnSizing());
    connect(bestFitAll, &QAction::triggered, view, [view] {
        view->BestFitVisibleColumns();
        // -1 stands for the whole set of columns instead of a single one, so listeners must not
        // use it as an index.
        emit view->ColumnSizeChanged(-1);
    });
    addSeparator();
    QAction* remove = item("CxSGridRemoveColumn", "Remove This Column");
    // The last visible column cannot be removed: with two visible the item is enabled, with one it
    // is greyed out.
    remove->setEnabled(view->VisibleColumnsInOrder().size() > 1);
    connect(remove, &QAction::triggered, view, [view, column] {
        view->SetColumnVisible(column, false);
        emit view->ColumnPositionChanged(column);
    });
    QAction* chooser = item("CxSGridFieldChooser", "Field Chooser");
    chooser->setIcon(KalvunaIcon(TKalvunaIcon::Columns));
    // The header menu opens no chooser itself. It passes on whether Shift was held and leaves the
    // rest to the receiver.
    connect(chooser, &QAction::triggered, this, [this] {
        emit ColumnChooserRequested(QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    // Offered only when OffersReset is set. The object name lets the search find an existing item,
    // so the menu does not get a second one.
    if (OffersReset && !findChild<QAction*>(QStringLiteral("mniReset"))) {
        addSeparator();
        QAction* reset = addAction(TranslateText(QStringLiteral("Reset table settings")));
        reset->setObjectName(QStringLiteral("mniReset"));
        reset->setIcon(KalvunaIcon(TKalvunaIcon::ResetLayout));
        connect(reset, &QAction::triggered, this, [this, view] { emit ResetRequested(view); });
    }
    popup(header->mapToGlobal(pos));
}
