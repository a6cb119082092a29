// Seeded random sequences of what a user does on the measurement page (clicks,
// typing, Enter, Tab, arrows, Delete, F2, Esc, paste, undo, redo, save),
// played through the window and against a plain model of what they mean,
// written from the rules of the page: after every save the reopened file and
// the grid must both equal the model.
#include "entry_integrity_support.h"

#include "value_rules.h"
#include "win1252_text.h"

#include <QRegularExpression>

#include <optional>
#include <random>
#include <sstream>

namespace {

using namespace entry_test;

// The kind decides what the model lets happen to a cell: Fixed and Choice columns are never typed
// into, Result passes through the mask, Date must be readable, and Text is the fallback that takes
// any key.
enum class TKind { Result, Text, Date, Choice, Fixed };

// The page as the rules say it behaves, over the file's records and columns.
struct TPlainModel {
    // One undoable step. Each change keeps both texts, so undo and redo can work from the step
    // alone; a Delete over two records and three columns is one step with at most six changes.
    struct TStep {
        std::vector<std::tuple<int, int, std::string, std::string>> Changes; // record, column, before, after
    };

    // Indexed by record and then by file column, whereas Position and Block count display
    // positions; go through ColumnAt before indexing here or in Kinds.
    std::vector<std::vector<std::string>> Cells;
    std::vector<TKind> Kinds;           // per file column
    std::vector<int> Order;             // visible file columns in display order
    int Row = 0, Position = 0;          // the current cell: record and display position
    // The selected block (display positions) when it is more than the current cell.
    std::optional<std::tuple<int, int, int, int>> Block;
    bool Editing = false;
    // The typed text stays here until commit puts it into Cells, so Esc only has to clear Editing
    // to drop it. Original is the cell's text from when the editor opened.
    std::string EditorText, Original;
    bool EditorRefuses = false;         // holds a text the date column cannot take
    bool ReplaceOnType = false;         // the editor's text is selected: typing replaces it
    std::vector<TStep> Steps;
    // Never more than Steps.size(). Steps[Done - 1] is the next one to undo and Steps[Done] the
    // next one to redo.
    std::size_t Done = 0;               // steps in force; the rest can be redone

    int ColumnAt(int position) const { return Order[static_cast<std::size_t>(position)]; }
    int Current() const { return ColumnAt(Position); }
    std::string& At(int record, int column)
    {
        return Cells[static_cast<std::size_t>(record)][static_cast<std::size_t>(column)];
    }

