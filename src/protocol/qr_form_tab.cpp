/*
 * Builds the form behind one protocol report, either a table or a list of address lines, and feeds
 * it to the report engine record by record. The constructor creates the bands and labels and hooks
 * the form's handlers into the engine; after that one of the two setup methods supplies the
 * content. For a table, setup collects the printable columns, then picks orientation, fonts and
 * widths and creates one title label and one cell label per column. While the report runs, the
 * handlers share RecordCounter and m_cellLabels: a data request fills the labels with the next
 * record, and the detail band is then sized to the tallest text. The table is held by pointer and
 * read during the run, so it must outlive the form's last use.
 */
#include "qr_form_tab.h"

#include "errors.h"
#include "file_io.h"
#include "program_paths.h"
#include "value_rules.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLocale>
#include <QPrinterInfo>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString kArial = QStringLiteral("Arial");
// Dotted writing line above the captions for place and date, lab head and signature.
const QString kDots = QString(40, QLatin1Char('.'));
// Pixels between neighbouring columns. Gaps are never scaled: five columns lose 4 x 3 = 12 pixels
// of the page width whatever their own widths are.
constexpr int kGap = 3;
// Cap on the width a column brings from the grid, applied before the proportions are worked out,
// so that one very wide column does not squeeze the others.
constexpr int kMaxColumnWidth = 700;
// Moves the signature band's labels right on a landscape page: the left edges 16, 240 and 472
// become 181, 405 and 637.
constexpr int kSignatureShift = 165;
constexpr int kLandscapeTextWidth = 900;
constexpr int kLogoGap = 8;
// Inner padding of the table's labels.
constexpr int kCellPadX = 2;
constexpr int kCellPadY = 3;

} // namespace

QPageSize DefaultPrinterPaper()
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull())
        return QPageSize(QPageSize::A4);
    // An existing printer may still report no usable size, so the result is checked again before
    // it is handed on.
    const QPageSize size = printer.defaultPageSize();
    return size.isValid() ? size : QPageSize(QPageSize::A4);
}

QImage LoadReportLogo(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QString jpg = FindFileNoCase(folder, QStringLiteral("Logo.jpg"));
    QImage jpeg;
    // The JPEG has to exist and decode. If it does not, the search goes on with the stored
    // pictures below.
    if (QFileInfo(jpg).isFile() && jpeg.load(jpg)) {
        try {
            QByteArray bmp;
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            // A failed encoding is turned into an exception so that it ends in the same handler as
            // a failed write, which returns the decoded JPEG.
            if (!jpeg.save(&buffer, "BMP"))
                throw EKalvunaError("BMP");
            ReplaceFileContents(FindFileNoCase(folder, QStringLiteral("Logo.bmp")).toStdU16String(),
                                std::string_view(bmp.constData(), static_cast<size_t>(bmp.size())));
            // Reached only when the bitmap was written without an exception; removing the JPEG
            // earlier could lose the logo. Once it is gone, later calls skip the conversion and
            // load the bitmap.
            QFile::remove(jpg);
        } catch (const std::exception&) {
            // The folder cannot be written: the JPEG is shown as it is.
            return jpeg;
        }
    }
    // The order is the preference. A file that exists but cannot be decoded does not end the
    // search, so an unreadable bitmap still lets the EMF have its turn.
    for (const char* name : {"Logo.bmp", "Logo.emf"}) {
        QImage image;
        const QString path = FindFileNoCase(folder, QString::fromLatin1(name));
        if (QFileInfo(path).isFile() && image.load(path))
            return image;
    }
    // LayoutColumns takes the null image as "no logo" and gives the centred texts the full width.
    return {};
}

