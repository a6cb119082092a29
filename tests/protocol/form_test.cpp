// The report form: layout numbers at 96 pixels per inch, records, shading,
// column titles per page, the footer's page-1 rule, logo and signature block.
#include "protocol_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Also sets the process-wide default locale to German, and nothing here sets it back. The paper is
// portrait A4; tests change further fields on the returned copy before they build a form from it.
TReportFormContext A4Context()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TReportFormContext c;
    c.Paper = QPageSize(QPageSize::A4);
    c.FileName = QStringLiteral("/daten/rv/Labor 17.Kalvuna");
    c.ProgramVersion = QStringLiteral("1.0.0.0");
    return c;
}

// Each row runs one table through SetupGridReport and compares the labels it created. The part
// after the loop checks the intermediate sums for the seven-column table.
TEST(ReportForm, LayoutNumbersAt96Dpi)
{
    struct Row {
        const char* name;
        std::vector<TReportColumnInput> columns;
        bool landscape;
        // Widths and lefts go by printed position, so a row lists values only for the columns that
        // survive.
        std::vector<int> widths;     // printed widths of the dynamic labels
        std::vector<int> lefts;
        QStringList entries;         // ReportColumns' grid column numbers
    };
    // Seven columns of 120 make 840, and the six gaps of 3 between them make 18. What is left of
    // 973 after the gaps is shared out: 955 / 840 is about 1.137.
    const double landscapeScale = (973.0 - 18) / 840;
    // The cast cuts off the fraction: 136.4 becomes 136. The lefts then run 0, 139, 278 up to 834,
    // and the last column ends at 970, just inside the 973.
    const int w7 = static_cast<int>(120 * landscapeScale);
    // Portrait offers 644 and landscape 973. In the hidden-column row two columns of 200 remain
    // with one gap: (644 - 3) / 400 is 1.6025, which gives 320 after truncation, and the second
    // starts at 320 + 3. Its entries are 0 and 3 because ReportColumns keeps the grid's own
    // numbers.
    std::vector<Row> rows = {
        {"one column stretched to 644", {{"A", 300}}, false, {644}, {0}, {"0"}},
        {"seven columns turn landscape",
         std::vector<TReportColumnInput>(7, {"B", 120}),
         true,
         std::vector<int>(7, w7),
         {0, w7 + 3, 2 * (w7 + 3), 3 * (w7 + 3), 4 * (w7 + 3), 5 * (w7 + 3), 6 * (w7 + 3)},
         {"0", "1", "2", "3", "4", "5", "6"}},
        {"hidden and zero-width columns are left out, order kept",
         {{"A", 200}, {"H", 100, false}, {"Z", 0}, {"C", 200}},
         false,
         {320, 320},
         {0, 323},
         {"0", "3"}},
        {"a column wider than 700 counts as 700", {{"W", 900}}, true, {973}, {0}, {"0"}},
    };
    for (const Row& row : rows) {
        TTableFixture fixture;
        fixture.Columns = row.columns;
        // The form is given the address of this input, so fixture and input are declared before it
        // and outlive it.
        const TGridReportInput input = fixture.Input();
        TQRFormTab form(A4Context());
        form.SetupGridReport(&input);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(form.Landscape(), row.landscape);
        QStringList entries;
        for (const auto& e : form.ReportColumns)
            entries << e.first;
        EXPECT_EQ(entries, row.entries);
        // A4 is 210 mm or 297 mm wide. At 96 pixels per inch, less 19.84 mm on both sides, that is
        // 643.7 or 972.5 pixels, so the comparison needs the rounding.
        const double available = std::round(form.QuickReportTab->PageWidthPx() - 2 * MmToReportPx(19.84));
        EXPECT_EQ(available, row.landscape ? 973 : 644);
        EXPECT_DOUBLE_EQ(form.QuickReportTab->MarginRight, form.QuickReportTab->MarginLeft);
        for (size_t n = 0; n < row.widths.size(); ++n) {
            // The number in the object name is the printed position, not the grid column: in the
            // hidden-column row, QRLabelDynCells1 belongs to grid column 3.
            const auto* title = form.findChild<TQRLabel*>(QStringLiteral("QRLabelDynColTitles%1").arg(n));
            const auto* cell = form.findChild<TQRLabel*>(QStringLiteral("QRLabelDynCells%1").arg(n));
            // Stops the test before a label that was not created is dereferenced below.
            ASSERT_TRUE(title && cell);
            EXPECT_EQ(cell->Width, row.widths[n]) << n;
            EXPECT_EQ(cell->Left, row.lefts[n]) << n;
            EXPECT_EQ(title->Width, cell->Width);
            EXPECT_EQ(title->Top, 11);
        }
        EXPECT_EQ(form.QRLabel6->Left, row.landscape ? 16 + 165 : 16);
        EXPECT_EQ(form.lblHints->Width, row.landscape ? 900 : 664);
    }
    TTableFixture seven = UniformTable(7, 120, 1);
    const TGridReportInput input = seven.Input();
    TQRFormTab form(A4Context());
    form.SetupGridReport(&input);
    // TotalWidth includes the gaps: 7 * 120 + 18 = 858. Scale leaves them out, because gaps are
    // not stretched.
    EXPECT_EQ(form.TotalWidth, 858);
    EXPECT_EQ(form.GapTotal, 18);
    EXPECT_DOUBLE_EQ(form.Scale, landscapeScale);
    EXPECT_EQ(form.ReportColumns[1].second.Alignment, TLabelAlign::Right);
    EXPECT_EQ(form.ReportColumns[0].second.Alignment, TLabelAlign::Left);
}

