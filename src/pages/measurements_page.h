#pragma once

#include "choice_lists.h"
#include "entry_model.h"
#include "mandatory_cells.h"
#include "measurement_layout.h"
#include "message_dialogs.h"
#include "rules_text.h"
#include "string_consts.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class QAction;
class TCellEditorProperties;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class TExpressGridPopup;
class TGridTableView;
class TLabFile;
class TcxGridWithEntryRC;

// What the page needs from the program around it. Every member must be set;
// DefaultMeasurementsServices fills them with the program's own dialogs.
struct TMeasurementsServices {
    // The string constants by key ("PName", "GH", "Paste", ...).
    TStringConstLookup Caption;
    // Translation of a free message text.
    TTranslateText Translate;
    // A message box; returns the TModalResult of the pressed button.
    std::function<int(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)> Message;
    // A plain message box without icon (the caption notice).
    std::function<void(const QString& text)> ShowMessage;
    // The same as a notice that neither waits nor takes the keys being typed
    // (the limit hint, which comes while the user types on).
    std::function<void(const QString& text)> ShowNotice;
    // The overwrite question of a paste, which the user can silence; returns
    // mrOk to go on. A refusal must not be remembered.
    std::function<int(const QString& text)> AskOverwrite;
    // The entry date format (Qt notation) of dates typed or pasted.
    QString DateFormat;
};

// The services backed by TranslateText, the translated message dialogs and
// the silenceable message store; `caption` looks up the registered strings.
TMeasurementsServices DefaultMeasurementsServices(TStringConstLookup caption);

// The "Messwerte" page: the comparison's name, the measurement table as an
// editable grid, the organizer's hints and the finalization notice. Reads and
// writes the measurement table of the document it is given; the owner calls
// LoadMeasurements after every open, SaveMeasurements before writing the
// document, RefreshProg after closing it and ApplyCaptions after a language
// change.
class T_Measurements final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(T_Measurements)
public:
    T_Measurements(TLabFile& document, TMeasurementsServices services, QWidget* parent = nullptr);
    ~T_Measurements() override;

    // Components, by their form names.
    QWidget* Header = nullptr;
    QLabel* laRingVersuch = nullptr;
    QLabel* lblFinalized = nullptr;
    TcxGridWithEntryRC* stgInput = nullptr;
    QSplitter* dfsSplitterHint = nullptr;
    QWidget* panHint = nullptr;
    QLabel* pnlHints = nullptr;
    QPlainTextEdit* memHints = nullptr;
    QPlainTextEdit* memComment = nullptr;

    // Builds columns, records, lists, hints and the mandatory-cell table from
    // the open document, inside one update bracket. Fires no change.
    void LoadMeasurements();
    // Writes the grid's cells into the document's table (the owner then saves
    // the document) and checks the mandatory cells, warning about gaps. False,
    // with an error box and nothing written, when a cell holds a character the
    // lab file cannot store.
    bool SaveMeasurements();
    // SaveMeasurements in two steps, for an owner that warns only after the
    // document was written: the cells into the table with the mandatory check
    // (`complete` false when something is missing, marked red), and the warning.
    bool StoreMeasurements(bool& complete);
    void WarnAboutMissingEntries();
    bool GHValuesComplete();
    // The mandatory check with its error box; false blocks finalizing.
    bool CheckBeforeFinalize();
    // After the file is closed: empties the lists; the grid keeps its table.
    void RefreshProg();
    // Applies translated texts again; with a file open the column captions
    // stay and a notice says so.
    void ApplyCaptions();
    // Shows or hides the finalization notice.
    void SetFinalizedShown(bool shown);

    int RecordCount() const { return m_recordCount; }
    QString ComparisonName() const { return m_comparisonName; }
    const TMeasurementLayout& Layout() const { return m_layout; }
    const TMandatoryCells& MandatoryCells() const { return m_mandatory; }
    bool IsFixedColumn(int column) const { return m_layout.IsFixedColumn(column); }
    // While the file is finalized or read only nothing can be edited.
    bool EditingLocked() const;

    // Popup commands.
    void mnPasteClick();
    void AutoFillAM();
    void AutoFillSP();
    void ClearAM();
    void ClearSP();
    // Adds the paste, fill and clear items to the grid's popup menu; pass it
    // as the OnPopupCreated callback of SetupEntryGrids.
    void ExtendPopup(TExpressGridPopup* menu, TGridTableView* view);

    QAction* PasteAction() const { return m_pasteAction; }
    QAction* FillSPAction() const { return m_fillSPAction; }
    QAction* ClearSPAction() const { return m_clearSPAction; }
    QAction* FillAMAction() const { return m_fillAMAction; }
    QAction* ClearAMAction() const { return m_clearAMAction; }

signals:
    // A cell changed by the user while the file may be saved.
    void Changed();
    // The finalization notice was clicked: show the protocol.
    void ProtocolRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TPageEditor;
    TGridTableView* View() const;
    void SetUpView();
    void BuildTable();
    void ShowEmptyTable();
    void UpdateListColumns();
    TCellEditorKind EditorKindOf(int column) const;
    std::shared_ptr<const TCellEditorProperties> PropertiesFor(int record, int column);
    const TChoiceList* ChoicesFor(int record, int column);
    QColor ContentStyle(int record, int column) const;
    bool CellEditable(int record, int column) const;
    void HookEditor(QWidget* editor);
    // The grid's cells into the document's table; false, and nothing written,
    // when a cell holds a character the file cannot store (an error box when `report`).
    bool StoreIntoTable(bool report);
    void EditorChanged(int column);
    void CellsEdited(const std::vector<TCellChange>& changes, bool replay);
    void MarkChanged();
    void FillColumn(int column);
    void ClearColumn(int column);
    // Edits a column in one step; `edit` gives a cell's new text, or nothing
    // to leave the cell as it is.
    void EditColumn(int column, const std::function<std::optional<QString>(int record, const QString& text)>& edit);
    bool PasteKey(int key, Qt::KeyboardModifiers modifiers) const;
    void PasteFromClipboard();
    void ShowLimitHint();

    TLabFile& m_document;
    TMeasurementsServices m_services;
    TMeasurementLayout m_layout;
    TChoiceLists m_choices;
    TMandatoryCells m_mandatory;
    QString m_comparisonName;
    bool m_ghValuesRequired = false;
    int m_recordCount = 0;
    // Cells changed since the last load or store (record, file column); only
    // these go back into the document's table.
    std::set<std::pair<int, int>> m_changedCells;
    bool m_limitHintShown = false;
    QString m_limitHint;
    std::shared_ptr<const TCellEditorProperties> m_textEditor;
    std::shared_ptr<const TCellEditorProperties> m_pairTextEditor;
    std::shared_ptr<const TCellEditorProperties> m_resultEditor;
    std::shared_ptr<const TCellEditorProperties> m_dateEditor;
    std::map<const TChoiceList*, std::shared_ptr<const TCellEditorProperties>> m_choiceEditors;
    QAction* m_pasteAction = nullptr;
    QAction* m_fillSPAction = nullptr;
    QAction* m_clearSPAction = nullptr;
    QAction* m_fillAMAction = nullptr;
    QAction* m_clearAMAction = nullptr;
};