TQRFormTab::TQRFormTab(const TReportFormContext& context) : Context(context)
{
    setObjectName(QStringLiteral("QRFormTab"));
    setWindowTitle(QStringLiteral("Vorschau Eingabeprotokoll"));
    // Qt keeps a widget with this attribute off the screen even when it is shown.
    setAttribute(Qt::WA_DontShowOnScreen);

    QuickReportTab = new TQuickRep(this);
    // The object names here and below repeat the member names. Translation addresses the form's
    // parts by name, so a renamed part would no longer match its translation.
    QuickReportTab->setObjectName(QStringLiteral("QuickReportTab"));
    QuickReportTab->ReportTitle = windowTitle();
    bdTitle = QuickReportTab->AddBand(TBandKind::Title, QStringLiteral("bdTitle"), 171);
    ColumnHeader = QuickReportTab->AddBand(TBandKind::ColumnHeader, QStringLiteral("ColumnHeader"), 25);
    Detail = QuickReportTab->AddBand(TBandKind::Detail, QStringLiteral("Detail"), 20);
    PageFooter = QuickReportTab->AddBand(TBandKind::PageFooter, QStringLiteral("PageFooter"), 39);
    QRBandTabSummen = QuickReportTab->AddBand(TBandKind::Summary, QStringLiteral("QRBandTabSummen"), 3);
    bdHintSpace = QuickReportTab->AddBand(TBandKind::Child, QStringLiteral("bdHintSpace"), 24);
    bdHint = QuickReportTab->AddBand(TBandKind::Child, QStringLiteral("bdHint"), 17);
    bdComment = QuickReportTab->AddBand(TBandKind::Child, QStringLiteral("bdComment"), 17);
    bdSignatures = QuickReportTab->AddBand(TBandKind::Child, QStringLiteral("bdSignatures"), 81);
    // Each child band hangs on the one before it, which fixes the order after the table: space,
    // hints, comment, signatures.
    bdHintSpace->ParentBand = QRBandTabSummen;
    bdHint->ParentBand = bdHintSpace;
    bdComment->ParentBand = bdHint;
    bdSignatures->ParentBand = bdComment;
    // Both hint bands start switched off and nothing in this class turns them on; whoever fills
    // lblHints has to enable them.
    bdHintSpace->Enabled = false;
    bdHint->Enabled = false;

    lblL1 = AddLabel(bdTitle, QStringLiteral("lblL1"), 0, 0, {});
    lblL2 = AddLabel(bdTitle, QStringLiteral("lblL2"), 0, 16, {});
    lblL3 = AddLabel(bdTitle, QStringLiteral("lblL3"), 0, 32, {});
    lblR1 = AddLabel(bdTitle, QStringLiteral("lblR1"), 0, 0, {});
    lblR2 = AddLabel(bdTitle, QStringLiteral("lblR2"), 0, 16, {});
    lblR3 = AddLabel(bdTitle, QStringLiteral("lblR3"), 0, 32, {});
    for (TQRLabel* l : {lblL1, lblL2, lblL3, lblR1, lblR2, lblR3}) {
        l->AutoSize = true;
        // The side is read from the object name: a name starting with "lblR" puts the label at the
        // right edge. Renaming one of these six labels can therefore move it.
        l->AlignToBand = l->objectName().startsWith(QLatin1String("lblR"));
        l->Alignment = l->AlignToBand ? TLabelAlign::Right : TLabelAlign::Left;
    }
    QRLogo = AddLabel(bdTitle, QStringLiteral("QRLogo"), 0, 49, {});
    QRLogo->Width = 136;
    QRLogo->Height = 123;
    QRLogo->Transparent = true;
    lblRName = AddLabel(bdTitle, QStringLiteral("lblRName"), 0, 69, {});
    lblRName->SetFont(ReportFontPt(kArial, 10, true));
    laTitel = AddLabel(bdTitle, QStringLiteral("laTitel"), 0, 105, QStringLiteral("Analysenergebnisse"));
    laTitel->SetFont(ReportFontPt(kArial, 14, true, true));
    laTitel->AutoSize = true;
    laTitel->AlignToBand = true;
    laTitel->Height = 24;
    lblLName = AddLabel(bdTitle, QStringLiteral("lblLName"), 0, 145, {});
    // Only laTitel sizes itself to its text; the other two span the band until LayoutColumns
    // narrows them beside a logo.
    for (TQRLabel* l : {lblRName, lblLName, laTitel}) {
        l->FullWidth = l != laTitel;
        l->Alignment = TLabelAlign::Center;
        l->Stretch = true;
    }

    lblHints = AddLabel(bdHint, QStringLiteral("lblHints"), 0, 0, {});
    lblComment = AddLabel(bdComment, QStringLiteral("lblComment"), 0, 0, {});
    for (TQRLabel* l : {lblHints, lblComment}) {
        // Width for a portrait page; LayoutColumns widens both texts to 900 when it turns the
        // page.
        l->Width = 664;
        l->Stretch = true;
        l->SetFont(ReportFontPt(kArial, 8));
    }

    lbl_pagefooter_lab = AddLabel(PageFooter, QStringLiteral("lbl_pagefooter_lab"), 0, 3, {});
    // Left edge and width are set at each page start, because they depend on the date and page
    // number texts beside it.
    lbl_pagefooter_lab->Alignment = TLabelAlign::Center;
    lbl_pagefooter_lab->ElideMiddle = true;
    lblDate = AddLabel(PageFooter, QStringLiteral("lblDate"), 0, 3, {});
    lblDate->AutoSize = true;
    lblPage = AddLabel(PageFooter, QStringLiteral("lblPage"), 0, 3, {});
    lblPage->AutoSize = true;
    lblPage->AlignToBand = true;
    lblPage->Alignment = TLabelAlign::Right;
    lblVersion = AddLabel(PageFooter, QStringLiteral("lblVersion"), 0, 19, {});
    lblVersion->AutoSize = true;
    lbl_pagefooter_file = AddLabel(PageFooter, QStringLiteral("lbl_pagefooter_file"), 0, 23, {});
    lbl_pagefooter_file->AlignToBand = true;
    lbl_pagefooter_file->Alignment = TLabelAlign::Center;
    lbl_pagefooter_file->ElideMiddle = true;
    lbl_pagefooter_file->SetFont(ReportFontPt(kArial, 7));
    lbl_pagefooter_file->Height = 12;

    // These two reminders and the signature lines below occupy the same part of the band.
    // LayoutColumns enables one group or the other, depending on whether the file is finalized.
    QRLabel9 = AddLabel(bdSignatures, QStringLiteral("QRLabel9"), 0, 1,
                        QStringLiteral("Die Eingabe der Werte in Kalvuna wurde noch nicht abgeschlossen."));
    QRLabel7 = AddLabel(bdSignatures, QStringLiteral("QRLabel7"), 0, 17,
                        QStringLiteral("Bitte betätigen Sie die Taste \"Datei abschließen\", bevor das Protokoll "
                                       "gedruckt wird."));
    for (TQRLabel* l : {QRLabel9, QRLabel7}) {
        l->AlignToBand = true;
        l->AutoSize = true;
        l->Alignment = TLabelAlign::Center;
        l->FontColor = Qt::red;
    }
    QRLabel6 = AddLabel(bdSignatures, QStringLiteral("QRLabel6"), 16, 25, kDots);
    QRLabel1 = AddLabel(bdSignatures, QStringLiteral("QRLabel1"), 16, 41, QStringLiteral("Ort und Datum"));
    QRLabel2 = AddLabel(bdSignatures, QStringLiteral("QRLabel2"), 240, 25, kDots);
    QRLabel3 = AddLabel(bdSignatures, QStringLiteral("QRLabel3"), 240, 41,
                        QStringLiteral("Laborleiter (in Druckbuchstaben)"));
    QRLabel4 = AddLabel(bdSignatures, QStringLiteral("QRLabel4"), 472, 25, kDots);
    QRLabel5 = AddLabel(bdSignatures, QStringLiteral("QRLabel5"), 472, 41, QStringLiteral("Unterschrift "));
    for (TQRLabel* l : {QRLabel6, QRLabel1, QRLabel2, QRLabel3, QRLabel4, QRLabel5}) {
        l->AutoSize = true;
        if (l == QRLabel1 || l == QRLabel3 || l == QRLabel5)
            l->SetFont(ReportFontPt(kArial, 8));
    }

    // The handlers capture the bare form pointer, so the report must not run after the form is
    // destroyed.
    QuickReportTab->OnNeedData = [this] { return QuickReportTabNeedData(); };
    QuickReportTab->OnBeforePrint = [this] { QuickReportTabBeforePrint(); };
    QuickReportTab->OnStartPage = [this] { QuickReportTabStartPage(); };
    bdTitle->AfterPrint = [this](bool) { bdTitleAfterPrint(); };
    Detail->BeforePrint = [this] { DetailBeforePrint(); };
}

