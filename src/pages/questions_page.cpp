/*
 * Shows the questions of the organizer settings in a four-column grid in which only the answers
 * can be edited, and writes the rows back. LoadQuestions fills the grid and registers one editor
 * per question under a key built from its number; the view later finds that editor again through
 * SectionOfRecord. Changed comes from two sources, committed cells and editors still open, and
 * both stay silent while the page is locked. StoreAnswers does nothing unless the last load
 * produced at least one row.
 */
#include "questions_page.h"

#include "entry_grid.h"
#include "organizer_settings.h"
#include "win1252_text.h"

#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Widths of the design; the columns share the grid's width in this proportion.
constexpr int IdWidth = 20;
constexpr int KeywordWidth = 100;
constexpr int QuestionWidth = 220;
constexpr int AnswerWidth = 100;

const QColor EvenColor(255, 255, 255);
const QColor OddColor(229, 229, 229);
const QColor EvenFixedColor(253, 249, 217);
const QColor OddFixedColor(219, 219, 219);

} // namespace

// An empty lookup is replaced by the German texts, so m_strings can be called without a check. The
// parameter may have been moved from; the body must use m_strings.
TQuestionsPage::TQuestionsPage(OrganizerSettings& settings, TStringConstLookup strings, QWidget* parent)
    : QWidget(parent), m_settings(&settings), m_strings(strings ? std::move(strings) : TStringConstLookup(GermanStringConstText)),
      m_grid(new TcxGridWithEntryRC(this))
{
    setObjectName(QStringLiteral("tshFragenPage"));
    m_grid->setObjectName(QStringLiteral("stgAnswers"));
    // The grid's layout file keeps the name it had as a part of the main window.
    m_grid->OwnerClassName = QStringLiteral("T_Main");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);

    m_grid->SetColCount(4);
    TEntryTableModel* model = m_grid->Model();
    // The position in this array is the column index, so the order must agree with the tvAnswers
    // constants.
    const char* const names[] = {"tvAnswersID", "tvAnswersKeyword", "tvAnswersQuestion", "tvAnswersAnswer"};
    for (int column = 0; column < 4; ++column) {
        model->SetColumnName(column, QString::fromLatin1(names[column]));
        model->SetColumnEditable(column, column == tvAnswersAnswer);
    }
    model->SetColumnAlignment(tvAnswersID, Qt::AlignRight | Qt::AlignVCenter);
    // Records count from 0 below the caption row, so the first question gets the even colours.
    model->OnGetContentStyle = [](int record, int column) {
        const bool odd = record % 2 != 0;
        if (column == tvAnswersAnswer)
            return odd ? OddColor : EvenColor;
        return odd ? OddFixedColor : EvenFixedColor;
    };

    TGridTableView* view = m_grid->EntryView();
    view->SetAllowSorting(false);
    view->AllowDeleting = false;
    view->NavigatorDeleteVisible = false;
    view->SetCellAutoHeight(true);
    view->setTabKeyNavigation(true);
    // The lock is read at each call, so SetLocked need not touch the view's setup.
    view->OnEditing = [this](int, int column) { return column == tvAnswersAnswer && !m_locked; };
    view->OnGetProperties = [this](int record, int column) -> TCellEditorPropertiesPtr {
        if (column != tvAnswersAnswer)
            return nullptr;
        return m_answerEditors.Find(SectionOfRecord(record));
    };
    connect(model, &TEntryTableModel::CellEdited, this, [this](int, int column) {
        if (column == tvAnswersAnswer && !m_locked)
            emit Changed();
    });
    view->viewport()->installEventFilter(this);
    SetCaptions();
}

// The grid asks the page for editors while it goes; it goes first.
TQuestionsPage::~TQuestionsPage()
{
    // Waiting for QWidget to delete its children would be too late: members such as
    // m_answerEditors are destroyed before the base class destructor runs.
    delete m_grid;
}

QString TQuestionsPage::Caption() const
{
    return m_strings("Fragen_und_Antworten");
}

void TQuestionsPage::SetCaptions()
{
    // Grid row 0 holds the captions; question rows start at 1.
    m_grid->SetCell(tvAnswersID, 0, m_strings("Nr") + QLatin1Char('.'));
    m_grid->SetCell(tvAnswersKeyword, 0, m_strings("Stichwort"));
    m_grid->SetCell(tvAnswersQuestion, 0, m_strings("Frage"));
    m_grid->SetCell(tvAnswersAnswer, 0, m_strings("Antwort"));
}

QString TQuestionsPage::SectionOfRecord(int record) const
{
    // Must build the same key as LoadQuestions, for example "Frage3" for question 3. The prefix is
    // a fixed key and must not follow the translated caption.
    return QStringLiteral("Frage") + m_grid->Model()->CellText(record, tvAnswersID);
}

