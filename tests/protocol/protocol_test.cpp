// Building the protocol: joined reports, orientation pass, OrvLayout, header
// texts, translation, preview; PDF renderings read back with pdftotext and
// kept (with PNGs of their pages) in protocol_output/.
#include "errors.h"
#include "protocol_test_support.h"
#include "translator.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The last row's remark, "Wiederholung am 3. Tag", marks the end of the table in the order checks,
// so it must stay in the last row and in no other text. BadInputStillRenders overwrites cells by
// index (rows 0 to 2, columns 1 and 5), so a new column or row order must be carried over there.
TTableFixture MeasurementTable()
{
    TTableFixture t;
    t.Columns = {{"Probe", 60}, {"Parameter", 110}, {"Einheit", 50}, {"Messwert", 80, true, true},
                 {"Analysenmethode", 160}, {"Bemerkung", 120}};
    t.Rows = {{"P1", "Blei", "mg/kg", "12,5", "DIN EN ISO 11885 \\ ICP-OES", "doppelt bestimmt"},
              {"P1", "Cadmium", "mg/kg", "<0,1", "DIN EN ISO 17294-2 \\ ICP-MS", ""},
              {"P2", "Blei", "mg/kg", "7,25", "DIN EN ISO 11885 \\ ICP-OES", ""},
              {"P2", "Cadmium", "mg/kg", "0,42", "DIN EN ISO 17294-2 \\ ICP-MS", "Wiederholung am 3. Tag"}};
    return t;
}

// "Königswasser" occurs in this table but not in the other sample texts; tests use it to recognise
// the page with the questions.
TTableFixture QuestionTable()
{
    TTableFixture t;
    t.Columns = {{"Nr", 30}, {"Frage", 300}, {"Antwort", 200}};
    t.Rows = {{"1", "Wurde die Probe gekühlt gelagert?", "ja, bei 4 °C"},
              {"2", "Welches Aufschlussverfahren wurde verwendet?", "Königswasser"}};
    return t;
}

// The fixtures are declared before input because members are built in that order and the
// constructor fills input from them. A test that changes the rows afterwards has to call Input()
// again and assign the result, as BadInputStillRenders does.
struct TSample {
    TTableFixture measurements = MeasurementTable();
    TTableFixture questions = QuestionTable();
    TProtocolInput input;

    TSample()
    {
        // The default locale is process-wide and stays set after the sample is gone. Numbers and
        // dates are then formatted the German way, whatever the machine's own setting.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        input.Measurements = measurements.Input();
        input.Answers = questions.Input();
        input.TestName = QStringLiteral("Ringversuch Boden 2026/1");
        input.LabLine = QStringLiteral("Labor 17: Muster GmbH, Hamburg");
        input.FileName = QStringLiteral("/daten/ringversuche/2026/Labor_17.Kalvuna");
        input.ProgramVersion = QStringLiteral("1.0.0.0");
        input.Paper = QPageSize(QPageSize::A4);
        // A fixed day instead of the current one lets the tests look for "Erstellt am:
        // 16.12.2026".
        input.Today = QDate(2026, 12, 16);
        // Each entry is key=text; the printed line is the part after the first "=", so "b=Referat
        // 42" shows up as "Referat 42".
        input.HeaderLeft = {QStringLiteral("a=Landesamt für Umwelt"), QStringLiteral("b=Referat 42"),
                            QStringLiteral("c=Ringversuche")};
        input.HeaderRight = {QStringLiteral("x=Tel. 040 123456"), QStringLiteral("y=rv@example.org")};
        input.Hints = {QStringLiteral("Bitte alle Werte in mg/kg Trockenmasse angeben."),
                       QStringLiteral("Werte unter der Bestimmungsgrenze mit \"<\" kennzeichnen.")};
        input.Comment = {QStringLiteral("Die Proben wurden am 2. Dezember versandt.")};
        input.PrintHints = true;
        input.PrintComment = true;
        // The three address pages start hidden; a test sets Shown for those it wants. As long as
        // one of them or the questions are shown together with the measurements, the builder hands
        // over a joined report, otherwise a single one.
        input.AddressPages[0] = {false, QStringLiteral("Labordetails"),
                                 {QStringLiteral("Firma:Umweltlabor Muster GmbH"), QStringLiteral("Ort:Hamburg")}};
        input.AddressPages[1] = {false, QStringLiteral("Rechnungsdetails"), {QStringLiteral("Firma:Buchhaltung")}};
        // "Zeit:12:30" has a second colon on purpose: the page must read "Zeit: 12:30", so the
        // name ends at the first colon and the rest stays as it is.
        input.AddressPages[2] = {false, QStringLiteral("Analysenlabor"),
                                 {QStringLiteral("Leitung:Dr. Erika Beispiel"), QStringLiteral("Zeit:12:30")}};
    }
};

