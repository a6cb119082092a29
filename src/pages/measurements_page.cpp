/*
 * Shows the document's measurement table in a grid and writes the user's changes back to it.
 * LoadMeasurements builds the choice lists, the column layout and the grid's model; from then on
 * the model reports each edit through CellsEdited, which collects the cell positions in
 * m_changedCells. StoreIntoTable closes the open editor, tests those cells and writes them, and
 * the completeness checks then run on the table, not on the grid. Filling, clearing and pasting
 * gather their changes first and pass them to the model in one EditCells call. Whether editing is
 * allowed is asked of the document each time.
 */
#include "measurements_page.h"

#include "bundled_icons.h"
#include "cell_editors.h"
#include "dsa_messages.h"
#include "entry_grid.h"
#include "grid_popup.h"
#include "grid_styles.h"
#include "lab_file.h"
#include "layout_file.h"
#include "organizer_notes.h"
#include "paste_parser.h"
#include "qt_text.h"
#include "translate.h"
#include "value_rules.h"
#include "win1252_text.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

namespace {

// Missing mandatory cells by row position.
const QColor kEvenMandatory(255, 130, 152);
const QColor kOddMandatory(255, 83, 113);

// Name of the dynamic property in which a date editor keeps the text it was opened with.
const char* const kOriginalProperty = "kalvunaOriginalText";

// Returns the German source text. ApplyCaptions translates from here each time, not from
// m_limitHint, which may already hold a translation.
QString LimitHintText()
{
    return QStringLiteral("Bitte tragen Sie Werte kleiner Bestimmungsgrenze mit < BG (Beispiel: < 0.42) und Werte "
                          "kleiner Nachweisgrenze mit << NG (Beispiel: << 0.24) in die Messwertspalte(n) ein.");
}

bool IsLimitRole(TColumnRole role)
{
    return role == TColumnRole::FirstLimit || role == TColumnRole::SecondLimit;
}

} // namespace

// The grid's editors with the page's hooks: their changes reach the page and
// the paste keys never reach the editor itself.
class T_Measurements::TPageEditor {
public:
    // Base decides what kind of editor is made; this layer passes the finished widget to
    // HookEditor. Any class of editor properties can thus be hooked without code of its own.
    template <class Base>
    class THooked : public Base {
    public:
        explicit THooked(T_Measurements* page) : m_page(page) {}
        QWidget* CreateEditor(QWidget* parent) const override
        {
            QWidget* editor = Base::CreateEditor(parent);
            m_page->HookEditor(editor);
            return editor;
        }

    private:
        // Not owned. The page holds these objects itself and takes its handlers off the grid in
        // its destructor.
        T_Measurements* m_page;
    };

    // A date typed in any short form, stored in the entry format, with the
    // grid's calendar; a text that names no date keeps the editor open. A
    // value left untouched stays as it was, so that dates the file wrote in
    // another format survive opening the editor.
    class TDate final : public THooked<TDateEditorProperties> {
    public:
        TDate(T_Measurements* page, const QString& format) : THooked(page) { Format = format; }
        void SetEditorValue(QWidget* editor, const QString& value) const override
        {
            // Kept on the widget and not in this object, because one TDate serves all date cells.
            editor->setProperty(kOriginalProperty, value);
            if (auto* edit = qobject_cast<QLineEdit*>(editor))
                edit->setText(value);
        }
        QString EditorValue(QWidget* editor) const override
        {
            auto* edit = qobject_cast<QLineEdit*>(editor);
            const QString typed = edit ? edit->text() : QString();
            // The texts are compared, not the keystrokes: a date that was altered and typed back
            // exactly as it was also counts as untouched and is not converted.
            if (typed == editor->property(kOriginalProperty).toString())
                return typed;
            return DateCellText(typed, Format);
        }
        QString Refusal(QWidget* editor) const override
        {
            auto* edit = qobject_cast<QLineEdit*>(editor);
            // The same test as in EditorValue, so a stored text that is no date in the entry
            // format can be left again without a refusal. An empty result means that the text is
            // accepted.
            if (!edit || edit->text() == editor->property(kOriginalProperty).toString())
                return {};
            return DateRefusal(edit->text(), Format);
        }
    };

    // A method or preparation cell of a record without a list: typed as text,
    // shown by the readable part of a stored pair.
    class TPairText final : public THooked<TTextEditorProperties> {
    public:
        using THooked::THooked;
        // Changes only what is shown; the cell keeps the whole stored pair.
        QString DisplayText(const QString& value) const override { return PairShownText(value); }
    };

    // A drop-down; a stored value that is no item of the record's list is
    // offered as it stands, so that opening the editor does not lose it, and
    // shown by its readable part.
    class TChoice final : public THooked<TComboEditorProperties> {
    public:
        using THooked::THooked;
        // The items of the list come first, since their description may differ from the readable
        // part of the stored value.
        QString DisplayText(const QString& value) const override
        {
            for (const Item& item : Items)
                if (item.Value == value)
                    return item.Description;
            return PairShownText(value);
        }
        void SetEditorValue(QWidget* editor, const QString& value) const override
        {
            auto* combo = qobject_cast<QComboBox*>(editor);
            // The extra item goes into this one widget and not into Items, so the list shared by
            // other records stays as it is. It must be there before the base class looks for the
            // value to select. An empty value needs no item.
            if (combo && !value.isEmpty() && combo->findData(value) < 0)
                combo->addItem(PairShownText(value), value);
            THooked::SetEditorValue(editor, value);
        }
    };
};

