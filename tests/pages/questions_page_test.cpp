/*
 * Drives a questions page with key presses in a shown grid and checks what reaches the settings
 * behind it. A test builds a question file as text, Open loads it into the settings and the page,
 * OpenEditor starts an answer cell, and StoreAnswers writes the grid's answers back to the
 * settings, where they are read by section. Closing an editor and moving on after Enter happen
 * later in the event loop, so the helpers wait for them. Tables of cases cover the keyword column,
 * the editor kinds and the faulty descriptions.
 */
#include "entry_grid.h"
#include "keyboard_like_excel.h"
#include "organizer_settings.h"
#include "questions_page.h"
#include "widget_test_support.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TColumn = TQuestionsPage::TColumn;

// One question per row, numbered 5, 7, 9, ...; each with the given editor.
std::string QuestionsFile(const std::vector<std::string>& editors)
{
    // Two editors give Frage1=5 and Frage2=7 and then the sections [Frage5] and [Frage7]. Position
    // and number differ on purpose, so a mix-up of the two shows.
    std::string file = "[Fragen]\r\nAnzahl=" + std::to_string(editors.size()) + "\r\n";
    for (std::size_t i = 0; i < editors.size(); ++i)
        file += "Frage" + std::to_string(i + 1) + "=" + std::to_string(5 + 2 * i) + "\r\n";
    // The sections follow the whole list, so text that a test appends to the result lands in the
    // section of the last question.
    for (std::size_t i = 0; i < editors.size(); ++i) {
        file += "[Frage" + std::to_string(5 + 2 * i) + "]\r\nStichwort=Frage " + std::to_string(i + 1) +
                "\r\nFrage=Frage " + std::to_string(i + 1) + "\r\n";
        // An empty description leaves the key out altogether, which gives the row a plain text
        // editor.
        if (!editors[i].empty())
            file += "EditProperties=" + editors[i] + "\r\n";
    }
    return file;
}