// The name also determines the PNG files: page 1 of "x.pdf" is read back as "x-1.png". Two tests
// with the same name would overwrite each other's output.
QString Pdf(const QString& name)
{
    return OutputFolder() + QLatin1Char('/') + name + QStringLiteral(".pdf");
}

// Writes the protocol, keeps PNGs of its first pages, returns its text per page.
QStringList Render(const TProtocolInput& input, const QString& name, int* pagesOut = nullptr)
{
    // WriteProtocolPdf reports how many pages it wrote and pdftotext how many it can read; the two
    // must agree. The comparison is an EXPECT and does not stop the caller, which is why tests
    // assert the page count before they index into the list.
    const QString path = Pdf(name);
    const int pages = WriteProtocolPdf(input, path);
    PdfToPng(path, 4);
    const QStringList text = PdfPages(path);
    EXPECT_EQ(text.size(), pages) << name.toStdString();
    if (pagesOut)
        *pagesOut = pages;
    return text;
}

// The form of a report handed to the output.
TQRFormTab* FormOf(TQuickRep* report)
{
    // Works through the QObject parent, so the report must be one whose parent is its TQRFormTab;
    // otherwise the cast gives null, which the callers do not check for. Call it inside the output
    // callback: the builder's forms are gone once Run() has returned.
    return qobject_cast<TQRFormTab*>(report->parent());
}

