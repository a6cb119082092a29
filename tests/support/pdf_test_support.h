#pragma once

// Reading rendered PDFs back with poppler's tools, and catching what a print
// preview would show as a PDF file.

#include <QDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

// Text of a PDF as pdftotext reads it (layout kept), page by page.
inline QStringList PdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar(u'\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.pop_back();
    return pages;
}

// Whether each page of a PDF is wider than high, as pdfinfo reads the sizes.
inline std::vector<bool> PdfPagesLandscape(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                        QStringLiteral("100000"), pdf});
    p.waitForFinished(60000);
    std::vector<bool> landscape;
    const QRegularExpression size(QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+)"),
                                  QRegularExpression::MultilineOption);
    for (const auto& m : size.globalMatch(QString::fromUtf8(p.readAllStandardOutput())))
        landscape.push_back(m.captured(1).toDouble() > m.captured(2).toDouble());
    return landscape;
}

// Renders the first `pages` pages to PNG next to the PDF for looking at.
inline void PdfToPng(const QString& pdf, int pages = 1)
{
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-l"),
                       QString::number(pages), pdf, pdf.left(pdf.size() - 4)});
}

// When `dialog` is a print preview: has it paint its pages into `pdf` through
// its own paint request, as printing from the preview would, and returns true.
inline bool PrintPreviewToPdf(QDialog& dialog, const QString& pdf)
{
    auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
    if (!preview)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    emit preview->paintRequested(&printer);
    return true;
}
