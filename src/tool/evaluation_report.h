#pragma once

// The evaluation report: a title page for the round; per sample, measurand
// and result column the figures, a chart of the scores and the table of
// results; per laboratory a page with all its scores. Written as PDF through
// the protocol's band engine. Needs a QApplication (fonts).

#include "evaluation.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QRectF;

struct TEvaluationReportInfo {
    QString RoundName;
    QDate Date = QDate::currentDate();
    int Files = 0;                    // lab files named
    int Laboratories = 0;             // laboratories evaluated
    QStringList LeftOutFiles;         // "file: why", damaged files left out
    QStringList NotFinalized;         // laboratory codes taken with --all
    QStringList LeftOutNotFinalized;  // laboratory codes not taken without it
    double CoverageFactor = 2;
    TReportLanguage Language = TReportLanguage::German;
};

// Writes the whole report to `path`; returns its number of pages.
int WriteEvaluationReport(const TRoundEvaluation& round, const TEvaluationReportInfo& info, const QString& path);

// Writes one PDF per laboratory into `folder` (its summary page); returns
// the files written.
QStringList WriteLaboratoryReports(const TRoundEvaluation& round, const TEvaluationReportInfo& info,
                                   const QString& folder);

// The chart of one set's judging scores, sorted by size, into `rect`.
void PaintScoreChart(QPainter& painter, const QRectF& rect, const TSetEvaluation& set, TReportLanguage language);