TEST(Protocol, MeasurementReportPortraitShowsEveryValue)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TSample s;
    // An unfinished protocol carries the notice about the incomplete entry in place of the
    // signature lines, hence the check below that "Ort und Datum" is absent.
    s.input.Finalized = false;
    const QStringList pages = Render(s.input, QStringLiteral("measurements_portrait_unfinished"));
    ASSERT_EQ(pages.size(), 1);
    const QString& text = pages[0];
    for (const QStringList& row : s.measurements.Rows)
        for (const QString& value : row)
            EXPECT_TRUE(text.contains(value) || value.isEmpty()) << value.toStdString();
    for (const char* expected :
         {"Ringversuch Boden 2026/1", "Labor 17: Muster GmbH, Hamburg", "Erstellt am: 16.12.2026",
          "Analysenergebnisse", "Landesamt für Umwelt", "Referat 42", "rv@example.org", "Merovel Kalvuna v1.0.0.0",
          "Die Eingabe der Werte in Kalvuna wurde noch nicht abgeschlossen.", "Datei abschließen",
          "Bitte alle Werte in mg/kg", "Die Proben wurden am 2. Dezember versandt.", "Labor_17.Kalvuna"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(text.contains(QStringLiteral("Ort und Datum")));
    // The hints come after the table, the comment after the hints.
    EXPECT_LT(text.indexOf(QStringLiteral("Wiederholung")), text.indexOf(QStringLiteral("Bitte alle Werte")));
    // indexOf gives -1 for a missing text, which would count as "earlier". The presence checks
    // above rule that out for the texts compared here.
    EXPECT_LT(text.indexOf(QStringLiteral("Bitte alle Werte")), text.indexOf(QStringLiteral("Die Proben wurden")));
}

TEST(Protocol, FinalizedReportHasSignatureLinesAndTheLogo)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    QTemporaryDir dir;
    // A single flat colour makes the logo recognisable from one pixel of the rendered page.
    QImage logo(136, 123, QImage::Format_RGB32);
    logo.fill(QColor(30, 90, 160));
    ASSERT_TRUE(logo.save(dir.filePath(QStringLiteral("Logo.jpg")), "JPG"));
    TSample s;
    s.input.Finalized = true;
    s.input.ProgramDirectory = dir.path();
    const QStringList pages = Render(s.input, QStringLiteral("measurements_finalized"));
    // Rendering has a side effect on the program directory: Logo.jpg is replaced by Logo.bmp. That
    // is why the test works in a temporary folder of its own.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Logo.bmp"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Logo.jpg"))));
    // The logo is on the page: its colour is found where the title band has it.
    const QString png = Pdf(QStringLiteral("measurements_finalized")).replace(QLatin1String(".pdf"), QLatin1String("-1.png"));
    const QImage page(png);
    ASSERT_FALSE(page.isNull());
    // The point (135, 185) is given on an A4 page of 794 x 1123 pixels, which is 96 dpi, and
    // scaled to the size of the PNG. Multiplying before dividing matters, because 135 / 794 alone
    // would be 0 in integers.
    const QColor c = page.pixelColor(page.width() * (75 + 60) / 794, page.height() * (75 + 110) / 1123);
    // JPEG compression and scaling may shift the colour a little, so 30 steps are allowed. Bare
    // paper still fails: white has 255 for blue, while at most 190 is accepted.
    EXPECT_NEAR(c.blue(), 160, 30);
    EXPECT_NEAR(c.red(), 30, 30);
    ASSERT_EQ(pages.size(), 1);
    for (const char* expected : {"Ort und Datum", "Laborleiter (in Druckbuchstaben)", "Unterschrift", "........"})
        EXPECT_TRUE(pages[0].contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(pages[0].contains(QStringLiteral("noch nicht abgeschlossen")));
}

TEST(Protocol, SevenColumnTableTurnsLandscapeAndFits)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TSample s;
    // Seven columns of 120 make the builder turn the page, while three of them do not, as the
    // cases of OrientationPassOverTheTables show. Sixty rows are enough to force a second page.
    TTableFixture wide = UniformTable(7, 120, 60);
    s.input.Measurements = wide.Input();
    bool landscape = false;
    // This callback receives the finished report where the program would show or print it. Here it
    // just reads the layout and renders nothing; the PDF further down comes from a second,
    // separate build.
    TProtocolBuilder builder(s.input, [&](TPrintableReport& r) {
        landscape = r.FirstPageLayout().orientation() == QPageLayout::Landscape;
    });
    builder.Run();
    EXPECT_TRUE(landscape);
    int pages = 0;
    const QStringList text = Render(s.input, QStringLiteral("seven_columns_landscape"), &pages);
    ASSERT_GE(pages, 2);
    // The last column is the one that would be cut off first, so its cell is looked up for each
    // row, "W1.7" to "W60.7". The leading W keeps "W1.7" from being found inside "W11.7".
    for (int r = 1; r <= 60; ++r)
        EXPECT_TRUE(text.join(QString()).contains(QStringLiteral("W%1.7").arg(r))) << r;
    // Page 2 repeats the column titles and names test and laboratory in the footer.
    EXPECT_TRUE(text[1].contains(QStringLiteral("Spalte 7")));
    EXPECT_TRUE(text[1].contains(QStringLiteral("Ringversuch Boden 2026/1 - Labor 17")));
    // The first page already shows test and laboratory in its title, so the footer leaves them out
    // there.
    EXPECT_FALSE(text[0].contains(QStringLiteral("Ringversuch Boden 2026/1 - Labor 17")));
}