class QuestionsPageTest : public ::testing::Test {
protected:
    void Open(const std::string& file)
    {
        // A test may call Open again: page and spy are replaced, so the error count starts from
        // zero.
        settings.LoadFromBytes(file);
        page = std::make_unique<TQuestionsPage>(settings, GermanStringConstText);
        TAnswerEditorOptions options;
        options.DateFormat = QStringLiteral("dd.MM.yyyy");
        page->SetEditorOptions(options);
        // The spy has to exist before LoadQuestions, because faulty descriptions are reported
        // during loading.
        errors = std::make_unique<QSignalSpy>(page.get(), &TQuestionsPage::DescriptionErrors);
        shown = page->LoadQuestions();
        page->resize(800, 400);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    TGridTableView* View() const { return page->Grid()->EntryView(); }
    QString Cell(int column, int row) const { return page->Grid()->GetCell(column, row); }
    // The answer cell of a record, opened for editing by F2 as a user would.
    QWidget* OpenEditor(int record)
    {
        // An editor committed just before may still be open, since Enter closes it later. Starting
        // the next one without this wait could hit the old editor.
        EXPECT_TRUE(EditorClosed());
        View()->setFocus();
        View()->FocusCell(record, TColumn::tvAnswersAnswer);
        QTest::keyClick(View(), Qt::Key_F2);
        // Null when the cell refused to be edited; the test of the locked page relies on that.
        return View()->ActiveEditor();
    }
    // Enter commits the cell after the key has been handled.
    bool EditorClosed() const
    {
        // Returns at once when nothing is being edited, and false if the editor is still open
        // after two seconds.
        return QTest::qWaitFor([this] { return !View()->IsEditing(); }, 2000);
    }
    QStringList Errors() const
    {
        // One signal carries a list of messages. This joins the lists of all signals, so its size
        // counts messages, while errors->count() counts signals.
        QStringList all;
        for (const QList<QVariant>& call : *errors)
            all << call.at(0).toStringList();
        return all;
    }

    OrganizerSettings settings;
    std::unique_ptr<TQuestionsPage> page;
    std::unique_ptr<QSignalSpy> errors;
    // The result of LoadQuestions: false when the file has no questions.
    bool shown = false;
};

TEST_F(QuestionsPageTest, NumbersWithGapsAnswerIntoTheirOwnSections)
{
    // The three sections differ on purpose: an answer with a line break and an encoded equals
    // sign, a fixed list of choices, and a question with neither editor nor answer.
    Open("[Fragen]\r\nAnzahl=3\r\nFrage1=5\r\nFrage2=7\r\nFrage3=9\r\n"
         "[Frage5]\r\nStichwort=Methode\r\nFrage=Welche Methode &#61; Norm?\r\nAntwort=DIN<br />ISO\r\n"
         "[Frage7]\r\nStichwort=Gerät\r\nFrage=Welches Gerät?\r\n"
         "EditProperties=object c: TcxComboBox<br />Properties.Items.Strings = ('ICP-MS' 'AAS')<br />"
         "Properties.DropDownListStyle = lsFixedList<br />end\r\n"
         "[Frage9]\r\nStichwort=Datum\r\nFrage=Wann?\r\n");
    ASSERT_TRUE(shown);
    EXPECT_EQ(page->Caption(), QStringLiteral("Fragen und Antworten"));
    // Row 0 of the grid holds the captions, so three questions make four rows, and Cell(column, 1)
    // belongs to record 0.
    EXPECT_EQ(page->Grid()->RowCount(), 4);
    EXPECT_EQ((QStringList{Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(3, 0)}),
              (QStringList{QStringLiteral("Nr."), QStringLiteral("Stichwort"), QStringLiteral("Frage"),
                           QStringLiteral("Antwort")}));
    EXPECT_EQ((QStringList{Cell(0, 1), Cell(0, 2), Cell(0, 3)}),
              (QStringList{QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9")}));
    // In the file &#61; stands for an equals sign and <br /> for a line break; the grid shows both
    // decoded.
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Welche Methode = Norm?"));
    EXPECT_EQ(Cell(3, 1), QStringLiteral("DIN\r\nISO"));
    EXPECT_TRUE(View()->IsColumnVisible(TColumn::tvAnswersKeyword));

    // Each row's editor comes from its own section.
    EXPECT_NE(qobject_cast<QLineEdit*>(OpenEditor(0)), nullptr);
    // Escape drops the edit, so the two-line answer of question 5 has to come back unchanged from
    // StoreAnswers below.
    QTest::keyClick(View()->ActiveEditor(), Qt::Key_Escape);
    auto* combo = qobject_cast<QComboBox*>(OpenEditor(1));
    ASSERT_NE(combo, nullptr);
    // In the fixed list one letter is enough: "A" selects AAS, as the other item begins with I.
    QTest::keyClicks(combo, QStringLiteral("A"));
    QTest::keyClick(combo, Qt::Key_Return);
    auto* text = qobject_cast<QLineEdit*>(OpenEditor(2));
    ASSERT_NE(text, nullptr);
    // The equals sign in the answer must not be taken for the separator between key and value.
    QTest::keyClicks(text, QStringLiteral("heute = gestern"));
    QTest::keyClick(text, Qt::Key_Return);
    ASSERT_TRUE(EditorClosed());

    // The settings are compared only after this call, which carries the answers from the grid into
    // them.
    page->StoreAnswers();
    EXPECT_EQ(settings.ReadString("Frage5", "Antwort", "-"), "DIN<br />ISO");
    EXPECT_EQ(settings.ReadString("Frage7", "Antwort", "-"), "AAS");
    EXPECT_EQ(settings.ReadString("Frage9", "Antwort", "-"), "heute = gestern");
    EXPECT_TRUE(Errors().isEmpty());
}

// A question file and whether the keyword column should be visible for it. The name becomes part
// of the test's name, so it may hold only letters and digits.
struct KeywordCase {
    const char* name;
    const char* file;
    bool visible;
};

// The keyword is compared with the question of the same row. In the second file "b" against "B" is
// enough: a difference in case counts as a difference.
const KeywordCase kKeywords[] = {
    {"AllEqual", "[Fragen]\r\nAnzahl=2\r\nFrage1=1\r\nFrage2=2\r\n[Frage1]\r\nStichwort=A\r\nFrage=A\r\n"
                 "[Frage2]\r\nStichwort=B\r\nFrage=B\r\n", false},
    {"OneDiffers", "[Fragen]\r\nAnzahl=2\r\nFrage1=1\r\nFrage2=2\r\n[Frage1]\r\nStichwort=A\r\nFrage=A\r\n"
                   "[Frage2]\r\nStichwort=b\r\nFrage=B\r\n", true},
};

class QuestionsKeywordTest : public QuestionsPageTest, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(QuestionsKeywordTest, KeywordColumnShownOnlyWhenAKeywordDiffers)
{
    Open(GetParam().file);
    EXPECT_EQ(View()->IsColumnVisible(TColumn::tvAnswersKeyword), GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P(Files, QuestionsKeywordTest, ::testing::ValuesIn(kKeywords),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuestionsPageTest, NoQuestionsNoPage)
{
    Open("[Fragen]\r\nAnzahl=0\r\n");
    EXPECT_FALSE(shown);
    // Storing without rows must add no sections or keys; the rendered text differs from the input
    // just by the empty line after the section.
    page->StoreAnswers();
    EXPECT_EQ(settings.Render(), "[Fragen]\r\nAnzahl=0\r\n\r\n");
}

// How a user works each of the eight editor kinds, and what the answer holds.
struct EditorCase {
    const char* name;
    std::string description;   // as stored, "<br />" for line breaks
    // Has to end with a key that commits the cell, because the test then waits for the editor to
    // close.
    std::function<void(QWidget* editor)> use;
    // Compared byte for byte with the settings, so line breaks are in their stored form and a
    // letter beyond ASCII is a single byte.
    std::string stored;
};

void Keys(QWidget* editor, const char* text)
{
    QTest::keyClicks(editor, QString::fromUtf8(text));
}

const EditorCase kEditors[] = {
    {"TextEditWithMaxLength", "object t: TcxTextEdit<br />Properties.MaxLength = 5<br />end",
     [](QWidget* e) {
         // Seven letters are typed into a field of five; the last two are dropped, and Enter still
         // commits.
         Keys(e, "abcdefg");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "abcde"},
    {"MemoWithTwoLines", "object m: TcxMemo<br />end",
     [](QWidget* e) {
         // Ctrl+Enter and Shift+Enter both start a new line in the memo, while Enter alone ends
         // the answer.
         Keys(e, "Zeile 1");
         QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier);
         Keys(e, "Zeile 2");
         QTest::keyClick(e, Qt::Key_Return, Qt::ShiftModifier);
         Keys(e, "Zeile 3");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "Zeile 1<br />Zeile 2<br />Zeile 3"},
    {"MemoEndedByTab", "object m: TcxMemo<br />Properties.MaxLength = 4<br />end",
     [](QWidget* e) {
         // Tab has to leave the memo rather than insert a tab character; the length limit of 4
         // applies here too.
         Keys(e, "abcdef");
         QTest::keyClick(e, Qt::Key_Tab);
     },
     "abcd"},
    {"FixedComboChoosesAnItem",
     "object c: TcxComboBox<br />Properties.Items.Strings = (<br />'Ja'<br />'Nein'<br />'wei'#223' nicht')<br />"
     "Properties.DropDownListStyle = lsFixedList<br />end",
     [](QWidget* e) {
         // The item is put together from quoted parts and the character code 223, which is 0xDF in
         // the stored answer. "w" is enough to find it.
         Keys(e, "w");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "wei\xDF nicht"},
    {"EditableComboTakesTypedText", "object c: TcxComboBox<br />Properties.Items.Strings = ('Ja' 'Nein')<br />end",
     [](QWidget* e) {
         // Without lsFixedList the items are mere suggestions, so a text that is not among them is
         // kept.
         Keys(e, "Vielleicht");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "Vielleicht"},
    {"RadioGroupByArrowKey",
     "object r: TcxRadioGroup<br />Properties.Items = <<br />item<br />Caption = 'ja'<br />end<br />"
     "item<br />Caption = 'nein'<br />end><br />end",
     [](QWidget* e) {
         // Space picks the first choice and Right moves the choice on to the second, so just
         // "nein" is stored.
         QTest::keyClick(e, Qt::Key_Space);
         QTest::keyClick(e, Qt::Key_Right);
         QTest::keyClick(e, Qt::Key_Return);
     },
     "nein"},
    {"CheckGroupTicksTwoBoxes",
     "object g: TcxCheckGroup<br />Properties.Items = <<br />item<br />Caption = 'pH'<br />end<br />"
     "item<br />Caption = 'Leitf'#228'higkeit'<br />end<br />item<br />Caption = 'Sauerstoff'<br />end><br />end",
     [](QWidget* e) {
         // Space ticks the first box, two steps to the right pass the second without ticking it,
         // and Space ticks the third. Pressing 2 twice then ticks and clears the second box, which
         // leaves the first and the third, joined by "; ".
         QTest::keyClick(e, Qt::Key_Space);
         QTest::keyClick(e, Qt::Key_Right);
         QTest::keyClick(e, Qt::Key_Right);
         QTest::keyClick(e, Qt::Key_Space);
         QTest::keyClick(e, Qt::Key_2);
         QTest::keyClick(e, Qt::Key_2);
         QTest::keyClick(e, Qt::Key_Return);
     },
     "pH; Sauerstoff"},
    {"DateEditInTheShortDateFormat", "object d: TcxDateEdit<br />end",
     [](QWidget* e) {
         // The first dot is left out at first. Home and two steps to the right put the cursor
         // behind "24", where the dot is then inserted, giving 24.12.2026.
         Keys(e, "2412.2026");
         QTest::keyClick(e, Qt::Key_Home);
         QTest::keyClick(e, Qt::Key_Right);
         QTest::keyClick(e, Qt::Key_Right);
         Keys(e, ".x");   // a letter is refused
         QTest::keyClick(e, Qt::Key_Return);
     },
     "24.12.2026"},
    {"ImpossibleDateKeptAsTyped", "object d: TcxDateEdit<br />end",
     [](QWidget* e) {
         // February has no 31st day, yet the text is neither cleared nor moved to another date.
         Keys(e, "31.02.2026");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "31.02.2026"},
    {"DateEditTakesOneDigitDays", "object d: TcxDateEdit<br />end",
     [](QWidget* e) {
         // Day and month are filled up to two digits, as dd.MM.yyyy asks: 1.2.2026 becomes
         // 01.02.2026.
         Keys(e, "1.2.2026");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "01.02.2026"},
    {"SpinEditRefusesANumberBeyondItsLimits",
     "object s: TcxSpinEdit<br />Properties.MinValue = 0<br />Properties.MaxValue = 100<br />end",
     [](QWidget* e) {
         // With limits 0 to 100 the minus and the comma are refused, 1 and 5 give 15, and both
         // zeros are refused because 150 would exceed 100.
         Keys(e, "-1,500");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "15"},
    {"SpinEditRaisesANumberShortOfItsMinimum",
     "object s: TcxSpinEdit<br />Properties.MinValue = 10<br />Properties.MaxValue = 20<br />end",
     [](QWidget* e) {
         // A number below the minimum can be typed, since more digits might follow; it is raised
         // to 10 when the cell is committed.
         Keys(e, "5");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "10"},
    {"FloatSpinEditKeepsTheNumberAsTyped",
     "object s: TcxSpinEdit<br />Properties.ValueType = vtFloat<br />end",
     [](QWidget* e) {
         // The letter is refused, but the trailing zero stays: the answer is the typed text and
         // not a number formatted anew.
         Keys(e, "-0,50x");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "-0,50"},
    {"CurrencyEditKeepsTheNumberAsTyped",
     "object c: TcxCurrencyEdit<br />Properties.MaxValue = 1000<br />end",
     [](QWidget* e) {
         Keys(e, "12,50");
         QTest::keyClick(e, Qt::Key_Return);
     },
     "12,50"},
    {"ReadOnlyTextEdit", "object t: TcxTextEdit<br />Properties.ReadOnly = True<br />end",
     [](QWidget* e) {
         // The editor opens and Enter closes it as usual, but the letters do not get in.
         Keys(e, "abc");
         QTest::keyClick(e, Qt::Key_Return);
     },
     ""},
};

class AnswerEditorKindTest : public QuestionsPageTest, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(AnswerEditorKindTest, EditorBuiltFromTheDescriptionIsUsedByKeys)
{
    // Two rows, with the program's keyboard handling: Enter ends the answer
    // and moves on to the next row.
    Open(QuestionsFile({GetParam().description, ""}));
    new TExpressGridKeyboardLikeExcel(View());
    ASSERT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('\n')).toStdString();
    // Created after loading, so it counts what the user's actions announce; opening an editor must
    // not count as a change.
    QSignalSpy changed(page.get(), &TQuestionsPage::Changed);
    QWidget* editor = OpenEditor(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(changed.count(), 0);
    GetParam().use(editor);
    EXPECT_TRUE(EditorClosed());
    page->StoreAnswers();
    EXPECT_EQ(settings.ReadString("Frage5", "Antwort", "-"), GetParam().stored);
    // The default "-" would mean that the key is missing. An empty result shows that StoreAnswers
    // wrote an empty answer and that nothing slipped into the next row.
    EXPECT_EQ(settings.ReadString("Frage7", "Antwort", "-"), "");
    // At least one, since the number of announcements depends on the keys pressed.
    EXPECT_GE(changed.count(), 1);
    // The move to the next row comes after the commit, so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([this] { return View()->FocusedRecord() == 1; }, 2000));
}

INSTANTIATE_TEST_SUITE_P(Kinds, AnswerEditorKindTest, ::testing::ValuesIn(kEditors),
                         [](const auto& info) { return std::string(info.param.name); });

// A description that cannot become an editor, and the reason expected in the report.
struct FaultyCase {
    const char* name;
    std::string description;
    std::string message;   // the reason; the error adds CR and the description
};

const FaultyCase kFaulty[] = {
    {"UnknownClass", "object b: TButton<br />Caption = 'Los'<br />end", "\"TButton\" is not an answer editor class"},
    {"FormClass", "object f: TForm<br />object c: TcxComboBox<br />end<br />end", "\"TForm\" is not an answer editor class"},
    {"SyntaxError", "object c: TcxComboBox<br />Properties.Items.Strings = ('Ja' 'Nein'<br />end",
     "Line 2, column 28: \"(\" without its \")\""},
    {"BadCharacterCode", "object t: TcxTextEdit<br />Text = #99999<br />end",
     "Line 2, column 14: Invalid character code #99999"},
};

class FaultyDescriptionTest : public QuestionsPageTest, public ::testing::WithParamInterface<FaultyCase> {};

TEST_P(FaultyDescriptionTest, ReportedOnceAndTheRowKeepsAPlainTextEditor)
{
    Open(QuestionsFile({GetParam().description, ""}));
    // Builds the quoted description as the report shows it: each six-character <br /> becomes one
    // CR. The loop ends when no marker is left.
    std::string text = GetParam().description;
    for (std::size_t at; (at = text.find("<br />")) != std::string::npos;)
        text.replace(at, 6, "\r");
    // Exactly one message for two rows, as the row without a description is not at fault.
    EXPECT_EQ(Errors(), QStringList{QString::fromStdString(GetParam().message + "\r" + text)});

    // Painting and editing ask for the editor again; nothing more is reported.
    page->Grid()->EntryView()->viewport()->repaint();
    auto* edit = qobject_cast<QLineEdit*>(OpenEditor(0));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("frei getippt"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(EditorClosed());
    // Still the one signal from loading, although the faulty row has been painted and edited
    // since.
    EXPECT_EQ(errors->count(), 1);
    page->StoreAnswers();
    EXPECT_EQ(settings.ReadString("Frage5", "Antwort", "-"), "frei getippt");

    // The next opening builds anew and reports again.
    page->LoadQuestions();
    // The spy was not reset, so 2 means one report for each of the two loads.
    EXPECT_EQ(errors->count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, FaultyDescriptionTest, ::testing::ValuesIn(kFaulty),
                         [](const auto& info) { return std::string(info.param.name); });

// A faulty description is quoted by its start only: the message never grows
// taller or wider than a screen, however long the description is.
TEST_F(QuestionsPageTest, AFaultyLongDescriptionIsQuotedByItsStartOnly)
{
    // Over 500 short lines test the limit on height; the second description, with a single line of
    // more than 100000 characters, tests the limit on width.
    std::string manyLines = "object b: TButton";
    for (int i = 0; i < 500; ++i)
        manyLines += "<br />Caption = 'Zeile " + std::to_string(i) + "'";
    manyLines += "<br />end";
    const std::string longLine = "object b: TButton<br />Caption = '" + std::string(100000, 'x') + "'<br />end";
    for (const std::string& description : {manyLines, longLine}) {
        // Opens a new page with a new spy, so each description is judged by its own report.
        Open(QuestionsFile({description}));
        ASSERT_EQ(Errors().size(), 1);
        const QString message = Errors().front();
        const QStringList lines = message.split(QLatin1Char('\r'));
        // Must stop the test here, as the lines below read index 2.
        ASSERT_GE(lines.size(), 3) << "the reason and the description's first lines";
        EXPECT_EQ(lines[0], QStringLiteral("\"TButton\" is not an answer editor class"));
        EXPECT_EQ(lines[1], QStringLiteral("object b: TButton"));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Caption = '"))) << lines[2].left(40).toStdString();
        EXPECT_LE(lines.size(), 10);
        EXPECT_LE(message.size(), 2000);
    }
}

TEST_F(QuestionsPageTest, LockedPageRefusesAnswersAndOnlyTheAnswerColumnEdits)
{
    Open(QuestionsFile({"", "object c: TcxComboBox<br />Properties.Items.Strings = ('Ja')<br />end"}));
    QSignalSpy changed(page.get(), &TQuestionsPage::Changed);
    // Runs with the first flag set alone and then the second alone: either is enough to lock the
    // page.
    for (const bool finalized : {true, false}) {
        page->SetLocked(finalized, !finalized);
        EXPECT_EQ(OpenEditor(0), nullptr);
        EXPECT_EQ(OpenEditor(1), nullptr);
        // Typing a letter into the focused cell must not start an edit either, not just F2.
        QTest::keyClicks(View(), QStringLiteral("x"));
        EXPECT_FALSE(View()->IsEditing());
    }
    page->SetLocked(false, false);
    // With the lock gone, number, keyword and question still refuse to be edited; just the answer
    // column takes input.
    for (const int column : {TColumn::tvAnswersID, TColumn::tvAnswersKeyword, TColumn::tvAnswersQuestion}) {
        View()->FocusCell(0, column);
        QTest::keyClick(View(), Qt::Key_F2);
        EXPECT_FALSE(View()->IsEditing()) << column;
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Cell(3, 1), QString());
}

TEST_F(QuestionsPageTest, TypingAnnouncesAChangeBeforeTheCellIsLeft)
{
    // One row each with a line edit, a memo and a check group, because each kind has to announce
    // typing by itself.
    Open(QuestionsFile({"", "object m: TcxMemo<br />end", "object g: TcxCheckGroup<br />Properties.Items = <<br />"
                        "item<br />Caption = 'A'<br />end><br />end"}));
    QSignalSpy changed(page.get(), &TQuestionsPage::Changed);
    for (int record = 0; record < 3; ++record) {
        QWidget* editor = OpenEditor(record);
        ASSERT_NE(editor, nullptr) << record;
        // Each earlier row has added exactly one change, so the count equals the record number.
        // Opening this editor and the Escape before it must add none.
        EXPECT_EQ(changed.count(), record) << record;
        // The same key types a digit into the two text editors and ticks the first box of the
        // group.
        QTest::keyClick(editor, Qt::Key_1);
        EXPECT_EQ(changed.count(), record + 1) << record;
        EXPECT_TRUE(View()->IsEditing());
        QTest::keyClick(editor, Qt::Key_Escape);
    }
}

TEST_F(QuestionsPageTest, ChoiceEditorShowsEveryItemWhole)
{
    Open(QuestionsFile({"object g: TcxCheckGroup<br />Properties.Items = <<br />item<br />Caption = 'ja, DAkkS'<br />end"
                        "<br />item<br />Caption = 'nein'<br />end<br />item<br />Caption = 'beantragt'<br />end><br />end",
                        ""}));
    auto* group = dynamic_cast<TChoiceGroupEditor*>(OpenEditor(0));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Count(), 3);
    for (int i = 0; i < group->Count(); ++i) {
        const QAbstractButton* button = group->Button(i);
        // The geometry of a button is relative to the group, so this catches buttons laid out
        // beyond its edge; the two checks below catch buttons squeezed smaller than their text
        // needs.
        EXPECT_TRUE(group->rect().contains(button->geometry())) << i;
        EXPECT_GE(button->width(), button->sizeHint().width()) << i;
        EXPECT_GE(button->height(), button->sizeHint().height()) << i;
    }
    // The group as a whole has to lie within the visible part of the grid, or some choices could
    // not be seen.
    EXPECT_TRUE(View()->viewport()->rect().contains(group->geometry()));
}

TEST_F(QuestionsPageTest, TwoLineAnswerStoredWithBreakAndShownAgain)
{
    Open(QuestionsFile({"object m: TcxMemo<br />end"}));
    QWidget* memo = OpenEditor(0);
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(memo), nullptr);
    QTest::keyClicks(memo, QStringLiteral("a = 1"));
    QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(memo, QStringLiteral("b"));
    QTest::keyClick(memo, Qt::Key_Return);
    ASSERT_TRUE(EditorClosed());
    page->StoreAnswers();
    EXPECT_EQ(settings.ReadString("Frage5", "Antwort", "-"), "a = 1<br />b");

    // The rendered text is loaded again like a saved file, which tests writing and reading
    // together.
    const std::string saved = settings.Render();
    Open(saved);
    // The same break has three forms: <br /> in the settings, CR LF in the grid and a single LF in
    // the memo's text.
    EXPECT_EQ(Cell(3, 1), QStringLiteral("a = 1\r\nb"));
    auto* again = qobject_cast<QPlainTextEdit*>(OpenEditor(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->toPlainText(), QStringLiteral("a = 1\nb"));
}

// However long the user pauses after Ctrl+Enter or Shift+Enter (also on the
// keypad), the memo stays open for the next line; the next answer keeps its text.
TEST_F(QuestionsPageTest, AModifiedEnterKeepsTheMemoOpenForTheNextLine)
{
    // Key_Return is the main key and Key_Enter the one on the keypad, which also brings its own
    // modifier; each is tried with Ctrl and with Shift.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } breaks[] = {
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier},
        {"Ctrl+Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
        {"Shift+Enter", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier},
    };
    for (const auto& b : breaks) {
        // The appended line falls into [Frage7], the last section, and gives the second row an
        // answer that could be overwritten by mistake.
        Open(QuestionsFile({"object m: TcxMemo<br />end", ""}) + "Antwort=alt\r\n");
        auto* keyboard = new TExpressGridKeyboardLikeExcel(View());
        QWidget* memo = OpenEditor(0);
        ASSERT_NE(qobject_cast<QPlainTextEdit*>(memo), nullptr) << b.name;
        QTest::keyClicks(memo, QStringLiteral("eins"));
        QTest::keyClick(memo, b.key, b.modifiers);
        // Longer than the grid waits before its move after Enter.
        QTest::qWait(keyboard->MoveTimer()->interval() * 5);
        // Has to be the very same widget: an editor closed and opened again would be another one.
        ASSERT_EQ(View()->ActiveEditor(), memo) << b.name;
        QTest::keyClicks(memo, QStringLiteral("zwei"));
        QTest::keyClick(memo, Qt::Key_Return);
        ASSERT_TRUE(EditorClosed()) << b.name;
        page->StoreAnswers();
        EXPECT_EQ(settings.ReadString("Frage5", "Antwort", "-"), "eins<br />zwei") << b.name;
        // Had the grid moved on during the pause, "zwei" would have gone into this row and
        // replaced "alt".
        EXPECT_EQ(settings.ReadString("Frage7", "Antwort", "-"), "alt") << b.name;
    }
}

TEST_F(QuestionsPageTest, TenThousandQuestionsLoadAndStore)
{
    // Just the last of the rows is faulty, so the single error shows that loading got to the end.
    std::vector<std::string> editors(10000);
    editors[9999] = "object x: TShellExecute<br />end";
    Open(QuestionsFile(editors));
    EXPECT_EQ(page->Grid()->RowCount(), 10001);
    EXPECT_EQ(Errors().size(), 1);
    page->StoreAnswers();
    // The number of the last question is 5 + 2 * 9999 = 20003.
    EXPECT_EQ(settings.ReadString("Frage20003", "Antwort", "-"), "");
}

} // namespace