TQRFormTab::~TQRFormTab() = default;

TQRLabel* TQRFormTab::AddLabel(TQRBand* band, const QString& name, int left, int top, const QString& caption)
{
    auto* l = new TQRLabel(name, band);
    l->Left = left;
    l->Top = top;
    // Start value only; a label whose caller sets no other sizing keeps it.
    l->Width = 200;
    l->SetCaption(caption);
    return l;
}

// Row 0 is the column's caption and the records start at row 1, so row 1 reads record 0.
// ReportGrid must be set before the call; a column outside the grid throws, and a grid without a
// Cell function yields empty texts.
QString TQRFormTab::GetCell(int column, int row) const
{
    const TReportColumnInput& c = ReportGrid->Columns.at(static_cast<size_t>(column));
    if (row == 0)
        return c.Caption;
    return ReportGrid->Cell ? ReportGrid->Cell(column, row - 1) : QString();
}

// Stores the pointer, not a copy of the table. The record count is fixed here, while cell texts
// are fetched during layout and again during printing, so the records must not change in between.
void TQRFormTab::SetupGridReport(const TGridReportInput* grid)
{
    ReportGrid = grid;
    ReportColumns.clear();
    TotalWidth = 0;
    RowHeight = 16;
    RecordTotal = grid->RecordCount;
    for (size_t c = 0; c < grid->Columns.size(); ++c) {
        const TReportColumnInput& column = grid->Columns[c];
        // Skipped columns make positions in ReportColumns differ from grid positions.
        if (column.Width <= 0 || !column.Visible)
            continue;
        TColumnAttr attr;
        attr.Title = GetCell(static_cast<int>(c), 0);
        attr.Width = std::min(kMaxColumnWidth, column.Width);
        attr.Alignment = column.NumberColumn ? TLabelAlign::Right : TLabelAlign::Left;
        TotalWidth += attr.Width;
        // The key is the column's index in the grid, kept as text. With columns 0, 1 and 2 and
        // column 1 hidden, the entries are "0" and "2"; WordWidth and the data request turn the
        // key back into a number to find the right cells.
        ReportColumns.emplace_back(QString::number(c), attr);
    }
    // Widths 100, 800 and 60 count as 100 + 700 + 60 = 860; two gaps add 6, so TotalWidth becomes
    // 866.
    GapTotal = ReportColumns.empty() ? 0 : kGap * (static_cast<int>(ReportColumns.size()) - 1);
    TotalWidth += GapTotal;
    LayoutColumns();
}