TEST(Protocol, JoinedProtocolOfAddressPagesMeasurementsAndQuestions)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TSample s;
    s.input.AddressPages[0].Shown = true;
    s.input.AddressPages[2].Shown = true;
    s.input.QuestionsShown = true;
    s.input.Finalized = true;
    std::vector<bool> keep;
    QStringList titles;
    TProtocolBuilder builder(s.input, [&](TPrintableReport& r) {
        // Rendering comes first, and the list of reports is read afterwards: before it, the
        // builder holds just the forms of the orientation pass. The counting sink lets the report
        // run through without writing a file.
        TCountingSink sink;
        r.Render(sink);
        // The cast is unchecked and holds because several parts are shown. With the measurements
        // alone the callback gets a TQuickRep instead.
        for (TQuickRep* report : static_cast<TQRCompositeReport&>(r).Reports) {
            keep.push_back(FormOf(report)->KeepColumnTitles);
            titles << FormOf(report)->laTitel->Caption();
        }
    });
    builder.Run();
    // In the order of the parts: two address pages, measurements, questions. Both address pages
    // keep their column titles, the two tables do not.
    EXPECT_EQ(keep, (std::vector<bool>{true, true, false, false}));
    // mid(2) skips the titles of the two address pages.
    EXPECT_EQ(titles.mid(2), (QStringList{"Analysenergebnisse", "Fragen und Antworten"}));
    EXPECT_TRUE(builder.Forms().empty());

    const QStringList pages = Render(s.input, QStringLiteral("joined_address_1_3_measurements_questions"));
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Labordetails")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Firma: Umweltlabor Muster GmbH")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Analysenlabor")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Zeit: 12:30")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Rechnungsdetails")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Analysenergebnisse")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Ort und Datum")));
    EXPECT_TRUE(pages[3].contains(QStringLiteral("Fragen und Antworten")));
    EXPECT_TRUE(pages[3].contains(QStringLiteral("Königswasser")));
    // Signatures, header texts and hints belong to the measurements; the questions page that
    // follows must not repeat them.
    EXPECT_FALSE(pages[3].contains(QStringLiteral("Ort und Datum")));
    EXPECT_FALSE(pages[3].contains(QStringLiteral("Landesamt")));
    EXPECT_FALSE(pages[3].contains(QStringLiteral("Bitte alle Werte")));
    // Finds digits that stand alone at the end of a line. Other lines can end that way too, such
    // as "Referat 42", so the candidates are collected and the page number has to be among them.
    const QRegularExpression pageNumberAtLineEnd(QStringLiteral("\\s(\\d+)\\s*\\n"));
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Erstellt am: "))) << i;
        EXPECT_EQ(pages[i].contains(QStringLiteral("Ringversuch Boden 2026/1 - Labor 17")), i > 0) << i;
        QStringList numbers;
        for (const auto& m : pageNumberAtLineEnd.globalMatch(pages[i]))
            numbers << m.captured(1);
        // Numbering runs on through the joined reports: the questions, a report of their own, must
        // show 4 and not start again at 1.
        EXPECT_TRUE(numbers.contains(QString::number(i + 1))) << i << " " << pages[i].toStdString();
    }
}

TEST(Protocol, OnlyAddressPageOneHasNoPageCaption)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TSample s;
    s.input.AddressPages[0].Shown = true;
    const QStringList pages = Render(s.input, QStringLiteral("joined_address_1_measurements"));
    ASSERT_EQ(pages.size(), 2);
    // The caption is needed to tell several address pages apart. With page one as the sole address
    // page it is dropped, whereas the joined protocol above shows "Labordetails".
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Labordetails")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Ort: Hamburg")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Ringversuch Boden 2026/1 - Labor 17")));
}

