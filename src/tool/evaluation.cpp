/*
 * Scores the results of a laboratory comparison and supplies the wording of the outcomes.
 * ReadAssignedValues loads given figures from a CSV file, CheckAssignedValuesKnown compares them
 * with the round, and EvaluateRound groups results into sets that EvaluateSet works through one by
 * one. In a set, usable numbers are separated from the rest, robust statistics are computed, and
 * x_pt, sigma_pt and the uncertainty of x_pt come from the assigned values or else from the data.
 * Scores follow only when x_pt and sigma_pt are both known. The sets point to the caller's
 * results, which must stay in place meanwhile.
 */
#include "evaluation.h"

#include "errors.h"
#include "participants_csv.h"
#include "result_value.h"
#include "translate.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <cmath>
#include <set>
#include <unordered_map>

// The German text is what TranslateText looks up, so changing a German string here can also affect
// its translations. English bypasses the translation.
QString ReportText(const char* german, const char* english, TReportLanguage language)
{
    return language == TReportLanguage::English ? QString::fromUtf8(english) : TranslateText(QString::fromUtf8(german));
}

QString JudgementText(TJudgement judgement, TReportLanguage language)
{
    switch (judgement) {
    case TJudgement::Satisfactory:
        return ReportText("zufriedenstellend", "satisfactory", language);
    case TJudgement::Questionable:
        return ReportText("fraglich", "questionable", language);
    case TJudgement::Unsatisfactory:
        return ReportText("nicht zufriedenstellend", "unsatisfactory", language);
    }
    return {};
}

QString CensoredText(TCensoredJudgement judgement, TReportLanguage language)
{
    switch (judgement) {
    case TCensoredJudgement::FalseNegative:
        return ReportText("falsch negativ", "false negative", language);
    case TCensoredJudgement::FalsePositive:
        return ReportText("falsch positiv", "false positive", language);
    case TCensoredJudgement::None:
        break;
    }
    // Reached for None: the result has a text in the report but no verdict.
    return ReportText("nicht beurteilt", "not judged", language);
}

QString LeftOutText(TLeftOutReason reason, TReportLanguage language)
{
    switch (reason) {
    case TLeftOutReason::Censored:
        return ReportText("zensiert", "censored", language);
    case TLeftOutReason::OtherUnit:
        return ReportText("andere Einheit", "other unit", language);
    case TLeftOutReason::NotANumber:
        return ReportText("keine Zahl", "not a number", language);
    }
    return {};
}

namespace {

std::string Utf8(const QString& text) { return text.toStdString(); }

// A plain number as the results take it (decimal point or comma), finite.
std::optional<double> PlainNumber(const QString& text)
{
    const TResultValue value = SplitResultValue(text);
    // A qualifier such as < makes the text a censored result, not a figure, so <5 is refused here.
    if (!value.Qualifier.isEmpty() || !value.Number || !std::isfinite(*value.Number))
        return std::nullopt;
    return value.Number;
}

} // namespace

