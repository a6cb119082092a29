/*
 * Builds the protocol's report forms and hands the finished report to the output function. With
 * measurements alone, one form is built and put out directly. With questions or address pages, Run
 * first lays the grids out to find the paper's direction, then passes on a joined report whose
 * OnAddReports callback builds the real forms. CurrentReport links the steps: BuildGridReport
 * reuses the form it points to or creates one when it is null, and FinishReport sets it back to
 * null. The forms belong to m_forms and must outlive the output of their reports.
 */
#include "protocol.h"

#include <QCoreApplication>
#include <QFileInfo>

TProtocolBuilder::TProtocolBuilder(const TProtocolInput& input, TOutput output)
    : m_input(input), m_output(std::move(output))
{
}

TProtocolBuilder::~TProtocolBuilder() = default;

bool TProtocolBuilder::HasExtraPages() const
{
    if (m_input.QuestionsShown)
        return true;
    for (const TAddressPageInput& page : m_input.AddressPages)
        if (page.Shown)
            return true;
    return false;
}

// A missing lookup and an empty text both lead to the built-in German text.
QString TProtocolBuilder::StringConst(std::string_view name) const
{
    const QString text = m_input.StringConst ? m_input.StringConst(name) : QString();
    return text.isEmpty() ? GermanStringConstText(name) : text;
}

void TProtocolBuilder::Run()
{
    m_forms.clear();
    CurrentReport = nullptr;
    if (!HasExtraPages()) {
        // JoinedReport is null here, so FinishReport puts the report out and frees its form; the
        // returned pointer must not be used.
        BuildGridReport(m_input.Measurements, false);
        return;
    }
    TQRCompositeReport joined;
    joined.PageSize = m_input.Paper ? *m_input.Paper : DefaultPrinterPaper();
    JoinedReport = &joined;
    joined.OnAddReports = [this] { AddReports(); };
    // Must be false while the trial layouts run, because each form takes it over in its context;
    // the real forms then get the final value.
    ProtocolLandscape = false;
    try {
        // One wide grid turns the whole protocol to landscape. The answers are tried only if the
        // measurements fit upright, and on a form of their own, hence the reset of CurrentReport.
        if (BuildGridReport(m_input.Measurements, true)->Landscape()) {
            joined.Orientation = QPageLayout::Landscape;
        } else if (m_input.QuestionsShown) {
            CurrentReport = nullptr;
            if (BuildGridReport(m_input.Answers, true)->Landscape())
                joined.Orientation = QPageLayout::Landscape;
        }
        ProtocolLandscape = joined.Orientation == QPageLayout::Landscape;
        // The preview's title is known before the reports are asked for.
        TQRFormTab* first = m_forms.front().get();
        if (m_input.TranslateWindow)
            m_input.TranslateWindow(first);
        joined.ReportTitle = first->windowTitle();
        m_output(joined);
    } catch (...) {
        // `joined` is a local object, so the pointer to it has to be cleared on this path too
        // before the exception goes on.
        JoinedReport = nullptr;
        CurrentReport = nullptr;
        m_forms.clear();
        throw;
    }
    JoinedReport = nullptr;
    CurrentReport = nullptr;
    // The joined report refers to reports inside these forms, so they are freed only after the
    // output has returned.
    m_forms.clear();
}

void TProtocolBuilder::AddReports()
{
    // May still point to a trial form; without the reset BuildGridReport would reuse that one,
    // which was made before the direction was known.
    CurrentReport = nullptr;
    for (int page = 0; page < static_cast<int>(m_input.AddressPages.size()); ++page)
        BuildAddressReport(page);
    BuildGridReport(m_input.Measurements, false);
    if (m_input.QuestionsShown)
        BuildGridReport(m_input.Answers, false);
}

// With layoutOnly the form is set up but neither filled with header texts nor finished, and
// CurrentReport keeps pointing to it. Otherwise the returned pointer is valid only within a joined
// report.
TQRFormTab* TProtocolBuilder::BuildGridReport(const TGridReportInput& grid, bool layoutOnly)
{
    if (m_input.CommitEdit)
        m_input.CommitEdit(grid);
    // Waiting events are handled here, so other code of the program can run between the commit and
    // the setup of the grid.
    QCoreApplication::processEvents();
    if (!CurrentReport) {
        TReportFormContext context;
        context.HasExtraPages = HasExtraPages();
        context.ProtocolLandscape = ProtocolLandscape;
        context.Finalized = m_input.Finalized;
        context.Paper = m_input.Paper ? *m_input.Paper : DefaultPrinterPaper();
        context.ProgramDirectory = m_input.ProgramDirectory;
        context.FileName = m_input.FileName;
        context.ProgramVersion = m_input.ProgramVersion;
        context.CreatedText = StringConst("Created");
        context.Today = m_input.Today;
        m_forms.push_back(std::make_unique<TQRFormTab>(context));
        CurrentReport = m_forms.back().get();
    }
    TQRFormTab* f = CurrentReport;
    if (m_input.PrintComment)
        f->lblComment->SetCaption(m_input.Comment.join(QLatin1Char('\n')));
    else
        f->bdComment->Enabled = false;
    f->lblHints->SetCaption(m_input.PrintHints ? m_input.Hints.join(QLatin1Char('\n')) : QString());
    f->bdHintSpace->Enabled = m_input.PrintHints;
    f->bdHint->Enabled = m_input.PrintHints;
    f->SetupGridReport(&grid);
    if (layoutOnly)
        return f;
    LoadHeaderTexts();
    f->lblRName->SetCaption(m_input.TestName);
    f->lblLName->SetCaption(m_input.LabLine);
    // The answers are recognized by address, so callers must pass the input's own member; a copy
    // would be printed like measurements.
    if (&grid == &m_input.Answers) {
        f->laTitel->SetCaption(StringConst("Fragen_und_Antworten"));
        f->KeepTitleCaption = true;
        for (TQRBand* b : {f->bdSignatures, f->bdComment, f->bdHint})
            b->Enabled = false;
        for (TQRLabel* l : {f->lblL1, f->lblL2, f->lblL3, f->lblR1, f->lblR2, f->lblR3})
            l->Enabled = false;
    }
    f->bdComment->ParentBand = m_input.OrvLayout ? f->bdTitle : f->bdHint;
    FinishReport();
    return f;
}

