#pragma once

#include <QString>

class TGridTableView;

enum class TExportFormat { Text, Excel, Xml, Html };

// "txt", "xls", "xml", "html".
QString ExportExtension(TExportFormat format);

// A caption on one line: line breaks become blanks, a hyphen before a break
// joins the word, repeated blanks shrink to one.
QString OneLineCaption(const QString& caption);

// Clipboard text of the given records (display order) and the visible
// columns: tab-separated, CR LF after each line, optional caption line first.
QString ClipboardText(const TGridTableView* view, bool allRecords, bool withCaptions);

// Clipboard text of the selected block (Ctrl+C): the rows and visible columns
// holding a selected cell, in display order, tab-separated, CR LF after each
// line; unselected cells inside the block are empty. With nothing selected,
// the current cell.
QString SelectedBlockText(const TGridTableView* view);

// Writes every record of the view (in display order, visible columns in
// their order, one-line captions first) to `fileName` through a temporary
// file, so a failure leaves no half-written file. Throws EKalvunaError.
void ExportGrid(const TGridTableView* view, TExportFormat format, const QString& fileName);
