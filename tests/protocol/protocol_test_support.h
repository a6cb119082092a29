#pragma once

#include "protocol.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

// Lets gtest messages name Qt texts.
inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << s.toStdString();
}

// A table as shown, from captions, widths and rows of display text.
struct TTableFixture {
    std::vector<TReportColumnInput> Columns;
    std::vector<QStringList> Rows;

    TGridReportInput Input() const
    {
        TGridReportInput in;
        in.Columns = Columns;
        in.RecordCount = static_cast<int>(Rows.size());
        in.Cell = [this](int c, int r) { return Rows.at(static_cast<size_t>(r)).value(c); };
        return in;
    }
};

inline TTableFixture UniformTable(int columns, int width, int rows)
{
    TTableFixture t;
    for (int c = 0; c < columns; ++c)
        t.Columns.push_back({QStringLiteral("Spalte %1").arg(c + 1), width, true, c % 2 == 1});
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << QStringLiteral("W%1.%2").arg(r + 1).arg(c + 1);
        t.Rows.push_back(row);
    }
    return t;
}

// Folder for the rendered files, kept after the run so they can be opened.
inline QString OutputFolder()
{
    QDir().mkpath(QStringLiteral("protocol_output"));
    return QDir(QStringLiteral("protocol_output")).absolutePath();
}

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

// Renders the first page (or `page`) to PNG next to the PDF for looking at.
inline void PdfToPng(const QString& pdf, int pages = 1)
{
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-l"),
                       QString::number(pages), pdf, pdf.left(pdf.size() - 4)});
}
