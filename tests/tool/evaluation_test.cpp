// The grouping and scoring of a round from its result rows: units, censored
// and unreadable results, too few results, results that do not scatter,
// assigned values, which score judges.
#include "evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Ten results around 10 with the spread of the set worked by hand in the
// statistics test ({2, 4, ..., 18, 100} shifted): x* and s* are known.
const std::vector<double> kSpread = {2, 4, 6, 8, 10, 12, 14, 16, 18, 100};

// Collects the result rows of a round; Add and Spread return the builder, so calls chain. Row is
// the position in the list, and the sample is P1, named Probe 1, in every row, so a test gets
// separate sets by varying the measurand or the value column.
struct TRoundBuilder {
    std::vector<TRoundResult> Results;

    TRoundBuilder& Add(const std::string& lab, const std::string& typed, const std::string& unit = "mg/kg",
                       std::optional<double> u = std::nullopt, const std::string& measurand = "Blei",
                       const std::string& column = "GH")
    {
        TRoundResult r;
        r.Row = static_cast<int>(Results.size());
        r.LabCode = QString::fromStdString(lab);
        r.SampleCode = QStringLiteral("P1");
        r.SampleName = QStringLiteral("Probe 1");
        r.Measurand = QString::fromStdString(measurand);
        r.ValueColumn = QString::fromStdString(column);
        r.Unit = QString::fromStdString(unit);
        r.Typed = QString::fromStdString(typed);
        // As export splits them.
        const QString t = r.Typed.trimmed();
        // The double sign has to be asked for first: "<< 30" also starts with "<", and with that
        // as the qualifier the rest, "< 30", would not read as a number.
        if (t.startsWith(QLatin1String("<<")))
            r.Qualifier = QStringLiteral("<<");
        else if (t.startsWith(QLatin1Char('<')) || t.startsWith(QLatin1Char('>')))
            r.Qualifier = t.left(1);
        bool ok = false;
        // The sign is cut off by its length, which is 0 without one, and a decimal comma becomes a
        // point: "< 0,5" gives "0.5" and so 0.5. Text that is no number leaves ok false and Number
        // empty.
        const double number = t.mid(r.Qualifier.size()).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok && std::isfinite(number) && !t.contains(QLatin1Char('e')) && !t.contains(QLatin1String("inf")))
            r.Number = number;
        r.UncertaintyPercent = u;
        Results.push_back(r);
        return *this;
    }

    // Adds the ten values of kSpread as laboratories prefix1 to prefix10. Two calls in one round
    // need different prefixes if the laboratories are to stay apart.
    TRoundBuilder& Spread(const std::string& prefix = "L", const std::string& unit = "mg/kg")
    {
        for (std::size_t i = 0; i < kSpread.size(); ++i)
            Add(prefix + std::to_string(i + 1), QString::number(kSpread[i]).toStdString(), unit);
        return *this;
    }
};

TRoundEvaluation Evaluate(const TRoundBuilder& round, const TEvaluationOptions& options = {})
{
    return EvaluateRound(round.Results, options, TReportLanguage::German);
}

TEST(EvaluationTest, TheCommonUnitIsEvaluatedAndOthersAreListed)
{
    TRoundBuilder round;
    // The ten results of Spread and X2 make 11. X1 stays out although 7000 µg/kg is the same
    // content as 7 mg/kg: units are compared as text, not converted.
    round.Spread().Add("X1", "7000", "µg/kg").Add("X2", "7", " mg/kg ").Add("X3", "7", "mg/Kg");
    const TRoundEvaluation evaluation = Evaluate(round);
    ASSERT_EQ(evaluation.Sets.size(), 1u);
    const TSetEvaluation& set = evaluation.Sets[0];
    EXPECT_EQ(set.Unit, QStringLiteral("mg/kg"));
    // The blanks around a unit do not count, its case does.
    EXPECT_EQ(set.P, 11);
    ASSERT_EQ(set.LeftOut.size(), 2u);
    for (const TLeftOutResult& left : set.LeftOut)
        EXPECT_EQ(left.Reason, TLeftOutReason::OtherUnit);
    EXPECT_EQ(set.LeftOut[0].Result->LabCode, QStringLiteral("X1"));
    EXPECT_EQ(set.LeftOut[1].Result->LabCode, QStringLiteral("X3"));
    EXPECT_TRUE(set.Evaluated);
}