// Two columns of 100 would fit portrait. Landscape here takes both flags: the second form keeps
// ProtocolLandscape but has no extra pages, and stays portrait.
TEST(ReportForm, LandscapeForJoinedProtocolEvenWhenNarrow)
{
    TTableFixture t = UniformTable(2, 100, 1);
    const TGridReportInput input = t.Input();
    TReportFormContext c = A4Context();
    c.HasExtraPages = true;
    c.ProtocolLandscape = true;
    TQRFormTab form(c);
    form.SetupGridReport(&input);
    EXPECT_TRUE(form.Landscape());
    // One gap of 3 comes off the 973, and the rest goes to 200 pixels of columns, a factor of
    // 4.85.
    EXPECT_DOUBLE_EQ(form.Scale, (973.0 - 3) / 200);
    c.HasExtraPages = false;
    TQRFormTab alone(c);
    alone.SetupGridReport(&input);
    EXPECT_FALSE(alone.Landscape());
}

// Drives the report's callbacks by hand, without rendering: BeforePrint once, then NeedData for a
// record and DetailBeforePrint to fill and shade its band, until NeedData returns false.
TEST(ReportForm, RecordsShadingAndAddressLines)
{
    TTableFixture t = UniformTable(3, 100, 3);
    const TGridReportInput input = t.Input();
    TQRFormTab form(A4Context());
    form.SetupGridReport(&input);
    form.QuickReportTabBeforePrint();
    QStringList firstCells;
    QList<QColor> shades;
    while (form.QuickReportTabNeedData()) {
        form.DetailBeforePrint();
        firstCells << form.findChild<TQRLabel*>(QStringLiteral("QRLabelDynCells0"))->Caption();
        shades << form.Detail->Color;
    }
    EXPECT_EQ(firstCells, (QStringList{"W1.1", "W2.1", "W3.1"}));
    // Shading alternates and starts with grey on the first record.
    EXPECT_EQ(shades, (QList<QColor>{QColor(229, 229, 229), Qt::white, QColor(229, 229, 229)}));
    EXPECT_FALSE(form.ColumnHeader->Enabled);
    // The counter ends one past the three records, after the call to NeedData that returned false.
    EXPECT_EQ(form.RecordCounter, 4);

    TQRFormTab address(A4Context());
    // Only the first colon separates label from value, so "Zeit:12:30" becomes "Zeit: 12:30" with
    // the time intact. A line without a colon is printed unchanged.
    address.SetupAddressReport(QStringLiteral("Labordetails"),
                               {QStringLiteral("Firma:Muster GmbH"), QStringLiteral("Zeit:12:30"),
                                QStringLiteral("Ohne Doppelpunkt")});
    address.AddressMode = true;
    address.QuickReportTabBeforePrint();
    QStringList lines;
    while (address.QuickReportTabNeedData()) {
        address.DetailBeforePrint();
        lines << address.AddressLineLabel->Caption();
        // Address lines are not shaded in turn as table records are.
        EXPECT_EQ(address.Detail->Color, QColor(Qt::white));
    }
    EXPECT_EQ(lines, (QStringList{"Firma: Muster GmbH", "Zeit: 12:30", "Ohne Doppelpunkt"}));
    EXPECT_EQ(address.RecordTotal, 3);
    EXPECT_FALSE(address.bdTitle->Enabled);
}

// Which bands print on which page, with the footer's centred text.
struct TTrace {
    // Entries have the form page:band, such as "2:Detail". Footers are kept apart in footerLabs,
    // so they never count as the first or last band of a page.
    QStringList bands;
    QStringList footerLabs;
    int pages = 0;
};

TTrace Trace(TQRFormTab& form)
{
    TTrace t;
    // The footer's caption is read at the moment its band prints, because the text differs between
    // page 1 and the later pages.
    form.QuickReportTab->OnBandPrinted = [&](const TQRBand* band, int page, const QRectF&) {
        if (band == form.PageFooter)
            t.footerLabs << form.lbl_pagefooter_lab->Caption();
        else
            t.bands << QStringLiteral("%1:%2").arg(page).arg(band->objectName());
    };
    TCountingSink sink;
    t.pages = form.QuickReportTab->Render(sink);
    return t;
}

