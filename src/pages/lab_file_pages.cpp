/*
 * Builds the tab sheets of a lab file and records the user's edits on one undo stack. The grids
 * and the address pages report an edit after it has happened, and the handler wraps the old and
 * new values in a step that can write either back through the same page. These steps keep pointers
 * to the pages, so the stack is emptied before the pages are cleared. While m_locked is set, edits
 * leave no step. The constructor calls CreateUndo last, because it connects to the models of the
 * two grids made just before.
 */
#include "lab_file_pages.h"

#include "address_page.h"
#include "entry_grid.h"
#include "lab_file.h"
#include "message_dialogs.h"
#include "questions_page.h"

#include "grid_view.h"
#include "translate.h"

#include <QAction>
#include <QUndoStack>
#include <QVBoxLayout>

#include <array>

namespace {

// One step of the undo stack. The edit has happened when it is pushed, so
// the first redo does nothing.
class TEditStep final : public QUndoCommand {
public:
    TEditStep(const QString& text, std::function<void()> undo, std::function<void()> redo)
        : QUndoCommand(text), m_undo(std::move(undo)), m_redo(std::move(redo))
    {
    }
    void undo() override { m_undo(); }
    void redo() override
    {
        // QUndoStack::push calls redo() itself, so the flag tells that call from a real redo by
        // the user.
        if (m_pushed)
            m_redo();
        m_pushed = true;
    }

private:
    // The functions carry their own copies of the values they write, since a step outlives the
    // signal that reported the edit.
    std::function<void()> m_undo;
    std::function<void()> m_redo;
    bool m_pushed = false;
};

} // namespace

TLabFilePages::TLabFilePages(TLabFile& document, TMeasurementsServices services, TStringConstLookup strings,
                             QWidget* parent)
    : QTabWidget(parent), m_document(document), m_strings(std::move(strings))
{
    setObjectName(QStringLiteral("PageControl"));
    // The address sheets get their captions from the file in ShowFile, so they start with none.
    tshAdresse1 = AddSheet(QStringLiteral("tshAdresse1"), QString());
    tshAdresse2 = AddSheet(QStringLiteral("tshAdresse2"), QString());
    tshAdresse3 = AddSheet(QStringLiteral("tshAdresse3"), QString());
    tshMesswerte = AddSheet(QStringLiteral("tshMesswerte"), QStringLiteral("Messwerte"));
    tshFragen = AddSheet(QStringLiteral("tshFragen"), QStringLiteral("Fragen und Antworten"));
    // Address and questions tabs appear only when the open file asks for them.
    for (QWidget* page : {tshAdresse1, tshAdresse2, tshAdresse3, tshFragen})
        setTabVisible(indexOf(page), false);

    Measurements = new T_Measurements(m_document, std::move(services), tshMesswerte);
    tshMesswerte->layout()->addWidget(Measurements);
    connect(Measurements, &T_Measurements::Changed, this, &TLabFilePages::Changed);
    connect(Measurements, &T_Measurements::ProtocolRequested, this, &TLabFilePages::ProtocolRequested);

    // No file is open yet, so the page starts on the same empty settings that ForgetSettings
    // returns it to.
    Questions = new TQuestionsPage(m_noSettings, m_strings, tshFragen);
    Questions->Grid()->EntryView()->setObjectName(QStringLiteral("tvAnswers"));
    tshFragen->layout()->addWidget(Questions);
    connect(Questions, &TQuestionsPage::Changed, this, &TLabFilePages::Changed);
    connect(Questions, &TQuestionsPage::DescriptionErrors, this, [](const QStringList& messages) {
        TranslatedMessageDlg(messages.join(QStringLiteral("\r\r")), TMsgDlgType::mtError, mbOK, 0);
    });
    setCurrentWidget(tshMesswerte);
    CreateUndo();
}

TLabFilePages::~TLabFilePages()
{
    // The stack reports its state while it is destroyed; the window that
    // listens may be half gone by then.
    m_undo->blockSignals(true);
}