// Needs ReportColumns, TotalWidth and GapTotal from SetupGridReport. The orientation has to be
// settled first, because the available width, the scale and the fitted columns all follow from it.
void TQRFormTab::LayoutColumns()
{
    // With the header 25 high this is 9, so the titles start at 11 and are 14 high.
    const int titleTop = ColumnHeader->Height - 16;
    Detail->Height = 17;
    Scale = 1;

    TQuickRep* r = QuickReportTab;
    r->PageSize = Context.Paper;
    r->Orientation = QPageLayout::Portrait;
    const double left = MmToReportPx(r->MarginLeft);
    // The left margin is taken off twice because the right margin is set equal to it further down.
    int available = static_cast<int>(std::lround(r->PageWidthPx() - 2 * left));
    // Landscape has two causes: the report joins others in a protocol that is already landscape,
    // or its columns at grid width do not fit upright.
    if ((Context.HasExtraPages && Context.ProtocolLandscape) || available < TotalWidth) {
        r->Orientation = QPageLayout::Landscape;
        lblHints->Width = kLandscapeTextWidth;
        lblComment->Width = kLandscapeTextWidth;
        for (TQRLabel* l : bdSignatures->Labels())
            l->Left += kSignatureShift;
        // Measured again, since the page width now refers to the turned page.
        available = static_cast<int>(std::lround(r->PageWidthPx() - 2 * left));
    }
    // Stretches narrow tables as well as shrinking wide ones. Three columns totalling 300 with 6
    // pixels of gaps on 706 available give (706 - 6) / 300, about 2.33. The check avoids dividing
    // by zero when no column is printed.
    if (TotalWidth - GapTotal > 0)
        Scale = double(available - GapTotal) / double(TotalWidth - GapTotal);
    r->MarginRight = r->MarginLeft;
    // The scaled columns and the gaps together use up the available width, so for a table with
    // columns this comes to 0 and it starts at the left margin.
    int x = static_cast<int>(std::lround(r->PageWidthPx() - 2 * left - (TotalWidth - GapTotal) * Scale - GapTotal)) / 2;

    for (TQRLabel* l : ColumnHeader->Labels())
        delete l;
    for (TQRLabel* l : Detail->Labels())
        delete l;
    // These pointers refer to the Detail labels just deleted, so the list has to be emptied with
    // them.
    m_cellLabels.clear();
    // Title and cell font, normal and smaller a step at a time.
    const QFont fonts[kFontSteps][2] = {{ReportFontPx(kArial, 11, true), ReportFontPx(kArial, 10)},
                                        {ReportFontPx(kArial, 10, true), ReportFontPx(kArial, 9)},
                                        {ReportFontPx(kArial, 9, true), ReportFontPx(kArial, 8)},
                                        {ReportFontPx(kArial, 8, true), ReportFontPx(kArial, 8)}};
    // The gaps are taken off beforehand, and result n belongs to ReportColumns[n]. The last font
    // step shrinks only the title; the cells already have 8 pixels in the step before.
    const std::vector<TFittedColumn> fitted = FitColumns(available - GapTotal, fonts);
    for (size_t n = 0; n < ReportColumns.size(); ++n) {
        const TColumnAttr& attr = ReportColumns[n].second;
        const int w = fitted[n].Width;
        const QFont& titleFont = fonts[fitted[n].FontStep][0];
        const QFont& cellFont = fonts[fitted[n].FontStep][1];
        // Title and cell share left edge, width and alignment, which keeps each heading exactly
        // above its values.
        for (bool title : {true, false}) {
            auto* l = new TQRLabel((title ? QStringLiteral("QRLabelDynColTitles") : QStringLiteral("QRLabelDynCells")) +
                                       QString::number(n),
                                   title ? ColumnHeader : Detail);
            l->SetCaption(title ? attr.Title : QString());
            l->Top = title ? titleTop + 2 : 0;
            l->Left = x;
            l->Width = w;
            l->Stretch = true;
            l->Transparent = true;
            l->PadX = kCellPadX;
            l->PadY = kCellPadY;
            l->Alignment = attr.Alignment;
            l->SetFont(title ? titleFont : cellFont);
            if (!title) {
                // Provisional; DetailBeforePrint replaces it for every record.
                l->Height = static_cast<int>(std::ceil(QFontMetricsF(cellFont).height()));
                // The order must match ReportColumns, since the data request fills label n from
                // entry n.
                m_cellLabels.push_back(l);
            } else {
                l->Height = ColumnHeader->Height - l->Top;
            }
        }
        x += w + kGap;
    }

    QRLogo->Picture = LoadReportLogo(Context.ProgramDirectory);
    QRLogo->Enabled = !QRLogo->Picture.isNull();
    // The centred texts beside the logo keep clear of it on both sides, so
    // that they stay centred on the page and the logo covers none of them.
    const int besideLogo = QRLogo->Left + QRLogo->Width + kLogoGap;
    for (TQRLabel* l : {lblRName, lblLName}) {
        l->FullWidth = !QRLogo->Enabled;
        l->AlignToBand = QRLogo->Enabled;
        // Taking the logo's space off both sides keeps the text centred: 136 + 8 = 144 per side
        // leaves 430 of a 718 pixel band. Without a logo FullWidth is on instead.
        l->Width = static_cast<int>(r->BandWidthPx()) - 2 * besideLogo;
    }

    for (TQRLabel* l : {QRLabel9, QRLabel7})
        l->Enabled = !Context.Finalized;
    for (TQRLabel* l : {QRLabel1, QRLabel2, QRLabel3, QRLabel4, QRLabel5, QRLabel6})
        l->Enabled = Context.Finalized;
}

