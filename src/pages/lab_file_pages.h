#pragma once

#include "measurements_page.h"
#include "organizer_settings.h"
#include "string_consts.h"

#include <QString>
#include <QTabWidget>

#include <functional>

class QAction;
class QUndoStack;
class TLabFile;
class TEntryTableModel;
struct TCellChange;
class TQuestionsPage;
class TcxGridWithEntryRC;

// The page control of the open lab file: up to three address pages, the
// measurements and the questions, each on its own tab sheet. It shows what the
// document holds, hands the participant's entries back to it before a save and
// locks everything while the file is finalized or read-only. The window owns
// the document and the buttons; it calls these in its opening, saving and
// closing sequences.
class TLabFilePages final : public QTabWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLabFilePages)
public:
    // `strings` gives the tab captions and the pages' own texts.
    TLabFilePages(TLabFile& document, TMeasurementsServices services, TStringConstLookup strings,
                  QWidget* parent = nullptr);
    ~TLabFilePages() override;

    // Tab sheets and pages, by their component names.
    QWidget* tshAdresse1 = nullptr;
    QWidget* tshAdresse2 = nullptr;
    QWidget* tshAdresse3 = nullptr;
    QWidget* tshMesswerte = nullptr;
    QWidget* tshFragen = nullptr;
    T_Measurements* Measurements = nullptr;
    TQuestionsPage* Questions = nullptr;

    // After the document opened: the address pages the file has, with their
    // captions, the questions when there are any, the first address page (else
    // the measurements) current. The measurement table is loaded separately by
    // LoadMeasurements, after the lock state is known.
    void ShowFile();
    void LoadMeasurements();
    // Before another file opens or after a failed open. Clear empties the
    // measurement table; ResetAfterFailedOpen also lets the pages forget the
    // settings of the file that was open until now.
    void Clear();
    void ResetAfterFailedOpen();
    // The pages keep pointers into the document's settings; before the
    // document opens another file they must let go of them.
    void ForgetSettings();
    // Makes the page memory current when it was stored for as many pages as
    // there are now and names a shown page.
    void RestorePageMemory(int count, int index);

    // Hands the entries to the document in two steps, in the order a save
    // writes them: the measurement table (false when the page refused, having
    // said why; `complete` false when mandatory entries are missing), then the
    // address pages and the answers into the settings.
    bool StoreMeasurements(bool& complete);
    void StoreAddressesAndAnswers();
    // The warning of a save with mandatory entries missing.
    void WarnAboutMissingEntries();
    // The save check of the measurement table (always true while no file is
    // open) and the stricter check before finalizing.
    bool Complete();
    bool ReadyToFinalize();
    // A cell being edited counts as entered.
    void PostEdit();
    void SetLocked(bool finalized, bool readOnly);

    // Makes the next shown page current (Ctrl+Tab; the one before for
    // Ctrl+Shift+Tab), round from the last to the first; the pages this file
    // does not have are passed over.
    void ShowNextPage(bool forward);

    // Records counted on the current page: answers on the questions page,
    // measurement records elsewhere.
    int RecordCountOfCurrentPage() const;
    int MeasurementRecordCount() const;
    bool IsAddressPage(const QWidget* page) const;
    bool HasExtraPages() const;

    // Every change of the open file's entries, one step per user action,
    // from opening until another file opens; nothing while it is locked.
    QUndoStack* UndoStack() const { return m_undo; }
    QAction* UndoAction() const { return m_undoAction; }
    QAction* RedoAction() const { return m_redoAction; }
    // After a successful save: undoing back to here leaves nothing to save.
    void MarkSaved();
    // The undo texts in the language in force (before a menu shows them).
    void RetranslateUndo();

signals:
    // Any entry on any page.
    void Changed();
    void ProtocolRequested();

private:
    QWidget* AddSheet(const QString& name, const QString& caption);
    void CreateUndo();
    // Puts a user's edit of a grid on the undo stack; `sheet` is shown when it is undone.
    void TrackGrid(TEntryTableModel* model, QWidget* sheet, std::function<void(const TCellChange&)> reveal);
    void PushStep(const QString& text, std::function<void()> undo, std::function<void()> redo);
    bool m_locked = false;
    QUndoStack* m_undo = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QWidget* AddressSheet(int slot) const;

    TLabFile& m_document;
    TStringConstLookup m_strings;
    OrganizerSettings m_noSettings;  // what the pages see while no file is open
};