    // An action that changed nothing leaves no step and keeps the redoable ones. Any other cuts
    // off what was undone: with five steps and Done at 3, a new step leaves four in the list and
    // Done at 4.
    void Record(TStep step)
    {
        if (step.Changes.empty())
            return;
        Steps.resize(Done);
        Steps.push_back(std::move(step));
        ++Done;
    }
    // An equal text adds no change, which is how a step can stay empty. The old text must be
    // stored before the assignment, because cell refers straight into Cells.
    void Set(TStep& step, int record, int column, const std::string& text)
    {
        std::string& cell = At(record, column);
        if (cell == text)
            return;
        step.Changes.emplace_back(record, column, cell, text);
        cell = text;
    }
    // Moves the current cell to the first change of a step just undone or redone. The step must
    // have a change, which Record ensures, and the file column is turned back into a display
    // position.
    void ShowFirstOf(const TStep& step)
    {
        Row = std::get<0>(step.Changes.front());
        Position = static_cast<int>(std::find(Order.begin(), Order.end(), std::get<1>(step.Changes.front())) -
                                    Order.begin());
        Block.reset();
    }
};

// Dates typed the way people type them: day, month and year as digits in the
// order of the entry format, with or without separators, and the ISO form.
std::vector<std::pair<QString, std::string>> TypedDates()
{
    const QString format = EntryDateFormat();
    struct TPart {
        qsizetype At;
        QString Short, Long;
    };
    // The place of each letter in the format gives the order of the parts: for dd.MM.yyyy they are
    // found at 0, 3 and 6, for yyyy-MM-dd the year comes first after sorting.
    std::vector<TPart> parts = {{format.indexOf(u'd'), QStringLiteral("d"), QStringLiteral("dd")},
                                {format.indexOf(u'M'), QStringLiteral("M"), QStringLiteral("MM")},
                                {format.indexOf(u'y'), QStringLiteral("yy"), QStringLiteral("yyyy")}};
    std::sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) { return a.At < b.At; });
    // longForm governs day and month, longYear the year alone. With dd.MM.yyyy the four calls
    // below turn 3 April 2026 into 3.4.26, 03/04/2026, 030426 and 03042026, all paired with the
    // stored 03.04.2026.
    const auto join = [&parts](bool longForm, bool longYear, const QString& separator) {
        QStringList pattern;
        for (const TPart& part : parts)
            pattern << (part.Short == QLatin1String("yy") ? (longYear ? part.Long : part.Short)
                                                          : (longForm ? part.Long : part.Short));
        return pattern.join(separator);
    };
    std::vector<std::pair<QString, std::string>> dates;
    for (const QDate& date : {QDate(2026, 4, 3), QDate(2026, 11, 12), QDate(2025, 1, 31)}) {
        const std::string stored = date.toString(format).toStdString();
        for (const QString& typed : {format, join(false, false, QStringLiteral(".")), join(true, true, QStringLiteral("/")),
                                     join(true, false, QString()), join(true, true, QString())})
            dates.emplace_back(date.toString(typed), stored);
        dates.emplace_back(date.toString(Qt::ISODate), stored);
    }
    // An empty stored text marks an entry that is no date; typeChars relies on it to tell that the
    // editor refuses the text.
    for (const char* slip : {"7,777", "99.99.99", "heute"})
        dates.emplace_back(QString::fromLatin1(slip), std::string());
    return dates;
}

// Every part of the pattern is optional, so the empty text and beginnings such as "<" or "2," fit
// as well. That lets typeChars test the value after each single key.
bool FitsResultMask(const std::string& text)
{
    static const QRegularExpression mask(QStringLiteral("^<{0,2}>?[+-]?[0-9]*[.,]?[0-9]*$"));
    return mask.match(QString::fromLatin1(text)).hasMatch();
}

// What the file holds for a typed value: ";" is the table's separator, a
// remark's double quote becomes a single one.
std::string AsStored(std::string text, bool remark)
{
    // The text pH 7; "klar" becomes pH 7, 'klar' in the remark column, but keeps its double quotes
    // in any other.
    for (char& c : text) {
        if (c == ';')
            c = ',';
        else if (remark && c == '"')
            c = '\'';
    }
    return text;
}