// The widest piece of the column's title and cells that a line may not be
// broken inside (the runs between line-break opportunities: blanks, hyphens),
// as a label width with its padding.
int TQRFormTab::WordWidth(size_t entry, const QFont& titleFont, const QFont& cellFont) const
{
    const int column = ReportColumns[entry].first.toInt();
    double widest = 0;
    const auto measure = [&widest](const QString& text, const QFontMetricsF& fm) {
        // The boundaries are positions in the converted text, so the pieces must be cut from it
        // and not from the original.
        const QString printable = PrintableText(text);
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, printable);
        qsizetype start = 0;
        // Each boundary closes the piece begun at the previous one: "Blei-Wert mg" gives "Blei-",
        // "Wert " and "mg". Trimming keeps a trailing blank from widening the column.
        while (breaks.toNextBoundary() != -1) {
            const qsizetype end = breaks.position();
            // A piece no wider than the widest so far in any case is not measured.
            if ((end - start) * fm.maxWidth() > widest)
                widest = std::max(widest, fm.horizontalAdvance(printable.mid(start, end - start).trimmed()));
            start = end;
        }
    };
    measure(GetCell(column, 0), QFontMetricsF(titleFont));
    const QFontMetricsF cells(cellFont);
    // Reads every record of the column, which makes this the costly part of the layout. A column
    // with no text at all still yields 0 + 4 + 1 = 5.
    for (int r = 1; r <= RecordTotal; ++r)
        measure(GetCell(column, r), cells);
    // The padding of both sides and a pixel for rounding in the text layout.
    return static_cast<int>(std::ceil(widest)) + 2 * kCellPadX + 1;
}