void TProtocolBuilder::BuildAddressReport(int page)
{
    const TAddressPageInput& input = m_input.AddressPages.at(static_cast<size_t>(page));
    if (!input.Shown)
        return;
    TReportFormContext context;
    context.Finalized = m_input.Finalized;
    context.FileName = m_input.FileName;
    context.ProgramVersion = m_input.ProgramVersion;
    context.CreatedText = StringConst("Created");
    context.Today = m_input.Today;
    m_forms.push_back(std::make_unique<TQRFormTab>(context));
    TQRFormTab* f = m_forms.back().get();
    CurrentReport = f;
    // Depends on the second and third page only and is the same for each address form: with just
    // the first page shown it is false, with the first and third it is true for both.
    f->KeepColumnTitles = m_input.AddressPages[1].Shown || m_input.AddressPages[2].Shown;
    for (TQRBand* b : {f->bdHintSpace, f->bdHint, f->bdSignatures, f->bdComment})
        b->Enabled = false;
    f->SetupAddressReport(input.Caption, input.SummaryLines);
    f->AddressMode = true;
    f->QuickReportTab->Prepare();
    f->lblRName->SetCaption(m_input.TestName);
    f->lblLName->SetCaption(m_input.LabLine);
    FinishReport();
}

void TProtocolBuilder::FinishReport()
{
    TQRFormTab* f = CurrentReport;
    // Translating the form may replace the title, so the caption is saved first and put back where
    // KeepTitleCaption is set.
    const QString title = f->laTitel->Caption();
    if (m_input.TranslateWindow)
        m_input.TranslateWindow(f);
    if (f->KeepTitleCaption)
        f->laTitel->SetCaption(title);
    f->QuickReportTab->ReportTitle = f->windowTitle();
    if (JoinedReport) {
        f->QuickReportTabStartPage();
        JoinedReport->Reports.append(f->QuickReportTab);
        QCoreApplication::processEvents();
        // Overwritten with each report added, so the last one names the joined report.
        JoinedReport->ReportTitle = f->QuickReportTab->ReportTitle;
        CurrentReport = nullptr;
        return;
    }
    CurrentReport = nullptr;
    // Frees the form when the function is left, even if the output throws. The report belongs to
    // the form, so it can't be freed before the call.
    struct TFree {
        TProtocolBuilder* b;
        TQRFormTab* f;
        ~TFree() { std::erase_if(b->m_forms, [this](const auto& p) { return p.get() == f; }); }
    } freeForm{this, f};
    m_output(*f->QuickReportTab);
}

void TProtocolBuilder::LoadHeaderTexts()
{
    TQRFormTab* f = CurrentReport;
    const auto fill = [](const QStringList& lines, std::initializer_list<TQRLabel*> labels) {
        int i = 0;
        for (TQRLabel* l : labels) {
            QString text;
            if (i < lines.size()) {
                const QString& line = lines[i];
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                // Cuts at the first equals sign: `L1=a=b` gives `a=b`, and a line without one is
                // taken whole. At most 200 characters are kept.
                text = (eq >= 0 ? line.mid(eq + 1) : line).left(200);
            }
            // Labels without a line get an empty caption; lines beyond the third are ignored.
            l->SetCaption(text);
            ++i;
        }
    };
    fill(m_input.HeaderLeft, {f->lblL1, f->lblL2, f->lblL3});
    fill(m_input.HeaderRight, {f->lblR1, f->lblR2, f->lblR3});
}

void ShowProtocolPreview(const TProtocolInput& input, QWidget* parent, QSize* size)
{
    // Printed to a file, the protocol is named after its lab file.
    const QString documentName = QFileInfo(input.FileName).fileName();
    TProtocolBuilder builder(input, [parent, documentName, size](TPrintableReport& report) {
        PreviewReport(report, parent, documentName, size);
    });
    builder.Run();
}

int WriteProtocolPdf(const TProtocolInput& input, const QString& path)
{
    int pages = 0;
    // Run calls the output once, for the single or the joined report, so the page count is
    // assigned and not added up.
    TProtocolBuilder builder(input, [&](TPrintableReport& report) { pages = WriteReportPdf(report, path); });
    builder.Run();
    return pages;
}
