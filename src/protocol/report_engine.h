#pragma once

// A small band report engine on QPainter. Reports are laid out in screen
// pixels at 96 per inch and rendered page by page onto any paged device
// (QPrinter, QPdfWriter), so memory does not grow with the number of pages.
//
// Order of events of one run: BeforePrint; the first record request; then,
// band by band, a page starts (OnStartPage) when the first band of the page is
// about to print. The title band prints on page 1, then its child chain, then
// the column header; each record is one detail band (never split across
// pages unless it is taller than a page) followed by the next
// record request; after the last record the summary band and its child chain.
// The column header also heads every further page; the page footer closes
// every page, the last one too. A band switched off is skipped, and so is one
// switched off by the page start just before it would print; its child bands
// still follow. Nothing at all is printed for a report without records.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QString>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QTextLayout;
class TQRBand;
class TQuickRep;

constexpr double kReportDpi = 96.0;
double MmToReportPx(double mm);

// Fonts are sized in report pixels so that they scale with the painter.
QFont ReportFontPt(const QString& family, double points, bool bold = false, bool underline = false);
QFont ReportFontPx(const QString& family, int pixels, bool bold = false);
// A negative font size names the character cell height in points; the text
// is therefore a little smaller than that point size.
QFont ReportFontCell(const QString& family, int cellPoints, bool bold = false);

// The text as printed: line breaks kept (CR LF and CR become LF), every other
// control character shown as its visible symbol rather than dropped.
QString PrintableText(const QString& text);

enum class TLabelAlign { Left, Center, Right };

class TQRLabel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQRLabel)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    TQRLabel(const QString& name, TQRBand* band);
    ~TQRLabel() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

    int Left = 0;
    int Top = 0;
    int Width = 100;
    int Height = 16;
    TLabelAlign Alignment = TLabelAlign::Left;
    bool AlignToBand = false;   // placed at the band's left edge, centre or right edge
    bool FullWidth = false;     // as wide as the band
    bool AutoSize = false;      // as wide as its text, up to the band's right edge
    bool WordWrap = true;
    bool Stretch = false;       // grows downwards with its text
    bool ElideMiddle = false;   // one line, shortened in the middle to fit
    bool Transparent = false;
    bool Enabled = true;
    int PadX = 0;
    int PadY = 0;
    QColor Color = Qt::white;
    QColor FontColor = Qt::black;
    QImage Picture;             // drawn stretched over the label in place of text
    // Paints the label's rectangle in place of text, as vector graphics
    // (a chart); a picture like the image above. It keeps to its rectangle:
    // the engine clips it only where its band is cut.
    std::function<void(QPainter& painter, const QRectF& rect)> Drawing;
    bool IsPicture() const { return !Picture.isNull() || Drawing != nullptr; }

    QFont Font() const { return m_font; }
    void SetFont(const QFont& font);

    // Where the label lies in a band of the given width.
    QRectF Geometry(double bandWidth) const;
    // Height of the text laid out at the label's width, padding included.
    double TextHeight(double bandWidth) const;
    // The highest position at or above `cut` (band-relative) that does not
    // run through a line of this label's text.
    double CleanCut(double bandWidth, double cut) const;
    // Paints into `rect`; text below `clipBottom` is not drawn, and a label cut
    // there ends its last visible line with an ellipsis.
    void Paint(QPainter& painter, const QRectF& rect, double clipBottom) const;

private:
    double TextWidth(double bandWidth) const;
    const QTextLayout& Layout(double textWidth) const;

    QString m_caption;
    QFont m_font;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable double m_layoutWidth = -1;
};

enum class TBandKind { Title, ColumnHeader, Detail, PageFooter, Summary, Child };

class TQRBand final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQRBand)
public:
    TQRBand(TBandKind kind, const QString& name, int height, TQuickRep* report);

    TBandKind Kind() const { return m_kind; }
    TQuickRep* Report() const { return m_report; }
    QList<TQRLabel*> Labels() const;

    int Height = 0;
    bool Enabled = true;
    QColor Color = Qt::white;
    TQRBand* ParentBand = nullptr;   // child bands print right after this one
    std::function<void()> BeforePrint;
    std::function<void(bool printed)> AfterPrint;

    // The designed height, or more where a growing label needs it.
    double NeededHeight(double bandWidth) const;
    // Where a band taller than a page may be cut: at or above `cut`, between
    // lines of every label.
    double CleanCut(double bandWidth, double cut) const;
    void Paint(QPainter& painter, const QPointF& origin, double width, double height) const;

