#pragma once

#include "measurement_layout.h"
#include "rules_text.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

struct TChoiceList;

// How a pasted field becomes a cell value.
enum class TPasteKind {
    Text,   // the field unchanged (results too: the mask restricts typing only)
    Date,   // read as a typed date and stored in the entry format; unreadable: an error entry
    Choice, // the value of the first drop-down item whose description equals the field; none: an
            // error entry (the cell keeps its value); a record without a list takes the text
};

// Dates by date, the two drop-down columns by description, every other column
// (results included) as text.
TPasteKind PasteKindOf(TCellEditorKind editor);

struct TPasteColumn {
    QString Caption;
    TPasteKind Kind = TPasteKind::Text;
};

// The grid as the paste sees it. Rows and columns are positions on screen:
// columns are the visible columns in display order, rows the rows as shown.
struct TPasteTarget {
    std::vector<TPasteColumn> Columns;
    int RowCount = 0;
    int StartRow = 0;
    int StartColumn = 0;
    int SelectedRows = 1;    // rows in the selection
    int SelectedColumns = 1; // columns in the selection
    QString DateFormat;
    // A cell that may not be edited is skipped (its field is used up).
    std::function<bool(int row, int column)> Writable;
    std::function<QString(int row, int column)> CurrentText;
    // The drop-down of a Choice cell; nullptr: the cell has none.
    std::function<const TChoiceList*(int row, int column)> Choices;
};

struct TPasteCell {
    int Row = 0;
    int Column = 0;
    QString Text; // empty: no value
};

struct TPastePlan {
    bool HeaderDropped = false;
    // Some writable target cell already holds a value: ask before pasting.
    bool Overwrites = false;
    // The block to select afterwards, from the start cell; -1 when nothing
    // was targeted.
    int LastRow = -1;
    int LastColumn = -1;
    // Only cells whose text changes, in paste order.
    std::vector<TPasteCell> Changes;
    // Fields that could not be taken over: the field, " (", the caption, ")".
    QStringList Errors;
};

// Splits clipboard text into lines (CR LF, LF or CR; a final line end adds no
// line) and fields (tabs), drops a header row copied with the block (fields
// equal to the captions of consecutive columns), repeats one line over the
// selected rows and one field over the selected columns, and converts each
// field for its column. Lines beyond the last row and fields beyond the last
// column are dropped.
TPastePlan ParsePaste(QStringView clipboard, const TPasteTarget& target);

// The message for the refused fields: the translated start, a CR, then each
// entry followed by CR LF.
QString PasteErrorMessage(const QStringList& errors, const TTranslateText& translate);
