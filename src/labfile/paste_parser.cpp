/*
 * Works out what a paste would change and returns it as a plan; the grid is only read, through the
 * callbacks of TPasteTarget. ParsePaste cuts the text into lines, drops a copied header, spreads
 * single lines and fields over the selection, and assigns fields to writable cells. Only then does
 * it convert each field by its column's kind, collecting changes and refused fields. A callback
 * left unset has a meaning: every cell is writable, is empty or has no list.
 */
#include "paste_parser.h"

#include "choice_lists.h"
#include "value_rules.h"

#include <algorithm>

namespace {

// The first `limit` lines of the text; a line end at the very end starts no
// further line.
std::vector<QStringView> SplitLines(QStringView text, std::size_t limit)
{
    // The views point into the clipboard text, which must outlive them. An empty line between
    // others is kept and later gives one empty field.
    std::vector<QStringView> lines;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size && lines.size() < limit) {
        qsizetype end = pos;
        while (end < size && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.push_back(text.mid(pos, end - pos));
        // Takes CR LF as one line end; otherwise the LF would start an empty line.
        if (end < size && text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n')
            ++end;
        pos = end + 1;
    }
    return lines;
}

// The first `limit` fields of the line.
std::vector<QStringView> SplitFields(QStringView line, std::size_t limit)
{
    std::vector<QStringView> fields;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype tab = line.indexOf(u'\t', pos);
        // The last permitted field swallows the rest of the line, tabs included: "a", "b" and "c"
        // with limit 2 give "a" and "b", tab, "c". Callers therefore ask for one field more than
        // they use.
        if (tab < 0 || fields.size() + 1 == limit) {
            fields.push_back(line.mid(pos));
            return fields;
        }
        fields.push_back(line.mid(pos, tab - pos));
        pos = tab + 1;
    }
}

bool IsCopiedHeader(const std::vector<QStringView>& fields, const std::vector<TPasteColumn>& columns)
{
    // The block may have been copied from any column, so each one is tried as the place of the
    // first field. Fields past the last column are not compared.
    for (std::size_t p = 0; p < columns.size(); ++p) {
        bool same = true;
        for (std::size_t j = 0; j < fields.size() && p + j < columns.size(); ++j) {
            if (fields[j] != columns[p + j].Caption) {
                same = false;
                break;
            }
        }
        if (same)
            return true;
    }
    return false;
}

} // namespace

TPasteKind PasteKindOf(TCellEditorKind editor)
{
    switch (editor) {
    case TCellEditorKind::Date:
        return TPasteKind::Date;
    case TCellEditorKind::Method:
    case TCellEditorKind::Preparation:
        return TPasteKind::Choice;
    case TCellEditorKind::Text:
    case TCellEditorKind::Result:
        break;
    }
    return TPasteKind::Text;
}

TPastePlan ParsePaste(QStringView clipboard, const TPasteTarget& target)
{
    TPastePlan plan;
    const int columnCount = static_cast<int>(target.Columns.size());
    // A start row outside the grid gives an empty plan, while a start column outside is clamped.
    // Past this test there is at least one column and one row left, which the clamp and the sizes
    // below rely on.
    if (clipboard.isEmpty() || columnCount == 0 || target.StartRow < 0 || target.StartRow >= target.RowCount)
        return plan;
    const int startColumn = std::clamp(target.StartColumn, 0, columnCount - 1);

    // At most one line per row below the start, and one for a header.
    const int rowsLeft = target.RowCount - target.StartRow;
    std::vector<QStringView> lines = SplitLines(clipboard, static_cast<std::size_t>(rowsLeft) + 1);
    if (!lines.empty() &&
        IsCopiedHeader(SplitFields(lines.front(), static_cast<std::size_t>(columnCount) + 1), target.Columns)) {
        lines.erase(lines.begin());
        plan.HeaderDropped = true;
    }
    if (lines.empty())
        return plan;
    // Runs after the header is gone, so a header copied with a single data row still fills the
    // selection. Five selected rows with three rows left give three lines.
    if (lines.size() == 1 && target.SelectedRows > 1)
        lines.resize(static_cast<std::size_t>(std::min(target.SelectedRows, rowsLeft)), lines.front());
    // Without a header, the extra line read to allow for one is surplus and goes here.
    if (lines.size() > static_cast<std::size_t>(rowsLeft))
        lines.resize(static_cast<std::size_t>(rowsLeft));

    struct TTargetCell {
        int Row;
        int Column;
        QStringView Field;
    };
    std::vector<TTargetCell> cells;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = target.StartRow + static_cast<int>(i);
        const std::size_t fit = static_cast<std::size_t>(columnCount - startColumn);
        // The extra field shows that a line is too long. With room for one column, "a" and "b"
        // arrive as two fields and are cut to "a"; a limit of one would put both, tab included,
        // into the cell.
        std::vector<QStringView> fields = SplitFields(lines[i], fit + 1);
        if (fields.size() == 1 && target.SelectedColumns > 1)
            fields.resize(std::min(static_cast<std::size_t>(target.SelectedColumns), fit), fields.front());
        if (fields.size() > fit)
            fields.resize(fit);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const int column = startColumn + static_cast<int>(f);
            // Set before the test for writable cells, so the block to select afterwards covers
            // skipped cells too.
            plan.LastRow = row;
            plan.LastColumn = std::max(plan.LastColumn, column);
            if (target.Writable && !target.Writable(row, column))
                continue;
            cells.push_back({row, column, fields[f]});
        }
    }

    for (const TTargetCell& cell : cells) {
        const QString current = target.CurrentText ? target.CurrentText(cell.Row, cell.Column) : QString();
        // Counts as soon as the target cell holds text, even if the field is refused later or
        // equals that text.
        if (!current.isEmpty())
            plan.Overwrites = true;

        const TPasteColumn& column = target.Columns[static_cast<std::size_t>(cell.Column)];
        QString text;
        // An empty field leaves the text empty and so clears the cell, whatever the column's kind;
        // it is never an error.
        if (!cell.Field.isEmpty()) {
            switch (column.Kind) {
            case TPasteKind::Text:
                text = cell.Field.toString();
                break;
            case TPasteKind::Date: {
                const QDate date = ParseTypedDate(cell.Field, target.DateFormat);
                if (!date.isValid()) {
                    // A refused field never empties the cell it was meant for.
                    plan.Errors.append(cell.Field.toString() + QStringLiteral(" (") + column.Caption + u')');
                    // Goes straight to the next cell; a break would reach the comparison below
                    // with an empty text.
                    continue;
                }
                text = date.toString(target.DateFormat);
                break;
            }
            case TPasteKind::Choice: {
                const TChoiceList* list = target.Choices ? target.Choices(cell.Row, cell.Column) : nullptr;
                if (!list) {
                    // Without a list for this record the cell takes text, as its editor does.
                    text = cell.Field.toString();
                    break;
                }
                const int item = list->FindDescription(cell.Field);
                if (item < 0) {
                    plan.Errors.append(cell.Field.toString() + QStringLiteral(" (") + column.Caption + u')');
                    continue;
                }
                text = list->Items[static_cast<std::size_t>(item)].Value;
                break;
            }
            }
        }
        if (text != current)
            plan.Changes.push_back({cell.Row, cell.Column, std::move(text)});
    }
    return plan;
}

QString PasteErrorMessage(const QStringList& errors, const TTranslateText& translate)
{
    QString message = translate(QStringLiteral("Ungültige Daten beim Einfügen aus der Zwischenablage: ")) + u'\r';
    for (const QString& entry : errors)
        message += entry + QStringLiteral("\r\n");
    return message;
}