TEST(EvaluationTest, TwoUnitsEquallyCommonAreNotEvaluated)
{
    TRoundBuilder round;
    // Ten against ten leaves no common unit, so neither half is preferred and all 20 results are
    // left out. The set is copied below because the evaluation it comes from ends with the
    // statement.
    round.Spread("A", "mg/kg").Spread("B", "µg/kg");
    const TSetEvaluation set = Evaluate(round).Sets.at(0);
    EXPECT_FALSE(set.Evaluated);
    EXPECT_TRUE(set.Scored.empty());
    EXPECT_EQ(set.LeftOut.size(), 20u);
    EXPECT_TRUE(set.NotEvaluatedReason.contains(QStringLiteral("Gleich viele Ergebnisse in den Einheiten")))
        << set.NotEvaluatedReason.toStdString();
    EXPECT_TRUE(set.NotEvaluatedReason.contains(QStringLiteral("mg/kg")));
    EXPECT_TRUE(set.NotEvaluatedReason.contains(QStringLiteral("µg/kg")));
}

TEST(EvaluationTest, ResultsAreGroupedBySampleMeasurandAndColumn)
{
    TRoundBuilder round;
    // L1 has one result in each of three sets: Blei in GH, Cadmium in GH and Blei in GH2. The
    // indexes below expect the sets in the order of their first row, not sorted. The next line
    // adds to the first set, where the 4 of L2 is the one result that counts, so P is 2.
    round.Add("L1", "1").Add("L1", "2", "mg/kg", std::nullopt, "Cadmium").Add("L1", "3", "mg/kg", std::nullopt, "Blei", "GH2");
    round.Add("L2", "4").Add("L2", "").Add("L3", "  ");
    const TRoundEvaluation evaluation = Evaluate(round);
    ASSERT_EQ(evaluation.Sets.size(), 3u);
    EXPECT_EQ(evaluation.Sets[0].P, 2);   // empty results are no results
    EXPECT_EQ(evaluation.Sets[1].Measurand, QStringLiteral("Cadmium"));
    EXPECT_EQ(evaluation.Sets[2].ValueColumn, QStringLiteral("GH2"));
}

TEST(EvaluationTest, CensoredAndUnreadableResultsTakeNoPart)
{
    TRoundBuilder round;
    // The bounds are chosen against the limits worked out below: "> 50" lies beyond 33.12 and
    // cannot agree with the assigned value, while "> 5" can. 0.5 and 30 are both above the lower
    // limit of -10.69, so "< 0,5" and "<< 30" are not judged either.
    round.Spread().Add("C1", "< 0,5").Add("C2", "<< 30").Add("C3", "> 50").Add("C4", "> 5");
    // Two words, an exponent, and a 1 followed by 400 zeros, which is all digits but overflows a
    // double.
    round.Add("N1", "nan").Add("N2", "inf").Add("N3", "1e400").Add("N4", "1" + std::string(400, '0'));
    const TSetEvaluation set = Evaluate(round).Sets.at(0);
    ASSERT_TRUE(set.Evaluated);
    EXPECT_EQ(set.P, 10);
    EXPECT_NEAR(set.XPt, 11.216436423276733, 1e-9);
    EXPECT_NEAR(set.SigmaPt, 7.302100855135576, 1e-9);
    // x_pt - 3 sigma_pt = -10.69, x_pt + 3 sigma_pt = 33.12.
    std::map<QString, std::pair<TLeftOutReason, TCensoredJudgement>> found;
    // Keyed by laboratory, so the order of LeftOut does not matter, and comparing the whole map
    // also shows a result that is missing or left out in excess.
    for (const TLeftOutResult& left : set.LeftOut)
        found[left.Result->LabCode] = {left.Reason, left.Censored};
    const std::map<QString, std::pair<TLeftOutReason, TCensoredJudgement>> expected = {
        {QStringLiteral("C1"), {TLeftOutReason::Censored, TCensoredJudgement::None}},
        {QStringLiteral("C2"), {TLeftOutReason::Censored, TCensoredJudgement::None}},
        {QStringLiteral("C3"), {TLeftOutReason::Censored, TCensoredJudgement::FalsePositive}},
        {QStringLiteral("C4"), {TLeftOutReason::Censored, TCensoredJudgement::None}},
        {QStringLiteral("N1"), {TLeftOutReason::NotANumber, TCensoredJudgement::None}},
        {QStringLiteral("N2"), {TLeftOutReason::NotANumber, TCensoredJudgement::None}},
        {QStringLiteral("N3"), {TLeftOutReason::NotANumber, TCensoredJudgement::None}},
        {QStringLiteral("N4"), {TLeftOutReason::NotANumber, TCensoredJudgement::None}},
    };
    EXPECT_EQ(found, expected);
    for (const TScoredResult& s : set.Scored)
        ASSERT_TRUE(s.Z.has_value() && std::isfinite(*s.Z));
}

