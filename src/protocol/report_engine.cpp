/*
 * Lays out bands of labels in 96-dpi pixels and renders them page by page through a sink that
 * either paints on a paged device or merely counts. A run pulls records one at a time; each band
 * is measured, placed at a running vertical position, moved to a new page or cut where it does not
 * fit, then painted. Measuring and painting wrapped text share one cached layout per label, so the
 * lines drawn are the lines measured. Preview, PDF output and joined reports go through the same
 * Render call, and the report's callbacks run again each time.
 */
#include "report_engine.h"

#include "dialog_host.h"
#include "errors.h"
#include "file_io.h"

#include <QFontMetricsF>
#include <QIODevice>
#include <QPaintEngine>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

// The result is not rounded: 210 mm gives 210 / 25.4 * 96 = 793.7 pixels.
double MmToReportPx(double mm)
{
    return mm / 25.4 * kReportDpi;
}

QFont ReportFontPt(const QString& family, double points, bool bold, bool underline)
{
    // 10 points give 10 * 96 / 72 = 13.3, rounded to 13 pixels. A size in points would be resolved
    // against the device's own dpi and then be enlarged again by the painter's scale.
    QFont f = ReportFontPx(family, static_cast<int>(std::lround(points * kReportDpi / 72.0)), bold);
    f.setUnderline(underline);
    return f;
}

QFont ReportFontPx(const QString& family, int pixels, bool bold)
{
    QFont f(family);
    // Qt refuses pixel sizes of zero or less, so a tiny size that rounds to 0 becomes 1.
    f.setPixelSize(std::max(1, pixels));
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    // Shaping every cell costs a fifth of a long protocol; scripts that need
    // it are still shaped, and no ligature hides a letter from text search.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// 10 cell points give 13.3 / 1.15 = 11.6, so 12 pixels, where ReportFontPt makes 13 of the same
// number.
QFont ReportFontCell(const QString& family, int cellPoints, bool bold)
{
    // The cell of a sans-serif face is about 1.15 of its em.
    return ReportFontPx(family, static_cast<int>(std::lround(cellPoints * kReportDpi / 72.0 / 1.15)), bold);
}

QString PrintableText(const QString& text)
{
    QString out;
    // Each input character yields at most one output character, so this reservation is enough.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            out += QChar(u'\n');
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QChar(u'\n');
        } else if (c < 0x20) {
            // Unicode keeps the symbols for control codes at U+2400 plus the code. A tab therefore
            // prints as U+2409 and does not act as white space in the wrapping later on.
            out += QChar(char16_t(0x2400 + c));
        } else if (c == 0x7f) {
            out += QChar(char16_t(0x2421));
        } else {
            out += QChar(c);
        }
    }
    return out;
}

namespace {

// Qt measures a word wider than the line again for every line it cuts from
// it, so an unbroken text takes time with the square of its length. Such
// words are cut here, once, each character measured once; a word that fits
// on a line is left to Qt's own wrapping.
QString BreakLongWords(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF fm(font);
    // Even if every character were as wide as the widest of the font, the text would fit on one
    // line; most short cells leave here without being measured character by character.
    if (fm.maxWidth() * static_cast<double>(text.size()) <= width)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 32);
    // Width of the unbroken word so far, counted from the last white space or inserted break. Line
    // separators in the text count as white space and reset it too.
    double run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) {
            run = 0;
            out += c;
            continue;
        }
        // Both halves of a surrogate pair are measured and copied together, so no break can fall
        // between them.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const double advance = pair ? fm.horizontalAdvance(text.mid(i, 2)) : fm.horizontalAdvance(c);
        // With a width of 100 and characters 30 wide, three make 90 and the fourth would reach
        // 120, so the break goes before it. The test for run > 0 lets a character wider than the
        // line stand alone without an empty line ahead of it.
        if (run > 0 && run + advance > width) {
            out += QChar::LineSeparator;
            run = 0;
        }
        run += advance;
        out += c;
        if (pair)
            out += text[++i];
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- label

