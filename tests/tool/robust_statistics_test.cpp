// Algorithm A, the scores and their judgement, against figures worked by
// hand from the formulas.
#include "robust_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct TAlgorithmACase {
    std::string Name;
    std::vector<double> Values;
    double XStar;
    double SStar;
    int Iterations;
};

// Worked by hand for {1, 3}: median 2, |x - 2| = {1, 1}, s* = 1.483 * 1 =
// 1.483.
//   1: delta = 1.5 * 1.483 = 2.2245, nothing winsorised; x* = 2,
//      s* = 1.134 * sqrt(2 / 1) = 1.60372 (s* changed: 1.48 -> 1.60)
//   2: delta = 2.40558, nothing winsorised; x* = 2, s* = 1.60372: unchanged.
// {2, 4, ..., 18, 100}: median 11, MAD 5, s* = 7.415.
//   1: delta = 11.1225, 100 -> 22.1225; x* = 11.21225, s* = 7.29314
//   2: delta = 10.93971, 100 -> 22.15196; x* = 11.21520, s* = 7.29945
//   3: delta = 10.94917, 100 -> 22.16436; x* = 11.21644, s* = 7.30210: in
//      three figures 11.2 and 7.30 as before.
// One gross outlier 15.0 among values near 10.1: median 10.1, MAD 0.15,
// s* = 0.22245; 15.0 is winsorised to x* + 1.5 s* each time, x* and s* creep
// up until the seventh update: x* = 10.11022, s* = 0.248040.
const std::vector<TAlgorithmACase> kAlgorithmACases = {
    {"two values", {1, 3}, 2.0, 1.6037181797310898, 2},
    {"no outlier beyond the start", {2, 4, 6, 8, 10, 12, 14, 16, 18, 100}, 11.216436423276733, 7.302100855135576, 3},
    {"one gross outlier", {10.1, 10.3, 9.8, 10.0, 10.2, 9.9, 10.1, 15.0}, 10.11021912464207, 0.24803990015756214, 7},
    {"all values equal", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 5.0, 0.0, 1},
    {"order does not matter", {100, 18, 16, 14, 12, 10, 8, 6, 4, 2}, 11.216436423276733, 7.302100855135576, 3},
};

TEST(RobustStatisticsTest, AlgorithmAMatchesTheFiguresWorkedByHand)
{
    for (const TAlgorithmACase& c : kAlgorithmACases) {
        SCOPED_TRACE(c.Name);
        const auto result = AlgorithmA(c.Values);
        ASSERT_TRUE(result.has_value());
        EXPECT_NEAR(result->XStar, c.XStar, 1e-9 * std::max(1.0, std::fabs(c.XStar)));
        EXPECT_NEAR(result->SStar, c.SStar, 1e-9 * std::max(1.0, c.SStar));
        EXPECT_EQ(result->Iterations, c.Iterations);
        EXPECT_TRUE(result->Converged);
    }
}

TEST(RobustStatisticsTest, AlgorithmANeedsTwoValuesAndStopsAtItsLimit)
{
    EXPECT_FALSE(AlgorithmA(std::vector<double>{}).has_value());
    EXPECT_FALSE(AlgorithmA(std::vector<double>{4.2}).has_value());
    const std::vector<double> outlier = {10.1, 10.3, 9.8, 10.0, 10.2, 9.9, 10.1, 15.0};
    const auto stopped = AlgorithmA(outlier, 3);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->Iterations, 3);
    EXPECT_FALSE(stopped->Converged);
    EXPECT_NEAR(stopped->XStar, 10.10864461736888, 1e-9);
}

TEST(RobustStatisticsTest, MedianAndThreeSignificantFigures)
{
    const struct {
        std::vector<double> Values;
        double Median;
    } medians[] = {{{3}, 3}, {{5, 1}, 3}, {{9, 1, 5}, 5}, {{4, 1, 3, 2}, 2.5}, {{-1, -1, 7, 7}, 3}};
    for (const auto& m : medians)
        EXPECT_DOUBLE_EQ(Median(m.Values), m.Median);
    const struct {
        double Value;
        double Rounded;
    } rounded[] = {{0, 0}, {1234.5, 1230}, {0.0012345, 0.00123}, {-9.996, -10.0}, {0.2476, 0.248}, {7.30210, 7.30}};
    for (const auto& r : rounded)
        EXPECT_NEAR(ThreeSignificant(r.Value), r.Rounded, 1e-12 * std::max(1.0, std::fabs(r.Rounded))) << r.Value;
}