// Each row gives one sample and measurand with up to three figures. The first bad row ends the
// reading by an exception, so a caller gets the whole table or nothing.
TAssignedValues ReadAssignedValues(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EKalvunaError(Utf8(path) + ": the assigned values cannot be read: " + Utf8(file.errorString()));
    const QByteArray bytes = file.readAll();
    // The same CSV reading as make's participants list: separator from the
    // header line, quoted fields, UTF-8 or Windows-1252.
    const TParticipantsCsv csv = ParseParticipantsCsv(bytes.toStdString());
    TAssignedValues values;
    // Remembers where each key was first seen, so the message for a duplicate can name both lines.
    // Keys are trimmed but keep their case.
    std::map<std::pair<QString, QString>, int> firstLine;
    auto fail = [&](int line, const std::string& what) {
        throw EKalvunaError(Utf8(path) + ", line " + std::to_string(line) + ": " + what);
    };
    for (const TParticipantsCsv::TRow& row : csv.Rows) {
        const std::vector<QString>& fields = row.Fields;
        // fail always throws, so the indexing below can rely on five fields.
        if (fields.size() != 5)
            fail(row.Line, "5 fields expected (sample, measurand, assigned value, its standard uncertainty, "
                           "sigma_pt), " + std::to_string(fields.size()) + " found");
        const std::pair<QString, QString> key{fields[0].trimmed(), fields[1].trimmed()};
        if (key.first.isEmpty() || key.second.isEmpty())
            fail(row.Line, "the sample and the measurand must be given");
        if (const auto before = firstLine.find(key); before != firstLine.end())
            fail(row.Line, "\"" + Utf8(key.first) + "\" / \"" + Utf8(key.second) + "\" was given before, on line " +
                               std::to_string(before->second));
        firstLine[key] = row.Line;
        static constexpr const char* kNames[] = {"the assigned value", "its standard uncertainty", "sigma_pt"};
        // An empty field stays unset, and EvaluateSet then turns to the data for it. Last fields
        // reading 10,5, nothing and 0,8 give x_pt 10.5, no uncertainty and sigma_pt 0.8.
        std::optional<double> figures[3];
        for (int f = 0; f < 3; ++f) {
            const QString text = fields[2 + f].trimmed();
            if (text.isEmpty())
                continue;
            figures[f] = PlainNumber(text);
            if (!figures[f])
                fail(row.Line, std::string(kNames[f]) + " \"" + Utf8(text) + "\" is not a number");
        }
        if (figures[1] && *figures[1] < 0)
            fail(row.Line, "the standard uncertainty must not be negative");
        // Unlike the uncertainty, sigma_pt may not be 0, because z scores divide by it.
        if (figures[2] && *figures[2] <= 0)
            fail(row.Line, "sigma_pt must be greater than 0");
        values[key] = TAssignedValue{figures[0], figures[1], figures[2]};
    }
    return values;
}

void CheckAssignedValuesKnown(const TAssignedValues& assigned, const std::vector<TRoundResult>& results)
{
    std::set<std::pair<QString, QString>> known;
    // A sample may be addressed by its code or its name, so both go in, trimmed like the keys from
    // the CSV file.
    for (const TRoundResult& r : results) {
        known.insert({r.SampleCode.trimmed(), r.Measurand.trimmed()});
        known.insert({r.SampleName.trimmed(), r.Measurand.trimmed()});
    }
    QStringList unknown;
    // All unknown keys are gathered first, so one run shows every entry that has no match.
    for (const auto& [key, value] : assigned)
        if (!known.contains(key))
            unknown.push_back(QStringLiteral("\"%1\" / \"%2\"").arg(key.first, key.second));
    if (!unknown.isEmpty())
        throw EKalvunaError("assigned values for samples and measurands the round does not have: " +
                            Utf8(unknown.join(QStringLiteral(", "))));
}