TEST(Protocol, OrientationPassOverTheTables)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    struct Row {
        const char* name;
        int measurementColumns;
        int questionColumns;
        bool landscape;
        // Once the measurements need landscape, the outcome is settled and the questions are not
        // built in the pass, which gives 1. In the other cases both tables have to be looked at,
        // which gives 2.
        int measuredInPass;   // forms built by the orientation pass
    };
    const std::vector<Row> rows = {
        {"neither table needs landscape", 3, 3, false, 2},
        {"measurements need landscape: questions not measured", 7, 3, true, 1},
        {"only the questions need landscape", 3, 7, true, 2},
    };
    for (const Row& row : rows) {
        TSample s;
        TTableFixture m = UniformTable(row.measurementColumns, 120, 3);
        TTableFixture q = UniformTable(row.questionColumns, 120, 2);
        s.input.Measurements = m.Input();
        s.input.Answers = q.Input();
        s.input.QuestionsShown = true;
        s.input.AddressPages[1].Shown = true;
        std::vector<bool> formsLandscape;
        size_t formsBefore = 0;
        bool joinedLandscape = false;
        // The lambda refers to builder inside builder's own initialisation. That works because the
        // callback is not called before Run(), when the object is complete.
        TProtocolBuilder builder(s.input, [&](TPrintableReport& r) {
            auto& joined = static_cast<TQRCompositeReport&>(r);
            joinedLandscape = joined.Orientation == QPageLayout::Landscape;
            // Must be read before Render, which adds the remaining forms: three reports exist
            // afterwards, but the pass has built one or two.
            formsBefore = builder.Forms().size();
            TCountingSink sink;
            r.Render(sink);
            for (TQuickRep* report : joined.Reports)
                formsLandscape.push_back(FormOf(report)->Landscape());
        });
        builder.Run();
        SCOPED_TRACE(row.name);
        EXPECT_EQ(joinedLandscape, row.landscape);
        // Unlike the forms, this result is still there after Run().
        EXPECT_EQ(builder.ProtocolLandscape, row.landscape);
        EXPECT_EQ(formsBefore, static_cast<size_t>(row.measuredInPass));
        // Address report, measurements, questions: the address page keeps portrait.
        EXPECT_EQ(formsLandscape, (std::vector<bool>{false, row.landscape, row.landscape}));
    }
}

// The preview keeps the job's orientation for every page: a page laid out
// the other way is shrunk onto it rather than cut.
TEST(Protocol, PreviewFitsAPageOfTheOtherOrientation)
{
    // No PDF is read back here, so the test needs no external program and is not skipped on
    // Windows.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    QPrintPreviewWidget preview(&printer);
    std::vector<QRectF> pages;
    QSizeF device;
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter* p) {
        // The signal may come more than once; clearing keeps the pages of the latest run, so that
        // the count of 2 below stays valid.
        pages.clear();
        TDeviceSink sink(p);
        for (const auto orientation : {QPageLayout::Landscape, QPageLayout::Portrait}) {
            const QPageLayout layout(QPageSize(QPageSize::A4), orientation, QMarginsF());
            const QPainter* painter = sink.BeginPage(layout);
            const QSizeF page = layout.fullRect(QPageLayout::Inch).size() * kReportDpi;
            // The painter's transform maps report units to device pixels, so the mapped page
            // rectangle shows how large the page really lands on the paper. An A4 portrait page on
            // landscape paper has to shrink to about 210 / 297 = 0.71 for its height to fit.
            pages.push_back(painter->transform().mapRect(QRectF(QPointF(), page)));
        }
        device = QSizeF(p->width(), p->height());
    });
    // Makes the widget emit paintRequested, which fills pages and device.
    preview.updatePreview();
    ASSERT_EQ(pages.size(), 2u);
    // Up to the device's rounding of the paper to whole pixels.
    for (const QRectF& page : pages) {
        EXPECT_LE(page.width(), device.width() * 1.001);
        EXPECT_LE(page.height(), device.height() * 1.001);
    }
    // Guards against shrinking everything: the landscape page must still take up at least 99 % of
    // the device width.
    EXPECT_GT(pages[0].width(), device.width() * 0.99) << "a page of the job's orientation is not shrunk";
}

TEST(Protocol, JoinedPdfPrintsEachReportInItsOwnOrientation)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TSample s;
    TTableFixture wide = UniformTable(7, 120, 40);
    s.input.Measurements = wide.Input();
    s.input.AddressPages[0].Shown = true;
    s.input.AddressPages[2].Shown = true;
    s.input.QuestionsShown = true;
    int pages = 0;
    const QStringList text = Render(s.input, QStringLiteral("joined_portrait_address_landscape_table"), &pages);
    ASSERT_GE(pages, 4);
    EXPECT_TRUE(text[0].contains(QStringLiteral("Umweltlabor Muster GmbH")));
    EXPECT_TRUE(text[1].contains(QStringLiteral("Dr. Erika Beispiel")));
    EXPECT_TRUE(text[2].contains(QStringLiteral("W1.7")));
    EXPECT_TRUE(text.back().contains(QStringLiteral("Königswasser")));
    // Two portrait address pages, then the table and the questions landscape.
    std::vector<bool> expected(static_cast<size_t>(pages), true);
    // The 40-row table may need more than one page, so the list starts as landscape for the actual
    // page count and just the two address pages are set to portrait. The assertion of at least 4
    // pages above keeps both indexes valid.
    expected[0] = expected[1] = false;
    EXPECT_EQ(PdfPagesLandscape(Pdf(QStringLiteral("joined_portrait_address_landscape_table"))), expected);
}

