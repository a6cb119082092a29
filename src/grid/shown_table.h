#pragma once

// The table as the user sees it, as plain data: what exports, the clipboard
// and the protocol read. The entry view builds it from what it shows, the
// protocol from a lab file; Qt Core only, so kalvuna-tool needs no widgets.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Value type of a grid column. Text columns sort in natural order; number and
// date columns convert what is stored into them and sort by value.
// DateText keeps the text exactly as stored and sorts by the date it names
// (a text that names none sorts first, with the empty cells).
enum class TColumnValueType { Text, Number, Date, DateText };

QString ValueTypeName(TColumnValueType type);

// A column as shown, in display order.
struct TShownTableColumn {
    QString Name;
    // As the header shows it: a broken caption keeps its line breaks ("\n").
    QString Caption;
    int Width = 0;   // pixels
    TColumnValueType ValueType = TColumnValueType::Text;
    bool RightAligned = false;
    // The column's number in the model or table it was shown from.
    int SourceColumn = 0;
};

// A record as shown: per shown column the display text and, for a filled
// number cell, its value.
struct TShownRow {
    QStringList Texts;
    std::vector<std::optional<double>> Numbers;
};

struct TShownTable {
    QString Title;   // for the user (sheet name, page title); empty: none given
    QString Name;    // of the grid it was shown in
    std::vector<TShownTableColumn> Columns;
    std::vector<TShownRow> Rows;
};

// A caption on one line: line breaks become blanks, a hyphen before a break
// joins the word, repeated blanks shrink to one.
QString OneLineCaption(const QString& caption);

// The table as tab-separated text, CR LF after each line, one-line captions
// first when asked; a field holding a separator, a line break or a leading
// quote is quoted, the way spreadsheets read it back.
QString TabSeparatedText(const TShownTable& table, bool withCaptions);
