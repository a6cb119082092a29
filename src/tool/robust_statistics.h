#pragma once

// Robust statistics for evaluating a proficiency-testing round: the assigned
// value and its spread from the participants' results by Algorithm A, and
// the performance scores z, z' and zeta with their judgement. Plain C++.

#include <optional>
#include <span>
#include <vector>

// The middle value; the mean of the two middle values for an even count.
// Needs at least one value.
double Median(std::vector<double> values);

struct TAlgorithmAResult {
    double XStar = 0;       // robust mean x*
    double SStar = 0;       // robust standard deviation s*
    int Iterations = 0;     // updates of x* and s* from winsorised values
    bool Converged = false; // false: the iteration limit was reached first
};

inline constexpr int kAlgorithmAIterationLimit = 100;

// Algorithm A: starts at x* = median, s* = 1.483 * median |x_i - x*|; then
// winsorises every value to x* +- 1.5 s* and takes x* = their mean,
// s* = 1.134 * their standard deviation, until neither changes in its third
// significant figure or `limit` updates were made. Needs two values at least.
std::optional<TAlgorithmAResult> AlgorithmA(std::span<const double> values, int limit = kAlgorithmAIterationLimit);

// The value rounded to three significant figures (0 stays 0).
double ThreeSignificant(double value);

// Standard uncertainty of an assigned value taken as the robust mean of p
// results: u(x_pt) = 1.25 s* / sqrt(p).
double AssignedValueUncertainty(double sStar, int p);

// z = (x - x_pt) / sigma_pt; none when sigma_pt is not positive or the
// result is not finite.
std::optional<double> ZScore(double x, double xPt, double sigmaPt);
// z' = (x - x_pt) / sqrt(sigma_pt^2 + u(x_pt)^2).
std::optional<double> ZPrimeScore(double x, double xPt, double sigmaPt, double uXPt);
// zeta = (x - x_pt) / sqrt(u(x)^2 + u(x_pt)^2); none when both are 0.
std::optional<double> ZetaScore(double x, double uX, double xPt, double uXPt);
// z' judges in place of z when u(x_pt) > 0.3 sigma_pt.
bool ZPrimeJudges(double sigmaPt, double uXPt);
// The standard uncertainty of a result from its expanded relative
// uncertainty in percent: u(x) = |x| * U / (100 k).
double ResultUncertainty(double x, double expandedPercent, double k);

enum class TJudgement { Satisfactory, Questionable, Unsatisfactory };
// |score| <= 2 satisfactory, 2 < |score| < 3 questionable, |score| >= 3
// unsatisfactory.
TJudgement JudgeScore(double score);

// A censored result "< L" or "> L" against x_pt +- 3 sigma_pt.
enum class TCensoredJudgement { None, FalseNegative, FalsePositive };
TCensoredJudgement JudgeCensored(bool lessThan, double limit, double xPt, double sigmaPt);
