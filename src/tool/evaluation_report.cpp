/*
 * Writes an evaluated round as PDF: either one document with a title page, a report per group and
 * a report per laboratory, or one document per laboratory. A builder first collects page
 * descriptions of plain text, columns and rows, then turns each into a print report and hands them
 * together to the PDF writer. Table rows and charts are painted by callbacks that the report
 * engine calls later, so they read the builder's pages and the evaluation itself, and both must
 * stay alive and in place until writing has ended. Shaping text is the costly part, so shaped
 * texts are cached per font and drawn in batches.
 */
#include "evaluation_report.h"

#include "errors.h"
#include "report_engine.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

const QString kArial = QStringLiteral("Arial");

// Scores beyond this are drawn cut off at the chart's edge, their value
// written on the bar, so that one gross outlier does not flatten the rest.
constexpr double kChartScoreLimit = 8;

// Group separators are left out because the comma and the point swap roles between the two
// languages: 1234.5 comes out as "1234,5" in German and "1234.5" in English, never with a second
// separator that could be misread.
QLocale ReportLocale(TReportLanguage language)
{
    QLocale locale(language == TReportLanguage::English ? QLocale::English : QLocale::German);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// Four significant digits, not four decimals: 0.0123456 becomes 0.01235, and a large value such as
// 123456 comes out in exponent form.
QString Figure(double value, TReportLanguage language) { return ReportLocale(language).toString(value, 'g', 4); }

// A missing score gives an empty string, which ends up as an empty cell. The text is rounded
// (2.996 prints as 3.00), so a judgement must be taken from the result and not be derived from
// this text.
QString Score(const std::optional<double>& score, TReportLanguage language)
{
    return score ? ReportLocale(language).toString(*score, 'f', 2) : QString();
}

QString ScoreName(TScoreKind kind) { return kind == TScoreKind::ZPrime ? QStringLiteral("z′") : QStringLiteral("z"); }

// Width is the whole column including a gap: captions and cells use Width - 6, and the next column
// starts Width further right.
struct TColumn {
    QString Caption;
    int Width = 60;
    TLabelAlign Align = TLabelAlign::Left;
};

// A text shaped once: its glyphs on one line, the baseline at the font's
// ascent below the top, and its width.
struct TShapedText {
    QList<QGlyphRun> Runs;
    double Width = 0;
};

// Line breaks become spaces and wrapping is off, so a single line holds the whole text. Its
// position is set to the origin before the layout ends; that makes the glyph positions relative to
// the text's top left corner, which TGlyphBatch::Add relies on when it moves them. If no line
// results, the text has no glyphs and width 0.
TShapedText ShapeText(const QFont& font, const QString& text)
{
    QTextLayout layout(PrintableText(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    TShapedText shaped;
    if (line.isValid()) {
        shaped.Runs = line.glyphRuns();
        shaped.Width = line.naturalTextWidth();
    }
    return shaped;
}

// The texts of the tables, shaped once each: codes, units, measurands,
// scores and judgements come back thousands of times, and shaping is most of
// what a short text costs. Results typed are mostly unique; the store is
// emptied when it grows large.
class TShapedTexts {
public:
    explicit TShapedTexts(const QFont& font) : m_font(font) {}

    // The reference holds only until the next call of Get or Fitting, since an insertion may move
    // the entries or empty the store. Callers therefore use or copy the shaped text before they
    // ask for another.
    const TShapedText& Get(const QString& text)
    {
        if (const auto found = m_texts.constFind(text); found != m_texts.constEnd())
            return *found;
        // The check comes before the insertion, so the text just inserted is not wiped before its
        // reference is returned.
        if (m_texts.size() >= kLimit)
            m_texts.clear();
        return *m_texts.insert(text, ShapeText(m_font, text));
    }

    // The text as it fits `width`: shortened in the middle where it is wider.
    const TShapedText& Fitting(const QString& text, double width)
    {
        // The full text is shaped and cached even where it turns out too wide. The shortened form
        // is cached under its own wording, so different widths of one text do not collide, but the
        // shortening itself is worked out again on every call.
        const TShapedText& whole = Get(text);
        if (whole.Width <= width)
            return whole;
        // The same replacements as in ShapeText, so that the shortening measures the characters
        // that will be drawn.
        const QString line = PrintableText(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return Get(QFontMetricsF(m_font).elidedText(line, Qt::ElideMiddle, width));
    }

private:
    // Counted per font, as every TShapedTexts has its own table.
    static constexpr qsizetype kLimit = 20000;
    QFont m_font;
    QHash<QString, TShapedText> m_texts;
};

// Shaped texts for any number of fonts (the chart's codes take a size from
// the number of bars).
class TShapedTextStore {
public:
    // The cache for a font is made at its first use and looked up by the font's key, so equal
    // fonts created separately share one. The returned reference stays good for the life of the
    // store, because later fonts do not move the caches already there.
    TShapedTexts& For(const QFont& font)
    {
        std::unique_ptr<TShapedTexts>& texts = m_fonts[font.key()];
        if (!texts)
            texts = std::make_unique<TShapedTexts>(font);
        return *texts;
    }

private:
    std::map<QString, std::unique_ptr<TShapedTexts>> m_fonts;
};

// Glyphs gathered by font and drawn as one text item each: the PDF writer
// writes a text object with its colour and font for every item, so a table
// row or a chart's codes go out as one instead of one per cell.
class TGlyphBatch {
public:
    // One text can consist of several runs when some characters come from a substitute font, so
    // each run is added to the part with its own font. `topLeft` is the corner of the line and not
    // its baseline, as the positions already contain the ascent. Glyphs and positions grow
    // together and must stay equally long. The batch copies what it needs, so the shaped text may
    // vanish afterwards.
    void Add(const TShapedText& text, const QPointF& topLeft)
    {
        for (const QGlyphRun& run : text.Runs) {
            const QRawFont font = run.rawFont();
            auto part = std::find_if(m_parts.begin(), m_parts.end(), [&](const TPart& p) { return p.Font == font; });
            if (part == m_parts.end())
                part = m_parts.insert(m_parts.end(), TPart{font, {}, {}});
            part->Glyphs += run.glyphIndexes();
            for (const QPointF& at : run.positions())
                part->Positions.push_back(at + topLeft);
        }
    }

    // The positions were made absolute in Add, hence the origin (0, 0) here. The colour is that of
    // the painter's pen at this moment, so one batch has one colour.
    void Draw(QPainter& painter) const
    {
        for (const TPart& part : m_parts) {
            QGlyphRun run;
            run.setRawFont(part.Font);
            run.setGlyphIndexes(part.Glyphs);
            run.setPositions(part.Positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }

private:
    struct TPart {
        QRawFont Font;
        QList<quint32> Glyphs;
        QList<QPointF> Positions;
    };
    std::vector<TPart> m_parts;
};

// One table report: heading, lines of figures, an optional chart, the table
// and the lines below it.
struct TTablePage {
    // Heading, Info and Summary may hold several lines, separated by line breaks.
    QString Heading;
    QString Info;
    // Set only for an evaluated group; null leaves out the chart band. It points into the
    // evaluation and is read again while printing.
    const TSetEvaluation* Chart = nullptr;
    std::vector<TColumn> Columns;
    // Cells belong to Columns by index. Without rows neither the header nor the detail band is
    // made, as on the title page.
    std::vector<QStringList> Rows;
    QString Summary;
};

// One result of a laboratory: scored (or usable) or left out.
struct TLabEntry {
    const TSetEvaluation* Set = nullptr;
    // Exactly one of Scored and LeftOut is set. AddLaboratoryPage depends on it: where Scored is
    // null it dereferences LeftOut.
    const TScoredResult* Scored = nullptr;
    const TLeftOutResult* LeftOut = nullptr;
};

// Declared ahead because the chart callback in TReportBuilder calls it, while its definition
// follows further down.
void PaintChart(QPainter& painter, const QRectF& rect, const TSetEvaluation& set, TReportLanguage language,
                TShapedTextStore& texts);

// Used in three steps: add the pages, call Report(), write the result while the builder still
// exists. The callbacks hold pointers to its pages, caches and row data, so a builder must not be
// copied or moved once reports are built.
class TReportBuilder {
public:
    explicit TReportBuilder(const TEvaluationReportInfo& info) : m_info(info)
    {
        m_composite.ReportTitle = info.RoundName;
    }

    QString Tr(const char* german, const char* english) const { return ReportText(german, english, m_info.Language); }

    // The first page, made of text only: it has no columns, rows or chart, so everything goes into
    // Info.
    void AddTitlePage(const TRoundEvaluation& round)
    {
        TTablePage& page = m_pages.emplace_back();
        page.Heading = Tr("Auswertung des Ringversuchs", "Evaluation of the proficiency test");
        QStringList lines;
        lines << m_info.RoundName << QString();
        lines << Tr("Datum der Auswertung: %1", "Date of evaluation: %1")
                     .arg(m_info.Date.toString(m_info.Language == TReportLanguage::English ? QStringLiteral("yyyy-MM-dd")
                                                                                        : QStringLiteral("dd.MM.yyyy")));
        lines << Tr("Lab-Dateien: %1, ausgewertete Laboratorien: %2, Probe × Messgröße: %3",
                    "Lab files: %1, laboratories evaluated: %2, sample × measurand: %3")
                     .arg(m_info.Files)
                     .arg(m_info.Laboratories)
                     .arg(round.Sets.size());
        lines << QString();
        // This and the following lines are fixed wording; nothing here calculates by them. If the
        // evaluation's rules change, the text has to change too. As an example of the formulas: s*
        // = 2 and p = 16 give u(x_pt) = 1.25 · 2/4 = 0.625, which is more than 0.3 · 2 = 0.6, so
        // z′ judges.
        lines << Tr("Zugewiesener Wert x_pt und σ_pt aus der Vorgabe des Veranstalters oder nach Algorithmus A "
                    "(robuster Mittelwert x*, robuste Standardabweichung s*, σ_pt = s*, u(x_pt) = 1,25 s*/√p).",
                    "Assigned value x_pt and σ_pt as given by the organizer or by Algorithm A (robust mean x*, "
                    "robust standard deviation s*, σ_pt = s*, u(x_pt) = 1.25 s*/√p).");
        lines << Tr("z = (x − x_pt)/σ_pt; z′ = (x − x_pt)/√(σ_pt² + u²(x_pt)), bewertet statt z, wo u(x_pt) > 0,3 σ_pt; "
                    "ζ = (x − x_pt)/√(u²(x) + u²(x_pt)), u(x) = |x|·U/(100·k), k = %1.",
                    "z = (x − x_pt)/σ_pt; z′ = (x − x_pt)/√(σ_pt² + u²(x_pt)), judging in place of z where "
                    "u(x_pt) > 0.3 σ_pt; ζ = (x − x_pt)/√(u²(x) + u²(x_pt)), u(x) = |x|·U/(100·k), k = %1.")
                     .arg(Figure(m_info.CoverageFactor, m_info.Language));
        // The limits 2 and 3 stand here as text and again as lines in PaintChart, and the two must
        // agree. The judgements themselves come ready with the results.
        lines << Tr("|Score| ≤ 2: zufriedenstellend; 2 < |Score| < 3: fraglich; |Score| ≥ 3: nicht zufriedenstellend.",
                    "|score| ≤ 2: satisfactory; 2 < |score| < 3: questionable; |score| ≥ 3: unsatisfactory.");
        lines << Tr("Zensierte Werte („<“, „<<“, „>“) gehen nicht in die Statistik ein.",
                    "Censored values (\"<\", \"<<\", \">\") take no part in the statistics.");
        if (!m_info.NotFinalized.isEmpty()) {
            lines << QString();
            lines << Tr("Nicht abgeschlossen (mit * markiert): %1", "Not finalized (marked *): %1")
                         .arg(m_info.NotFinalized.join(QStringLiteral(", ")));
        }
        if (!m_info.LeftOutNotFinalized.isEmpty()) {
            lines << QString();
            lines << Tr("Nicht abgeschlossen, nicht ausgewertet: %1", "Not finalized, not evaluated: %1")
                         .arg(m_info.LeftOutNotFinalized.join(QStringLiteral(", ")));
        }
        if (!m_info.LeftOutFiles.isEmpty()) {
            lines << QString() << Tr("Ausgelassene Dateien:", "Files left out:");
            lines << m_info.LeftOutFiles;
        }
        page.Info = lines.join(QLatin1Char('\n'));
    }

    // Adds the report of one group. `set` must outlive the builder's output, since its address is
    // kept for the chart. Groups that are not evaluated get a page as well, with the reason in
    // place of the figures and a table of laboratory and result only.
    void AddSetPage(const TSetEvaluation& set)
    {
        const TReportLanguage language = m_info.Language;
        TTablePage& page = m_pages.emplace_back();
        page.Heading = SetName(set);
        QStringList lines;
        // Both texts are passed to one arg() call, which replaces the markers in a single pass. In
        // chained calls a "%2" inside the column's name would be taken for a marker. The figures
        // below are joined in the same way.
        lines << Tr("Ergebnisspalte: %1, Einheit: %2", "Result column: %1, unit: %2")
                     .arg(set.ValueColumn, set.Unit.isEmpty() ? QStringLiteral("–") : set.Unit);
        if (set.Robust) {
            lines << Tr("Algorithmus A: x* = %1, s* = %2, p = %3, Iterationen: %4",
                        "Algorithm A: x* = %1, s* = %2, p = %3, iterations: %4")
                         .arg(Figure(set.Robust->XStar, language), Figure(set.Robust->SStar, language))
                         .arg(set.P)
                         .arg(set.Robust->Iterations);
            if (!set.Robust->Converged)
                lines << Tr("Algorithmus A hat nach %1 Iterationen nicht konvergiert.",
                            "Algorithm A did not converge within %1 iterations.")
                             .arg(set.Robust->Iterations);
        } else {
            lines << QStringLiteral("p = %1").arg(set.P);
        }
        // Printed only beside an evaluation; a group that is not evaluated shows
        // NotEvaluatedReason further down instead.
        if (!set.NoRobustReason.isEmpty() && set.Evaluated)
            lines << set.NoRobustReason;
        if (set.Evaluated) {
            lines << QStringLiteral("x_pt = %1 (%2), u(x_pt) = %3 (%4), σ_pt = %5 (%6)")
                         .arg(Figure(set.XPt, language), Source(set.XPtSource), Figure(set.UXPt, language),
                              Source(set.UXPtSource), Figure(set.SigmaPt, language), Source(set.SigmaPtSource));
            lines << (set.Judging == TScoreKind::ZPrime
                          ? Tr("Es bewertet z′, weil u(x_pt) > 0,3 σ_pt.", "z′ judges, as u(x_pt) > 0.3 σ_pt.")
                          : Tr("Es bewertet z (u(x_pt) ≤ 0,3 σ_pt).", "z judges (u(x_pt) ≤ 0.3 σ_pt)."));
            page.Chart = &set;
        } else {
            lines << set.NotEvaluatedReason;
        }
        page.Info = lines.join(QLatin1Char('\n'));

        // With every optional column the widths add up to 110 + 130 + 3 · 70 + 170 = 620. A new
        // column has to fit the page beside them.
        page.Columns = {{Tr("Labor", "Laboratory"), 110}, {Tr("Ergebnis", "Result"), 130, TLabelAlign::Right}};
        if (set.Evaluated) {
            page.Columns.push_back({QStringLiteral("z"), 70, TLabelAlign::Right});
            // The conditions for z′ and ζ are repeated in the row loop below and must stay the
            // same in both places, or cells slide under the wrong caption. A group judged by z
            // with uncertainties has five columns: laboratory, result, z, ζ and judgement.
            if (set.Judging == TScoreKind::ZPrime)
                page.Columns.push_back({QStringLiteral("z′"), 70, TLabelAlign::Right});
            if (set.HasZeta)
                page.Columns.push_back({QStringLiteral("ζ"), 70, TLabelAlign::Right});
            page.Columns.push_back({Tr("Bewertung", "Judgement"), 170});
        }
        for (const TScoredResult& s : set.Scored) {
            QStringList row{LabName(*s.Result), s.Result->Typed};
            if (set.Evaluated) {
                row << Score(s.Z, language);
                if (set.Judging == TScoreKind::ZPrime)
                    row << Score(s.ZPrime, language);
                if (set.HasZeta)
                    row << Score(s.Zeta, language);
                row << (s.Judgement ? JudgementText(*s.Judgement, language) : QString());
            }
            page.Rows.push_back(row);
        }
        QStringList below;
        for (const TLeftOutResult& left : set.LeftOut)
            below << LeftOutLine(left, set);
        if (!below.isEmpty())
            page.Summary = Tr("Nicht in der Statistik:", "Not in the statistics:") + QLatin1Char('\n') +
                           below.join(QLatin1Char('\n'));
    }

    // Adds the report of one laboratory across all groups. `entries` is only read during this
    // call, but the page copies its texts, so the vector may go away afterwards.
    void AddLaboratoryPage(const QString& code, const std::vector<TLabEntry>& entries)
    {
        const TReportLanguage language = m_info.Language;
        TTablePage& page = m_pages.emplace_back();
        page.Heading = Tr("Laboratorium %1: Ergebnisse und Bewertung", "Laboratory %1: results and judgement").arg(code);
        page.Info = m_info.RoundName;
        if (m_info.NotFinalized.contains(code))
            page.Info += QLatin1Char('\n') + Tr("Die Lab-Datei ist nicht abgeschlossen.", "The lab file is not finalized.");
        // There is a single score column although the kind of judging score may change from group
        // to group, so each cell names its score, as in "z′ = 1.25". The widths add up to 660.
        page.Columns = {{Tr("Probe", "Sample"), 90},
                        {Tr("Messgröße", "Measurand"), 155},
                        {Tr("Ergebnis", "Result"), 80, TLabelAlign::Right},
                        {Tr("Einheit", "Unit"), 55},
                        {Tr("Score", "Score"), 75, TLabelAlign::Right},
                        {QStringLiteral("ζ"), 55, TLabelAlign::Right},
                        {Tr("Bewertung", "Judgement"), 150}};
        for (const TLabEntry& entry : entries) {
            const TSetEvaluation& set = *entry.Set;
            const QString sample = set.SampleCode.isEmpty() ? set.SampleName : set.SampleCode;
            const QString measurand = set.ValueColumn.isEmpty() ? set.Measurand
                                                                : set.Measurand + QStringLiteral(" (") + set.ValueColumn + QLatin1Char(')');
            // Judging, Zeta and Judgement may each be empty, for example in a group without
            // scores; the cells then stay empty while the result is still listed.
            if (const TScoredResult* s = entry.Scored) {
                page.Rows.push_back({sample, measurand, s->Result->Typed, set.Unit,
                                     s->Judging ? ScoreName(set.Judging) + QStringLiteral(" = ") + Score(s->Judging, language)
                                                : QString(),
                                     Score(s->Zeta, language),
                                     s->Judgement ? JudgementText(*s->Judgement, language) : QString()});
            } else {
                // A left-out result shows its own unit and not that of the group, since a
                // differing unit may be the very reason it was left out. The reason takes the
                // place of the judgement.
                const TLeftOutResult& left = *entry.LeftOut;
                QString why = LeftOutText(left.Reason, language);
                if (left.Reason == TLeftOutReason::Censored)
                    why += QStringLiteral(": ") + CensoredText(left.Censored, language);
                page.Rows.push_back({sample, measurand, left.Result->Typed, left.Result->Unit.trimmed(), QString(),
                                     QString(), why});
            }
        }
    }

    // Builds reports only for pages that have none yet: m_reports and m_pages run in parallel by
    // index, so a second call adds just the new pages. The returned composite belongs to the
    // builder.
    TPrintableReport& Report()
    {
        // The list is cleared before it is filled, so calling this more than once does not print
        // reports twice. It reads m_reports when called, which is why it can be set before the
        // loop below has filled them.
        m_composite.OnAddReports = [this] {
            m_composite.Reports.clear();
            for (TQuickRep* report : m_reports)
                m_composite.Reports.push_back(report);
        };
        for (std::size_t i = m_reports.size(); i < m_pages.size(); ++i)
            m_reports.push_back(BuildReport(m_pages[i]));
        return m_composite;
    }

    // Code "S1", name "Water" and measurand "Lead" give "S1 (Water) – Lead". A name equal to the
    // code is not repeated, and without a code the name stands alone: "Water – Lead".
    static QString SetName(const TSetEvaluation& set)
    {
        QString sample = set.SampleCode;
        if (!set.SampleName.isEmpty() && set.SampleName != set.SampleCode)
            sample = sample.isEmpty() ? set.SampleName : sample + QStringLiteral(" (") + set.SampleName + QLatin1Char(')');
        return sample + QStringLiteral(" – ") + set.Measurand;
    }

private:
    // The last text serves figures without a source, which keep the 0 they start with in
    // TSetEvaluation.
    QString Source(TFigureSource source) const
    {
        switch (source) {
        case TFigureSource::Assigned:
            return Tr("vorgegeben", "given");
        case TFigureSource::Data:
            return Tr("aus den Daten", "from the data");
        case TFigureSource::None:
            break;
        }
        return Tr("nicht angegeben, als 0 genommen", "not given, taken as 0");
    }

    // The star is the mark that the title page explains beside its list of laboratories that are
    // not finalized. The chart writes the bare code without it.
    QString LabName(const TRoundResult& result) const
    {
        return result.Finalized ? result.LabCode : result.LabCode + QStringLiteral(" *");
    }

    QString LeftOutLine(const TLeftOutResult& left, const TSetEvaluation& set) const
    {
        QString line = LabName(*left.Result) + QStringLiteral(": ") + left.Result->Typed + QStringLiteral(" – ") +
                       LeftOutText(left.Reason, m_info.Language);
        // What a censored value says about the laboratory is added only where both x_pt and σ_pt
        // have a source, as it is a comparison with these figures.
        if (left.Reason == TLeftOutReason::Censored && set.SigmaPtSource != TFigureSource::None &&
            set.XPtSource != TFigureSource::None)
            line += QStringLiteral(", ") + CensoredText(left.Censored, m_info.Language);
        if (left.Reason == TLeftOutReason::OtherUnit)
            line += QStringLiteral(" (") + left.Result->Unit.trimmed() + QLatin1Char(')');
        return line;
    }

    // Makes the print report for one page. `page` must be the element inside m_pages: the
    // callbacks capture it by reference and use it long after this method has returned. The report
    // is created with m_owner as its owner and is not deleted here.
    TQuickRep* BuildReport(const TTablePage& page)
    {
        auto* report = new TQuickRep(&m_owner);
        report->ReportTitle = m_info.RoundName;
        // The title page has no rows, and a group may have none either, so such a report would
        // otherwise count as empty.
        report->PrintIfEmpty = true;
        report->MarginLeft = 15;
        report->MarginRight = 15;
        report->MarginTop = 15;
        report->MarginBottom = 12;

        TQRBand* title = report->AddBand(TBandKind::Title, QStringLiteral("Title"), 40);
        auto* heading = new TQRLabel(QStringLiteral("Heading"), title);
        heading->FullWidth = true;
        heading->Height = 24;
        heading->Stretch = true;
        heading->SetFont(ReportFontPt(kArial, 12, true));
        heading->SetCaption(page.Heading);
        // The bands are chained through ParentBand: the info follows the title and the chart
        // follows the info. Heading and info may stretch with their text, so what follows cannot
        // have a fixed place on the page.
        TQRBand* infoBand = report->AddBand(TBandKind::Child, QStringLiteral("Info"), 20);
        infoBand->ParentBand = title;
        auto* info = new TQRLabel(QStringLiteral("Info"), infoBand);
        info->FullWidth = true;
        info->Top = 2;
        info->Height = 14;
        info->Stretch = true;
        info->SetFont(ReportFontPt(kArial, 8));
        info->SetCaption(page.Info);

        if (page.Chart) {
            TQRBand* chartBand = report->AddBand(TBandKind::Child, QStringLiteral("Chart"), 330);
            chartBand->ParentBand = infoBand;
            auto* chart = new TQRLabel(QStringLiteral("Chart"), chartBand);
            chart->FullWidth = true;
            chart->Top = 8;
            // 8 above and 314 for the drawing leave 8 below in the band of 330.
            chart->Height = 314;
            const TSetEvaluation* set = page.Chart;
            const TReportLanguage language = m_info.Language;
            TShapedTextStore* texts = &m_chartTexts;
            // Pointers and the language are captured by value, since the local variables are gone
            // when the chart is painted. All charts of the builder share m_chartTexts, so a
            // laboratory's code is shaped once per font size and not once per chart.
            chart->Drawing = [set, language, texts](QPainter& painter, const QRectF& rect) {
                PaintChart(painter, rect, *set, language, *texts);
            };
        }

        // Number of rows handed out so far, shared by the callbacks below and kept alive by them.
        // With three rows OnNeedData returns true at 1, 2 and 3 and then false; while the count is
        // 1, Rows[0] is drawn.
        auto row = std::make_shared<std::size_t>(0);
        if (!page.Rows.empty()) {
            TQRBand* header = report->AddBand(TBandKind::ColumnHeader, QStringLiteral("Header"), 18);
            header->Color = QColor(225, 225, 225);
            int left = 0;
            for (std::size_t c = 0; c < page.Columns.size(); ++c) {
                const TColumn& column = page.Columns[c];
                auto* l = new TQRLabel(QStringLiteral("Cell%1").arg(c), header);
                l->Left = left;
                l->Top = 2;
                // The 6 units between columns appear again in the drawing of the rows; both must
                // match for captions to line up with their cells.
                l->Width = column.Width - 6;
                l->Height = 14;
                l->Alignment = column.Align;
                l->ElideMiddle = true;
                l->Transparent = true;
                l->SetFont(ReportFontPt(kArial, 8, true));
                l->SetCaption(column.Caption);
                left += column.Width;
            }
            // A row is drawn as one text item rather than a label per cell:
            // the tables hold most of a round's report.
            TQRBand* detail = report->AddBand(TBandKind::Detail, QStringLiteral("Detail"), 15);
            auto* cells = new TQRLabel(QStringLiteral("Row"), detail);
            cells->FullWidth = true;
            cells->Top = 1;
            cells->Height = 14;
            cells->Transparent = true;
            TShapedTexts* shaped = &m_tableTexts;
            cells->Drawing = [row, shaped, &page](QPainter& painter, const QRectF& rect) {
                // Needs a count of at least 1, that is, OnNeedData must have returned true before
                // a row is drawn. At 0 the unsigned subtraction would wrap around.
                const QStringList& values = page.Rows[*row - 1];
                TGlyphBatch batch;
                double left = rect.left();
                for (std::size_t c = 0; c < page.Columns.size(); ++c) {
                    const TColumn& column = page.Columns[c];
                    const double width = column.Width - 6;
                    // value() gives an empty text for a cell the row does not have, so a short row
                    // leaves blanks. The reference is used up within this pass, before the next
                    // Fitting can invalidate it.
                    const TShapedText& text = shaped->Fitting(values.value(static_cast<qsizetype>(c)), width);
                    // For a right-aligned column of 130 that starts at 110, the usable width is
                    // 124; a text 40 wide begins at 110 + 124 - 40 = 194.
                    const double x = column.Align == TLabelAlign::Right    ? left + width - text.Width
                                     : column.Align == TLabelAlign::Center ? left + (width - text.Width) / 2
                                                                           : left;
                    batch.Add(text, QPointF(x, rect.top()));
                    left += column.Width;
                }
                batch.Draw(painter);
            };
        }
        // Starts again at the first row each time the report is run; without it a second run would
        // find the rows already used up.
        report->OnBeforePrint = [row] { *row = 0; };
        // Set for pages without rows too, where it returns false at once.
        report->OnNeedData = [row, &page]() {
            if (*row >= page.Rows.size())
                return false;
            ++*row;
            return true;
        };
        if (!page.Summary.isEmpty()) {
            TQRBand* summary = report->AddBand(TBandKind::Summary, QStringLiteral("Summary"), 24);
            auto* text = new TQRLabel(QStringLiteral("Summary"), summary);
            text->FullWidth = true;
            text->Top = 8;
            text->Height = 14;
            text->Stretch = true;
            text->SetFont(ReportFontPt(kArial, 8));
            text->SetCaption(page.Summary);
        }

        TQRBand* footer = report->AddBand(TBandKind::PageFooter, QStringLiteral("Footer"), 18);
        auto* round = new TQRLabel(QStringLiteral("Round"), footer);
        round->Top = 4;
        round->Width = 500;
        round->ElideMiddle = true;
        round->SetFont(ReportFontPt(kArial, 7));
        round->SetCaption(m_info.RoundName);
        auto* number = new TQRLabel(QStringLiteral("Page"), footer);
        number->Top = 4;
        number->Width = 120;
        number->AlignToBand = true;
        number->Alignment = TLabelAlign::Right;
        number->SetFont(ReportFontPt(kArial, 7));
        const QString pageText = Tr("Seite %1", "Page %1");
        // The number is known only while the page is being printed, so the caption is set anew
        // before each footer. The wording is fetched once beforehand.
        footer->BeforePrint = [report, number, pageText] { number->SetCaption(pageText.arg(report->PageNumber())); };
        return report;
    }

    // Held by reference: the caller's info must outlive the builder.
    const TEvaluationReportInfo& m_info;
    QObject m_owner;
    // A deque, because adding at its end leaves the existing elements where they are. The
    // callbacks refer to single pages, and a vector would move these as it grows.
    std::deque<TTablePage> m_pages;
    std::vector<TQuickRep*> m_reports;
    TQRCompositeReport m_composite;
    // The font of the table cells; the header uses the same size in bold. Rows are measured and
    // drawn with this font alone.
    TShapedTexts m_tableTexts{ReportFontPt(kArial, 8)};
    TShapedTextStore m_chartTexts;
};

// Each laboratory's results of the round, set by set.
std::map<QString, std::vector<TLabEntry>> ResultsByLaboratory(const TRoundEvaluation& round)
{
    // The map sorts by code as text, so "L10" comes before "L2". Within a laboratory the entries
    // follow the order of the groups, and in each group usable results come before those left out.
    // The entries point into `round`, which must outlive them. A laboratory without any result
    // does not appear.
    std::map<QString, std::vector<TLabEntry>> byLab;
    for (const TSetEvaluation& set : round.Sets) {
        for (const TScoredResult& s : set.Scored)
            byLab[s.Result->LabCode].push_back({&set, &s, nullptr});
        for (const TLeftOutResult& left : set.LeftOut)
            byLab[left.Result->LabCode].push_back({&set, nullptr, &left});
    }
    return byLab;
}

} // namespace

// Draws a single chart outside a report, with a cache that lives for this call only.
void PaintScoreChart(QPainter& painter, const QRectF& rect, const TSetEvaluation& set, TReportLanguage language)
{
    TShapedTextStore texts;
    PaintChart(painter, rect, set, language, texts);
}

namespace {

// Draws the bars sorted by score, then values of cut-off bars, codes, limit lines and the legend;
// later steps lie over earlier ones. Each result with a Judging score must also have a Judgement,
// which is dereferenced without a check. A group without such results gives axis, lines and legend
// alone.
void PaintChart(QPainter& painter, const QRectF& rect, const TSetEvaluation& set, TReportLanguage language,
                TShapedTextStore& texts)
{
    std::vector<const TScoredResult*> bars;
    for (const TScoredResult& s : set.Scored)
        if (s.Judging)
            bars.push_back(&s);
    // Ascending, so negative scores stand on the left; equal scores keep the order of the rows.
    std::stable_sort(bars.begin(), bars.end(),
                     [](const TScoredResult* a, const TScoredResult* b) { return *a->Judging < *b->Judging; });
    // The start value 3 keeps both limit lines inside the chart. A largest score of 2.1 gives
    // ceil(3.5) = 4, one of 4.2 gives ceil(4.7) = 5, and one of 12 is held at 8.
    double largest = 3;
    for (const TScoredResult* s : bars)
        largest = std::max(largest, std::fabs(*s->Judging));
    const double range = std::min(kChartScoreLimit, std::ceil(largest + 0.5));

    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFont axisFont = ReportFontPx(kArial, 9);
    painter.setFont(axisFont);
    const double labelRoom = 46;
    // The margins hold the other parts: 28 on the left for the tick numbers, 30 on top for the
    // score's name, the legend and cut-off values, and 46 below for the codes. In a chart 314 high
    // this leaves 238 for the plot.
    const QRectF plot(rect.left() + 28, rect.top() + 30, rect.width() - 32, rect.height() - 30 - labelRoom);
    // Zero lies at half height and larger scores go up. With a range of 4 and a height of 238, a
    // score of 2 lies 2/4 · 119 = 59.5 above the middle. Clamping holds larger scores at the edge.
    auto yOf = [&](double score) {
        return plot.center().y() - std::clamp(score, -range, range) / range * (plot.height() / 2);
    };

    painter.setPen(QPen(Qt::black, 0.8));
    painter.drawText(QRectF(rect.left(), rect.top(), rect.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                     ScoreName(set.Judging));
    // The range is a whole number, so the cast loses nothing and the outer ticks sit on the plot's
    // edges.
    for (int tick = -static_cast<int>(range); tick <= static_cast<int>(range); ++tick) {
        const double y = yOf(tick);
        painter.drawLine(QPointF(plot.left() - 3, y), QPointF(plot.left(), y));
        painter.drawText(QRectF(rect.left(), y - 6, 22, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(tick));
    }
    painter.drawLine(plot.topLeft(), plot.bottomLeft());

    // Judgements told apart by pattern as well as by colour, for print in
    // black and white.
    struct TStyle {
        QColor Fill;
        Qt::BrushStyle Pattern;
    };
    auto styleOf = [](TJudgement judgement) {
        switch (judgement) {
        case TJudgement::Satisfactory:
            return TStyle{QColor(150, 205, 150), Qt::NoBrush};
        case TJudgement::Questionable:
            return TStyle{QColor(245, 200, 90), Qt::BDiagPattern};
        case TJudgement::Unsatisfactory:
            break;
        }
        return TStyle{QColor(225, 95, 95), Qt::DiagCrossPattern};
    };

    // The distinction avoids a division by zero when there are no bars.
    const double slot = bars.empty() ? plot.width() : plot.width() / static_cast<double>(bars.size());
    const double gap = slot * 0.15;
    // The font shrinks with the bars: a slot of 20 would give 16 and is held at 9 pixels, a slot
    // of 6 gives 4, and 2 is the least.
    const QFont codeFont = ReportFontPx(kArial, std::clamp(static_cast<int>(slot * 0.8), 2, 9));
    auto barOf = [&](std::size_t i) {
        const double score = *bars[i]->Judging;
        // y grows downwards, so a positive bar has its score on top and a negative one has zero on
        // top; min and max cover both cases. The least height of 0.5 keeps a score of 0 visible.
        const double top = std::min(yOf(score), yOf(0));
        const double bottom = std::max(yOf(score), yOf(0));
        return QRectF(plot.left() + i * slot + gap / 2, top, slot - gap, std::max(bottom - top, 0.5));
    };
    // Bars in colour, then the patterns over them: every change of brush is
    // written into the page, and sorted bars share theirs in runs.
    auto setBrush = [&painter](const QBrush& brush) {
        if (painter.brush() != brush)
            painter.setBrush(brush);
    };
    painter.setPen(QPen(Qt::black, 0.5));
    for (std::size_t i = 0; i < bars.size(); ++i) {
        setBrush(styleOf(*bars[i]->Judgement).Fill);
        painter.drawRect(barOf(i));
    }
    // Without a pen, since the first pass has already drawn the outlines.
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const TStyle style = styleOf(*bars[i]->Judgement);
        if (style.Pattern == Qt::NoBrush)
            continue;
        setBrush(QBrush(Qt::black, style.Pattern));
        painter.drawRect(barOf(i));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0.8));
    painter.setFont(codeFont);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const TScoredResult& s = *bars[i];
        // Can only be true when the range is held at kChartScoreLimit, because otherwise it is at
        // least as large as the largest score.
        if (std::fabs(*s.Judging) <= range)
            continue;
        const QRectF bar = barOf(i);
        // The value stands just outside the end of its bar: above the plot for positive scores,
        // below it for negative ones, where it ends 10 under the plot and so above the codes.
        const double y = *s.Judging > 0 ? plot.top() - 10 : plot.bottom() + 1;
        // The field reaches 20 beyond the bar on both sides and is not clipped, as a bar is often
        // narrower than its number.
        painter.drawText(QRectF(bar.left() - 20, y, bar.width() + 40, 9), Qt::AlignCenter | Qt::TextDontClip,
                         Score(s.Judging, language));
    }
    // The codes read upwards below their bars, ending just under the plot;
    // one turn of the painter and one text item for all of them.
    {
        const QFontMetricsF metrics(codeFont);
        TShapedTexts& shaped = texts.For(codeFont);
        TGlyphBatch codes;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // A code may be 32 long. It starts 14 below the plot, so the longest ends at 46,
            // exactly the room kept for labels.
            const TShapedText& code = shaped.Fitting(bars[i]->Result->LabCode, labelRoom - 14);
            // Coordinates of the turned painter: a point (x, y) lands at y across the page and at
            // 12 - x below the plot. The end of each code, at x = -2, therefore lies 14 below the
            // plot whatever its length, and half the line height centres it on its bar.
            codes.Add(code, QPointF(-2 - code.Width, barOf(i).center().x() - (metrics.ascent() + metrics.descent()) / 2));
        }
        // The move and turn apply to the codes only; restore() brings back the coordinates that
        // the lines and the legend below are calculated in.
        painter.save();
        painter.translate(0, plot.bottom() + 12);
        painter.rotate(-90);
        codes.Draw(painter);
        painter.restore();
    }

    painter.setPen(QPen(Qt::black, 0.8));
    painter.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
    // Drawn after the bars so that they stay visible across them: thin and dashed at ±2, thick and
    // solid at ±3.
    for (const double limit : {2.0, 3.0}) {
        QPen pen(Qt::black, limit == 2 ? 0.8 : 1.4, limit == 2 ? Qt::DashLine : Qt::SolidLine);
        painter.setPen(pen);
        for (const double sign : {-1.0, 1.0})
            painter.drawLine(QPointF(plot.left(), yOf(sign * limit)), QPointF(plot.right(), yOf(sign * limit)));
    }

    // Legend, top right.
    painter.setFont(axisFont);
    // Laid out from right to left, so the judgement named first in the loop stands outermost. For
    // a text 50 wide the text starts 54 left of the edge, its box 68 left, and the next entry ends
    // 80 left.
    double legendX = plot.right();
    for (const TJudgement judgement : {TJudgement::Unsatisfactory, TJudgement::Questionable, TJudgement::Satisfactory}) {
        const QString text = JudgementText(judgement, language);
        const double width = QFontMetricsF(axisFont).horizontalAdvance(text);
        legendX -= width + 4;
        painter.setPen(Qt::black);
        painter.drawText(QRectF(legendX, rect.top(), width + 2, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
        legendX -= 14;
        const QRectF box(legendX, rect.top() + 2, 10, 10);
        const TStyle style = styleOf(judgement);
        painter.fillRect(box, style.Fill);
        if (style.Pattern != Qt::NoBrush)
            painter.fillRect(box, QBrush(Qt::black, style.Pattern));
        painter.setPen(QPen(Qt::black, 0.5));
        painter.drawRect(box);
        legendX -= 12;
    }
}

} // namespace

// `round` and `info` are read until WriteReportPdf returns, whose result is passed on. The
// grouping by laboratory is needed only while pages are added.
int WriteEvaluationReport(const TRoundEvaluation& round, const TEvaluationReportInfo& info, const QString& path)
{
    TReportBuilder builder(info);
    builder.AddTitlePage(round);
    for (const TSetEvaluation& set : round.Sets)
        builder.AddSetPage(set);
    for (const auto& [code, entries] : ResultsByLaboratory(round))
        builder.AddLaboratoryPage(code, entries);
    return WriteReportPdf(builder.Report(), path);
}

// Returns the paths in the order of the laboratory codes. An existing folder is accepted, and
// missing parent folders are made too; if that fails, it throws before any file is written.
QStringList WriteLaboratoryReports(const TRoundEvaluation& round, const TEvaluationReportInfo& info,
                                   const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw EKalvunaError(QDir::toNativeSeparators(folder).toStdString() + ": the folder cannot be made");
    QStringList written;
    std::set<QString> names;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    for (const auto& [code, entries] : ResultsByLaboratory(round)) {
        // A file name from any code: characters a file system may refuse
        // become "_", and a name taken already gets a number.
        QString base = QString(code).replace(unsafe, QStringLiteral("_"));
        // An empty name would leave only the extension, and a leading dot hides a file on some
        // systems: ".x" becomes "lab_.x".
        if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
            base.prepend(QStringLiteral("lab_"));
        QString name = base;
        // Compared in lower case because some file systems do not tell "AB.pdf" from "ab.pdf"; the
        // second would overwrite the first. Codes "AB" and "ab" give "AB.pdf" and "ab_2.pdf".
        // Numbered names are checked as well, so they cannot hit a code that looks like one.
        for (int n = 2; names.contains(name.toLower()); ++n)
            name = base + QStringLiteral("_%1").arg(n);
        names.insert(name.toLower());
        // A new builder for each laboratory, as a builder keeps all the pages added to it and
        // would put earlier laboratories into later files.
        TReportBuilder builder(info);
        builder.AddLaboratoryPage(code, entries);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".pdf"));
        WriteReportPdf(builder.Report(), path);
        written << path;
    }
    return written;
}