bool TQuestionsPage::LoadQuestions()
{
    // The keys repeat from load to load, so the editors of the previous questions go first.
    m_answerEditors.Clear();
    // The leading :: is needed because the member of the same name hides the free function.
    const TQuestionsTable table = ::LoadQuestions(*m_settings);
    m_grid->BeginUpdate();
    SetCaptions();
    m_grid->SetRowCount(static_cast<int>(table.Rows.size()) + 1);
    // Collected over all rows and reported in one signal, once the grid is complete.
    QStringList errors;
    int row = 1;
    for (const TQuestionRow& question : table.Rows) {
        const QString number = QString::number(question.Number);
        m_grid->SetCell(tvAnswersID, row, number);
        m_grid->SetCell(tvAnswersKeyword, row, LabText(question.Keyword));
        m_grid->SetCell(tvAnswersQuestion, row, LabText(question.Question));
        m_grid->SetCell(tvAnswersAnswer, row, LabText(question.Answer));
        m_answerEditors.Get(QStringLiteral("Frage") + number, question.EditProperties, m_options, errors);
        ++row;
    }
    m_grid->EndUpdate();
    m_grid->EntryView()->SetColumnVisible(tvAnswersKeyword, table.KeywordColumnVisible);
    m_shown = !table.Rows.empty();
    ShareWidths();
    if (!errors.isEmpty())
        emit DescriptionErrors(errors);
    return m_shown;
}

std::vector<TQuestionRow> TQuestionsPage::Rows() const
{
    std::vector<TQuestionRow> rows;
    const TEntryTableModel* model = m_grid->Model();
    for (int record = 0; record < model->RecordCount(); ++record) {
        TQuestionRow row;
        // toInt gives 0 when the cell does not hold a number.
        row.Number = model->CellText(record, tvAnswersID).toInt();
        row.Keyword = LabTextToBytes(model->CellText(record, tvAnswersKeyword), '?');
        row.Question = LabTextToBytes(model->CellText(record, tvAnswersQuestion), '?');
        row.Answer = LabTextToBytes(model->CellText(record, tvAnswersAnswer), '?');
        rows.push_back(std::move(row));
    }
    return rows;
}

void TQuestionsPage::StoreAnswers()
{
    if (!m_shown)
        return;
    // Rows reads only the model, so an answer still in an open editor has to be posted first.
    m_grid->EntryView()->PostEdit();
    ::StoreAnswers(*m_settings, Rows());
}

void TQuestionsPage::SetLocked(bool finalized, bool readOnly)
{
    // Set before PostEdit, so a CellEdited raised by that posting finds the page locked and emits
    // no Changed.
    m_locked = finalized || readOnly;
    if (m_locked)
        m_grid->EntryView()->PostEdit();
}

bool TQuestionsPage::eventFilter(QObject* watched, QEvent* event)
{
    // ChildPolished is used rather than ChildAdded because a child may still be under construction
    // when it is added, and the casts in WatchEditor need its final type.
    if (watched == m_grid->EntryView()->viewport()) {
        if (event->type() == QEvent::Resize)
            ShareWidths();
        else if (event->type() == QEvent::ChildPolished)
            WatchEditor(static_cast<QChildEvent*>(event)->child());
    }
    return QWidget::eventFilter(watched, event);
}

// A cell editor announces the user's first change while it is open, so that
// saving is possible before the cell is left. Filling it is no change.
void TQuestionsPage::WatchEditor(QObject* editor)
{
    const auto changed = [this] {
        if (!m_locked)
            emit Changed();
    };
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // textEdited, unlike textChanged, is not emitted when the program sets the text.
        connect(line, &QLineEdit::textEdited, this, changed);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        // Fires when the modified state flips, not on each keystroke, so a memo reports its first
        // change only.
        connect(memo, &QPlainTextEdit::modificationChanged, this, [changed](bool modified) {
            if (modified)
                changed();
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // activated comes only from the user's choice, even if the same item is picked again.
        connect(combo, &QComboBox::activated, this, changed);
        if (combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, changed);
    } else if (auto* group = dynamic_cast<TChoiceGroupEditor*>(editor)) {
        group->OnUserChange = changed;
    }
}

// The number column keeps the width its caption needs; the others share the
// rest in the proportion of their design widths.
void TQuestionsPage::ShareWidths()
{
    TGridTableView* view = m_grid->EntryView();
    const int idWidth = std::max(IdWidth, view->horizontalHeader()->sectionSizeHint(tvAnswersID));
    const bool keyword = view->IsColumnVisible(tvAnswersKeyword);
    // Without the keyword column the others share by 220 to 100, so LoadQuestions must set its
    // visibility before calling this.
    const int weights = (keyword ? KeywordWidth : 0) + QuestionWidth + AnswerWidth;
    // In a narrow viewport the columns keep their design widths and together exceed it.
    const int rest = std::max(weights, view->viewport()->width() - idWidth);
    const int keywordWidth = keyword ? rest * KeywordWidth / weights : 0;
    // Integer division rounds down, so the answer column takes what is left. With 541 pixels, an
    // ID width of 40 and all columns shown, rest is 501: keyword 119, question 262, answer 120.
    const int questionWidth = rest * QuestionWidth / weights;
    // Each change of width lays out every row anew (their heights follow the text).
    const auto set = [view](int column, int width) {
        if (view->columnWidth(column) != width)
            view->SetColumnWidth(column, width);
    };
    set(tvAnswersID, idWidth);
    if (keyword)
        set(tvAnswersKeyword, keywordWidth);
    set(tvAnswersQuestion, questionWidth);
    set(tvAnswersAnswer, rest - keywordWidth - questionWidth);
}