TQRLabel::TQRLabel(const QString& name, TQRBand* band) : QObject(band), m_font(ReportFontPt(QStringLiteral("Arial"), 10))
{
    setObjectName(name);
}

// Defined here because the header only declares QTextLayout, and the unique_ptr needs the complete
// type to delete it.
TQRLabel::~TQRLabel() = default;

void TQRLabel::SetCaption(const QString& caption)
{
    m_caption = caption;
    // Forces Layout() to build the text anew at its next use.
    m_layoutWidth = -1;
}

void TQRLabel::SetFont(const QFont& font)
{
    m_font = font;
    m_layoutWidth = -1;
}

// FullWidth wins over AutoSize, which wins over the designed Width. Except for FullWidth, the
// result stops at the band's right edge: Left 550 and Width 100 in a band of 600 give 50.
double TQRLabel::TextWidth(double bandWidth) const
{
    // An aligned label ignores Left, so it has the whole band as room. The minimum of 1 keeps the
    // width positive when Left lies beyond the band.
    const double room = std::max(1.0, bandWidth - (AlignToBand ? 0 : Left));
    if (FullWidth)
        return bandWidth;
    if (AutoSize) {
        const QFontMetricsF fm(m_font);
        double natural = 0;
        for (const QString& line : PrintableText(m_caption).split(QLatin1Char('\n')))
            natural = std::max(natural, fm.horizontalAdvance(line));
        // A widest line of 80.3 with PadX 2 gives 81 + 4 + 1 = 86. The spare pixel keeps rounding
        // from wrapping a text at its own measured width.
        return std::min(room, std::ceil(natural) + 2 * PadX + 1);
    }
    return std::min<double>(Width, room);
}

// Alignment moves the label itself only with AlignToBand: 200 wide in a band of 600, it lies at
// 200 when centred and at 400 when right-aligned. Otherwise it acts on the text inside the label
// alone.
QRectF TQRLabel::Geometry(double bandWidth) const
{
    const double w = TextWidth(bandWidth);
    double x = Left;
    if (AlignToBand) {
        if (Alignment == TLabelAlign::Center)
            x = (bandWidth - w) / 2;
        else if (Alignment == TLabelAlign::Right)
            x = bandWidth - w;
        else
            x = 0;
    }
    // Stretch can only add to the designed height. Pictures and elided labels keep it, since
    // neither is wrapped into lines.
    double h = Height;
    if (Stretch && !ElideMiddle && !IsPicture())
        h = std::max<double>(h, TextHeight(bandWidth));
    return QRectF(x, Top, w, h);
}

// Wraps the text once per width and keeps the result, because measuring, cutting and painting ask
// for the same layout in turn. Only a new width, caption or font causes a rebuild; a change to
// WordWrap or Alignment shows no earlier than that. The returned reference is valid until the next
// rebuild.
const QTextLayout& TQRLabel::Layout(double textWidth) const
{
    if (m_layout && m_layoutWidth == textWidth)
        return *m_layout;
    // QTextLayout takes its text as one paragraph and breaks it at line separators, not at line
    // feeds.
    QString text = PrintableText(m_caption).replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (WordWrap)
        text = BreakLongWords(text, m_font, std::max(1.0, textWidth));
    m_layout = std::make_unique<QTextLayout>(text, m_font);
    QTextOption option;
    option.setWrapMode(WordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(Alignment == TLabelAlign::Right    ? Qt::AlignRight
                        : Alignment == TLabelAlign::Center ? Qt::AlignHCenter
                                                           : Qt::AlignLeft);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, textWidth));
        // Qt does not stack the lines by itself; each must be placed below the one before.
        // TextHeight, CleanCut and Paint all read these positions.
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    m_layout->endLayout();
    m_layoutWidth = textWidth;
    return *m_layout;
}