private:
    template <typename F>
    void ForEachLabel(F&& f) const;

    TBandKind m_kind;
    TQuickRep* m_report;
};

// Receives the pages of a run. A sink without a device only counts them.
class TPageSink {
public:
    virtual ~TPageSink() = default;
    // Starts a page with the given layout; nullptr when nothing is painted.
    virtual QPainter* BeginPage(const QPageLayout& layout) = 0;
};

class TCountingSink final : public TPageSink {
public:
    QPainter* BeginPage(const QPageLayout&) override { ++Pages; return nullptr; }
    int Pages = 0;
};

// Paints onto a QPrinter or QPdfWriter, one page after the other; the page
// layout may change from page to page. Throws EKalvunaError when the device
// cannot be painted on.
class TDeviceSink final : public TPageSink {
public:
    explicit TDeviceSink(QPagedPaintDevice* device);
    ~TDeviceSink() override;
    QPainter* BeginPage(const QPageLayout& layout) override;

private:
    QPagedPaintDevice* m_device;
    QPainter m_painter;
};

// What can be previewed, printed or written: one report or a joined one.
class TPrintableReport {
public:
    virtual ~TPrintableReport() = default;
    // Runs the report onto the sink; page numbers start after `pagesBefore`.
    // Returns the number of pages printed.
    virtual int Render(TPageSink& sink, int pagesBefore = 0) = 0;
    virtual QPageLayout FirstPageLayout() const = 0;
    virtual QString Title() const = 0;
};

class TQuickRep final : public QObject, public TPrintableReport {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQuickRep)
public:
    explicit TQuickRep(QObject* parent);

    TQRBand* AddBand(TBandKind kind, const QString& name, int height);
    TQRBand* Band(TBandKind kind) const;   // the first band of that kind

    QPageSize PageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    double MarginTop = 19.84;     // millimetres
    double MarginBottom = 10;
    double MarginLeft = 19.84;
    double MarginRight = 10;
    bool PrintIfEmpty = false;
    QString ReportTitle;

    std::function<void()> OnBeforePrint;
    std::function<bool()> OnNeedData;     // true while a record was delivered
    std::function<void()> OnStartPage;
    // Told where each band went (page number, rectangle in report pixels),
    // for tracing a layout without reading the output.
    std::function<void(const TQRBand* band, int page, const QRectF& rect)> OnBandPrinted;

    double PageWidthPx() const;
    double PageHeightPx() const;
    double BandWidthPx() const;
    int PageNumber() const { return m_pageNumber; }
    bool HasPrintJob() const { return m_prepared; }
    // Runs the whole report once without output (counts its pages).
    int Prepare();

    int Render(TPageSink& sink, int pagesBefore = 0) override;
    QPageLayout FirstPageLayout() const override;
    QString Title() const override { return ReportTitle; }

private:
    void PrintBand(TQRBand* band);
    void PrintChildren(TQRBand* band);
    void StartPage(TQRBand* aboutToPrint);
    void EndPage();
    double FooterTop() const;

    TPageSink* m_sink = nullptr;
    QPainter* m_painter = nullptr;
    bool m_pageOpen = false;
    bool m_prepared = false;
    int m_pageNumber = 0;
    int m_pagesPrinted = 0;
    double m_y = 0;
    double m_footerTop = 0;
};

// Joins reports into one print job with one page count and one paper; each
// report prints its pages in its own orientation.
class TQRCompositeReport final : public QObject, public TPrintableReport {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQRCompositeReport)
public:
    explicit TQRCompositeReport(QObject* parent = nullptr);

    // Asked for the reports each time the composite runs.
    std::function<void()> OnAddReports;
    QList<TQuickRep*> Reports;
    QPageSize PageSize = QPageSize(QPageSize::A4);
    // The printer's orientation the job starts with (the tables' choice).
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QString ReportTitle;

    int Render(TPageSink& sink, int pagesBefore = 0) override;
    QPageLayout FirstPageLayout() const override;
    QString Title() const override { return ReportTitle; }
};

// The report in a print preview (zoom, pages, printer choice, printing),
// modal to `parent`; returns when the preview is closed. `documentName` names
// the print job and the file the print dialog offers (its extension replaced
// by ".pdf"); empty: the report's title.
// `size` is the preview window's size: used when valid, and set to the size
// the user left it at.
void PreviewReport(TPrintableReport& report, QWidget* parent, const QString& documentName = {},
                   QSize* size = nullptr);
// Writes the report as PDF to `path` through the safe file replace; returns
// the number of pages. Throws EKalvunaError when the file cannot be written.
int WriteReportPdf(TPrintableReport& report, const QString& path);
