// The band engine: order of events, the child chain, page breaks, the joined
// report's page numbers, and text that does not fit.
#include "protocol_test_support.h"
#include "report_engine.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A report whose events are written into a log as they happen.
struct TTracedReport {
    // The handlers set here capture this, so the object has to stay where it was built for as long
    // as the report is in use.
    explicit TTracedReport(int records, int detailHeight = 20) : report(nullptr), total(records)
    {
        title = report.AddBand(TBandKind::Title, QStringLiteral("title"), 50);
        header = report.AddBand(TBandKind::ColumnHeader, QStringLiteral("header"), 20);
        detail = report.AddBand(TBandKind::Detail, QStringLiteral("detail"), detailHeight);
        footer = report.AddBand(TBandKind::PageFooter, QStringLiteral("footer"), 30);
        summary = report.AddBand(TBandKind::Summary, QStringLiteral("summary"), 3);
        a = report.AddBand(TBandKind::Child, QStringLiteral("a"), 10);
        b = report.AddBand(TBandKind::Child, QStringLiteral("b"), 10);
        c = report.AddBand(TBandKind::Child, QStringLiteral("c"), 10);
        // Makes a chain, summary to a to b to c, rather than three children of one band. Moving b
        // therefore moves c as well.
        a->ParentBand = summary;
        b->ParentBand = a;
        c->ParentBand = b;
        // Sets the counter back, so the same report can be rendered more than once with the same
        // records.
        report.OnBeforePrint = [this] {
            counter = 0;
            log << QStringLiteral("before");
        };
        // True for as many calls as there are records, then false: two records lead to three
        // "need" entries in the log.
        report.OnNeedData = [this] {
            log << QStringLiteral("need");
            return counter++ < total;
        };
        report.OnStartPage = [this] { log << QStringLiteral("page%1").arg(report.PageNumber()); };
        // The footer stays out of the log to keep the expected lists short, but its place is
        // recorded with the others.
        report.OnBandPrinted = [this](const TQRBand* band, int page, const QRectF& rect) {
            if (band->Kind() != TBandKind::PageFooter)
                log << band->objectName();
            placed.push_back({band, page, rect});
        };
    }

    // Where a band was printed: page number and rectangle. The pointer refers to a band of the
    // report below and does not own it.
    struct TPlaced {
        const TQRBand* band;
        int page;
        QRectF rect;
    };
    TQuickRep report;
    int total;
    int counter = 0;
    QStringList log;
    std::vector<TPlaced> placed;
    TQRBand *title, *header, *detail, *footer, *summary, *a, *b, *c;
};

TEST(ReportEngine, EventsAndBandsInOrderWithTheChildChain)
{
    struct Row {
        const char* name;
        std::function<void(TTracedReport&)> change;
        QStringList expected;
    };
    // The first record is asked for before page 1 starts, so that an empty report can end without
    // a page. After each detail the next record is asked for; the third "need" gets false and
    // leads on to the summary.
    const QStringList start = {"before", "need", "page1", "title", "header", "detail", "need", "detail", "need"};
    const std::vector<Row> rows = {
        {"all bands on", [](TTracedReport&) {}, start + QStringList{"summary", "a", "b", "c"}},
        {"a band switched off keeps its children",
         [](TTracedReport& t) { t.b->Enabled = false; },
         start + QStringList{"summary", "a", "c"}},
        {"chain head switched off", [](TTracedReport& t) { t.summary->Enabled = false; },
         start + QStringList{"a", "b", "c"}},
        {"band moved under the title takes its child along",
         [](TTracedReport& t) { t.b->ParentBand = t.title; },
         QStringList{"before", "need", "page1", "title", "b", "c", "header", "detail", "need", "detail", "need",
                     "summary", "a"}},
        {"title switched off: the page starts at the column header",
         [](TTracedReport& t) { t.title->Enabled = false; },
         QStringList{"before", "need", "page1", "header", "detail", "need", "detail", "need", "summary", "a", "b",
                     "c"}},
        {"header switched off by the page start leaves no trace",
         [](TTracedReport& t) {
             t.title->Enabled = false;
             // Replaces the logging handler, so it writes the page entry itself. The header is
             // switched off when the page has begun but none of its bands is printed, and it must
             // then take no part in the output.
             t.report.OnStartPage = [&t] {
                 t.log << QStringLiteral("page%1").arg(t.report.PageNumber());
                 t.header->Enabled = false;
             };
         },
         QStringList{"before", "need", "page1", "detail", "need", "detail", "need", "summary", "a", "b", "c"}},
    };
    for (const Row& row : rows) {
        // A new report for each row, since the change made to one would carry over to the next.
        TTracedReport t(2);
        row.change(t);
        TCountingSink sink;
        EXPECT_EQ(t.report.Render(sink), 1) << row.name;
        EXPECT_EQ(t.log, row.expected) << row.name;
    }
}