// 150 records are enough to spread over at least three pages, so that first, middle and later
// pages are all covered.
TEST(ReportForm, ColumnTitlesUnderTheTitleAndOnEveryPageWithRecords)
{
    TTableFixture t = UniformTable(3, 100, 150);
    const TGridReportInput input = t.Input();
    TQRFormTab form(A4Context());
    form.SetupGridReport(&input);
    // Set before rendering, since the footer joins these two captions with " - " from page 2 on.
    form.lblRName->SetCaption(QStringLiteral("RV 2026"));
    form.lblLName->SetCaption(QStringLiteral("Labor 17"));
    const TTrace trace = Trace(form);
    ASSERT_GE(trace.pages, 3);
    EXPECT_EQ(trace.bands.mid(0, 3), (QStringList{"1:bdTitle", "1:ColumnHeader", "1:Detail"}));
    // The last page may hold the signatures alone, depending on the fonts.
    int pagesWithRecords = 1;
    // Page 1 was checked above, which is why the count starts at 1 and the loop at 2.
    for (int page = 2; page <= trace.pages; ++page) {
        if (!trace.bands.contains(QStringLiteral("%1:Detail").arg(page)))
            continue;
        ++pagesWithRecords;
        // indexOf matches the pattern against the whole entry, so the trailing .* is needed.
        // filter further down also accepts partial matches and does without it.
        const qsizetype first = trace.bands.indexOf(QRegularExpression(QStringLiteral("^%1:.*").arg(page)));
        ASSERT_GE(first, 0) << page << " " << trace.bands.join(QLatin1Char(' '));
        EXPECT_EQ(trace.bands[first], QStringLiteral("%1:ColumnHeader").arg(page));
    }
    EXPECT_GE(pagesWithRecords, 3);
    // No record is lost or printed twice at a page break.
    EXPECT_EQ(trace.bands.filter(QRegularExpression(QStringLiteral(":Detail$"))).size(), 150);
    ASSERT_EQ(trace.footerLabs.size(), trace.pages);
    EXPECT_EQ(trace.footerLabs[0], QString());
    for (int i = 1; i < trace.pages; ++i)
        EXPECT_EQ(trace.footerLabs[i], QStringLiteral("RV 2026 - Labor 17"));
    EXPECT_TRUE(trace.bands.back().endsWith(QLatin1String("bdSignatures")));
}

// The caption of an address page sits in the ColumnHeader band, which prints there only when
// KeepColumnTitles is set.
TEST(ReportForm, AddressCaptionOnlyWithKeepColumnTitles)
{
    for (bool keep : {false, true}) {
        TQRFormTab form(A4Context());
        form.SetupAddressReport(QStringLiteral("Labordetails"), {QStringLiteral("Firma:X"), QStringLiteral("Ort:Y")});
        form.AddressMode = true;
        form.KeepColumnTitles = keep;
        // Leaves out the hint, signature and comment bands, which have no part in this check.
        for (TQRBand* b : {form.bdHintSpace, form.bdHint, form.bdSignatures, form.bdComment})
            b->Enabled = false;
        const TTrace trace = Trace(form);
        EXPECT_EQ(trace.bands.contains(QStringLiteral("1:ColumnHeader")), keep);
        EXPECT_EQ(trace.bands.count(QStringLiteral("1:Detail")), 2);
        EXPECT_FALSE(trace.bands.contains(QStringLiteral("1:bdTitle")));
    }
}

// Without records not even the title or the signatures appear. The page count covers the footer,
// which the bands list leaves out.
TEST(ReportForm, EmptyTablePrintsNothing)
{
    TTableFixture t = UniformTable(3, 100, 0);
    const TGridReportInput input = t.Input();
    TQRFormTab form(A4Context());
    form.SetupGridReport(&input);
    const TTrace trace = Trace(form);
    EXPECT_EQ(trace.pages, 0);
    EXPECT_TRUE(trace.bands.isEmpty());
}

// The two groups of labels exclude each other: 7 and 9 belong to the unfinished state, 1 to 6 to
// the finalized one.
TEST(ReportForm, SignatureLinesOnlyWhenFinalized)
{
    TTableFixture t = UniformTable(2, 100, 1);
    const TGridReportInput input = t.Input();
    for (bool finalized : {false, true}) {
        TReportFormContext c = A4Context();
        c.Finalized = finalized;
        TQRFormTab form(c);
        form.SetupGridReport(&input);
        EXPECT_EQ(form.QRLabel9->Enabled, !finalized);
        EXPECT_EQ(form.QRLabel7->Enabled, !finalized);
        for (TQRLabel* l : {form.QRLabel1, form.QRLabel2, form.QRLabel3, form.QRLabel4, form.QRLabel5, form.QRLabel6})
            EXPECT_EQ(l->Enabled, finalized) << l->objectName().toStdString();
    }
}