void TLabFilePages::CreateUndo()
{
    m_undo = new QUndoStack(this);
    m_undoAction = new QAction(this);
    m_undoAction->setObjectName(QStringLiteral("mnUndo"));
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = new QAction(this);
    m_redoAction->setObjectName(QStringLiteral("mnRedo"));
    m_redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction* action : {m_undoAction, m_redoAction}) {
        // The shortcuts work while the focus is on this widget or one of its children, not in the
        // rest of the window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The stack reports only changes of its state, and an empty stack sends none, so the
        // disabled start must be set by hand.
        action->setEnabled(false);
        addAction(action);
    }
    RetranslateUndo();
    connect(m_undo, &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
    connect(m_undo, &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
    connect(m_undoAction, &QAction::triggered, this, [this] {
        // A cell being typed is an edit of its own, taken back first.
        PostEdit();
        m_undo->undo();
    });
    connect(m_redoAction, &QAction::triggered, this, [this] {
        // If the cell being typed becomes a step here, the push deletes the steps that were
        // undone, and the redo below has nothing left to do.
        PostEdit();
        m_undo->redo();
    });
    // Undoing past the saved state, or making a new edit after it, turns the stack unclean and
    // must mark the file as changed. Coming back to the clean state is not announced through
    // Changed.
    connect(m_undo, &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (!clean)
            emit Changed();
    });

    TGridTableView* input = Measurements->stgInput->EntryView();
    TrackGrid(Measurements->stgInput->Model(), tshMesswerte,
              [input](const TCellChange& cell) { input->SelectCell(cell.Record, cell.Column); });
    TGridTableView* answers = Questions->Grid()->EntryView();
    TrackGrid(Questions->Grid()->Model(), tshFragen,
              [answers](const TCellChange& cell) { answers->SelectCell(cell.Record, cell.Column); });
}

void TLabFilePages::TrackGrid(TEntryTableModel* model, QWidget* sheet, std::function<void(const TCellChange&)> reveal)
{
    connect(model, &TEntryTableModel::CellsEdited, this,
            [this, model, sheet, reveal](const std::vector<TCellChange>& changes, bool replay) {
                // A replayed change comes from a step that is being undone or redone; recording it
                // would push a new step in the middle of that. An empty list would leave show()
                // without a first cell.
                if (replay || m_locked || changes.empty())
                    return;
                // Everything is captured by value: the list of changes is a reference that ends
                // with the signal, while the step may run much later.
                const auto show = [this, sheet, reveal, changes] {
                    setCurrentWidget(sheet);
                    reveal(changes.front());
                };
                PushStep(
                    QString(),
                    [model, changes, show] {
                        show();
                        // The flag gives the direction: true puts the old texts back, false in the
                        // redo below writes the new ones again.
                        model->Replay(changes, true);
                    },
                    [model, changes, show] {
                        show();
                        model->Replay(changes, false);
                    });
            });
}

void TLabFilePages::PushStep(const QString& text, std::function<void()> undo, std::function<void()> redo)
{
    // The stack owns the step from here on. The push also drops steps that were undone and not
    // redone.
    m_undo->push(new TEditStep(text, std::move(undo), std::move(redo)));
}

void TLabFilePages::RetranslateUndo()
{
    m_undoAction->setText(TranslateText(QStringLiteral("Rückgängig")));
    m_redoAction->setText(TranslateText(QStringLiteral("Wiederherstellen")));
}

void TLabFilePages::MarkSaved()
{
    // Marks the current position of the stack, not its contents, so both an undo and a redo from
    // here lead to an unclean state.
    m_undo->setClean();
}

QWidget* TLabFilePages::AddSheet(const QString& name, const QString& caption)
{
    auto* sheet = new QWidget(this);
    sheet->setObjectName(name);
    // The constructor later adds the pages through layout(), so each sheet needs its layout from
    // the start.
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    addTab(sheet, caption);
    return sheet;
}

QWidget* TLabFilePages::AddressSheet(int slot) const
{
    const std::array<QWidget*, 3> sheets = {tshAdresse1, tshAdresse2, tshAdresse3};
    // Slots run from 0 to 2. Any other value throws std::out_of_range; a negative one becomes a
    // huge index in the cast and throws as well.
    return sheets.at(static_cast<std::size_t>(slot));
}

void TLabFilePages::ShowFile()
{
    OrganizerSettings& settings = m_document.Settings();
    for (const TAddressPage& page : m_document.AddressPages()) {
        QWidget* sheet = AddressSheet(page.Slot);
        T_Adresse* shown =
            ShowAddressPage(*this, *sheet, QString::fromStdString(page.Section), settings, m_strings);
        // Without a page there is nothing to connect, and the tab keeps the caption it had.
        if (!shown)
            continue;
        setTabText(indexOf(sheet), m_strings(page.CaptionConst));
        connect(shown, &T_Adresse::Changed, this, &TLabFilePages::Changed);
        connect(shown, &T_Adresse::FieldEdited, this,
                [this, shown, sheet](std::size_t field, const QString& before, const QString& after) {
                    if (m_locked)
                        return;
                    // The step holds the address page by pointer. Clear and ResetAfterFailedOpen
                    // therefore empty the stack before they clear the address pages.
                    const auto put = [this, shown, sheet, field](const QString& text) {
                        setCurrentWidget(sheet);
                        shown->RestoreField(field, text);
                    };
                    PushStep(QString(), [put, before] { put(before); }, [put, after] { put(after); });
                });
    }
    setCurrentWidget(isTabVisible(indexOf(tshAdresse1)) ? tshAdresse1 : tshMesswerte);
    // The questions page must have the new settings before LoadQuestions reads from them and tells
    // whether the tab is needed.
    Questions->SetSettings(settings);
    const bool questions = Questions->LoadQuestions();
    setTabVisible(indexOf(tshFragen), questions);
    if (questions)
        setTabText(indexOf(tshFragen), Questions->Caption());
}