// Widths that fill `room`: in proportion to the grid's widths, as long as
// every column can hold its longest word; a column that would be narrower
// gets that word's width and the others share the rest in proportion. Where
// the words of all columns do not fit, the columns with the longest words
// take a smaller font, a step at a time, as far as that makes them fit. Only
// where even that cannot make them fit do words break inside: every column
// whose words fit gets their width, the others share the rest evenly (no
// character is lost, the text wraps).
std::vector<TQRFormTab::TFittedColumn> TQRFormTab::FitColumns(int room, const QFont (&fonts)[kFontSteps][2]) const
{
    const size_t count = ReportColumns.size();
    std::vector<TFittedColumn> fitted(count);
    if (count == 0)
        return fitted;
    // Keeps each measured width per column and font step, so that no column is read twice for the
    // same step. Minus one can mark "not measured" because WordWidth returns at least 5.
    std::vector<std::array<int, kFontSteps>> needs(count);
    for (size_t n = 0; n < count; ++n) {
        needs[n][0] = WordWidth(n, fonts[0][0], fonts[0][1]);
        for (int step = 1; step < kFontSteps; ++step)
            needs[n][step] = -1;   // measured when asked for
    }
    const auto need = [&](size_t n, int step) {
        if (needs[n][step] < 0)
            needs[n][step] = WordWidth(n, fonts[step][0], fonts[step][1]);
        return needs[n][step];
    };
    std::vector<int> step(count, 0);
    const auto total = [&] {
        long long sum = 0;
        for (size_t n = 0; n < count; ++n)
            sum += need(n, step[n]);
        return sum;
    };
    long long needed = total();
    if (needed > room) {
        // Sum of the word widths with every column in the smallest font; it decides whether
        // smaller fonts can solve the problem at all.
        long long smallest = 0;
        for (size_t n = 0; n < count; ++n)
            smallest += need(n, kFontSteps - 1);
        std::vector<size_t> widestFirst(count);
        for (size_t n = 0; n < count; ++n)
            widestFirst[n] = n;
        // The stable sort leaves equally wide columns in table order, so the choice of which one
        // shrinks first is predictable.
        std::stable_sort(widestFirst.begin(), widestFirst.end(),
                         [&](size_t a, size_t b) { return needs[a][0] > needs[b][0]; });
        // In the other branch a column is judged against an even share: with 600 pixels for four
        // columns, one needing 400 drops to the smallest font, while those needing 150 or less
        // keep the designed one.
        if (smallest <= room) {
            // Takes columns down one step in turn, widest first, before any goes a step further,
            // and stops once they fit. With room 200 and needs of 120 and 90, a first column
            // shrunk to 108 gives 198, and the second keeps its font.
            for (int s = 1; s < kFontSteps && needed > room; ++s)
                for (size_t n : widestFirst) {
                    if (needed <= room)
                        break;
                    // The sum is adjusted by the difference, so this has to happen before the
                    // column's step is changed.
                    needed -= need(n, step[n]) - need(n, s);
                    step[n] = s;
                }
        } else {
            // Words break in any case; only the columns that cannot hold
            // their words take the smallest font.
            for (size_t n = 0; n < count; ++n)
                if (need(n, 0) > room / static_cast<long long>(count))
                    step[n] = kFontSteps - 1;
            needed = total();
        }
    }
    for (size_t n = 0; n < count; ++n)
        fitted[n].FontStep = step[n];
    // Serving the narrowest first lets what they leave over go to the wider ones. Room 300 with
    // needs 50, 200 and 250: the first share is 100 and 50 is used, then 250 / 2 = 125, and the
    // last gets the remaining 125.
    if (needed > room) {
        std::vector<size_t> narrowFirst(count);
        for (size_t n = 0; n < count; ++n)
            narrowFirst[n] = n;
        std::stable_sort(narrowFirst.begin(), narrowFirst.end(),
                         [&](size_t a, size_t b) { return need(a, step[a]) < need(b, step[b]); });
        long long left = room;
        for (size_t i = 0; i < count; ++i) {
            const size_t n = narrowFirst[i];
            const long long fair = left / static_cast<long long>(count - i);
            fitted[n].Width = static_cast<int>(std::min<long long>(need(n, step[n]), fair));
            left -= fitted[n].Width;
        }
        return fitted;
    }
    std::vector<bool> atWord(count, false);
    double scale = Scale;
    // Fixing a column at its word width leaves less for the others and may push another below its
    // own word, so the pass repeats until nothing moves. Room 300, grid widths 100, 100, 400 and
    // needs 80, 40, 90: scale 0.5 gives 50, 50, 200, so the first is fixed at 80; 220 / 500 = 0.44
    // then gives 44 and 176, and all fit. Each repeat fixes at least one more column, so the loop
    // ends.
    for (bool moved = true; moved;) {
        moved = false;
        long long free = room;
        double share = 0;
        for (size_t n = 0; n < count; ++n) {
            if (atWord[n])
                free -= need(n, step[n]);
            else
                share += ReportColumns[n].second.Width;
        }
        // Every column is fixed at its word width, and there is nothing left to divide by.
        if (share <= 0)
            break;
        scale = double(free) / share;
        for (size_t n = 0; n < count; ++n) {
            if (!atWord[n] && ReportColumns[n].second.Width * scale + 1e-9 < need(n, step[n])) {
                atWord[n] = true;
                moved = true;
            }
        }
    }
    // Rounding down cannot cut a word: the needs are whole numbers and the loop left every free
    // column at or above its need. It can leave the table a few pixels short of the room.
    for (size_t n = 0; n < count; ++n)
        // The epsilon keeps 300 x (644 / 300) at 644.
        fitted[n].Width =
            atWord[n] ? need(n, step[n]) : static_cast<int>(ReportColumns[n].second.Width * scale + 1e-9);
    return fitted;
}