TEST(ReportEngine, NothingAtAllForAReportWithoutRecords)
{
    TTracedReport t(0);
    TCountingSink sink;
    EXPECT_EQ(t.report.Render(sink), 0);
    EXPECT_EQ(sink.Pages, 0);
    // One question for data is asked and answered with false; no page is started and no band
    // printed, not even the title.
    EXPECT_EQ(t.log, (QStringList{"before", "need"}));
}

TEST(ReportEngine, DetailNeverSplitAndFooterOnEveryPage)
{
    // A low band, one whose height is no round number, and a tall one leave different gaps at the
    // bottom of the page.
    for (int detailHeight : {20, 37, 160}) {
        TTracedReport t(120, detailHeight);
        TCountingSink sink;
        const int pages = t.report.Render(sink);
        ASSERT_GT(pages, 2) << detailHeight;
        const double top = MmToReportPx(t.report.MarginTop);
        // The footer stands on the bottom margin and is 30 high, as set in TTracedReport, so this
        // is the lower limit for the other bands.
        const double footerTop = t.report.PageHeightPx() - MmToReportPx(t.report.MarginBottom) - 30;
        // One element more than there are pages, so that page numbers starting at 1 can be used as
        // the index.
        std::vector<int> footers(static_cast<size_t>(pages) + 1, 0);
        std::vector<int> headers(static_cast<size_t>(pages) + 1, 0);
        int details = 0;
        for (const auto& p : t.placed) {
            ASSERT_GE(p.page, 1);
            ASSERT_LE(p.page, pages);
            if (p.band == t.footer) {
                ++footers[static_cast<size_t>(p.page)];
                // The same height on the page also on the last one, where the details may end far
                // above it.
                EXPECT_NEAR(p.rect.top(), footerTop, 0.01);
                continue;
            }
            EXPECT_GE(p.rect.top(), top - 0.01) << p.band->objectName();
            EXPECT_LE(p.rect.bottom(), footerTop + 0.01) << p.band->objectName() << " page " << p.page;
            if (p.band == t.detail) {
                // The full height in one rectangle means that the band was moved to the next page
                // rather than split.
                EXPECT_DOUBLE_EQ(p.rect.height(), detailHeight);
                ++details;
            }
            if (p.band == t.header)
                ++headers[static_cast<size_t>(p.page)];
        }
        EXPECT_EQ(details, 120);
        for (int page = 1; page <= pages; ++page) {
            EXPECT_EQ(footers[static_cast<size_t>(page)], 1) << "page " << page;
            EXPECT_EQ(headers[static_cast<size_t>(page)], 1) << "page " << page;
        }
        EXPECT_EQ(sink.Pages, pages);
    }
}