void TLabFilePages::LoadMeasurements()
{
    Measurements->LoadMeasurements();
}

void TLabFilePages::Clear()
{
    // Goes first, since the steps point to the address pages that are cleared below.
    m_undo->clear();
    Measurements->RefreshProg();
    for (QWidget* sheet : {tshAdresse1, tshAdresse2, tshAdresse3})
        ClearAddressPage(*this, *sheet);
}

void TLabFilePages::ResetAfterFailedOpen()
{
    m_undo->clear();
    for (QWidget* sheet : {tshAdresse1, tshAdresse2, tshAdresse3})
        ClearAddressPage(*this, *sheet);
    setTabVisible(indexOf(tshFragen), false);
    ForgetSettings();
}

void TLabFilePages::ForgetSettings()
{
    // m_noSettings belongs to this object, so the page again has valid settings when the document
    // replaces its own.
    Questions->SetSettings(m_noSettings);
}

void TLabFilePages::RestorePageMemory(int count, int index)
{
    // count() includes hidden tabs, so it does not depend on which pages the file has; that is why
    // the visibility of the tab is asked separately. The parameter hides the method, hence this->.
    if (count != this->count())
        return;
    if (index >= 0 && index < this->count() && isTabVisible(index))
        setCurrentIndex(index);
}

bool TLabFilePages::StoreMeasurements(bool& complete)
{
    return Measurements->StoreMeasurements(complete);
}

void TLabFilePages::StoreAddressesAndAnswers()
{
    OrganizerSettings& settings = m_document.Settings();
    for (QWidget* sheet : {tshAdresse1, tshAdresse2, tshAdresse3})
        StoreAddressPage(*this, *sheet, settings);
    // Takes no settings, because the page writes to those it was given in ShowFile.
    Questions->StoreAnswers();
}

void TLabFilePages::WarnAboutMissingEntries()
{
    Measurements->WarnAboutMissingEntries();
}

bool TLabFilePages::Complete()
{
    // More than a question: with a file open, GHValuesComplete first stores the changed cells in
    // the document's table.
    return !m_document.FileIsOpen() || Measurements->GHValuesComplete();
}

bool TLabFilePages::ReadyToFinalize()
{
    return Measurements->CheckBeforeFinalize();
}

void TLabFilePages::PostEdit()
{
    for (TcxGridWithEntryRC* grid : {Measurements->stgInput, Questions->Grid()})
        if (grid && grid->EntryView()->IsEditing())
            grid->EntryView()->PostEdit();
}

void TLabFilePages::SetLocked(bool finalized, bool readOnly)
{
    // Nothing in a finalized or read-only file can be undone.
    m_locked = finalized || readOnly;
    // Clearing also returns the stack to its clean state, which the handler in CreateUndo does not
    // report as a change.
    if (m_locked)
        m_undo->clear();
    for (QWidget* sheet : {tshAdresse1, tshAdresse2, tshAdresse3})
        LockAddressPage(*this, *sheet, finalized, readOnly);
    Questions->SetLocked(finalized, readOnly);
    Measurements->SetFinalizedShown(finalized);
}

void TLabFilePages::ShowNextPage(bool forward)
{
    const int pages = count();
    int index = currentIndex();
    // Looks at each other tab at most once and stays on the current one if none is shown. Going
    // back adds pages - 1 instead of subtracting 1, which keeps the index from turning negative:
    // with 5 tabs, 0 becomes (0 + 4) % 5 = 4.
    for (int step = 1; step < pages; ++step) {
        index = (index + (forward ? 1 : pages - 1)) % pages;
        if (isTabVisible(index) && isTabEnabled(index)) {
            setCurrentIndex(index);
            return;
        }
    }
}

int TLabFilePages::RecordCountOfCurrentPage() const
{
    return currentWidget() == tshFragen ? Questions->Grid()->RowCount() - 1 : MeasurementRecordCount();
}

int TLabFilePages::MeasurementRecordCount() const
{
    return Measurements->RecordCount();
}

bool TLabFilePages::IsAddressPage(const QWidget* page) const
{
    return page == tshAdresse1 || page == tshAdresse2 || page == tshAdresse3;
}

bool TLabFilePages::HasExtraPages() const
{
    // The measurements sheet is left out, as it is not one of the sheets that depend on the file.
    for (QWidget* page : {tshFragen, tshAdresse1, tshAdresse2, tshAdresse3}) {
        if (isTabVisible(indexOf(page)))
            return true;
    }
    return false;
}