// Each row prepares a fresh folder, loads the logo from it and then looks at which files are left,
// because loading can replace a jpg by Logo.bmp.
TEST(ReportForm, LogoFromTheProgramFolder)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    struct Row {
        const char* name;
        std::function<void(const QString& dir)> prepare;
        // Whether an image is returned, whether a logo.jpg in any case is still there afterwards,
        // and whether Logo.bmp exists as a regular file, even if it was there from the start.
        bool logo;
        bool jpgLeft;
        bool bmpMade;
    };
    const std::vector<Row> rows = {
        {"jpg converted to bmp", [&](const QString& d) { picture.save(d + "/Logo.jpg", "JPG"); }, true, false, true},
        {"jpg in another case", [&](const QString& d) { picture.save(d + "/LOGO.JPG", "JPG"); }, true, false, true},
        {"damaged jpg is skipped",
         [](const QString& d) {
             // The file object closes at the end of the lambda, so the bytes are on disk before
             // the logo is loaded.
             QFile f(d + "/Logo.jpg");
             f.open(QIODevice::WriteOnly);
             f.write("\xff\xd8 not a picture");
         },
         false, true, false},
        {"bmp only", [&](const QString& d) { picture.save(d + "/Logo.bmp", "BMP"); }, true, false, true},
        {"no logo", [](const QString&) {}, false, false, false},
        {"bmp cannot be written: jpg shown as it is",
         [&](const QString& d) {
             picture.save(d + "/Logo.jpg", "JPG");
             // A folder of that name keeps a file Logo.bmp from being written. The listing below
             // takes files only, so the folder does not count as a bmp made.
             QDir(d).mkdir(QStringLiteral("Logo.bmp"));
         },
         true, true, false},
    };
    for (const Row& row : rows) {
        QTemporaryDir dir;
        row.prepare(dir.path());
        const QImage logo = LoadReportLogo(dir.path());
        EXPECT_EQ(!logo.isNull(), row.logo) << row.name;
        const QStringList names = QDir(dir.path()).entryList(QDir::Files);
        EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^logo\\.jpg$"),
                                                  QRegularExpression::CaseInsensitiveOption))
                      .size() == 1,
                  row.jpgLeft)
            << row.name;
        EXPECT_EQ(names.contains(QStringLiteral("Logo.bmp")), row.bmpMade) << row.name;
        if (row.logo) {
            // Only the size is compared, as JPEG compression may change the pixels.
            EXPECT_EQ(logo.size(), picture.size()) << row.name;
        }
    }
}

// The logo stands left in the title band; the test name and the laboratory
// line, centred over the band, must not run under it, also when they are long
// and wrap, in both orientations.
TEST(ReportForm, LogoCoversNoTextOfTheTitle)
{
    QTemporaryDir dir;
    QImage picture(136, 123, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("Logo.bmp")), "BMP"));
    const QString longName = QStringLiteral("Ringversuch Trinkwasser 2026 – Anionen, Metalle und Uran, zweite Runde");
    // Two columns of 120 stay portrait, seven turn the page to landscape.
    for (const int columns : {2, 7}) {
        TTableFixture t = UniformTable(columns, 120, 1);
        const TGridReportInput input = t.Input();
        TReportFormContext c = A4Context();
        c.ProgramDirectory = dir.path();
        TQRFormTab form(c);
        form.SetupGridReport(&input);
        form.lblRName->SetCaption(longName);
        form.lblLName->SetCaption(QStringLiteral("Laborcode: TW26-017, Umweltlabor Muster GmbH, Abteilung Wasser"));
        SCOPED_TRACE(columns);
        // Without this the overlap check could pass merely because no logo was loaded.
        ASSERT_TRUE(form.QRLogo->Enabled);
        const double band = form.QuickReportTab->BandWidthPx();
        // Logo and texts are measured against the same band width, so their rectangles can be
        // compared directly.
        const QRectF logo = form.QRLogo->Geometry(band);
        for (TQRLabel* l : {form.lblRName, form.lblLName, form.laTitel}) {
            const QRectF text = l->Geometry(band);
            // Rectangles that only touch at an edge do not intersect, so text may begin right
            // where the logo ends.
            EXPECT_FALSE(text.intersects(logo)) << l->objectName().toStdString();
            // Still centred on the band.
            EXPECT_NEAR(text.center().x(), band / 2, 1) << l->objectName().toStdString();
        }
    }
}

} // namespace