TEST(Protocol, OrvLayoutPutsCommentAndSignaturesAfterTheTitle)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    for (bool printComment : {true, false}) {
        TSample s;
        s.input.OrvLayout = true;
        s.input.PrintComment = printComment;
        // Tying both switches together covers two cases in one loop: finished with comment, and
        // unfinished without. bdSignatures is expected in both.
        s.input.Finalized = printComment;
        QStringList bands;
        TProtocolBuilder builder(s.input, [&](TPrintableReport& r) {
            auto& report = static_cast<TQuickRep&>(r);
            // Records the order in which bands are printed. Footers and detail bands are left out,
            // since their number depends on pages and rows. The hook has to be set before Render.
            report.OnBandPrinted = [&](const TQRBand* b, int, const QRectF&) {
                if (b->Kind() != TBandKind::PageFooter && b->Kind() != TBandKind::Detail)
                    bands << b->objectName();
            };
            TCountingSink sink;
            r.Render(sink);
        });
        builder.Run();
        const QStringList start = printComment ? QStringList{"bdTitle", "bdComment", "bdSignatures", "ColumnHeader"}
                                               : QStringList{"bdTitle", "bdSignatures", "ColumnHeader"};
        EXPECT_EQ(bands.mid(0, start.size()), start) << printComment;
        // Comparing the whole remainder also proves that comment and signatures are not printed a
        // second time after the table, where the normal layout has them.
        EXPECT_EQ(bands.mid(start.size()), (QStringList{"QRBandTabSummen", "bdHintSpace", "bdHint"})) << printComment;
    }
    TSample s;
    s.input.OrvLayout = true;
    const QStringList pages = Render(s.input, QStringLiteral("orv_layout"));
    ASSERT_EQ(pages.size(), 1);
    const QString& t = pages[0];
    EXPECT_LT(t.indexOf(QStringLiteral("Analysenergebnisse")), t.indexOf(QStringLiteral("Die Proben wurden")));
    // Each text in this chain must come after an earlier one, so a missing one fails too: its
    // index of -1 cannot be greater than the one before.
    EXPECT_LT(t.indexOf(QStringLiteral("Die Proben wurden")), t.indexOf(QStringLiteral("noch nicht abgeschlossen")));
    EXPECT_LT(t.indexOf(QStringLiteral("noch nicht abgeschlossen")), t.indexOf(QStringLiteral("Messwert")));
    EXPECT_LT(t.indexOf(QStringLiteral("Wiederholung")), t.indexOf(QStringLiteral("Bitte alle Werte")));
}

TEST(Protocol, HeaderTextsFromTheSettingsSections)
{
    TSample s;
    // Covers the odd entries: a second "=" stays in the text, an entry without "=" is taken whole,
    // and the fourth is dropped because there are three labels per side.
    s.input.HeaderLeft = {QStringLiteral("a=Erste Zeile"), QStringLiteral("b=Zweite=Zeile"), QStringLiteral("ohne"),
                          QStringLiteral("d=Vierte")};
    s.input.HeaderRight = {QStringLiteral("r=") + QString(250, QLatin1Char('R'))};
    QStringList captions;
    TProtocolBuilder builder(s.input, [&](TPrintableReport& r) {
        TQRFormTab* f = FormOf(&static_cast<TQuickRep&>(r));
        for (TQRLabel* l : {f->lblL1, f->lblL2, f->lblL3, f->lblR1, f->lblR2, f->lblR3})
            captions << l->Caption();
    });
    builder.Run();
    // The 250 letters are cut to 200, and labels without an entry become empty instead of keeping
    // a design-time text.
    EXPECT_EQ(captions, (QStringList{"Erste Zeile", "Zweite=Zeile", "ohne", QString(200, QLatin1Char('R')), "", ""}));
    EXPECT_TRUE(builder.Forms().empty());   // a form previewed alone is freed after its preview
}