namespace {

struct TGroupKey {
    QString Sample;
    QString Measurand;
    QString Column;
    bool operator==(const TGroupKey&) const = default;
};

struct TGroupKeyHash {
    std::size_t operator()(const TGroupKey& k) const
    {
        // The multipliers keep the fields apart: with a plain XOR, equal sample and measurand
        // texts would cancel out and swapped ones would collide.
        return qHash(k.Sample) ^ (qHash(k.Measurand) * 31) ^ (qHash(k.Column) * 131);
    }
};

const TAssignedValue* AssignedFor(const TSetEvaluation& set, const TAssignedValues& assigned)
{
    // The code has precedence over the name. The pointer returned leads into the caller's map,
    // which must outlive its use.
    for (const QString& sample : {set.SampleCode, set.SampleName}) {
        const auto found = assigned.find({sample.trimmed(), set.Measurand.trimmed()});
        if (!sample.trimmed().isEmpty() && found != assigned.end())
            return &found->second;
    }
    return nullptr;
}

// Fills one set in a fixed order: unit, sorting out, robust statistics, figures, scores. Every
// member ends up in either Scored or LeftOut, also on the early returns.
void EvaluateSet(TSetEvaluation& set, const std::vector<const TRoundResult*>& members,
                 const TEvaluationOptions& options, TReportLanguage language)
{
    auto text = [language](const char* german, const char* english) { return ReportText(german, english, language); };

    // Units as typed, trimmed, case kept; the most common one is the set's.
    std::map<QString, int> unitCount;
    for (const TRoundResult* r : members)
        ++unitCount[r->Unit.trimmed()];
    int most = 0;
    QStringList tied;
    // Each new maximum restarts the list. Counts of 5, 2 and 5 leave two units tied, and neither
    // is preferred by chance; 5, 2 and 4 leave one.
    for (const auto& [unit, count] : unitCount) {
        if (count > most) {
            most = count;
            tied = {unit};
        } else if (count == most) {
            tied.push_back(unit);
        }
    }
    if (tied.size() > 1) {
        set.Unit = tied.join(QStringLiteral(" / "));
        set.NotEvaluatedReason =
            text("Gleich viele Ergebnisse in den Einheiten %1: nicht ausgewertet, keine Einheit wird umgerechnet.",
                 "As many results in each of the units %1: not evaluated, no unit is converted.")
                .arg(tied.join(QStringLiteral(", ")));
        for (const TRoundResult* r : members)
            set.LeftOut.push_back({r, TLeftOutReason::OtherUnit, TCensoredJudgement::None});
        return;
    }
    set.Unit = tied.value(0);

    std::vector<double> values;
    std::vector<const TRoundResult*> usable;
    std::vector<TLeftOutResult> censored;
    // The unit is tested first: a censored result in another unit is left out as OtherUnit and is
    // not judged against figures in the set's unit.
    for (const TRoundResult* r : members) {
        if (r->Unit.trimmed() != set.Unit)
            set.LeftOut.push_back({r, TLeftOutReason::OtherUnit, TCensoredJudgement::None});
        else if (!r->Qualifier.isEmpty())
            censored.push_back({r, TLeftOutReason::Censored, TCensoredJudgement::None});
        else if (!r->Number || !std::isfinite(*r->Number))
            set.LeftOut.push_back({r, TLeftOutReason::NotANumber, TCensoredJudgement::None});
        else {
            usable.push_back(r);
            values.push_back(*r->Number);
        }
    }
    set.P = static_cast<int>(values.size());

    // Too few results only rule out the robust statistics; the set can still be scored with
    // assigned figures.
    if (set.P < options.MinimumResults) {
        set.NoRobustReason = text("Weniger als %1 verwertbare Ergebnisse (p = %2): keine robuste Statistik aus den Daten.",
                                  "Fewer than %1 usable results (p = %2): no robust statistics from the data.")
                                 .arg(options.MinimumResults)
                                 .arg(set.P);
    } else {
        set.Robust = AlgorithmA(values);
        // Figures that are not finite drop the statistics altogether, whereas s* = 0 below keeps
        // them: x_pt can still come from the data, just not sigma_pt.
        if (set.Robust && (!std::isfinite(set.Robust->XStar) || !std::isfinite(set.Robust->SStar))) {
            set.Robust.reset();
            set.NoRobustReason = text("Die Ergebnisse liegen außerhalb des Rechenbereichs: keine robuste Statistik.",
                                      "The results lie outside the range of calculation: no robust statistics.");
        } else if (set.Robust && set.Robust->SStar == 0) {
            set.NoRobustReason = text("s* = 0: Die Ergebnisse streuen nicht, aus den Daten ergibt sich kein σ_pt.",
                                      "s* = 0: the results do not scatter; the data give no σ_pt.");
        }
    }

    const TAssignedValue* assigned = AssignedFor(set, options.Assigned);
    // Each figure chooses its source on its own. An assigned row with only sigma_pt takes that
    // from the row and x_pt from the robust statistics.
    if (assigned && assigned->XPt) {
        set.XPt = *assigned->XPt;
        set.XPtSource = TFigureSource::Assigned;
    } else if (set.Robust) {
        set.XPt = set.Robust->XStar;
        set.XPtSource = TFigureSource::Data;
    }
    if (assigned && assigned->SigmaPt) {
        set.SigmaPt = *assigned->SigmaPt;
        set.SigmaPtSource = TFigureSource::Assigned;
    } else if (set.Robust && set.Robust->SStar > 0) {
        set.SigmaPt = set.Robust->SStar;
        set.SigmaPtSource = TFigureSource::Data;
    }
    if (assigned && assigned->UXPt) {
        set.UXPt = *assigned->UXPt;
        set.UXPtSource = TFigureSource::Assigned;
    } else if (set.Robust) {
        set.UXPt = AssignedValueUncertainty(set.Robust->SStar, set.P);
        set.UXPtSource = TFigureSource::Data;
    }

    // Censored results are judged wherever x_pt and sigma_pt are known.
    const bool figures = set.XPtSource != TFigureSource::None && set.SigmaPtSource != TFigureSource::None;
    for (TLeftOutResult& c : censored) {
        // The first argument is true for every qualifier but >. c is a reference, so the judgement
        // is set before the copy goes into LeftOut.
        if (figures && c.Result->Number)
            c.Censored = JudgeCensored(c.Result->Qualifier != QLatin1String(">"), *c.Result->Number, set.XPt, set.SigmaPt);
        set.LeftOut.push_back(c);
    }
    if (!figures) {
        // The usable results are still listed with their values but without scores, and the return
        // comes before Evaluated is set.
        for (const TRoundResult* r : usable)
            set.Scored.push_back({r, *r->Number, {}, {}, {}, {}, {}});
        set.NotEvaluatedReason =
            set.XPtSource == TFigureSource::None
                ? text("Kein zugewiesener Wert: nicht bewertet.", "No assigned value: not scored.")
                : text("Kein σ_pt: nicht bewertet.", "No σ_pt: not scored.");
        if (!set.NoRobustReason.isEmpty())
            set.NotEvaluatedReason = set.NoRobustReason + QLatin1Char(' ') + set.NotEvaluatedReason;
        return;
    }

    set.Evaluated = true;
    // Decided once for the set, so its results are all judged by the same kind of score.
    set.Judging = ZPrimeJudges(set.SigmaPt, set.UXPt) ? TScoreKind::ZPrime : TScoreKind::Z;
    for (const TRoundResult* r : usable) {
        TScoredResult s;
        s.Result = r;
        s.X = *r->Number;
        // z is computed even where z' judges, so both are at hand for the tables.
        s.Z = ZScore(s.X, set.XPt, set.SigmaPt);
        if (set.Judging == TScoreKind::ZPrime)
            s.ZPrime = ZPrimeScore(s.X, set.XPt, set.SigmaPt, set.UXPt);
        // zeta needs the laboratory's own uncertainty, so it exists per result; HasZeta is set as
        // soon as one result gave a usable one.
        if (r->UncertaintyPercent && *r->UncertaintyPercent >= 0) {
            set.HasZeta = true;
            s.Zeta = ZetaScore(s.X, ResultUncertainty(s.X, *r->UncertaintyPercent, options.CoverageFactor), set.XPt,
                               set.UXPt);
        }
        s.Judging = set.Judging == TScoreKind::ZPrime ? s.ZPrime : s.Z;
        if (s.Judging)
            s.Judgement = JudgeScore(*s.Judging);
        set.Scored.push_back(s);
    }
}

} // namespace

