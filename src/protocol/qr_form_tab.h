#pragma once

#include "report_engine.h"

#include <QDate>
#include <QPageSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// One column of a table as the window shows it, in grid order.
struct TReportColumnInput {
    QString Caption;
    int Width = 0;               // pixels as shown; 0 or less: not printed
    bool Visible = true;
    bool NumberColumn = false;   // edited with the measurement view's number editor: right-aligned
};

// A table as shown: its columns and its records as display text.
struct TGridReportInput {
    std::vector<TReportColumnInput> Columns;
    int RecordCount = 0;
    // Display text of a cell; `column` indexes Columns, `record` counts from 0.
    std::function<QString(int column, int record)> Cell;
};

// What the report form reads besides its table (filled by the protocol building).
struct TReportFormContext {
    bool HasExtraPages = false;
    bool ProtocolLandscape = false;
    bool Finalized = false;
    QPageSize Paper = QPageSize(QPageSize::A4);   // paper of the default printer
    QString ProgramDirectory;                     // where the logo lives; empty: no logo
    QString FileName;                             // the lab file's full path
    QString ProgramVersion;
    QString CreatedText = QStringLiteral("Erstellt am");
    QDate Today = QDate::currentDate();
};

// Paper of the system's default printer; A4 when there is none.
QPageSize DefaultPrinterPaper();

// Finds the logo in `folder`: a "Logo.jpg" is converted once to "Logo.bmp"
// (where the folder cannot be written the JPEG itself is used); then
// "Logo.bmp", else "Logo.emf" (shown where the platform reads it). A missing
// or unreadable picture yields a null image.
QImage LoadReportLogo(const QString& folder);

// The report form of one protocol report: a table (measurements, answers) or
// an address page. Never shown itself; it holds the report and its bands so
// that the form can be translated like every window.
class TQRFormTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQRFormTab)
public:
    struct TColumnAttr {
        int Width = 0;
        TLabelAlign Alignment = TLabelAlign::Left;
        QString Title;
    };

    explicit TQRFormTab(const TReportFormContext& context);
    ~TQRFormTab() override;

    void SetupGridReport(const TGridReportInput* grid);
    void SetupAddressReport(const QString& pageCaption, const QStringList& summaryLines);
    void LayoutColumns();

    // Event handlers, run by the report engine.
    bool QuickReportTabNeedData();
    void QuickReportTabBeforePrint();
    void QuickReportTabStartPage();
    void bdTitleAfterPrint();
    void DetailBeforePrint();

    TReportFormContext Context;
    const TGridReportInput* ReportGrid = nullptr;
    std::vector<std::pair<QString, TColumnAttr>> ReportColumns;
    int TotalWidth = 0;
    int GapTotal = 0;
    int RowHeight = 16;
    int RecordTotal = 0;
    int RecordCounter = 0;
    bool FirstRecordRequested = false;
    QStringList AddressLines;
    bool AddressMode = false;
    bool KeepColumnTitles = false;
    bool KeepTitleCaption = false;   // laTitel is left out when the form is translated
    double Scale = 1;
    bool Landscape() const { return QuickReportTab->Orientation == QPageLayout::Landscape; }

    TQuickRep* QuickReportTab;
    TQRBand* bdTitle;
    TQRBand* ColumnHeader;
    TQRBand* Detail;
    TQRBand* PageFooter;
    TQRBand* QRBandTabSummen;
    TQRBand* bdHintSpace;
    TQRBand* bdHint;
    TQRBand* bdComment;
    TQRBand* bdSignatures;

    TQRLabel* lblL1;
    TQRLabel* lblL2;
    TQRLabel* lblL3;
    TQRLabel* lblR1;
    TQRLabel* lblR2;
    TQRLabel* lblR3;
    TQRLabel* QRLogo;
    TQRLabel* lblRName;
    TQRLabel* laTitel;
    TQRLabel* lblLName;
    TQRLabel* lblHints;
    TQRLabel* lblComment;
    TQRLabel* lbl_pagefooter_lab;
    TQRLabel* lblDate;
    TQRLabel* lblPage;
    TQRLabel* lblVersion;
    TQRLabel* lbl_pagefooter_file;
    TQRLabel* QRLabel9;
    TQRLabel* QRLabel7;
    TQRLabel* QRLabel6;
    TQRLabel* QRLabel1;
    TQRLabel* QRLabel2;
    TQRLabel* QRLabel3;
    TQRLabel* QRLabel4;
    TQRLabel* QRLabel5;
    TQRLabel* AddressLineLabel = nullptr;

private:
    // Font sizes of the table: the designed one and the smaller steps.
    static constexpr int kFontSteps = 4;
    // A column's printed width and the font step of its texts.
    struct TFittedColumn {
        int Width = 0;
        int FontStep = 0;
    };
    TQRLabel* AddLabel(TQRBand* band, const QString& name, int left, int top, const QString& caption);
    QString GetCell(int column, int row) const;
    int WordWidth(size_t entry, const QFont& titleFont, const QFont& cellFont) const;
    std::vector<TFittedColumn> FitColumns(int room, const QFont (&fonts)[kFontSteps][2]) const;
    std::vector<TQRLabel*> m_cellLabels;
};