TEST(ReportEngine, BandTallerThanAPageGoesOnOverTheNextPages)
{
    TTracedReport t(3);
    // The band is given as the parent, and Stretch lets the narrow label grow with its text, which
    // makes the band taller than a page.
    auto* label = new TQRLabel(QStringLiteral("long"), t.detail);
    label->Width = 120;
    label->Stretch = true;
    label->PadY = 3;
    QString text;
    for (int i = 0; i < 1500; ++i)
        text += QStringLiteral("Wort%1 ").arg(i);
    label->SetCaption(text);
    const double needed = t.detail->NeededHeight(t.report.BandWidthPx());
    const double footerTop = t.report.PageHeightPx() - MmToReportPx(t.report.MarginBottom) - 30;
    // Makes sure that the text really needs several pages. footerTop still includes the top
    // margin, so the room on a page is even smaller.
    ASSERT_GT(needed, 2 * footerTop);
    TCountingSink sink;
    const int pages = t.report.Render(sink);
    double sliced = 0;
    int slices = 0;
    const QFontMetricsF fm(label->Font());
    const TTracedReport::TPlaced* previous = nullptr;
    for (const auto& p : t.placed) {
        // Footers are skipped before previous is set, so it refers to the last band above the
        // footer, also across a page change.
        if (p.band == t.footer)
            continue;
        EXPECT_LE(p.rect.bottom(), footerTop + 0.01);
        if (p.band == t.detail) {
            sliced += p.rect.height();
            ++slices;
        }
        // A slice that goes on on the next page fills its page but for less than a line.
        if (previous && previous->band == t.detail && p.page == previous->page + 1) {
            // Two line heights are allowed for the gap: the rest of a line that no longer fits,
            // and the padding.
            EXPECT_GT(previous->rect.bottom(), footerTop - 2 * fm.height()) << previous->page;
        }
        previous = &p;
    }
    // Three records of the same height, each in several slices.
    EXPECT_NEAR(sliced, 3 * needed, 0.01);
    // Three records with more than two slices each.
    EXPECT_GT(slices, 6);
    // A lower limit: dividing by footerTop, which is more than the usable height, and dropping the
    // fraction both make the number smaller.
    EXPECT_GE(pages, 3 * static_cast<int>(needed / footerTop));
}

// A text over many pages is printed once: each page holds its own lines only,
// and a word wider than its column is cut, never lost or repeated.
TEST(ReportEngine, TextOverManyPagesIsPrintedOnceInTheFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    QString words;
    for (int i = 0; i < 1500; ++i)
        words += QStringLiteral("Wort%1 ").arg(i);
    // Without a space there is no place to break between words, so the line breaks have to fall
    // inside the word.
    const QString unbroken(20000, QLatin1Char('x'));
    for (const QString& text : {words, unbroken}) {
        TTracedReport t(1);
        auto* label = new TQRLabel(QStringLiteral("long"), t.detail);
        label->Width = 120;
        label->Stretch = true;
        label->SetCaption(text);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        const int pages = WriteReportPdf(t.report, pdf);
        ASSERT_GT(pages, 3);
        QString printed = PdfPages(pdf).join(QString());
        // Line and page breaks in the extracted text come from the layout. With white space
        // removed on both sides, just the letters and their order are compared.
        printed.remove(QRegularExpression(QStringLiteral("\\s")));
        QString expected = text;
        expected.remove(QLatin1Char(' '));
        // The lengths are compared first, so lost or repeated text shows up as a difference in
        // numbers.
        EXPECT_EQ(printed.size(), expected.size());
        // Compared inside EXPECT_TRUE, so a failure prints 200 characters and not the whole text.
        EXPECT_TRUE(printed == expected) << printed.left(200).toStdString();
    }
}