double TQRLabel::TextHeight(double bandWidth) const
{
    const double textWidth = TextWidth(bandWidth) - 2 * PadX;
    const QTextLayout& layout = Layout(textWidth);
    double h = 0;
    if (layout.lineCount() > 0) {
        const QTextLine last = layout.lineAt(layout.lineCount() - 1);
        h = last.y() + last.height();
    }
    // Rounded up so that a stretched label is never a fraction too low for its last line, which
    // Paint would then shorten.
    return std::ceil(h) + 2 * PadY;
}

double TQRLabel::CleanCut(double bandWidth, double cut) const
{
    const QRectF g = Geometry(bandWidth);
    // Pictures and single-line labels cannot be divided, so a cut inside one moves up to its top
    // and the whole label goes to the next page.
    if (IsPicture() || ElideMiddle)
        return cut <= g.top() || cut >= g.bottom() ? cut : g.top();
    const double top = g.top() + PadY;
    if (cut <= top || cut >= g.bottom())
        return cut;
    const QTextLayout& layout = Layout(g.width() - 2 * PadX);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Both comparisons are strict, so a cut exactly between two lines stays. With lines at 10
        // to 25 and 25 to 40, a cut at 30 moves to 25, and one at 25 is left alone.
        if (top + line.y() < cut && cut < top + line.y() + line.height())
            return top + line.y();
    }
    return cut;
}

void TQRLabel::Paint(QPainter& painter, const QRectF& rect, double clipBottom) const
{
    // The part of the label above clipBottom; background and pictures fill only this.
    const QRectF visible = rect.intersected(QRectF(rect.left(), rect.top(), rect.width(), clipBottom - rect.top()));
    if (!Transparent)
        painter.fillRect(visible, Color);
    if (Drawing) {
        // Clipped only where its band is cut: every clip is written into the
        // page again, and a table drawn row by row would carry one per row.
        const bool cut = visible.bottom() < rect.bottom();
        // Saved around the callback so that a pen, brush or transform it sets does not reach the
        // labels painted after it.
        painter.save();
        if (cut)
            painter.setClipRect(visible, Qt::IntersectClip);
        Drawing(painter, rect);
        painter.restore();
        return;
    }
    if (!Picture.isNull()) {
        painter.drawImage(visible, Picture);
        return;
    }
    painter.setPen(FontColor);
    // Every font change is written into the page again.
    if (painter.font() != m_font)
        painter.setFont(m_font);
    const QRectF textRect = rect.adjusted(PadX, PadY, -PadX, -PadY);
    if (ElideMiddle) {
        const QFontMetricsF fm(m_font);
        const QString line = PrintableText(m_caption).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const Qt::Alignment a = Alignment == TLabelAlign::Right    ? Qt::AlignRight
                                : Alignment == TLabelAlign::Center ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft;
        painter.drawText(textRect, a | Qt::AlignTop, fm.elidedText(line, Qt::ElideMiddle, textRect.width()));
        return;
    }
    const QTextLayout& layout = Layout(textRect.width());
    // The lower limit for text: the label's own bottom or the band's, whichever is higher, less
    // the padding.
    const double bottom = std::min(clipBottom, rect.bottom()) - PadY;
    // A band cut across pages is painted once per page under a clip: only
    // the lines of this page are drawn, not those of every page again.
    const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    // Without a clip the limits are infinite, so the two page tests in the loop let every line
    // through.
    const double clipTop = clip.isNull() ? -std::numeric_limits<double>::infinity() : clip.top();
    const double clipEnd = clip.isNull() ? std::numeric_limits<double>::infinity() : clip.bottom();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const bool fits = textRect.top() + line.y() + line.height() <= bottom + 0.5;
        const bool lastLine = i + 1 == layout.lineCount();
        const bool nextFits = lastLine || textRect.top() + layout.lineAt(i + 1).y() + layout.lineAt(i + 1).height() <=
                                              bottom + 0.5;
        // The first line shows even when the font is taller than the label
        // was made for (a substitute for a missing face): a footer or caption
        // must not vanish from the protocol. Not when the page ends above it:
        // then it belongs to the next page.
        const bool firstOnThisPage = i == 0 && textRect.top() + line.height() <= clipBottom - PadY + 0.5;
        if (!fits && !firstOnThisPage)
            break;
        // Pages are cut between lines; half a pixel allows for rounding.
        if (textRect.top() + line.y() + line.height() <= clipTop + 0.5)
            continue;
        // Lines run downwards, so all that follow belong to later pages too. Lines above the clip
        // were merely skipped, as later ones may still lie inside it.
        if (textRect.top() + line.y() >= clipEnd - 0.5)
            break;
        if (nextFits) {
            line.draw(&painter, textRect.topLeft());
            continue;
        }
        // The last line that fits shows that the text goes on.
        const QFontMetricsF fm(m_font);
        // Takes all remaining text, not just this line, and joins it with spaces. It is therefore
        // normally wider than the label and gets the ellipsis; short lines that fit side by side
        // are shown here in full.
        const QString rest = layout.text().mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
        painter.drawText(QRectF(textRect.left(), textRect.top() + line.y(), textRect.width(), line.height()),
                         Qt::AlignLeft | Qt::AlignTop, fm.elidedText(rest, Qt::ElideRight, textRect.width()));
        break;
    }
}

