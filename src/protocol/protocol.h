#pragma once

// Building the input protocol: one report per shown page of the window
// (address pages 1 to 3, measurements, questions and answers), previewed
// alone or joined with running page numbers, printed or written as PDF.

#include "qr_form_tab.h"
#include "string_consts.h"

#include <QDate>
#include <QPageSize>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSize;
class QWidget;

struct TAddressPageInput {
    bool Shown = false;
    QString Caption;             // the tab's caption: the report's heading
    QStringList SummaryLines;    // the page's summary lines ("Label:Value")
};

// Everything the protocol reads from the window and the open lab file.
struct TProtocolInput {
    TGridReportInput Measurements;          // the measurement table as shown
    bool QuestionsShown = false;
    TGridReportInput Answers;               // the questions table as shown
    std::array<TAddressPageInput, 3> AddressPages;

    bool Finalized = false;                 // finalization state when the columns are laid out
    QString TestName;                       // name of the proficiency test
    QString LabLine;                        // the laboratory line of the window
    QString FileName;                       // the lab file's full path
    QStringList Hints;                      // lines of the organizer's hints
    QStringList Comment;                    // lines of the organizer's comment
    bool PrintHints = false;
    bool PrintComment = false;
    bool OrvLayout = false;                 // comment and signatures right after the title
    QStringList HeaderLeft;                 // lines of section "PROTOKOLL LINKS", in file order
    QStringList HeaderRight;                // lines of section "PROTOKOLL RECHTS"

    QString ProgramVersion;
    QString ProgramDirectory;               // holds the logo
    std::optional<QPageSize> Paper;         // none: the default printer's paper (A4 without printer)
    QDate Today = QDate::currentDate();

    // String constants by item name; none, or an empty text: the German one.
    TStringConstLookup StringConst;
    // Translates a report form like every window (by the names of its parts).
    std::function<void(QWidget* form)> TranslateWindow;
    // Commits an open cell edit of the given table before it is read.
    std::function<void(const TGridReportInput& grid)> CommitEdit;
};

// Builds the protocol's reports. `Output` receives the finished protocol (one
// report, or the joined one) and previews, prints or writes it; all forms are
// freed when Run returns.
class TProtocolBuilder {
public:
    using TOutput = std::function<void(TPrintableReport& report)>;

    TProtocolBuilder(const TProtocolInput& input, TOutput output);
    ~TProtocolBuilder();

    // The protocol command.
    void Run();

    bool HasExtraPages() const;
    // True when the last joined protocol was laid out landscape.
    bool ProtocolLandscape = false;

    TQRFormTab* BuildGridReport(const TGridReportInput& grid, bool layoutOnly);
    void BuildAddressReport(int page);
    void FinishReport();
    void LoadHeaderTexts();

    TQRFormTab* CurrentReport = nullptr;
    TQRCompositeReport* JoinedReport = nullptr;
    // Every form built during Run, in the order of building.
    const std::vector<std::unique_ptr<TQRFormTab>>& Forms() const { return m_forms; }

private:
    void AddReports();
    QString StringConst(std::string_view name) const;

    const TProtocolInput& m_input;
    TOutput m_output;
    std::vector<std::unique_ptr<TQRFormTab>> m_forms;
};

// The protocol command of the window: preview modal to `parent`, printing
// from there.
// `size`: the preview window's size, as PreviewReport takes and gives it.
void ShowProtocolPreview(const TProtocolInput& input, QWidget* parent, QSize* size = nullptr);
// The same protocol as a PDF file (through the safe file replace); returns
// its number of pages. Throws EKalvunaError when nothing can be written.
int WriteProtocolPdf(const TProtocolInput& input, const QString& path);