TEST(ReportEngine, JoinedReportNumbersPagesOnAndSkipsEmptyReports)
{
    TTracedReport first(100), empty(0), last(60);
    QList<int> numbers;
    // Replaces the logging handlers with ones that collect page numbers. The pointer is captured
    // by value, because the loop variable changes with each pass.
    for (TTracedReport* t : {&first, &empty, &last})
        t->report.OnStartPage = [t, &numbers] { numbers << t->report.PageNumber(); };
    TQRCompositeReport joined;
    int asked = 0;
    // The list is filled only when the joined report asks for it, and asked counts how often that
    // happens.
    joined.OnAddReports = [&] {
        ++asked;
        joined.Reports = {&first.report, &empty.report, &last.report};
    };
    TCountingSink alone1, alone2;
    // Each report is rendered alone first to learn its page count. These runs add page numbers
    // too, so the list is cleared before the joined run.
    const int firstPages = first.report.Render(alone1);
    const int lastPages = last.report.Render(alone2);
    ASSERT_GT(firstPages, 1);
    numbers.clear();
    TCountingSink sink;
    const int pages = joined.Render(sink);
    // The empty report in the middle adds no page and leaves no gap in the numbers.
    EXPECT_EQ(pages, firstPages + lastPages);
    EXPECT_EQ(asked, 1);
    QList<int> expected;
    for (int i = 1; i <= pages; ++i)
        expected << i;
    EXPECT_EQ(numbers, expected);
    // A second run (a preview repaints) asks for the reports again and starts at page 1.
    numbers.clear();
    TCountingSink again;
    EXPECT_EQ(joined.Render(again), pages);
    EXPECT_EQ(asked, 2);
    // value(0) gives 0 for an empty list, so a run without pages fails the check instead of
    // reading past the end.
    EXPECT_EQ(numbers.value(0), 1);
}

TEST(ReportEngine, PrintableTextShowsControlCharacters)
{
    // CR LF counts as one line break and not two; a CR or LF alone becomes the same LF.
    EXPECT_EQ(PrintableText(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("a\nb\nc\nd"));
    // A control character becomes the visible sign at U+2400 plus its code, so 0x01 gives U+2401
    // and the tab U+2409. Delete, 0x7F, has its own sign at U+2421.
    EXPECT_EQ(PrintableText(QString::fromUtf16(u"x\x01y\ty\x7f")), QString::fromUtf16(u"x\u2401y\u2409y\u2421"));
    EXPECT_EQ(PrintableText(QStringLiteral("Ä €")), QStringLiteral("Ä €"));
}

TEST(ReportEngine, LongWordIsBrokenInsideItsCell)
{
    TQuickRep report(nullptr);
    TQRBand* band = report.AddBand(TBandKind::Detail, QStringLiteral("d"), 17);
    // Declared after the report, so it is destroyed before the band it belongs to.
    TQRLabel label(QStringLiteral("l"), band);
    label.Width = 80;
    label.Stretch = true;
    label.SetFont(ReportFontPx(QStringLiteral("Arial"), 10));
    label.SetCaption(QStringLiteral("x"));
    // The height of one line in this font, measured with a single letter as the unit for the
    // comparison below.
    const double oneLine = label.TextHeight(600);
    label.SetCaption(QString(60, QLatin1Char('W')));
    const double height = label.TextHeight(600);
    // Sixty letters of just 6 px each would be 360 px, more than four times the 80 px of the cell.
    // Four lines therefore hold even with a narrow substitute font.
    EXPECT_GE(height, 4 * oneLine);
    EXPECT_EQ(label.Geometry(600).width(), 80);
    // The band was added with a height of 17 and has to grow with the label.
    EXPECT_GE(band->NeededHeight(600), height);
}

// A font taller than the label was made for (a substitute for a missing
// face) still shows the label's first line, so that no footer vanishes; a
// page that ends above that line leaves it to the next page.
TEST(ReportEngine, FirstLineShowsWhenTheFontIsTallerThanTheLabel)
{
    TQuickRep report(nullptr);
    TQRBand* band = report.AddBand(TBandKind::PageFooter, QStringLiteral("f"), 40);
    TQRLabel label(QStringLiteral("date"), band);
    label.Transparent = true;
    label.Width = 300;
    const QFont font = ReportFontPx(QStringLiteral("Arial"), 20);
    label.SetFont(font);
    label.SetCaption(QStringLiteral("Erstellt am: 17.12.2026 und eine zweite Zeile, die nicht passt"));
    label.WordWrap = true;
    const double lineHeight = QFontMetricsF(font).height();
    // Less than one line high, so by its size alone the label has no room for even the first line.
    label.Height = static_cast<int>(lineHeight * 0.7);
    // Paints the label on a white image and returns the first and last row with any colour, or -1
    // for both if nothing was drawn. clipBottom is given in image coordinates, like the rectangle.
    const auto inkedRows = [&](double clipBottom) {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        label.Paint(painter, QRectF(10, 10, 300, label.Height), clipBottom);
        painter.end();
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    // Rows are read from the top down, so top is set once and bottom is
                    // overwritten until the last coloured row.
                    top = top < 0 ? y : top;
                    bottom = y;
                }
        return std::pair{top, bottom};
    };
    // 200 is the lower edge of the image, so this run cuts nothing off.
    const auto [top, bottom] = inkedRows(200);
    EXPECT_GE(top, 10) << "the first line is drawn";
    // The label begins at 10, so the first line ends by 10 plus one line height; a second line
    // would reach beyond one and a half.
    EXPECT_LT(bottom, 10 + 1.5 * lineHeight) << "and only the first";
    // Half a line would fit above this cut, but nothing may be drawn: the line goes to the next
    // page as a whole.
    EXPECT_EQ(inkedRows(10 + lineHeight * 0.5).first, -1) << "the page ends above the line";
}

} // namespace