// ---------------------------------------------------------------- band

TQRBand::TQRBand(TBandKind kind, const QString& name, int height, TQuickRep* report)
    : QObject(report), Height(height), m_kind(kind), m_report(report)
{
    // The report is the QObject parent and deletes its bands, as a band deletes its labels. Order
    // of creation is the order of children(), which decides the order of painting and of child
    // bands.
    setObjectName(name);
}

QList<TQRLabel*> TQRBand::Labels() const
{
    return findChildren<TQRLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

// Visits the labels in creation order, straight from the child list and without the copy that
// Labels() makes. The callback must not add or delete labels of this band while the loop runs, and
// that includes a label's Drawing function.
template <typename F>
void TQRBand::ForEachLabel(F&& f) const
{
    for (QObject* child : children())
        if (auto* l = qobject_cast<TQRLabel*>(child))
            f(l);
}

// Only enabled Stretch labels can make the band grow; any other label that reaches below Height is
// limited to the band when painted.
double TQRBand::NeededHeight(double bandWidth) const
{
    double h = Height;
    ForEachLabel([&](const TQRLabel* l) {
        if (l->Enabled && l->Stretch)
            h = std::max(h, l->Geometry(bandWidth).bottom());
    });
    return h;
}

// Moving the cut up for one label may put it inside a line of another, so the labels are asked
// again until none objects. With lines every 15 pixels in one label and every 20 in the other, a
// cut at 35 goes to 30, 20, 15 and at last 0, the first place clean for both. The cut only moves
// up, from one line top to another, so the loop ends.
double TQRBand::CleanCut(double bandWidth, double cut) const
{
    for (bool moved = true; moved;) {
        moved = false;
        for (const TQRLabel* l : Labels()) {
            if (!l->Enabled)
                continue;
            const double c = l->CleanCut(bandWidth, cut);
            if (c < cut) {
                cut = c;
                moved = true;
            }
        }
    }
    return cut;
}

void TQRBand::Paint(QPainter& painter, const QPointF& origin, double width, double height) const
{
    // The paper is white already.
    if (Color != Qt::white)
        painter.fillRect(QRectF(origin, QSizeF(width, height)), Color);
    // Pictures lie above the texts, so a full-width label never hides the logo.
    for (const bool pictures : {false, true}) {
        ForEachLabel([&](const TQRLabel* l) {
            if (!l->Enabled || l->IsPicture() != pictures)
                return;
            const QRectF r = l->Geometry(width).translated(origin);
            // A label that starts below the band's lower edge is left out altogether.
            if (r.top() < origin.y() + height)
                l->Paint(painter, r, origin.y() + height);
        });
    }
}

// ---------------------------------------------------------------- sinks

TDeviceSink::TDeviceSink(QPagedPaintDevice* device) : m_device(device) {}

// Ending the painter finishes the last page and the document, so the device must still exist when
// the sink is destroyed.
TDeviceSink::~TDeviceSink()
{
    if (m_painter.isActive())
        m_painter.end();
}

QPainter* TDeviceSink::BeginPage(const QPageLayout& layout)
{
    // PDF output (QPdfWriter, and QPrinter on the PDF-based CUPS engine) takes
    // a new layout for each page; other printers and the preview keep the
    // layout the job was given (the joined report's orientation).
    const QPaintEngine* engine = m_device->paintEngine();
    const bool perPage = engine && engine->type() == QPaintEngine::Pdf;
    if (!m_painter.isActive()) {
        // The layout has to be set before begin() or newPage(), since the page that these open
        // takes its size from it.
        if (perPage)
            m_device->setPageLayout(layout);
        // begin() opens the first page by itself; newPage() is needed only from the second on.
        if (!m_painter.begin(m_device))
            throw EKalvunaError("The protocol cannot be printed: the output cannot be opened.");
    } else {
        if (perPage && !m_device->pageLayout().isEquivalentTo(layout))
            m_device->setPageLayout(layout);
        if (!m_device->newPage())
            throw EKalvunaError("The protocol cannot be printed: a new page cannot be started.");
    }
    // The painter keeps its transform across pages and scale() multiplies onto it. At 600 dpi the
    // factor is 600 / 96 = 6.25, and without the reset the second page would be drawn at 6.25 *
    // 6.25.
    m_painter.resetTransform();
    const double scaleX = m_device->logicalDpiX() / kReportDpi;
    const double scaleY = m_device->logicalDpiY() / kReportDpi;
    // A page laid out for another orientation than the device's is shrunk
    // to fit, so that nothing of it is cut off.
    double fit = 1;
    if (!m_device->pageLayout().isEquivalentTo(layout)) {
        const QSizeF report = layout.fullRect(QPageLayout::Inch).size() * kReportDpi;
        // A landscape A4 page on a full portrait A4 sheet gets 210 / 297 = 0.71 from the width.
        // The 1.0 in the list keeps a smaller page from being enlarged.
        fit = std::min({1.0, m_device->width() / (report.width() * scaleX),
                        m_device->height() / (report.height() * scaleY)});
    }
    m_painter.scale(scaleX * fit, scaleY * fit);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    return &m_painter;
}

// ---------------------------------------------------------------- report

TQuickRep::TQuickRep(QObject* parent) : QObject(parent) {}

TQRBand* TQuickRep::AddBand(TBandKind kind, const QString& name, int height)
{
    return new TQRBand(kind, name, height, this);
}

// Returns a switched-off band as well, so callers test Enabled themselves; nullptr if the report
// has no band of this kind.
TQRBand* TQuickRep::Band(TBandKind kind) const
{
    for (QObject* child : children())
        if (auto* b = qobject_cast<TQRBand*>(child); b && b->Kind() == kind)
            return b;
    return nullptr;
}

double TQuickRep::PageWidthPx() const
{
    const QSizeF mm = PageSize.size(QPageSize::Millimeter);
    return MmToReportPx(Orientation == QPageLayout::Landscape ? mm.height() : mm.width());
}

double TQuickRep::PageHeightPx() const
{
    const QSizeF mm = PageSize.size(QPageSize::Millimeter);
    return MmToReportPx(Orientation == QPageLayout::Landscape ? mm.width() : mm.height());
}

// A4 portrait with the default margins leaves 210 - 19.84 - 10 = 180.16 mm, or 680.9 pixels.
double TQuickRep::BandWidthPx() const
{
    return PageWidthPx() - MmToReportPx(MarginLeft) - MmToReportPx(MarginRight);
}

QPageLayout TQuickRep::FirstPageLayout() const
{
    // The margins are zero because the report adds its own as offsets when it places bands;
    // margins here would shift the contents a second time.
    return QPageLayout(PageSize, Orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The lower limit for all other bands. On A4 portrait with the default margin and a footer 20 high
// it is 1122.5 - 37.8 - 20 = 1064.7; without an enabled footer the bands may use its space.
double TQuickRep::FooterTop() const
{
    const TQRBand* footer = Band(TBandKind::PageFooter);
    const double h = footer && footer->Enabled ? footer->NeededHeight(BandWidthPx()) : 0;
    return PageHeightPx() - MmToReportPx(MarginBottom) - h;
}

// A full run with every callback, records included. As Render calls OnBeforePrint before the first
// record request, that is the place to rewind the data for the next run.
int TQuickRep::Prepare()
{
    TCountingSink counter;
    return Render(counter, 0);
}

int TQuickRep::Render(TPageSink& sink, int pagesBefore)
{
    m_sink = &sink;
    m_painter = nullptr;
    m_pageOpen = false;
    // Page numbers go on from the pages before: after 3 pages this report starts at 4.
    // m_pagesPrinted counts from 0, as it tells the report's own first page.
    m_pageNumber = pagesBefore;
    m_pagesPrinted = 0;
    m_prepared = true;
    if (OnBeforePrint)
        OnBeforePrint();
    // Fetched ahead of the title, so that the title can already show data of the first record and
    // an empty report is known before a page is opened.
    bool more = OnNeedData ? OnNeedData() : false;
    if (more || PrintIfEmpty) {
        if (TQRBand* title = Band(TBandKind::Title))
            PrintBand(title);
        if (TQRBand* header = Band(TBandKind::ColumnHeader))
            PrintBand(header);
        TQRBand* detail = Band(TBandKind::Detail);
        // Records are requested to the end even without a detail band.
        while (more) {
            if (detail)
                PrintBand(detail);
            more = OnNeedData();
        }
        if (TQRBand* summary = Band(TBandKind::Summary))
            PrintBand(summary);
        // Pages open only when a band needs one. If all bands were switched off there is none to
        // close, and the result is 0.
        if (m_pageOpen)
            EndPage();
    }
    m_sink = nullptr;
    m_painter = nullptr;
    return m_pagesPrinted;
}

void TQuickRep::StartPage(TQRBand* aboutToPrint)
{
    m_painter = m_sink->BeginPage(FirstPageLayout());
    // Set before the column header is printed below: PrintBand would otherwise find no open page
    // and call StartPage again.
    m_pageOpen = true;
    ++m_pageNumber;
    ++m_pagesPrinted;
    m_y = MmToReportPx(MarginTop);
    // The page number is already the new one here, and the callback may still switch bands on or
    // off or change the footer.
    if (OnStartPage)
        OnStartPage();
    // The footer is set up for the page now; measured once, not per band.
    m_footerTop = FooterTop();
    TQRBand* header = Band(TBandKind::ColumnHeader);
    // The column header repeats from the second page on, but not if it is itself the band about to
    // print, which would show it twice, nor above a title.
    if (m_pagesPrinted > 1 && header && header != aboutToPrint && aboutToPrint->Kind() != TBandKind::Title)
        PrintBand(header);
}

// Paints the footer directly, not through PrintBand, which could start another page.
void TQuickRep::EndPage()
{
    TQRBand* footer = Band(TBandKind::PageFooter);
    if (footer && footer->Enabled) {
        if (footer->BeforePrint)
            footer->BeforePrint();
        // Measured after BeforePrint, which may have changed the text. The bands above were placed
        // against m_footerTop, so the footer's height should be settled by OnStartPage at the
        // latest; growth here moves its top up towards them.
        const double h = footer->NeededHeight(BandWidthPx());
        const QPointF at(MmToReportPx(MarginLeft), FooterTop());
        if (m_painter)
            footer->Paint(*m_painter, at, BandWidthPx(), h);
        if (OnBandPrinted)
            OnBandPrinted(footer, m_pageNumber, QRectF(at, QSizeF(BandWidthPx(), h)));
    }
    m_pageOpen = false;
    m_painter = nullptr;
}

// Prints one band and then its child bands, opening and closing pages as needed. AfterPrint is
// called once, with false for a band that was skipped.
void TQuickRep::PrintBand(TQRBand* band)
{
    auto skip = [&] {
        if (band->AfterPrint)
            band->AfterPrint(false);
        PrintChildren(band);
    };
    if (!band->Enabled)
        return skip();
    if (!m_pageOpen) {
        StartPage(band);
        if (!band->Enabled)
            return skip();
    }
    // Runs once and before the height is measured, so it may still change captions. It also runs
    // before a page break is decided, so PageNumber() may name the page before the one the band
    // lands on.
    if (band->BeforePrint)
        band->BeforePrint();
    const double width = BandWidthPx();
    double h = band->NeededHeight(width);
    const double left = MmToReportPx(MarginLeft);
    const double freshRoom = m_footerTop - MmToReportPx(MarginTop);
    // Moves a band that does not fit to a new page as a whole, if it fits there. With the footer
    // at 1064.7 and the top margin at 75, a band of 90 at position 1000 moves on, while one of
    // 1200 exceeds the 989.7 of a fresh page and starts here, to be cut. At the top of a page
    // nothing moves, as that would leave an empty page.
    if (m_y + h > m_footerTop && m_y > MmToReportPx(MarginTop) + 0.5 && band->Kind() != TBandKind::ColumnHeader &&
        h <= freshRoom) {
        EndPage();
        StartPage(band);
        if (!band->Enabled)
            return skip();
    }
    // A band taller than a page goes on over the next pages, cut between
    // lines of text, so that nothing of it is lost.
    double done = 0;
    bool freshPage = false;
    for (;;) {
        const double room = std::max(0.0, m_footerTop - m_y);
        double slice = h - done;
        if (slice > room) {
            const double cut = band->CleanCut(width, done + room);
            slice = (cut > done + 0.5 ? cut : done + room) - done;
        }
        // Nothing can be placed here, so a new page is tried. The flag allows this only once;
        // otherwise a page without any room would be followed by further pages without end.
        if (slice < 0.5 && !freshPage) {
            EndPage();
            StartPage(band);
            freshPage = true;
            continue;
        }
        if (slice < 0.5)
            slice = h - done;   // not even one line fits a page: printed cut
        const QPointF at(left, m_y);
        if (m_painter) {
            // Only a band cut across pages needs a clip; a clip per band
            // would be written into every page many times.
            const bool whole = done < 0.01 && slice >= h - 0.01;
            if (!whole) {
                m_painter->save();
                // Label painting reads this clip back to draw only the lines of the current page.
                m_painter->setClipRect(QRectF(at, QSizeF(width, slice)));
            }
            // The whole band is painted, shifted up by the part already printed: with 600 done and
            // the position at 75, its origin is -525 and the next line lands at 75.
            band->Paint(*m_painter, QPointF(left, m_y - done), width, h);
            if (!whole)
                m_painter->restore();
        }
        // Reported once per slice, so a band cut over three pages is reported three times.
        if (OnBandPrinted)
            OnBandPrinted(band, m_pageNumber, QRectF(at, QSizeF(width, slice)));
        m_y += slice;
        done += slice;
        // The tolerance absorbs rounding from adding up the slices, which could leave a tiny rest
        // and start another page for it.
        if (done >= h - 0.01)
            break;
        EndPage();
        StartPage(band);
        freshPage = true;
    }
    if (band->AfterPrint)
        band->AfterPrint(true);
    PrintChildren(band);
}

// Bands are tied by ParentBand, not by QObject parentage, since all of them are children of the
// report. PrintBand calls back here, so chains of any length are followed; ParentBand links must
// not form a circle, or this would not end.
void TQuickRep::PrintChildren(TQRBand* band)
{
    for (QObject* object : children())
        if (auto* child = qobject_cast<TQRBand*>(object);
            child && child->Kind() == TBandKind::Child && child->ParentBand == band)
            PrintBand(child);
}

// ---------------------------------------------------------------- composite

TQRCompositeReport::TQRCompositeReport(QObject* parent) : QObject(parent) {}

int TQRCompositeReport::Render(TPageSink& sink, int pagesBefore)
{
    // Drops the pointers only; the reports are not deleted. Without this, a second run would print
    // those of the first again if the callback appends.
    Reports.clear();
    if (OnAddReports)
        OnAddReports();
    // One paper for the job; each report keeps the orientation its layout
    // chose, so portrait address pages stay portrait beside a landscape table.
    int pages = pagesBefore;
    for (TQuickRep* r : Reports) {
        r->PageSize = PageSize;
        // Reports of 3 and 2 pages get 0 and 3 as pages before, so the second starts at page 4 and
        // the total is 5.
        pages += r->Render(sink, pages);
    }
    return pages - pagesBefore;
}

QPageLayout TQRCompositeReport::FirstPageLayout() const
{
    return QPageLayout(PageSize, Orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// ---------------------------------------------------------------- output

void PreviewReport(TPrintableReport& report, QWidget* parent, const QString& documentName, QSize* size)
{
    QPrinter printer(QPrinter::HighResolution);
    // The report measures its margins from the edge of the paper, so the origin must lie there and
    // not at the printable area.
    printer.setFullPage(true);
    printer.setPageLayout(report.FirstPageLayout());
    printer.setDocName(documentName.isEmpty() ? report.Title() : documentName);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(report.Title());
    dialog.setWindowModality(Qt::ApplicationModal);
    // The dialog may ask for the pages more than once, and each request is a complete run with its
    // own sink, whose destructor ends the painting. The report is held by reference and must
    // outlive the dialog.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&report, &dialog](QPrinter* p) {
        p->setFullPage(true);
        TDeviceSink sink(p);
        report.Render(sink);
        // Set again because the callbacks of the run may have changed the title.
        dialog.setWindowTitle(report.Title());
    });
    if (size && size->isValid())
        dialog.resize(*size);
    DialogHost().Exec(dialog);
    if (size)
        *size = dialog.size();
}

namespace {

// Hands what the PDF writer produces straight to the safe file replace, so
// the document is never held in memory as a whole.
class TSinkDevice final : public QIODevice {
public:
    // Keeps only a reference, so the byte sink must outlive the device.
    explicit TSinkDevice(const TByteSink& sink) : m_sink(sink) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // The bytes belong to the caller and are valid only during this call. The full size is
        // then reported as written, so a failure can be signalled only by an exception from the
        // sink.
        m_sink(std::string_view(data, static_cast<size_t>(size)));
        return size;
    }

private:
    const TByteSink& m_sink;
};

} // namespace

int WriteReportPdf(TPrintableReport& report, const QString& path)
{
    int pages = 0;
    ReplaceFileContents(path.toStdU16String(), [&](const TByteSink& bytes) {
        TSinkDevice device(bytes);
        QPdfWriter writer(&device);
        writer.setTitle(report.Title());
        writer.setCreator(QStringLiteral("Merovel Kalvuna"));
        // Only the fineness of the coordinates depends on this; BeginPage scales the 96-dpi layout
        // by 6.25.
        writer.setResolution(600);
        writer.setPageLayout(report.FirstPageLayout());
        // Declared last and so destroyed first: its painter ends, completing the document, while
        // the writer and the device still exist.
        TDeviceSink sink(&writer);
        pages = report.Render(sink);
        if (pages == 0)
            throw EKalvunaError("Das Protokoll enthält keine Seite: Es sind keine Einträge vorhanden.");
    });
    return pages;
}
