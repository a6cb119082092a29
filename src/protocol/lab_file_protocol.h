#pragma once

// Fills the protocol's input from an open lab file, without a window: the
// tables as the entry views show them, the address summaries, the questions
// and answers, hints, comment and the header texts. The window uses the same
// filling and puts the tables its grids show in place of the document's.

#include "protocol.h"
#include "shown_table.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TLabFile;
class TTranslationFile;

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
    // The tables the window's grids show; one given replaces the document's
    // table (it holds what is typed but not saved yet).
    std::optional<TShownTable> MeasurementTable;
    std::optional<TShownTable> AnswersTable;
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

// The measurement table as the entry view shows it from the document: the
// table-as-shown rules, display texts of method and preparation cells as
// their drop-downs show them, captions in the options' language, designed
// widths after the grid's best fit or those of the stored layout.
TShownTable ShownMeasurementTable(const TLabFile& doc, const TLabFileProtocolOptions& options = {});

// A shown table as the protocol prints it: captions, widths, right-aligned
// columns as number columns, display texts.
TGridReportInput GridReportFromShownTable(TShownTable table);