TEST(Protocol, TranslatedLikeEveryWindowExceptTheQuestionsTitle)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Deutsch.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<Translation>\n"
            "<QRFormTab Caption=\"Vorschau des Eingabeprotokolls\">\n"
            "<laTitel Caption=\"Analyseergebnisse\"/>\n"
            "<QRLabel3 Caption=\"Laborleiter ( in Druckbuchstaben)\"/>\n"
            "<QRLabel5 Caption=\"Unterschrift\"/>\n"
            "</QRFormTab>\n</Translation>\n");
    // Closing writes the buffered text to disk before the translator opens the file by name.
    f.close();
    TTranslator translator;
    translator.TranslateFromFile(file);
    TSample s;
    s.input.Finalized = true;
    s.input.QuestionsShown = true;
    // The lambda holds a reference, so translator has to outlive each use of s.input, including
    // the Render call below.
    s.input.TranslateWindow = [&](QWidget* w) { translator.TranslateWindow(w); };
    QString title;
    TProtocolBuilder builder(s.input, [&](TPrintableReport& r) { title = r.Title(); });
    builder.Run();
    EXPECT_EQ(title, QStringLiteral("Vorschau des Eingabeprotokolls"));
    const QStringList pages = Render(s.input, QStringLiteral("translated"));
    ASSERT_EQ(pages.size(), 2);
    // Differs from the built-in "Analysenergebnisse" by one letter, so a match proves that the
    // translation was applied.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Analyseergebnisse")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Laborleiter ( in Druckbuchstaben)")));
    // The questions use the same laTitel label, yet must keep their own title; otherwise both
    // parts would be headed "Analyseergebnisse".
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Fragen und Antworten")));
}

