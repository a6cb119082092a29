#pragma once

// The evaluation of one proficiency-testing round: the results of all
// laboratories grouped per sample, measurand and result column; per group
// the assigned value, sigma_pt and the scores of every laboratory, with
// the results that take no part (censored, another unit, not a number) and
// the reason why a group is not evaluated. Qt Core only: the report and the
// scores file are written from it.

#include "robust_statistics.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

enum class TReportLanguage { German, English };

// One result of one laboratory, as export reads it.
struct TRoundResult {
    int Row = -1;                 // the export row it came from
    QString LabCode;
    bool Finalized = true;
    QString SampleCode;
    QString SampleName;
    QString Measurand;
    QString ValueColumn;
    QString Unit;
    QString Typed;                // the result as typed
    QString Qualifier;            // "<", "<<", ">" or empty
    std::optional<double> Number;
    std::optional<double> UncertaintyPercent; // the expanded relative uncertainty U in %
};

// An organizer's figure for a sample and measurand; each may be missing.
struct TAssignedValue {
    std::optional<double> XPt;
    std::optional<double> UXPt;
    std::optional<double> SigmaPt;
};
using TAssignedValues = std::map<std::pair<QString, QString>, TAssignedValue>; // (sample, measurand)

// The assigned values file: a header line, then one line per sample and
// measurand: sample (code or name), measurand, assigned value, its standard
// uncertainty, sigma_pt, separated by ";" or "," (whichever the header line
// holds first). Numbers take a decimal point or comma; an empty field is
// left to the data. Throws EKalvunaError naming the line of the first fault.
TAssignedValues ReadAssignedValues(const QString& path);

struct TEvaluationOptions {
    TAssignedValues Assigned;
    double CoverageFactor = 2;    // k of the laboratories' expanded uncertainties
    int MinimumResults = 8;       // fewer usable results: no robust statistics
};

enum class TScoreKind { Z, ZPrime };

struct TScoredResult {
    const TRoundResult* Result = nullptr;
    double X = 0;
    std::optional<double> Z;
    std::optional<double> ZPrime;
    std::optional<double> Zeta;
    std::optional<double> Judging;            // the score that judges
    std::optional<TJudgement> Judgement;
};

enum class TLeftOutReason { Censored, OtherUnit, NotANumber };

struct TLeftOutResult {
    const TRoundResult* Result = nullptr;
    TLeftOutReason Reason = TLeftOutReason::Censored;
    TCensoredJudgement Censored = TCensoredJudgement::None; // censored results only
};

enum class TFigureSource { None, Assigned, Data };

struct TSetEvaluation {
    QString SampleCode;
    QString SampleName;
    QString Measurand;
    QString ValueColumn;
    QString Unit;                       // the unit most laboratories used
    int P = 0;                          // usable results
    std::optional<TAlgorithmAResult> Robust;
    QString NoRobustReason;             // why there are no robust statistics
    bool Evaluated = false;             // scores were given
    QString NotEvaluatedReason;
    double XPt = 0;
    double UXPt = 0;
    double SigmaPt = 0;
    TFigureSource XPtSource = TFigureSource::None;
    TFigureSource UXPtSource = TFigureSource::None;
    TFigureSource SigmaPtSource = TFigureSource::None;
    TScoreKind Judging = TScoreKind::Z;
    bool HasZeta = false;               // some result carried an uncertainty
    std::vector<TScoredResult> Scored;  // the usable results in the order of the rows; scores where evaluated
    std::vector<TLeftOutResult> LeftOut;
};

struct TRoundEvaluation {
    std::vector<TSetEvaluation> Sets;   // in the order the groups first appear
};

// Groups the results and evaluates every group. The results must outlive
// the evaluation. Texts are in `language`.
TRoundEvaluation EvaluateRound(const std::vector<TRoundResult>& results, const TEvaluationOptions& options,
                               TReportLanguage language);

// Throws EKalvunaError when an assigned value names a sample and measurand
// that no result of the round has.
void CheckAssignedValuesKnown(const TAssignedValues& assigned, const std::vector<TRoundResult>& results);

// The report's and the scores file's words.
QString JudgementText(TJudgement judgement, TReportLanguage language);
QString CensoredText(TCensoredJudgement judgement, TReportLanguage language);
QString LeftOutText(TLeftOutReason reason, TReportLanguage language);
// A German source text, or its English form for an English report.
QString ReportText(const char* german, const char* english, TReportLanguage language);