// Uses the same bands without a table: the column header carries the page caption and each detail
// row one summary line. LayoutColumns is not involved, so paper and orientation are not set here.
void TQRFormTab::SetupAddressReport(const QString& pageCaption, const QStringList& summaryLines)
{
    bdTitle->Enabled = false;
    ColumnHeader->Height = 25;
    TQRLabel* caption = AddLabel(ColumnHeader, QStringLiteral("QRLabelPageCaption"), 0, 10, pageCaption);
    caption->FullWidth = true;
    caption->Stretch = true;
    caption->SetFont(ReportFontCell(kArial, 9, true));
    // A set AddressLineLabel is what makes the data request read AddressLines instead of the grid.
    AddressLineLabel = AddLabel(Detail, QStringLiteral("QRLabelAddressLine"), 0, 0, {});
    AddressLineLabel->AutoSize = true;
    AddressLineLabel->Stretch = true;
    AddressLineLabel->Transparent = true;
    AddressLineLabel->SetFont(ReportFontCell(kArial, 9));
    // As the only cell label, it gets its row height from DetailBeforePrint just like a table row.
    m_cellLabels = {AddressLineLabel};
    AddressLines = summaryLines;
    RecordTotal = static_cast<int>(AddressLines.size());
}

// Supplies the next record and returns false when none is left.
bool TQRFormTab::QuickReportTabNeedData()
{
    const bool more = RecordCounter < RecordTotal;
    // With the data used up the column titles go off, so they do not head a page holding only the
    // closing texts.
    ColumnHeader->Enabled = more;
    // Marks the request for the first record; the page start uses it to hold the column titles
    // back.
    FirstRecordRequested = RecordCounter == 0;
    if (more) {
        if (AddressLineLabel) {
            QString line = AddressLines.at(RecordCounter);
            // Only the first colon gets a blank: "Zeit:10:30" becomes "Zeit: 10:30". A line
            // without a colon stays as it is.
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon >= 0)
                line.replace(colon, 1, QStringLiteral(": "));
            AddressLineLabel->SetCaption(line);
        } else {
            for (size_t n = 0; n < ReportColumns.size(); ++n)
                m_cellLabels[n]->SetCaption(GetCell(ReportColumns[n].first.toInt(), RecordCounter + 1));
        }
    }
    // Raised after the texts are fetched, so while a record prints the counter holds its number
    // counted from 1.
    ++RecordCounter;
    return more;
}