TEST(Protocol, BadInputStillRenders)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    QTemporaryDir dir;
    QFile damaged(dir.filePath(QStringLiteral("Logo.jpg")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The blank after \xe0 ends the hex escape; without it the "b" of "broken" would be read as
    // another hex digit.
    damaged.write("\xff\xd8\xff\xe0 broken");
    damaged.close();

    TSample s;
    QString longCell;
    for (int i = 0; longCell.size() < 10000; ++i)
        longCell += QStringLiteral("Wort%1 ").arg(i);
    // The loop stops at 10,005 characters with "Wort1234 " as the last addition; cutting to 10,000
    // leaves just "Wort" of it. That fragment is why the word check below stops one short of the
    // end.
    longCell.truncate(10000);
    s.measurements.Rows[0][5] = longCell;
    s.measurements.Rows[1][5] = QString::fromUtf16(u"Steuer\x01zeichen\x07und\tTab");
    s.measurements.Rows[2][1] = QString(300, QLatin1Char('M'));
    // Hands the changed rows over; the input was filled in the constructor, before the edits.
    s.input.Measurements = s.measurements.Input();
    s.input.FileName = QStringLiteral("/daten/") + QString(4000, QLatin1Char('n')) + QStringLiteral(".Kalvuna");
    s.input.ProgramDirectory = dir.path();
    s.input.Paper.reset();   // no printer: A4
    int pages = 0;
    const QStringList text = Render(s.input, QStringLiteral("bad_input"), &pages);
    ASSERT_GE(pages, 5);
    const QString all = text.join(QString());
    EXPECT_TRUE(all.contains(QStringLiteral("Wort0 Wort1")));
    // The 10,000 characters go on over the next pages; every word is there.
    const QStringList words = longCell.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Line breaks and page breaks in the extracted text become single blanks. A word can then be
    // searched with a blank on both sides, so "Wort1" is not taken for found inside "Wort10".
    QString flat = all;
    flat.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        ASSERT_TRUE(flat.contains(QLatin1Char(' ') + words[i] + QLatin1Char(' '))) << words[i];
    EXPECT_TRUE(all.contains(QStringLiteral("Steuer")));
    EXPECT_TRUE(all.contains(QStringLiteral("zeichen")));
    EXPECT_TRUE(all.contains(QStringLiteral("12,5")));
    EXPECT_TRUE(all.contains(QStringLiteral("Cadmium")));
    EXPECT_TRUE(all.contains(QStringLiteral("…")));   // the shortened path
    for (const QString& page : text)
        EXPECT_TRUE(page.contains(QStringLiteral("Erstellt am")));
    // The 300-character word is broken inside its cell: all of it is there.
    int ms = 0;
    for (const QChar c : all)
        ms += c == QLatin1Char('M') ? 1 : 0;
    // Other words such as "Messwert" contribute an M as well, so 300 is a lower bound and not the
    // exact count.
    EXPECT_GE(ms, 300);
}

TEST(Protocol, EmptyProtocolIsAClearMessageAndKeepsTheOldFile)
{
    TSample s;
    TTableFixture empty = UniformTable(3, 100, 0);
    s.input.Measurements = empty.Input();
    const QString path = Pdf(QStringLiteral("empty"));
    {
        // The inner block closes the file before WriteProtocolPdf gets to it, so the old content
        // is on disk when the call fails.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // A table without rows and no other part shown leaves nothing to print. The error has to come
    // before the target is touched, since the old content is compared afterwards.
    EXPECT_THROW(WriteProtocolPdf(s.input, path), EKalvunaError);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // The sample itself is printable here, so the error can come just from the folder that does
    // not exist.
    EXPECT_THROW(WriteProtocolPdf(TSample().input, QStringLiteral("/nonexistent-folder/x.pdf")), EKalvunaError);
}

TEST(Protocol, PreviewIsModalAndShowsThePages)
{
    TSample s;
    s.input.AddressPages[0].Shown = true;
    QWidget window;
    window.show();
    QString title;
    QString documentName;
    int pageCount = -1;
    // Has to exist before the preview opens, because ShowProtocolPreview does not return until the
    // dialog is closed. Any modal window is closed, even an unexpected one, so the test fails on
    // the empty title instead of hanging.
    ModalWatcher watcher([&](QWidget* w) {
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(w);
        if (dialog) {
            title = dialog->windowTitle();
            documentName = dialog->printer()->docName();
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>())
                pageCount = preview->pageCount();
        }
        w->close();
    });
    ShowProtocolPreview(s.input, &window);
    EXPECT_EQ(watcher.Count(), 1);
    EXPECT_EQ(title, QStringLiteral("Vorschau Eingabeprotokoll"));
    // The print dialog offers the lab file's name for a PDF.
    EXPECT_EQ(documentName, QStringLiteral("Labor_17.Kalvuna"));
    // One address page and one page of measurements. The start value -1 would show that no preview
    // widget was found.
    EXPECT_EQ(pageCount, 2);
}

} // namespace

namespace {

TEST(Protocol, JoinedProtocolPrintsEveryPageOnThePrintersPaper)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TSample s;
    s.input.Paper = QPageSize(QPageSize::Letter);
    s.input.AddressPages[0].Shown = true;
    QList<QPageSize::PageSizeId> sizes;
    // Starts with a different size than the one expected, so the test fails if the callback never
    // runs.
    QPageSize::PageSizeId first = QPageSize::A4;
    TProtocolBuilder builder(s.input, [&](TPrintableReport& r) {
        first = r.FirstPageLayout().pageSize().id();
        TCountingSink sink;
        r.Render(sink);
        for (TQuickRep* report : static_cast<TQRCompositeReport&>(r).Reports)
            sizes << report->PageSize.id();
    });
    builder.Run();
    EXPECT_EQ(first, QPageSize::Letter);
    // One entry for the address page and one for the measurements: the paper must reach each
    // joined report, not just the first.
    EXPECT_EQ(sizes, (QList<QPageSize::PageSizeId>{QPageSize::Letter, QPageSize::Letter}));
}

} // namespace