TRoundEvaluation EvaluateRound(const std::vector<TRoundResult>& results, const TEvaluationOptions& options,
                               TReportLanguage language)
{
    TRoundEvaluation round;
    std::unordered_map<TGroupKey, std::size_t, TGroupKeyHash> index;
    std::vector<std::vector<const TRoundResult*>> members;
    for (const TRoundResult& r : results) {
        // An empty result enters no set and is not listed as left out either.
        if (r.Typed.trimmed().isEmpty())
            continue;
        const TGroupKey key{r.SampleCode.isEmpty() ? r.SampleName : r.SampleCode, r.Measurand, r.ValueColumn};
        // try_emplace stores the index the new set is about to get. Sets and members grow
        // together, so one index serves both, and sets keep the order in which they first appear.
        auto [at, added] = index.try_emplace(key, round.Sets.size());
        if (added) {
            TSetEvaluation set;
            set.SampleCode = r.SampleCode;
            set.SampleName = r.SampleName;
            set.Measurand = r.Measurand;
            set.ValueColumn = r.ValueColumn;
            round.Sets.push_back(std::move(set));
            members.emplace_back();
        }
        members[at->second].push_back(&r);
    }
    for (std::size_t i = 0; i < round.Sets.size(); ++i)
        EvaluateSet(round.Sets[i], members[i], options, language);
    return round;
}
