#pragma once

// Fills the protocol's input from an open lab file, without a window: the
// tables as the entry views show them, the address summaries, the questions
// and answers, hints, comment and the header texts. The window uses the same
// filling and puts its grids' models in place of the tables.

#include "protocol.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QModelIndex;
class TLabFile;
class TTranslationFile;

// A grid's column as the view shows it: model column, width in pixels, and
// whether it is edited with the number editor (printed right-aligned).
struct TViewColumn {
    int ModelColumn = 0;
    int Width = 0;
    bool NumberColumn = false;
};

// A grid of the window: the model as the view sorts it and the visible
// columns in view order.
struct TShownGrid {
    const QAbstractItemModel* Model = nullptr;
    std::vector<TViewColumn> Columns;
    // A cell as the view shows it (a drop-down's description in place of the
    // stored value); none: the model's display text.
    std::function<QString(const QModelIndex& index)> Text;
};

struct TLabFileProtocolOptions {
    // The program's language, the same for the window and kalvuna-tool: the
    // translation file applied (its registered strings give the captions, its
    // element of the report form the form's texts); none or empty: the
    // built-in German texts. Must outlive the returned protocol.
    const TTranslationFile* Language = nullptr;
    // String constants in place of the language's; none, or an empty text:
    // the language's.
    TStringConstLookup StringConst;
    // A stored layout of the measurement grid (columns, order, widths,
    // hidden); empty or missing: the designed widths.
    QString MeasurementLayoutFile;
    QString ProgramVersion;
    QString ProgramDirectory;
    // The window's grids; a grid with a model replaces the document's table
    // (it holds what is typed but not saved yet).
    TShownGrid MeasurementGrid;
    TShownGrid AnswersGrid;
    // The window's address pages: summary lines of a slot (0..2); none: from
    // the document.
    std::function<QStringList(int slot)> AddressSummary;
};

// The texts the tables print, owned beside the input whose Cell functions
// read them; keep it alive as long as the input is used.
class TLabFileProtocol {
public:
    TProtocolInput Input;

    TLabFileProtocol();
    ~TLabFileProtocol();
    TLabFileProtocol(const TLabFileProtocol&) = delete;
    TLabFileProtocol& operator=(const TLabFileProtocol&) = delete;

    struct TTexts;
    std::unique_ptr<TTexts> Texts;
};

// Everything from the open document: measurements with the table-as-shown
// rules, display texts of method and preparation cells as their drop-downs
// show them, designed widths (or the stored layout); address pages, questions,
// hints, comment, finalization, laboratory line, test name and file path.
// A damaged stored layout is passed over, as the grid does.
std::unique_ptr<TLabFileProtocol> ProtocolFromLabFile(const TLabFile& doc,
                                                      const TLabFileProtocolOptions& options = {});

// A table as a view shows it: captions from the model's horizontal header,
// cells as the view shows them, the given visible columns in view order. The
// model must outlive the returned input.
TGridReportInput GridReportFromModel(const TShownGrid& shown);