TMeasurementsServices DefaultMeasurementsServices(TStringConstLookup caption)
{
    TMeasurementsServices services;
    services.Caption = std::move(caption);
    services.Translate = [](const QString& text) { return TranslateText(text); };
    services.Message = [](const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
        return TranslatedMessageDlg(text, type, buttons, 0);
    };
    services.ShowMessage = [](const QString& text) { TranslatedShowMessage(text); };
    services.ShowNotice = [](const QString& text) { TranslatedShowNotice(text); };
    services.AskOverwrite = [](const QString& text) {
        // Set before each question, so that the check box follows a change of language.
        DSACheckBoxCaption() = TranslateText(QStringLiteral("&Don't show this message again"));
        const int answer = DSAIdentsMessageDlg(text, TMsgDlgType::mtWarning, mbOK | mbCancel, mrOk);
        // Only a yes may be remembered; a refusal asks again next time.
        if (answer != mrOk)
            DSAIdentsSetState(text, QString(), text, true);
        return answer;
    };
    services.DateFormat = EntryDateFormat();
    return services;
}

T_Measurements::T_Measurements(TLabFile& document, TMeasurementsServices services, QWidget* parent)
    : QWidget(parent), m_document(document), m_services(std::move(services)), m_limitHint(LimitHintText())
{
    setObjectName(QStringLiteral("T_Measurements"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    dfsSplitterHint = new QSplitter(Qt::Vertical, this);
    dfsSplitterHint->setObjectName(QStringLiteral("dfsSplitterHint"));
    // Neither the grid nor the notes can be dragged down to nothing.
    dfsSplitterHint->setChildrenCollapsible(false);
    layout->addWidget(dfsSplitterHint);

    Header = new QWidget(dfsSplitterHint);
    Header->setObjectName(QStringLiteral("Header"));
    auto* headerLayout = new QVBoxLayout(Header);
    headerLayout->setContentsMargins(8, 6, 8, 4);
    headerLayout->setSpacing(4);

    // Texts from the lab file and the translation are shown as written, never
    // as markup.
    laRingVersuch = new QLabel(Header);
    laRingVersuch->setObjectName(QStringLiteral("laRingVersuch"));
    laRingVersuch->setTextFormat(Qt::PlainText);
    QFont titleFont = laRingVersuch->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    laRingVersuch->setFont(titleFont);
    laRingVersuch->setStyleSheet(QStringLiteral("color: rgb(68, 68, 68);"));
    laRingVersuch->setTextInteractionFlags(Qt::TextSelectableByMouse);
    headerLayout->addWidget(laRingVersuch);

    lblFinalized = new QLabel(Header);
    lblFinalized->setObjectName(QStringLiteral("lblFinalized"));
    lblFinalized->setTextFormat(Qt::PlainText);
    lblFinalized->setStyleSheet(QStringLiteral("color: red;"));
    lblFinalized->setWordWrap(true);
    lblFinalized->setCursor(Qt::PointingHandCursor);
    lblFinalized->setText(m_services.Caption("lblFinalCaption"));
    lblFinalized->hide();
    // A QLabel has no signal for a click on plain text; eventFilter turns the mouse release into
    // ProtocolRequested.
    lblFinalized->installEventFilter(this);
    headerLayout->addWidget(lblFinalized);

    stgInput = new TcxGridWithEntryRC(Header);
    // With this class's name, the grid's name makes the name of its stored
    // layout file, which kalvuna-tool finds through MeasurementsLayoutFile().
    stgInput->setObjectName(QLatin1String(kMeasurementsGrid));
    headerLayout->addWidget(stgInput, 1);

    panHint = new QWidget(dfsSplitterHint);
    panHint->setObjectName(QStringLiteral("panHint"));
    auto* hintLayout = new QVBoxLayout(panHint);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(0);
    pnlHints = new QLabel(QStringLiteral("   Hinweise:"), panHint);
    pnlHints->setObjectName(QStringLiteral("pnlHints"));
    pnlHints->setTextFormat(Qt::PlainText);
    pnlHints->setAutoFillBackground(true);
    pnlHints->setBackgroundRole(QPalette::Mid);
    pnlHints->setContentsMargins(0, 2, 0, 2);
    hintLayout->addWidget(pnlHints);
    memHints = new QPlainTextEdit(panHint);
    memHints->setObjectName(QStringLiteral("memHints"));
    memHints->setReadOnly(true);
    memHints->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    hintLayout->addWidget(memHints);
    panHint->hide();
    // Extra height goes to the grid, while the notes keep theirs.
    dfsSplitterHint->setStretchFactor(0, 1);
    dfsSplitterHint->setStretchFactor(1, 0);
    // QSplitter treats these as proportions when they do not add up to its real height.
    dfsSplitterHint->setSizes({400, 88});

    // Hidden and part of no layout; it holds the text that LoadMeasurements puts in.
    memComment = new QPlainTextEdit(this);
    memComment->setObjectName(QStringLiteral("memComment"));
    memComment->setReadOnly(true);
    memComment->hide();

    // One object per kind of editor serves all cells of that kind. Editors with a drop-down depend
    // on the record's list and are made on demand in PropertiesFor.
    m_textEditor = std::make_shared<TPageEditor::THooked<TTextEditorProperties>>(this);
    m_pairTextEditor = std::make_shared<TPageEditor::TPairText>(this);
    auto result = std::make_shared<TPageEditor::THooked<TMaskEditorProperties>>(this);
    result->Mask = ResultMask();
    result->RightAligned = true;
    result->RefusedKeyHint = QStringLiteral(
        "In dieser Spalte sind nur Zahlen erlaubt: Ziffern, ein Komma oder Punkt und ein Vorzeichen, davor \"<\" "
        "für Werte kleiner Bestimmungsgrenze oder \"<<\" für Werte kleiner Nachweisgrenze (Beispiel: < 0,5).");
    m_resultEditor = result;
    m_dateEditor = std::make_shared<TPageEditor::TDate>(this, m_services.DateFormat);

    SetUpView();
}

T_Measurements::~T_Measurements()
{
    // The grid's handlers point back here; they must not outlive the page.
    TGridTableView* view = View();
    // OnEditing and OnGetProperties are cleared along with the style handler below, because all
    // three capture this page.
    view->OnEditing = nullptr;
    view->OnGetProperties = nullptr;
    stgInput->Model()->OnGetContentStyle = nullptr;
}

TGridTableView* T_Measurements::View() const
{
    return stgInput->EntryView();
}

void T_Measurements::SetUpView()
{
    TGridTableView* view = View();
    view->AllowDeleting = false;
    view->SetAllowColumnSizing(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setTabKeyNavigation(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The grid asks anew for each cell, so finalizing the file or opening it read-only takes
    // effect without any call to the view.
    view->OnEditing = [this](int record, int column) { return CellEditable(record, column); };
    view->OnGetProperties = [this](int record, int column) { return PropertiesFor(record, column); };
    stgInput->Model()->OnGetContentStyle = [this](int record, int column) { return ContentStyle(record, column); };
    connect(stgInput->Model(), &TEntryTableModel::CellsEdited, this, &T_Measurements::CellsEdited);
    // Catches the paste keys while no cell editor is open; each editor gets the same filter in
    // HookEditor.
    view->installEventFilter(this);
}

void T_Measurements::HookEditor(QWidget* editor)
{
    editor->installEventFilter(this);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // textEdited is sent for typing but not for setText, so merely opening an editor does not
        // mark the file as changed. The mark comes with the first keystroke, before the cell is
        // committed.
        connect(edit, &QLineEdit::textEdited, this, [this] { EditorChanged(View()->FocusedColumn()); });
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Like textEdited, activated stands for a choice by the user and not for an index set by
        // code.
        connect(combo, &QComboBox::activated, this, [this] { EditorChanged(View()->FocusedColumn()); });
    }
}

bool T_Measurements::EditingLocked() const
{
    // With no file open the page counts as locked too, so callers need not ask for that
    // separately.
    return !m_document.FileIsOpen() || m_document.IsFinalized() || m_document.ReadOnlyMode();
}

bool T_Measurements::CellEditable(int /*record*/, int column) const
{
    // The record plays no part: a column is editable as a whole or not at all. The range is tested
    // first, before the layout is asked about the column.
    return !EditingLocked() && column >= 0 && column < static_cast<int>(m_layout.Columns.size()) &&
           !m_layout.IsFixedColumn(column);
}

TCellEditorKind T_Measurements::EditorKindOf(int column) const
{
    // Outside the layout the answer is Text, for which ChoicesFor gives no list and PropertiesFor
    // the plain text editor.
    if (column < 0 || column >= static_cast<int>(m_layout.Columns.size()))
        return TCellEditorKind::Text;
    return m_layout.Columns[static_cast<std::size_t>(column)].Editor;
}

const TChoiceList* T_Measurements::ChoicesFor(int record, int column)
{
    // A null result means that the cell has no drop-down. A list that is returned belongs to
    // m_choices and must not be used after m_choices is cleared or replaced.
    if (record < 0 || record >= m_recordCount)
        return nullptr;
    const TMeasurementTable& table = m_document.Table();
    switch (EditorKindOf(column)) {
    case TCellEditorKind::Method:
        return m_choices.MethodChoicesFor(table, m_layout, record);
    case TCellEditorKind::Preparation:
        return m_choices.PreparationChoicesFor(table, m_layout, record);
    default:
        return nullptr;
    }
}

TCellEditorPropertiesPtr T_Measurements::PropertiesFor(int record, int column)
{
    switch (EditorKindOf(column)) {
    case TCellEditorKind::Result:
        return m_resultEditor;
    case TCellEditorKind::Date:
        return m_dateEditor;
    case TCellEditorKind::Text:
        return m_textEditor;
    case TCellEditorKind::Method:
    case TCellEditorKind::Preparation:
        break;
    }
    const TChoiceList* list = ChoicesFor(record, column);
    if (!list)
        return m_pairTextEditor; // no drop-down for this record: nothing to choose, the cell takes text
    // The address of the list is the key, so records with the same list share one editor. For that
    // reason m_choiceEditors must be emptied whenever m_choices is: an old address could otherwise
    // stand for a list that is gone.
    auto& editor = m_choiceEditors[list];
    if (!editor) {
        auto choice = std::make_shared<TPageEditor::TChoice>(this);
        // The items are copied, so an editor does not read from the list again once it is built.
        for (const TChoiceItem& item : list->Items)
            choice->Items.push_back({item.Description, item.Value});
        editor = choice;
    }
    return editor;
}

QColor T_Measurements::ContentStyle(int record, int column) const
{
    // Counts the row on the screen, not the record, so that the stripes stay regular after
    // sorting: record 7 shown at the top is row 0 and gets the even colour.
    const bool even = View()->RowOfRecord(record) % 2 == 0;
    const bool fixed = m_layout.IsFixedColumn(column);
    // Decided before the mandatory mark, so a fixed cell keeps its fixed colour whatever it
    // contains.
    if (fixed)
        return even ? cxsEvenFixed : cxsOddFixed;
    // Asks the grid's model and not the document's table, which does not have the new text until
    // the next store.
    const bool empty = stgInput->Model()->IsCellEmpty(record, column);
    if (m_mandatory.ShowsMandatoryMark(record, column, empty, fixed))
        return even ? kEvenMandatory : kOddMandatory;
    // An invalid colour: the page has no colour of its own for this cell.
    return {};
}

void T_Measurements::EditorChanged(int)
{
    MarkChanged();
}

void T_Measurements::CellsEdited(const std::vector<TCellChange>& changes, bool replay)
{
    // Every change of a cell, whether typed, deleted, pasted, filled, cleared
    // or undone, is saved and makes the file changed.
    bool limit = false;
    for (const TCellChange& change : changes) {
        // Only the position is noted; the text is read when it is stored, so a cell edited five
        // times is written once. Undone cells are added as well, because the table may already
        // hold the value that was taken back.
        m_changedCells.insert({change.Record, change.Column});
        limit = limit || (change.Column < static_cast<int>(m_layout.Columns.size()) &&
                          IsLimitRole(m_layout.Columns[static_cast<std::size_t>(change.Column)].Role) &&
                          !change.After.isEmpty());
    }
    // Only a new entry in a limit column leads to the hint, not an emptied cell and not an undo or
    // redo.
    if (limit && !replay && !m_limitHintShown)
        // After the editor has closed, so that the hint does not interrupt it.
        QMetaObject::invokeMethod(this, [this] { ShowLimitHint(); }, Qt::QueuedConnection);
    MarkChanged();
}

void T_Measurements::ShowLimitHint()
{
    // Tested again here, since several calls may have been queued before the first one ran.
    if (m_limitHintShown)
        return;
    // Set before the notice appears: should events be handled while it is open, another queued
    // call then ends at the test above. Loading a file does not reset it, so the hint comes once
    // for each page object.
    m_limitHintShown = true;
    m_services.ShowNotice(m_limitHint);
}

void T_Measurements::MarkChanged()
{
    // Reports nothing while the file is locked, even if cells of the grid are changed by code.
    if (!EditingLocked())
        emit Changed();
}

// --- Loading ---------------------------------------------------------------

void T_Measurements::LoadMeasurements()
{
    const OrganizerSettings& settings = m_document.Settings();
    // The lists are replaced and the editors built from them dropped together, because the editors
    // are found by the addresses of the old lists. Both must happen before BuildTable lets the
    // grid ask for editors again.
    m_choices = TChoiceLists(settings, m_document.Lists());
    m_choiceEditors.clear();

    m_comparisonName = m_document.ComparisonName();
    laRingVersuch->setText(m_comparisonName);

    const QString hints = OrganizerNotesText(settings, "Eingang");
    memHints->setPlainText(hints);
    panHint->setVisible(NotesAreShown(hints));

    // Kept for GHValuesComplete, which passes it to the check of the table.
    m_ghValuesRequired = settings.ReadString("Test", "Ok", "") == "1";
    const bool commentWanted = settings.ReadString("Comment", "Ok", "") == "1";
    memComment->setPlainText(commentWanted ? OrganizerNotesText(settings, "Kommentar") : QString());

    BuildTable();
    // The lists of the new file decide which commands the popup menu offers.
    UpdateListColumns();
}

// Rebuilds the model from the document's table. Model column, table column and index in
// m_layout.Columns are the same number, so hidden columns are appended too; only the header knows
// the screen order. That order is set from left to right, each move taking a section from its
// present position, which leaves the sections already placed where they are.
void T_Measurements::BuildTable()
{
    const TMeasurementTable& table = m_document.Table();
    TLayoutOptions options;
    options.SampleCodesEditable = m_document.SampleCodesEditable();
    m_layout = BuildMeasurementLayout(table.ColumnNames(), m_document.Settings(), m_document.Lists(), m_services.Caption,
                                     options);
    TEntryTableModel* model = stgInput->Model();
    TGridTableView* view = View();
    QHeaderView* header = view->horizontalHeader();

    stgInput->BeginUpdate();
    // Takes away a sort left from the table shown before, so that the new one starts in file
    // order.
    view->sortByColumn(-1, Qt::AscendingOrder);
    // Records and columns are emptied first, so that AppendColumn counts from 0 again.
    model->SetRecordCount(0);
    stgInput->SetColCount(0);
    for (const TShownColumn& shown : m_layout.Columns) {
        TEntryColumn column;
        column.Name = LabText(shown.Name);
        column.Caption = shown.Caption;
        column.Hidden = !shown.Visible;
        column.Editable = !shown.Fixed;
        column.BestFitMaxWidth = m_layout.BestFitMaxWidth;
        if (shown.RightAligned)
            column.Alignment = column.HeaderAlignment = Qt::AlignRight | Qt::AlignVCenter;
        if (shown.Editor == TCellEditorKind::Date) {
            // Sorted by the date, shown and stored exactly as the file has it.
            column.ValueType = TColumnValueType::DateText;
            column.DateFormat = m_services.DateFormat;
        }
        model->AppendColumn(column);
    }
    const int columns = table.ColumnCount();
    const int records = table.RecordCount();
    model->SetRecordCount(records);
    // A column mostly repeats the value above it (sample, unit, method): that
    // text is converted once.
    std::vector<std::string_view> aboveBytes(static_cast<std::size_t>(columns));
    std::vector<QString> aboveText(static_cast<std::size_t>(columns));
    for (int r = 0; r < records; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::string_view text = table.Cell(r, c);
            // The cell is left as SetRecordCount made it, and the remembered text above stays: for
            // "mg/l", empty, "mg/l" the conversion runs once.
            if (text.empty())
                continue;
            const auto column = static_cast<std::size_t>(c);
            if (text != aboveBytes[column]) {
                // Only a view of the bytes is kept, which relies on the table staying unchanged
                // during this loop.
                aboveBytes[column] = text;
                aboveText[column] = LabText(text);
            }
            // StoreText and not EditCells, since filling the grid from the file is no edit by the
            // user.
            model->StoreText(r, c, aboveText[column]);
        }
    m_recordCount = records;
    // What the grid shows now is what the table holds, so nothing is waiting to be stored.
    m_changedCells.clear();
    m_mandatory.BuildMandatoryTable(table, m_document.Settings(), m_document.RowMandatoryIfPartlyFilled());
    stgInput->EndUpdate();

    for (int c = 0; c < columns; ++c)
        view->SetColumnVisible(c, m_layout.Columns[static_cast<std::size_t>(c)].Visible);
    // The screen order; the file order stays the model's.
    for (int position = 0; position < static_cast<int>(m_layout.DisplayOrder.size()); ++position)
        header->moveSection(header->visualIndex(m_layout.DisplayOrder[static_cast<std::size_t>(position)]), position);
    stgInput->BestFitColumns();
    // The width limit is for the values; a caption is never cut.
    for (int c = 0; c < columns; ++c)
        if (!header->isSectionHidden(c) && header->sectionSize(c) < header->sectionSizeHint(c))
            header->resizeSection(c, header->sectionSizeHint(c));
}

void T_Measurements::UpdateListColumns()
{
    const bool methods = !m_choices.MethodList().empty();
    const bool preparations = !m_choices.PreparationList().empty();
    // The actions exist only after ExtendPopup has run. As the menu may come before or after the
    // file, both ExtendPopup and LoadMeasurements call this method.
    if (m_fillAMAction) {
        m_fillAMAction->setVisible(methods);
        m_clearAMAction->setVisible(methods);
        m_fillSPAction->setVisible(preparations);
        m_clearSPAction->setVisible(preparations);
    }
}

void T_Measurements::ShowEmptyTable()
{
    const std::vector<QString> captions = EmptyTableCaptions(m_services.Caption);
    // Columns are added when there are too few but not taken away when there are more.
    if (stgInput->ColCount() < static_cast<int>(captions.size()))
        stgInput->SetColCount(static_cast<int>(captions.size()));
    // The captions go into row 0 of the grid; SetCell takes the column first and then the row.
    for (std::size_t c = 0; c < captions.size(); ++c)
        stgInput->SetCell(static_cast<int>(c), 0, captions[c]);
}

// --- Saving and checks -------------------------------------------------------

bool T_Measurements::StoreIntoTable(bool report)
{
    if (!m_document.FileIsOpen())
        return false;
    // A cell still being typed is committed first, so that it is among the changed cells when they
    // are gone through below.
    View()->PostEdit();
    TMeasurementTable& table = m_document.Table();
    const TEntryTableModel* model = stgInput->Model();
    // Positions are kept from earlier edits, so one that lies outside the table or the model is
    // passed over instead of being read.
    const auto inTable = [&](const std::pair<int, int>& cell) {
        return cell.first < table.RecordCount() && cell.second < table.ColumnCount() &&
               cell.second < model->ColumnCountRaw();
    };
    // First make sure every changed cell can be stored, so that a refusal writes nothing.
    std::string bytes;
    for (const auto& cell : m_changedCells) {
        // LabTextToBytes fails for a character that the file's encoding lacks. In this pass the
        // bytes are thrown away; only the success counts.
        if (!inTable(cell) || LabTextToBytes(model->CellText(cell.first, cell.second), bytes))
            continue;
        // The quiet call comes from GHValuesComplete, which must not open a message box.
        if (!report)
            return false;
        // The message names the row as the user sees it: with the grid sorted, record 7 in the top
        // row is reported as row 1.
        m_services.Message(
            m_services.Translate(QStringLiteral("Ein Zeichen in Zeile %1, Spalte \"%2\" kann in der Datei nicht "
                                               "gespeichert werden. Bitte ändern Sie den Eintrag."))
                .arg(View()->RowOfRecord(cell.first) + 1)
                .arg(model->Column(cell.second).Caption),
            TMsgDlgType::mtError, mbOK);
        View()->FocusCell(cell.first, cell.second);
        return false;
    }
    // The cells then show what the file holds (a remark's ";" as ","), so
    // that the screen, the protocol and a reopened file agree; that is an
    // edit of its own, which an undo takes back.
    std::vector<TCellChange> cleaned;
    for (const auto& cell : m_changedCells) {
        if (!inTable(cell))
            continue;
        // Cannot fail here, because the first pass has converted the same texts.
        LabTextToBytes(model->CellText(cell.first, cell.second), bytes);
        const TColumnRole role = m_layout.Columns[static_cast<std::size_t>(cell.second)].Role;
        // Method and preparation cells hold pairs from the choice lists, which are written without
        // this clean-up.
        if (role != TColumnRole::Method && role != TColumnRole::Preparation) {
            std::string stored = StoredCellValue(bytes, role == TColumnRole::Remark);
            if (stored != bytes) {
                bytes = std::move(stored);
                // Old and new text are both kept, as EditCells needs them to make the correction
                // an ordinary edit that can be undone.
                cleaned.push_back({cell.first, cell.second, model->CellText(cell.first, cell.second), LabText(bytes)});
            }
        }
        // A cell that was changed and changed back is not written again.
        if (table.Cell(cell.first, cell.second) != bytes)
            table.SetCell(cell.first, cell.second, bytes);
    }
    m_changedCells.clear();
    if (!cleaned.empty()) {
        stgInput->Model()->EditCells(cleaned);
        // EditCells reports the corrected cells through CellsEdited, which enters them in
        // m_changedCells again. The table already holds these values, so the set is emptied a
        // second time.
        m_changedCells.clear();
    }
    return true;
}

bool T_Measurements::SaveMeasurements()
{
    bool complete = true;
    if (!StoreMeasurements(complete))
        return false;
    // Missing entries bring a warning but do not stop the save; only a cell that cannot be stored
    // makes the result false.
    if (!complete)
        WarnAboutMissingEntries();
    return true;
}

bool T_Measurements::StoreMeasurements(bool& complete)
{
    // On a refusal the caller's `complete` is left as it was and must not be used.
    if (!StoreIntoTable(true))
        return false;
    // Checks the table, so it has to follow the store. The check also updates the marks that
    // ContentStyle reads, which is why the view is repainted next.
    complete = m_mandatory.CheckMandatoryCells(m_document.Table(), m_layout.FixedColumns());
    View()->viewport()->update();
    return true;
}

void T_Measurements::WarnAboutMissingEntries()
{
    // The wording depends on what the last check found, so StoreMeasurements has to run before
    // this.
    m_services.Message(SaveWarningText(m_mandatory.PartlyFilledRowFound(), m_services.Translate),
                      TMsgDlgType::mtWarning, mbOK);
}

bool T_Measurements::GHValuesComplete()
{
    if (m_document.FileIsOpen())
        StoreIntoTable(false); // a cell that cannot be stored is reported by the save itself
    // The leading :: picks the free function and not this method. If a cell could not be stored,
    // the table is still as it was before the call, and that is what gets checked.
    return !m_document.FileIsOpen() || ::GHValuesComplete(m_document.Table(), m_ghValuesRequired);
}

bool T_Measurements::CheckBeforeFinalize()
{
    // A refused store has already shown its reason, so no second message follows.
    if (!StoreIntoTable(true))
        return false;
    QString message;
    const bool complete =
        ::CheckBeforeFinalize(m_mandatory, m_document.Table(), m_layout.FixedColumns(), m_services.Translate, message);
    // Repainted whatever the result, because the check may have set marks as well as removed them.
    View()->viewport()->update();
    if (!complete)
        m_services.Message(message, TMsgDlgType::mtError, mbOK);
    return complete;
}

void T_Measurements::RefreshProg()
{
    // The lists and the editors are dropped together: the editors are filed under the addresses of
    // the lists.
    m_choices.Clear();
    m_choiceEditors.clear();
}

void T_Measurements::SetFinalizedShown(bool shown)
{
    lblFinalized->setVisible(shown);
}

void T_Measurements::ApplyCaptions()
{
    const auto& tr = m_services.Translate;
    lblFinalized->setText(tr(QStringLiteral("Die Eingabe der Messwerte wurde abgeschlossen. Das Protokoll kann nun "
                                            "ausgedruckt werden.")));
    memHints->setToolTip(PlainToolTip(tr(QStringLiteral("Hinweise vom Ringversuchsveranstalter"))));
    pnlHints->setText(tr(QStringLiteral("   Hinweise:")));
    m_limitHint = tr(LimitHintText());
    // An open file keeps the column captions it was loaded with, and the user is told so. Without
    // a file the grid has just its captions, which are written anew.
    if (m_document.FileIsOpen())
        m_services.ShowMessage(QStringLiteral("Spaltennamen wurden nicht übersetzt."));
    else
        ShowEmptyTable();
    laRingVersuch->setText(m_comparisonName);
    laRingVersuch->setToolTip(PlainToolTip(m_services.Caption("RingTest")));
    // ExtendPopup creates all five actions in one go, so testing one of them is enough.
    if (m_pasteAction) {
        m_pasteAction->setText(m_services.Caption("Paste"));
        m_fillSPAction->setText(m_services.Caption("FillSP"));
        m_fillAMAction->setText(m_services.Caption("FillAM"));
        m_clearSPAction->setText(m_services.Caption("ClearSP"));
        m_clearAMAction->setText(m_services.Caption("ClearAM"));
    }
    // Copied from the notes, so it must come after their tool tip has been set.
    pnlHints->setToolTip(memHints->toolTip());
}

// --- Popup commands ----------------------------------------------------------

void T_Measurements::ExtendPopup(TExpressGridPopup* menu, TGridTableView* view)
{
    // The menu may belong to another grid's view, which gets none of these commands.
    if (view != View())
        return;
    // The menu owns the actions; the members only point to them, so that UpdateListColumns and
    // ApplyCaptions can reach them later.
    m_pasteAction = new QAction(m_services.Caption("Paste"), menu);
    m_pasteAction->setObjectName(QStringLiteral("mnPaste"));
    m_pasteAction->setIcon(KalvunaIcon(TKalvunaIcon::Paste));
    connect(m_pasteAction, &QAction::triggered, this, &T_Measurements::mnPasteClick);
    const QList<QAction*> items = menu->actions();
    // Paste becomes the third entry. With exactly two entries there is none to insert before, and
    // a null action makes insertAction append; with fewer, it is simply added at the end.
    if (items.size() >= 2)
        menu->insertAction(items.size() > 2 ? items[2] : nullptr, m_pasteAction);
    else
        menu->addAction(m_pasteAction);
    menu->addSeparator();
    const auto add = [this, menu](const char* key, TKalvunaIcon icon, void (T_Measurements::*command)()) {
        QAction* action = menu->addAction(KalvunaIcon(icon), m_services.Caption(key));
        action->setObjectName(QString::fromLatin1(key));
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    m_fillSPAction = add("FillSP", TKalvunaIcon::FillDown, &T_Measurements::AutoFillSP);
    m_clearSPAction = add("ClearSP", TKalvunaIcon::Clear, &T_Measurements::ClearSP);
    m_fillAMAction = add("FillAM", TKalvunaIcon::FillDown, &T_Measurements::AutoFillAM);
    m_clearAMAction = add("ClearAM", TKalvunaIcon::Clear, &T_Measurements::ClearAM);
    UpdateListColumns();
}

// Calls `edit` for each record in file order, whatever the sorting on the screen. An empty
// optional leaves the cell alone, while an empty string clears it. All changes go to the model in
// one call and so make one undo step. A negative column does nothing.
void T_Measurements::EditColumn(int column,
                                const std::function<std::optional<QString>(int record, const QString& text)>& edit)
{
    // A locked file must not show values in the printed table that the signed file lacks.
    if (column < 0 || EditingLocked())
        return;
    // Before the texts are read, so that a value still being typed is seen by `edit` and not lost.
    View()->PostEdit();
    TEntryTableModel* model = stgInput->Model();
    std::vector<TCellChange> changes;
    for (int r = 0; r < m_recordCount; ++r) {
        const QString text = model->CellText(r, column);
        if (const std::optional<QString> edited = edit(r, text))
            changes.push_back({r, column, text, *edited});
    }
    model->EditCells(changes);
}

// Copies each value down into the empty cells below it until the next value. "A", empty, "B",
// empty becomes "A", "A", "B", "B". Empty cells above the first value stay empty, since there is
// nothing to copy yet.
void T_Measurements::FillColumn(int column)
{
    QString value;
    EditColumn(column, [&value](int record, const QString& text) -> std::optional<QString> {
        // Record 0 has no cell above it and is only read, even when it is empty.
        if (record == 0 || !text.isEmpty()) {
            value = text;
            return std::nullopt;
        }
        if (value.isEmpty())
            return std::nullopt;
        return value;
    });
}

void T_Measurements::ClearColumn(int column)
{
    EditColumn(column, [](int, const QString& text) -> std::optional<QString> {
        // Cells that are already empty make no change, so clearing an empty column gives the model
        // an empty list.
        if (text.isEmpty())
            return std::nullopt;
        return QString();
    });
}

void T_Measurements::AutoFillAM()
{
    FillColumn(m_layout.RoleColumn(TColumnRole::Method));
}

void T_Measurements::AutoFillSP()
{
    FillColumn(m_layout.RoleColumn(TColumnRole::Preparation));
}

void T_Measurements::ClearAM()
{
    ClearColumn(m_layout.RoleColumn(TColumnRole::Method));
}

void T_Measurements::ClearSP()
{
    ClearColumn(m_layout.RoleColumn(TColumnRole::Preparation));
}

// --- Paste ---------------------------------------------------------------------

bool T_Measurements::PasteKey(int key, Qt::KeyboardModifiers modifiers) const
{
    // No paste while the left button is held down, for instance while cells are being selected by
    // dragging.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        return false;
    if (key == Qt::Key_V && (modifiers & Qt::ControlModifier))
        return true;
    // Shift+Insert pastes. With Alt as well it does not, unless Ctrl is also down:
    // Shift+Alt+Insert is passed on, Ctrl+Shift+Alt+Insert pastes.
    return key == Qt::Key_Insert && (modifiers & Qt::ShiftModifier) &&
           (!(modifiers & Qt::AltModifier) || (modifiers & Qt::ControlModifier));
}

bool T_Measurements::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblFinalized && event->type() == QEvent::MouseButtonRelease) {
        emit ProtocolRequested();
        return true;
    }
    // Qt sends ShortcutOverride before the key press. Accepting it keeps the key from triggering a
    // shortcut and brings it back as a normal KeyPress, where the paste is then done.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched != lblFinalized && PasteKey(key->key(), key->modifiers())) {
            // Taken here, so that an open cell editor does not paste a second time.
            event->accept();
            // Not on ShortcutOverride, or one keystroke would paste twice.
            if (event->type() == QEvent::KeyPress)
                mnPasteClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void T_Measurements::mnPasteClick()
{
    TGridTableView* view = View();
    // What is being typed is kept; the paste then works on committed cells.
    view->PostEdit();
    PasteFromClipboard();
}

void T_Measurements::PasteFromClipboard()
{
    const QString clipboard = QGuiApplication::clipboard()->text();
    if (clipboard.isEmpty())
        return;
    TGridTableView* view = View();
    TEntryTableModel* model = stgInput->Model();
    // The paste is worked out in screen positions; these two lists translate them to the model. If
    // the visible columns are 0, 3, 2, then position 1 is model column 3.
    const std::vector<int> columns = view->VisibleColumnsInOrder();
    const std::vector<int> records = view->RecordsInDisplayOrder();
    if (columns.empty() || records.empty())
        return;

    TPasteTarget target;
    for (int c : columns)
        target.Columns.push_back({model->Column(c).Caption, PasteKindOf(EditorKindOf(c))});
    target.RowCount = static_cast<int>(records.size());
    target.DateFormat = m_services.DateFormat;

    const auto positionOf = [&columns](int column) {
        const auto it = std::find(columns.begin(), columns.end(), column);
        return it == columns.end() ? -1 : static_cast<int>(it - columns.begin());
    };
    // Sets, because several cells share a row or a column: the smallest entry gives the start and
    // the size gives the number of different rows or columns.
    std::set<int> selectedRows;
    std::set<int> selectedColumns;
    for (const QModelIndex& index : view->EditTargets()) {
        // The row is taken as displayed, but the column must be the model's number before
        // positionOf can find it.
        const QModelIndex source = view->Proxy()->mapToSource(index);
        const int position = positionOf(source.column());
        if (position < 0)
            continue;
        selectedRows.insert(index.row());
        selectedColumns.insert(position);
    }
    // Cells that do not form a block are reduced to their top left corner and the counts: rows 2
    // and 5 give StartRow 2 and SelectedRows 2.
    if (!selectedColumns.empty()) {
        target.StartColumn = *selectedColumns.begin();
        target.StartRow = *selectedRows.begin();
        target.SelectedRows = static_cast<int>(selectedRows.size());
        target.SelectedColumns = static_cast<int>(selectedColumns.size());
    } else {
        // Without a selected cell the paste starts at the focus. Where there is none, or the
        // column is hidden, max turns the -1 into the first position.
        target.StartColumn = std::max(0, positionOf(view->FocusedColumn()));
        target.StartRow = std::max(0, view->RowOfRecord(view->FocusedRecord()));
    }
    // These three functions refer to local variables, so `target` must not be kept beyond this
    // method.
    target.Writable = [&](int row, int column) {
        return CellEditable(records[static_cast<std::size_t>(row)], columns[static_cast<std::size_t>(column)]);
    };
    target.CurrentText = [&](int row, int column) {
        return model->CellText(records[static_cast<std::size_t>(row)], columns[static_cast<std::size_t>(column)]);
    };
    target.Choices = [&](int row, int column) {
        return ChoicesFor(records[static_cast<std::size_t>(row)], columns[static_cast<std::size_t>(column)]);
    };

    // Only makes a plan; the model is unchanged until EditCells, so giving up before that leaves
    // no trace.
    const TPastePlan plan = ParsePaste(clipboard, target);
    // No cell was reached, so there is neither an edit nor a block to select.
    if (plan.LastRow < 0)
        return;
    if (plan.Overwrites &&
        m_services.AskOverwrite(m_services.Translate(
            QStringLiteral("Sollen bereits vorhandene Daten überschrieben werden?"))) != mrOk)
        return;

    // One edit, so that one undo takes the whole paste back.
    std::vector<TCellChange> changes;
    changes.reserve(plan.Changes.size());
    for (const TPasteCell& cell : plan.Changes) {
        const int record = records[static_cast<std::size_t>(cell.Row)];
        const int column = columns[static_cast<std::size_t>(cell.Column)];
        // The old text is read here, before EditCells changes the cell, because an undo needs it.
        changes.push_back({record, column, model->CellText(record, column), cell.Text});
    }
    model->EditCells(changes);

    // The pasted block stays selected, the focus on its last cell.
    const QModelIndex last = view->model()->index(plan.LastRow, columns[static_cast<std::size_t>(plan.LastColumn)]);
    // Moves the focus only; the selection is replaced below, when the whole block has been put
    // together.
    view->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    QItemSelection block;
    // One range for each column, because neighbours on the screen need not be neighbours in the
    // model: positions 0 and 1 may be columns 0 and 3, and a single rectangle would take in
    // columns 1 and 2 as well.
    for (int position = target.StartColumn; position <= plan.LastColumn; ++position) {
        const int c = columns[static_cast<std::size_t>(position)];
        block.select(view->model()->index(target.StartRow, c), view->model()->index(plan.LastRow, c));
    }
    view->selectionModel()->select(block, QItemSelectionModel::ClearAndSelect);

    // Comes last: the cells in the plan are already written and stay, and the message covers the
    // entries that could not be used.
    if (!plan.Errors.isEmpty())
        m_services.Message(PasteErrorMessage(plan.Errors, m_services.Translate), TMsgDlgType::mtError, mbOK);
}