void TQRFormTab::QuickReportTabBeforePrint()
{
    // Lets the same form run more than once, for example for a preview and then for printing.
    RecordCounter = 0;
}

void TQRFormTab::QuickReportTabStartPage()
{
    if (!QuickReportTab->HasPrintJob())
        QuickReportTab->Prepare();
    // At the start of the report the titles are held back; bdTitleAfterPrint switches them on
    // again, which places them below the title band. KeepColumnTitles turns this off.
    if (FirstRecordRequested && !KeepColumnTitles)
        ColumnHeader->Enabled = false;
    // The first page leaves the laboratory out of the footer; later pages repeat both name lines
    // there. The fonts are set once and stay for the following pages.
    if (QuickReportTab->PageNumber() <= 1) {
        for (TQRLabel* l : {lbl_pagefooter_lab, lblDate, lblPage, lblVersion})
            l->SetFont(ReportFontCell(kArial, 10));
        lbl_pagefooter_lab->SetCaption(QString());
    } else {
        lbl_pagefooter_lab->SetCaption(lblRName->Caption() + QStringLiteral(" - ") + lblLName->Caption());
    }
    lblDate->SetCaption(Context.CreatedText + QStringLiteral(": ") +
                        Context.Today.toString(EntryDateFormat(QLocale())));
    // A page number of 0 is shown as 1.
    lblPage->SetCaption(QString::number(std::max(1, QuickReportTab->PageNumber())));
    lblVersion->SetCaption(QStringLiteral("Merovel Kalvuna v") + Context.ProgramVersion);
    lbl_pagefooter_file->SetCaption(Context.FileName);

    // The centred footer texts keep clear of the texts at the sides.
    const double band = QuickReportTab->BandWidthPx();
    // The side texts must have their captions by now, because their measured widths set the space
    // between them. Band 718, date 150 and page number 10 give left 158 and width 718 - 158 - 10 -
    // 8 = 542; the width never drops below 40.
    lbl_pagefooter_lab->Left = static_cast<int>(lblDate->Geometry(band).width()) + 8;
    lbl_pagefooter_lab->Width = static_cast<int>(
        std::max(40.0, band - lbl_pagefooter_lab->Left - lblPage->Geometry(band).width() - 8));
    // This text is centred on the band, so the version's width is taken off both sides: 140 wide
    // leaves 718 - 2 x 148 = 422.
    lbl_pagefooter_file->Width =
        static_cast<int>(std::max(40.0, band - 2 * (lblVersion->Geometry(band).width() + 8)));
}

void TQRFormTab::bdTitleAfterPrint()
{
    ColumnHeader->Enabled = true;
}

void TQRFormTab::DetailBeforePrint()
{
    const double band = QuickReportTab->BandWidthPx();
    double tallest = 0;
    for (TQRLabel* l : m_cellLabels) {
        // Cleared so that the height left by the previous record plays no part in measuring this
        // one.
        l->Height = 0;
        tallest = std::max(tallest, l->TextHeight(band));
    }
    // All cells of a row get the tallest height: texts of 13.2 and 26.4 give 27 for each label and
    // 28 for the band.
    const int h = static_cast<int>(std::ceil(tallest));
    for (TQRLabel* l : m_cellLabels)
        l->Height = h;
    Detail->Height = h + 1;
    // The counter is already raised here, so the first record counts as 1 and is grey, the second
    // white, and so on. AddressMode keeps all rows white.
    Detail->Color = (RecordCounter % 2 == 1 && !AddressMode) ? QColor(229, 229, 229) : QColor(Qt::white);
}