TEST(RobustStatisticsTest, ScoresOnKnownNumbers)
{
    // z = (12 - 10) / 0.8 = 2.5; z' = 2 / sqrt(0.64 + 0.36) = 2;
    // u(x) = 12 * 10 / (100 * 2) = 0.6, zeta = 2 / sqrt(0.36 + 0.36) = 2.35702.
    EXPECT_DOUBLE_EQ(*ZScore(12, 10, 0.8), 2.5);
    EXPECT_DOUBLE_EQ(*ZPrimeScore(12, 10, 0.8, 0.6), 2.0);
    EXPECT_DOUBLE_EQ(ResultUncertainty(12, 10, 2), 0.6);
    EXPECT_DOUBLE_EQ(ResultUncertainty(-12, 10, 2), 0.6);
    EXPECT_NEAR(*ZetaScore(12, 0.6, 10, 0.6), 2.0 / std::sqrt(0.72), 1e-12);
    EXPECT_NEAR(*ZetaScore(12, ResultUncertainty(12, 10, 3), 10, 0.6), 2.0 / std::sqrt(0.16 + 0.36), 1e-12);
    // u(x_pt) = 1.25 * 2 / sqrt(16) = 0.625.
    EXPECT_DOUBLE_EQ(AssignedValueUncertainty(2, 16), 0.625);
    // z' judges only above 0.3 sigma_pt.
    EXPECT_FALSE(ZPrimeJudges(1.0, 0.3));
    EXPECT_TRUE(ZPrimeJudges(1.0, 0.30001));
    // Nothing is divided by zero.
    EXPECT_FALSE(ZScore(1, 1, 0).has_value());
    EXPECT_FALSE(ZScore(1, 1, -1).has_value());
    EXPECT_FALSE(ZetaScore(3, 0, 1, 0).has_value());
    EXPECT_FALSE(ZScore(1e308, -1e308, 1e-10).has_value());
    EXPECT_FALSE(ZScore(std::numeric_limits<double>::quiet_NaN(), 1, 1).has_value());
}

TEST(RobustStatisticsTest, JudgementBoundariesLieExactlyAtTwoAndThree)
{
    const struct {
        double Score;
        TJudgement Expected;
    } cases[] = {
        {0, TJudgement::Satisfactory},        {2.0, TJudgement::Satisfactory},
        {-2.0, TJudgement::Satisfactory},     {std::nextafter(2.0, 3.0), TJudgement::Questionable},
        {-2.5, TJudgement::Questionable},     {std::nextafter(3.0, 2.0), TJudgement::Questionable},
        {3.0, TJudgement::Unsatisfactory},    {-3.0, TJudgement::Unsatisfactory},
        {45, TJudgement::Unsatisfactory},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgeScore(c.Score), c.Expected) << c.Score;
    // Exactly at 2 and 3 through the score itself: (12 - 10) / 1 and (13 - 10) / 1.
    EXPECT_EQ(JudgeScore(*ZScore(12, 10, 1)), TJudgement::Satisfactory);
    EXPECT_EQ(JudgeScore(*ZScore(13, 10, 1)), TJudgement::Unsatisfactory);
}

TEST(RobustStatisticsTest, CensoredResultsAgainstThreeSigma)
{
    // x_pt = 10, sigma_pt = 1: the bounds are 7 and 13.
    const struct {
        bool LessThan;
        double Limit;
        TCensoredJudgement Expected;
    } cases[] = {
        {true, 6.9, TCensoredJudgement::FalseNegative}, {true, 7.0, TCensoredJudgement::None},
        {true, 12, TCensoredJudgement::None},           {false, 13.1, TCensoredJudgement::FalsePositive},
        {false, 13.0, TCensoredJudgement::None},        {false, 2, TCensoredJudgement::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgeCensored(c.LessThan, c.Limit, 10, 1), c.Expected) << c.LessThan << ' ' << c.Limit;
}

} // namespace