class EntryRandom : public EntryWindow {
protected:
    // Sends each action to the window and applies its meaning to the model, then compares the two.
    // The sample must already be open. All choices come from one generator, so adding or removing
    // a draw changes everything that follows for the same seed.
    void Play(unsigned seed)
    {
        std::mt19937 random(seed);
        // Gives 0 to count - 1, so count must be at least 1.
        const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
        const TMeasurementLayout& layout = window->Measurements->Layout();

        TPlainModel model;
        // The model starts from these rows without reading the window, so they must describe the
        // same table that the test has opened.
        model.Cells = SampleRows();
        for (const TShownColumn& column : layout.Columns) {
            // Fixed is tested first and wins over the editor: a fixed column with a date editor is
            // still Fixed. One kind is added per layout column, so the index into Kinds is the
            // index into layout.Columns.
            TKind kind = TKind::Text;
            if (column.Fixed)
                kind = TKind::Fixed;
            else if (column.Editor == TCellEditorKind::Result)
                kind = TKind::Result;
            else if (column.Editor == TCellEditorKind::Date)
                kind = TKind::Date;
            else if (column.Editor == TCellEditorKind::Method || column.Editor == TCellEditorKind::Preparation)
                kind = TKind::Choice;
            model.Kinds.push_back(kind);
        }
        model.Order = View()->VisibleColumnsInOrder();
        const int records = static_cast<int>(model.Cells.size());
        const int positions = static_cast<int>(model.Order.size());
        // Holds display positions, not file columns: the cells where a click is followed by
        // possible typing, and the only ones Tab may enter from an open editor.
        std::vector<int> typable;
        for (int p = 0; p < positions; ++p)
            if (model.Kinds[static_cast<std::size_t>(model.ColumnAt(p))] != TKind::Fixed &&
                model.Kinds[static_cast<std::size_t>(model.ColumnAt(p))] != TKind::Choice)
                typable.push_back(p);
        const auto dates = TypedDates();
        const int remarkColumn = Column("Bemerkung");

        // Every action sent is written down here, and the failure messages print it, so a failing
        // sequence can be followed from its start.
        std::ostringstream log;
        const auto kindHere = [&] { return model.Kinds[static_cast<std::size_t>(model.Current())]; };
        // Returns false and leaves the editor open when the date is refused; otherwise records the
        // value as one step and closes it. It works on the current cell, so callers must move Row
        // or Position only afterwards.
        const auto commit = [&]() -> bool {
            // Enter in an open editor: the value goes in, unless a date refuses it.
            if (model.EditorRefuses)
                return false;
            std::string value = model.EditorText;
            // A changed date goes into the cell in its stored form, looked up in the same list it
            // was typed from: 030426 becomes 03.04.2026 under dd.MM.yyyy. An emptied editor
            // matches no entry and clears the cell.
            if (kindHere() == TKind::Date && value != model.Original) {
                value.clear();
                for (const auto& [typed, stored] : dates)
                    if (typed.toStdString() == model.EditorText)
                        value = stored;
            }
            TPlainModel::TStep step;
            model.Set(step, model.Row, model.Current(), value);
            model.Record(std::move(step));
            model.Editing = false;
            return true;
        };
        // Adds the text to the editor key by key, as the window receives it. In an empty Result
        // editor "12a3" ends as 123 and "0,5,5" as 0,55, because only the key that breaks the mask
        // is dropped and the following ones still count.
        const auto typeChars = [&](const std::string& text) {
            if (model.ReplaceOnType && !text.empty())
                model.EditorText.clear();
            model.ReplaceOnType = false;
            for (const char c : text) {
                std::string next = model.EditorText + c;
                // The mask guards a value that fits it; a pasted text outside it
                // is the user's to mend and takes any key.
                if (kindHere() == TKind::Result && FitsResultMask(model.EditorText) && !FitsResultMask(next))
                    continue;
                model.EditorText = std::move(next);
            }
            // Judged once, on the text after the last key. Empty, unchanged or a listed date is
            // accepted; a date typed behind an existing one matches nothing and is refused.
            if (kindHere() == TKind::Date) {
                bool known = model.EditorText.empty() || model.EditorText == model.Original;
                for (const auto& [typed, stored] : dates)
                    known = known || (typed.toStdString() == model.EditorText && !stored.empty());
                model.EditorRefuses = !known;
            }
        };
        // Draws a text that suits the current column. Callers rule out Fixed and Choice cells
        // first, so the default branch serves Text columns.
        const auto randomText = [&]() -> std::string {
            switch (kindHere()) {
            case TKind::Result: {
                static const char* const values[] = {"1", "2,5", "<0,3", "<<0.1", "-4", ">7", "12a3", "0,5,5"};
                return values[pick(8)];
            }
            case TKind::Date: return dates[static_cast<std::size_t>(pick(static_cast<int>(dates.size())))].first.toStdString();
            default: {
                static const char* const values[] = {"ok", "pH 7; \"klar\"", "n.b.", "A B", "x"};
                return values[pick(5)];
            }
            }
        };

        for (int action = 0; action < 70; ++action) {
            // A refusing editor is always left by Esc before anything else is drawn. Hence
            // EditorRefuses is false whenever commit runs below, and Enter or Tab is never sent
            // while a date is being refused.
            if (model.Editing && model.EditorRefuses) {
                log << "Esc ";
                Key(Qt::Key_Escape);
                model.Editing = false;
                model.EditorRefuses = false;
                continue;
            }
            // The bounds must match the two switches: with an editor open 0 to 4, where 3 falls to
            // Esc, and otherwise 0 to 12, where 11 falls to the save.
            const int choice = pick(model.Editing ? 5 : 13);
            if (model.Editing) {
                switch (choice) {
                case 4: {
                    // Tab commits and opens the next cell's editor, its text selected.
                    if (model.Position + 1 >= positions ||
                        std::find(typable.begin(), typable.end(), model.Position + 1) == typable.end())
                        break;
                    log << "Tab ";
                    // Tracing adds what the window reports before and after the key to the log; it
                    // changes neither the model nor the random sequence.
                    if (qEnvironmentVariableIsSet("KALVUNA_TRACE"))
                        log << "{" << View()->IsEditing() << QApplication::focusWidget()->metaObject()->className() << "} ";
                    Key(Qt::Key_Tab);
                    if (qEnvironmentVariableIsSet("KALVUNA_TRACE"))
                        log << "{" << View()->IsEditing() << View()->FocusedColumn() << "} ";
                    if (!commit())
                        break;
                    // The old cell was committed above, so the position can move now; Original and
                    // EditorText are then read from the new cell. Swapping the two would put the
                    // value into the wrong column.
                    ++model.Position;
                    model.Block.reset();
                    model.Editing = true;
                    model.Original = model.EditorText = model.At(model.Row, model.Current());
                    model.EditorRefuses = false;
                    model.ReplaceOnType = true;
                    break;
                }
                case 0: case 1: {
                    log << "Enter ";
                    Key(Qt::Key_Return);
                    // On the last row Enter moves nowhere and the selection stays.
                    if (commit() && model.Row + 1 < records) {
                        ++model.Row;
                        model.Block.reset();
                    }
                    break;
                }
                case 2: {
                    const std::string text = randomText();
                    log << "type(" << text << ") ";
                    // The window gets the whole text, with the keys its mask should drop;
                    // typeChars works out separately what ought to remain.
                    Type(QString::fromLatin1(text));
                    typeChars(text);
                    break;
                }
                default:
                    log << "Esc ";
                    Key(Qt::Key_Escape);
                    model.Editing = false;
                    break;
                }
                // Skips the comparison of the current cell at the end of the loop. A wrong move
                // made by Enter therefore shows only after the next action played without an
                // editor.
                continue;
            }
            switch (choice) {
            case 0: case 1: {
                model.Row = pick(records);
                model.Position = typable[static_cast<std::size_t>(pick(static_cast<int>(typable.size())))];
                model.Block.reset();
                log << "click(" << model.Row << "," << model.Current() << ") ";
                // Click takes the file column, so the display position has to be set in the model
                // before Current() is asked.
                Click(model.Row, model.Current());
                break;
            }
            case 2: case 3: {
                if (kindHere() == TKind::Fixed || kindHere() == TKind::Choice)
                    break;
                const std::string text = randomText();
                // The first key has to open the editor, so it must fit the mask on its own. All
                // eight Result values do; the test matters once a value starting with, say, a
                // letter is added.
                if (kindHere() == TKind::Result && !FitsResultMask(text.substr(0, 1)))
                    break;
                log << "type(" << text << ") ";
                model.Editing = true;
                model.Original = model.At(model.Row, model.Current());
                // Typing on a closed cell replaces its content, so the editor starts empty while
                // Original keeps the old text. F2 below starts from the old text instead, and
                // typing adds to its end.
                model.EditorText.clear();
                model.ReplaceOnType = false;
                Type(QString::fromLatin1(text));
                typeChars(text);
                break;
            }
            case 4: {
                if (kindHere() == TKind::Fixed || kindHere() == TKind::Choice)
                    break;
                log << "F2 ";
                Key(Qt::Key_F2);
                model.Editing = true;
                model.Original = model.EditorText = model.At(model.Row, model.Current());
                model.EditorRefuses = false;
                model.ReplaceOnType = false;
                break;
            }
            case 12: {
                // At the last position no key is sent, so what Tab does there is not played.
                // Elsewhere it may land on any column, Fixed and Choice included, since no editor
                // opens.
                if (model.Position + 1 >= positions)
                    break;
                log << "Tab ";
                Key(Qt::Key_Tab);
                ++model.Position;
                model.Block.reset();
                break;
            }
            case 5: {
                static const Qt::Key arrows[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
                const int which = pick(4);
                log << "arrow" << which << ' ';
                Key(arrows[which]);
                // Kept to tell a real move from one stopped at an edge: Up on record 0 leaves both
                // equal, and a pasted block stays selected for the next Delete or paste.
                const int row = model.Row, position = model.Position;
                if (which == 0)
                    model.Row = std::max(0, model.Row - 1);
                else if (which == 1)
                    model.Row = std::min(records - 1, model.Row + 1);
                else if (which == 2)
                    model.Position = std::max(0, model.Position - 1);
                else
                    model.Position = std::min(positions - 1, model.Position + 1);
                // At the edge the key moves nothing and the selection stays.
                if (row != model.Row || position != model.Position)
                    model.Block.reset();
                break;
            }
            case 6: {
                log << "Enter ";
                Key(Qt::Key_Return);
                if (model.Row + 1 < records) {
                    ++model.Row;
                    model.Block.reset();
                }
                break;
            }
            case 7: {
                log << "Delete ";
                Key(Qt::Key_Delete);
                // All four bounds are inclusive display positions. Without a block the current
                // cell stands as a block of one, so both cases share the loop.
                const auto [top, bottom, left, right] =
                    model.Block.value_or(std::make_tuple(model.Row, model.Row, model.Position, model.Position));
                TPlainModel::TStep step;
                // Choice and Date cells are cleared like the others and only Fixed ones are passed
                // over. All changes share one step, so a single undo brings the whole block back.
                for (int r = top; r <= bottom; ++r)
                    for (int p = left; p <= right; ++p)
                        if (model.Kinds[static_cast<std::size_t>(model.ColumnAt(p))] != TKind::Fixed)
                            model.Set(step, r, model.ColumnAt(p), std::string());
                model.Record(std::move(step));
                break;
            }
            case 8: {
                // A block of values as a spreadsheet copies it.
                const int rows = 1 + pick(3), fields = 1 + pick(3);
                QStringList lines;
                std::vector<std::vector<std::string>> block;
                for (int r = 0; r < rows; ++r) {
                    QStringList line;
                    block.emplace_back();
                    for (int f = 0; f < fields; ++f) {
                        static const char* const values[] = {"3", "4,2", "<0,1", "neu", ""};
                        block.back().push_back(values[pick(5)]);
                        line << QString::fromLatin1(block.back().back());
                    }
                    lines << line.join(QLatin1Char('\t'));
                }
                // A final line end adds no line: an empty last line is no line.
                while (!lines.isEmpty() && lines.back().isEmpty()) {
                    // Only a one-field row can join to an empty line; two empty fields still give
                    // a tab. Rows "3", "", "" shrink to one line, and block must shrink with them,
                    // because its size decides below whether the row is repeated.
                    lines.removeLast();
                    block.pop_back();
                }
                if (lines.isEmpty())
                    break;
                log << "paste(" << lines.join(QLatin1Char('|')).toStdString() << ") ";
                const auto [top, bottom, left, right] =
                    model.Block.value_or(std::make_tuple(model.Row, model.Row, model.Position, model.Position));
                const int selectedRows = bottom - top + 1, selectedColumns = right - left + 1;
                // A single copied line fills every selected row, and below a single value fills
                // every selected column: one value over three rows and two columns fills six
                // cells. Two lines over three selected rows are not repeated and fill two.
                if (block.size() == 1 && selectedRows > 1)
                    block.resize(static_cast<std::size_t>(selectedRows), block.front());
                int lastRow = -1, lastPosition = -1;
                TPlainModel::TStep step;
                bool refused = false;
                // What would lie beyond the last record or the last visible column is dropped:
                // three lines pasted on the last but one record write two.
                for (int line = 0; line < static_cast<int>(block.size()) && top + line < records; ++line) {
                    std::vector<std::string> values = block[static_cast<std::size_t>(line)];
                    if (values.size() == 1 && selectedColumns > 1)
                        values.resize(static_cast<std::size_t>(selectedColumns), values.front());
                    for (int f = 0; f < static_cast<int>(values.size()) && left + f < positions; ++f) {
                        const int record = top + line, column = model.ColumnAt(left + f);
                        // Counted before the cell is judged, so the selection after the paste also
                        // covers Fixed and refused cells that kept their text.
                        lastRow = record;
                        lastPosition = std::max(lastPosition, left + f);
                        const TKind kind = model.Kinds[static_cast<std::size_t>(column)];
                        const std::string& value = values[static_cast<std::size_t>(f)];
                        if (kind == TKind::Fixed)
                            continue;
                        // None of the non-empty values offered above counts as a description or a
                        // date, so the model refuses them here. An empty value passes and clears
                        // the cell.
                        if (!value.empty() && (kind == TKind::Choice || kind == TKind::Date)) {
                            refused = true; // no such description, no such date: reported, the cell kept
                            continue;
                        }
                        model.Set(step, record, column, value);
                    }
                }
                // The clipboard must be filled before Ctrl+V is sent. Inner empty lines are kept,
                // so they still clear a cell of their row.
                SetClipboard(lines.join(QLatin1Char('\n')));
                Key(Qt::Key_V, Qt::ControlModifier);
                model.Record(std::move(step));
                if (lastRow >= 0) {
                    // The pasted area becomes the selection with its bottom right cell as the
                    // current one, even if no text changed and no step was recorded. A following
                    // Delete or paste then works on this block.
                    model.Block = std::make_tuple(top, lastRow, left, lastPosition);
                    model.Row = lastRow;
                    model.Position = lastPosition;
                }
                (void)refused;
                break;
            }
            case 9: {
                if (model.Done == 0)
                    break;
                log << "undo ";
                Key(Qt::Key_Z, Qt::ControlModifier);
                const TPlainModel::TStep& step = model.Steps[--model.Done];
                // Goes backwards so that a cell changed twice within one step would end with its
                // earliest text; redo goes forwards for the same reason.
                for (auto it = step.Changes.rbegin(); it != step.Changes.rend(); ++it)
                    model.At(std::get<0>(*it), std::get<1>(*it)) = std::get<2>(*it);
                model.ShowFirstOf(step);
                break;
            }
            case 10: {
                if (model.Done == model.Steps.size())
                    break;
                log << "redo ";
                Key(Qt::Key_Y, Qt::ControlModifier);
                // The index is taken before Done grows, the mirror of undo, which lowers Done
                // first. Both then show the first changed cell of the step.
                const TPlainModel::TStep& step = model.Steps[model.Done++];
                for (const auto& change : step.Changes)
                    model.At(std::get<0>(change), std::get<1>(change)) = std::get<3>(change);
                model.ShowFirstOf(step);
                break;
            }
            default: {
                log << "save ";
                Save();
                // The model must take over the stored forms before the comparison, since the file
                // and the grid no longer hold the typed semicolons.
                SaveInModel(model, remarkColumn);
                ExpectSame(model, seed, log.str());
                // Once the two differ, every later comparison would fail as well, so the sequence
                // ends with the first difference.
                if (HasFailure())
                    return;
                break;
            }
            }
            if (qEnvironmentVariableIsSet("KALVUNA_TRACE"))
                log << "[" << View()->FocusedRecord() << "," << View()->FocusedColumn() << "] ";
            // Compared after each action without an editor, so a wrong move is caught where it
            // happens and not at the next save. The window reports a file column, hence Current()
            // and not Position.
            ASSERT_EQ(View()->FocusedRecord(), model.Row) << "seed " << seed << ": " << log.str();
            ASSERT_EQ(View()->FocusedColumn(), model.Current()) << "seed " << seed << ": " << log.str();
        }
        // An unfinished text is dropped on both sides, so the last save compares committed values
        // only. This save runs even if the sequence drew none.
        if (model.Editing) {
            Key(Qt::Key_Escape);
            model.Editing = false;
        }
        Save();
        SaveInModel(model, remarkColumn);
        ExpectSame(model, seed, log.str());
    }

    // A save writes what the file can hold and the window then shows it: a
    // change of its own, which an undo takes back like any other. Saving a
    // window that equals the file does nothing.
    static void SaveInModel(TPlainModel& model, int remarkColumn)
    {
        // Runs over every file column, hidden ones included. The replacements of one save form one
        // step; a second save finds nothing to replace, so Record adds no step and leaves the
        // redoable ones in place.
        TPlainModel::TStep step;
        for (int r = 0; r < static_cast<int>(model.Cells.size()); ++r)
            for (int c = 0; c < static_cast<int>(model.Kinds.size()); ++c)
                if (model.Kinds[static_cast<std::size_t>(c)] != TKind::Choice)
                    model.Set(step, r, c, AsStored(model.At(r, c), c == remarkColumn));
        model.Record(std::move(step));
    }

    void ExpectSame(const TPlainModel& model, unsigned seed, const std::string& log)
    {
        // Checks the file and the grid separately against the model, so a failure tells which of
        // them is wrong. Choice columns are left out, and the grid's text is turned into bytes
        // first because the model holds bytes.
        const TRows disk = Reopened();
        for (std::size_t r = 0; r < disk.size(); ++r)
            for (std::size_t c = 0; c < disk[r].size(); ++c) {
                if (model.Kinds[c] == TKind::Choice)
                    continue;
                EXPECT_EQ(disk[r][c], model.Cells[r][c]) << "file, record " << r << " column " << c << ", seed "
                                                         << seed << ": " << log;
                EXPECT_EQ(LabTextToBytes(Model()->CellText(static_cast<int>(r), static_cast<int>(c)), '?'),
                          model.Cells[r][c])
                    << "grid, record " << r << " column " << c << ", seed " << seed << ": " << log;
            }
    }
};

TEST_F(EntryRandom, SeededUserSequencesReachTheFileAsTheRulesSay)
{
    // Without mandatory flags the saves show no warning; the lists stay.
    QByteArray settings = SampleSettings();
    settings.replace(QByteArray("[Options]"), QByteArray("[NoOptions]"));
    // Six seeds are played from the given one on: 40 plays 40 to 45. Without the variable it is 1
    // to 6, and a value that is no number counts as 0.
    const unsigned first = qEnvironmentVariableIsSet("KALVUNA_SEED") ? qEnvironmentVariable("KALVUNA_SEED").toUInt() : 1;
    for (unsigned seed = first; seed < first + 6; ++seed) {
        OpenSample(SampleTable(), settings);
        Play(seed);
        if (HasFailure())
            return;
        // Each seed starts with a new window, so no undo steps or selection carry over from the
        // one before.
        window.reset();
    }
}

// Random keys and clicks: over a finalized file nothing reaches the disk;
// over an open file nothing crashes, and undoing everything gives back the
// bytes a save without them writes.
TEST_F(EntryRandom, TenThousandRandomKeysAndClicks)
{
    static const Qt::Key keys[] = {Qt::Key_0, Qt::Key_5, Qt::Key_Comma, Qt::Key_Period, Qt::Key_Less, Qt::Key_A,
                                   Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up, Qt::Key_Down,
                                   Qt::Key_Left, Qt::Key_Right, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_F2,
                                   Qt::Key_F4, Qt::Key_Escape, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown,
                                   Qt::Key_V, Qt::Key_Z, Qt::Key_Y, Qt::Key_Space};
    // Unlike Play this keeps no model: it only sends input, and the callers judge the result by
    // the bytes on disk.
    const auto play = [this](unsigned seed, int count) {
        std::mt19937 random(seed);
        const auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        // Gives Ctrl+V a block of two by two to paste, so random pastes change several cells at
        // once.
        SetClipboard(QStringLiteral("1\t2\n3\t4"));
        for (int i = 0; i < count; ++i) {
            if (pick(10) == 0) {
                Click(pick(Model()->RecordCount()), View()->VisibleColumnsInOrder()[static_cast<std::size_t>(
                                                        pick(static_cast<int>(View()->VisibleColumnsInOrder().size())))]);
                continue;
            }
            const Qt::Key key = keys[pick(static_cast<int>(std::size(keys)))];
            // The letters V, Z and Y always go with Ctrl as paste, undo and redo. Of the other
            // keys one in eight gets Alt, and one in eight of the rest gets Shift.
            Qt::KeyboardModifiers modifiers = Qt::NoModifier;
            if (key == Qt::Key_V || key == Qt::Key_Z || key == Qt::Key_Y)
                modifiers = Qt::ControlModifier;
            else if (pick(8) == 0)
                modifiers = Qt::AltModifier;
            else if (pick(8) == 0)
                modifiers = Qt::ShiftModifier;
            // Keys go to the measurement page; a Tab out of it is taken back.
            QWidget* target = Focus();
            if (target != View() && !View()->isAncestorOf(target)) {
                View()->setFocus();
                target = View();
            }
            QTest::keyClick(target, key, modifiers);
            // A list opened by a key is closed again, as a user would.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        }
        // Closes an editor left open by the last key, so its unfinished text is dropped before the
        // caller saves or undoes.
        if (View()->IsEditing())
            Key(Qt::Key_Escape);
    };

    QByteArray settings = SampleSettings();
    settings.replace(QByteArray("[Options]"), QByteArray("[NoOptions]"));
    QByteArray finalized = settings + "\r\n[Abschluss]\r\nAbschluss=1\r\nDatum=2026-12-01\r\n";
    OpenSample(SampleTable(), finalized);
    // Taken before any input, as the save after 3000 actions must leave a finalized file byte for
    // byte as it was.
    const QByteArray locked = DiskBytes();
    play(11, 3000);
    Save();
    EXPECT_EQ(DiskBytes(), locked);
    window.reset();

    OpenSample(SampleTable(), settings);
    // A save may itself change the file, so the bytes to compare with are those after a first save
    // and not those of the sample.
    Save();
    const QByteArray untouched = DiskBytes();
    play(12, 7000);
    // Also takes back what the first save changed in the window, if anything; the save below has
    // to write that again to reach the same bytes.
    while (window->Pages->UndoStack()->canUndo())
        window->Pages->UndoStack()->undo();
    // Asks for one more undo with nothing left to take back, which must not change what is saved
    // next.
    window->Pages->UndoAction()->trigger();
    Save();
    EXPECT_EQ(DiskBytes(), untouched);
}

} // namespace