TEST(EvaluationTest, FewResultsOrNoScatterGiveNoScoresAndSaySo)
{
    // The first case has ten rows but four usable numbers (5, 6, 5.5 and 5.2), so p is counted
    // without the censored ones. The last case has exactly 8, enough to pass that check, and then
    // stops at s* = 0; "5,0" and "5" are the same number.
    const struct {
        std::string Name;
        TRoundBuilder Round;
        std::string Reason;
    } cases[] = {
        {"a censored majority",
         TRoundBuilder().Add("A", "5").Add("B", "6").Add("C", "5,5").Add("D", "< 1").Add("E", "< 1").Add("F", "< 2")
             .Add("G", "< 1").Add("H", "< 1").Add("I", "<0,5").Add("J", "5,2"),
         "Weniger als 8 verwertbare Ergebnisse (p = 4): keine robuste Statistik aus den Daten. Kein zugewiesener Wert: "
         "nicht bewertet."},
        {"a single laboratory", TRoundBuilder().Add("A", "5"),
         "Weniger als 8 verwertbare Ergebnisse (p = 1): keine robuste Statistik aus den Daten. Kein zugewiesener Wert: "
         "nicht bewertet."},
        {"all equal",
         TRoundBuilder().Add("A", "5").Add("B", "5").Add("C", "5,0").Add("D", "5").Add("E", "5").Add("F", "5")
             .Add("G", "5").Add("H", "5"),
         "s* = 0: Die Ergebnisse streuen nicht, aus den Daten ergibt sich kein σ_pt. Kein σ_pt: nicht bewertet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSetEvaluation set = Evaluate(c.Round).Sets.at(0);
        EXPECT_FALSE(set.Evaluated);
        EXPECT_EQ(set.NotEvaluatedReason.toStdString(), c.Reason);
        // Scored may still list results when a set is not evaluated; what has to be missing is the
        // scores and the judgement.
        for (const TScoredResult& s : set.Scored) {
            EXPECT_FALSE(s.Z || s.ZPrime || s.Zeta || s.Judgement);
        }
    }
}

TEST(EvaluationTest, AssignedValuesAndWhichScoreJudges)
{
    // Given x_pt = 10, sigma_pt = 1; u(x_pt) 0.3 keeps z, 0.4 brings z'.
    for (const double u : {0.3, 0.4}) {
        SCOPED_TRACE(u);
        TRoundBuilder round;
        round.Add("A", "12", "mg/kg", 10.0).Add("B", "13", "mg/kg");
        TEvaluationOptions options;
        // The key is sample and measurand. Here the sample is given by its name, further down by
        // its code P1, and either must find the set. The figures are x_pt, u(x_pt) and sigma_pt,
        // in that order.
        options.Assigned[{QStringLiteral("Probe 1"), QStringLiteral("Blei")}] = {10.0, u, 1.0};
        const TSetEvaluation set = Evaluate(round, options).Sets.at(0);
        ASSERT_TRUE(set.Evaluated) << set.NotEvaluatedReason.toStdString();
        EXPECT_EQ(set.XPtSource, TFigureSource::Assigned);
        // The limit is 0.3 sigma_pt, here 0.3; at the limit itself z still judges.
        EXPECT_EQ(set.Judging, u > 0.3 ? TScoreKind::ZPrime : TScoreKind::Z);
        ASSERT_EQ(set.Scored.size(), 2u);
        const TScoredResult& a = set.Scored[0];
        EXPECT_DOUBLE_EQ(*a.Z, 2.0);
        // u(x) = 12 * 10 / 200 = 0.6.
        EXPECT_NEAR(*a.Zeta, 2.0 / std::sqrt(0.36 + u * u), 1e-12);
        // B was added without an uncertainty, so there is no u(x) to put into zeta.
        EXPECT_FALSE(set.Scored[1].Zeta.has_value());
        if (u > 0.3) {
            // z' adds u(x_pt) to the spread and so is smaller than z: 2 / sqrt(1.16) = 1.86.
            EXPECT_NEAR(*a.ZPrime, 2.0 / std::sqrt(1 + u * u), 1e-12);
            EXPECT_EQ(a.Judging, a.ZPrime);
            EXPECT_EQ(*set.Scored[1].Judgement, TJudgement::Questionable);   // 3 / sqrt(1.16) = 2.79
        } else {
            // With z judging, the results sit exactly on the limits: 2 is still satisfactory and 3
            // is already unsatisfactory.
            EXPECT_FALSE(a.ZPrime.has_value());
            EXPECT_EQ(*a.Judgement, TJudgement::Satisfactory);               // exactly 2
            EXPECT_EQ(*set.Scored[1].Judgement, TJudgement::Unsatisfactory); // exactly 3
        }
    }
    // A coverage factor of 3: u(x) = 12 * 10 / 300 = 0.4.
    TRoundBuilder round;
    round.Add("A", "12", "mg/kg", 10.0);
    TEvaluationOptions options;
    options.CoverageFactor = 3;
    options.Assigned[{QStringLiteral("P1"), QStringLiteral("Blei")}] = {10.0, 0.3, 1.0};
    // sqrt(0.4 * 0.4 + 0.3 * 0.3) = 0.5, so zeta is 4.
    EXPECT_NEAR(*Evaluate(round, options).Sets.at(0).Scored.at(0).Zeta, 2.0 / 0.5, 1e-12);
}

TEST(EvaluationTest, EmptyAssignedFieldsFallBackToTheData)
{
    TRoundBuilder round;
    round.Spread();
    TEvaluationOptions options;
    // Sigma_pt alone is given. x_pt and u(x_pt) have to come from the ten results, and each figure
    // carries its own source.
    options.Assigned[{QStringLiteral("P1"), QStringLiteral("Blei")}] = {std::nullopt, std::nullopt, 2.5};
    const TSetEvaluation set = Evaluate(round, options).Sets.at(0);
    ASSERT_TRUE(set.Evaluated);
    EXPECT_EQ(set.XPtSource, TFigureSource::Data);
    EXPECT_EQ(set.SigmaPtSource, TFigureSource::Assigned);
    EXPECT_EQ(set.UXPtSource, TFigureSource::Data);
    EXPECT_NEAR(set.XPt, 11.216436423276733, 1e-9);
    EXPECT_DOUBLE_EQ(set.SigmaPt, 2.5);
    // 1.25 s* / sqrt(10).
    EXPECT_NEAR(set.UXPt, 1.25 * 7.302100855135576 / std::sqrt(10.0), 1e-9);
    // The 0.75 is 0.3 times the assigned sigma_pt of 2.5.
    EXPECT_EQ(set.Judging, TScoreKind::ZPrime);   // 2.886 > 0.75
}

} // namespace