// A label that draws (a chart) gets its own rectangle, lies above the texts
// like a picture, keeps its height and draws nothing beyond a band's cut.
TEST(ReportEngine, DrawingLabelPaintsItsRectangleAboveTheTexts)
{
    TQuickRep report(nullptr);
    TQRBand* band = report.AddBand(TBandKind::Detail, QStringLiteral("d"), 100);
    auto* chart = new TQRLabel(QStringLiteral("chart"), band);
    chart->Left = 10;
    chart->Top = 5;
    chart->Width = 50;
    chart->Height = 40;
    chart->Stretch = true;
    // A text this long would stretch a text label far beyond 40. The geometry check below shows
    // that a label with Drawing keeps its size.
    chart->SetCaption(QString(500, QLatin1Char('W')));
    QList<QRectF> drawn;
    QList<bool> clipped;
    // Records the rectangle and whether a clip is set at the moment of the call, then fills the
    // area so that the pixels can be checked.
    chart->Drawing = [&drawn, &clipped](QPainter& painter, const QRectF& rect) {
        drawn << rect;
        clipped << painter.hasClipping();
        painter.fillRect(rect, Qt::blue);
    };
    // Declared after the chart and filling the whole band: still below it.
    auto* text = new TQRLabel(QStringLiteral("text"), band);
    text->FullWidth = true;
    text->Height = 100;
    text->Color = Qt::red;
    text->SetCaption(QStringLiteral("x"));
    EXPECT_EQ(chart->Geometry(600), QRectF(10, 5, 50, 40));

    const struct {
        double Height;       // of the band as painted: 20 cuts through the chart
        bool LowerPartBlue;
    } cases[] = {{100, true}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Height);
        drawn.clear();
        clipped.clear();
        QImage image(700, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The band is painted at (20, 30), so the chart at (10, 5) begins at (30, 35) and ends at
        // 75. With a band height of 20 the cut lies at 50, within the chart.
        band->Paint(painter, QPointF(20, 30), 600, c.Height);
        painter.end();
        ASSERT_EQ(drawn.size(), 1);
        // The cut case gets the full rectangle as well: the drawing keeps its scale and the clip
        // hides the lower part.
        EXPECT_EQ(drawn[0], QRectF(30, 35, 50, 40));
        // A clip is written into the page each time: only a cut drawing gets one.
        EXPECT_EQ(clipped[0], !c.LowerPartBlue);
        EXPECT_EQ(image.pixelColor(40, 40), QColor(Qt::blue));
        // Row 70 is inside the chart but below the cut at 50, so it is blue just when the band is
        // painted in full.
        EXPECT_EQ(image.pixelColor(40, 70) == QColor(Qt::blue), c.LowerPartBlue);
        // To the right of the chart, which ends at 80, the full-width text label shows its red
        // ground.
        EXPECT_EQ(image.pixelColor(200, 40), QColor(Qt::red));
    }
}
