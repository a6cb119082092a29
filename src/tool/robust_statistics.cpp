/*
 * Computes the robust mean and spread of a round and scores single results against them.
 * AlgorithmA starts from medians and iterates on winsorised values; its spread can go through
 * AssignedValueUncertainty into the z' and zeta scores. The score functions share one guarded
 * division and return nothing where no finite score exists. No state is kept between calls.
 */
#include "robust_statistics.h"

#include <algorithm>
#include <cmath>

double Median(std::vector<double> values)
{
    const std::size_t n = values.size();
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    // Leaves nothing greater than the middle element before it, so for an even count the largest
    // of that part is the other middle value: {4, 1, 3, 2} gives 3 and 2, hence 2.5.
    std::nth_element(values.begin(), middle, values.end());
    const double upper = *middle;
    if (n % 2 == 1)
        return upper;
    const double lower = *std::max_element(values.begin(), middle);
    return lower + (upper - lower) / 2;
}

double ThreeSignificant(double value)
{
    // The logarithm below needs a finite value other than 0.
    if (value == 0 || !std::isfinite(value))
        return value;
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // Brings three digits before the point: 0.012345 has exponent -2 and scale 10000, 123.45
    // rounds to 123, the result is 0.0123.
    const double scale = std::pow(10.0, 2 - exponent);
    return std::round(value * scale) / scale;
}

std::optional<TAlgorithmAResult> AlgorithmA(std::span<const double> values, int limit)
{
    const std::size_t p = values.size();
    if (p < 2)
        return std::nullopt;
    TAlgorithmAResult result;
    std::vector<double> work(values.begin(), values.end());
    result.XStar = Median(work);
    for (std::size_t i = 0; i < p; ++i)
        work[i] = std::fabs(values[i] - result.XStar);
    result.SStar = 1.483 * Median(work);

    // With {5, 5, 5, 9} the median deviation is 0, every value is clamped to 5, and the first
    // update ends with x* = 5 and s* = 0.
    while (result.Iterations < limit) {
        const double delta = 1.5 * result.SStar;
        double sum = 0;
        for (std::size_t i = 0; i < p; ++i) {
            // Clamps the original values, not those of the previous update, so a value cut earlier
            // can count in full again.
            work[i] = std::clamp(values[i], result.XStar - delta, result.XStar + delta);
            sum += work[i];
        }
        const double mean = sum / static_cast<double>(p);
        double squares = 0;
        for (const double w : work)
            squares += (w - mean) * (w - mean);
        const double sd = std::sqrt(squares / static_cast<double>(p - 1));
        const double sStar = 1.134 * sd;
        ++result.Iterations;
        // Must be compared before the old x* and s* are overwritten.
        const bool unchanged = ThreeSignificant(mean) == ThreeSignificant(result.XStar) &&
                               ThreeSignificant(sStar) == ThreeSignificant(result.SStar);
        result.XStar = mean;
        result.SStar = sStar;
        if (unchanged) {
            result.Converged = true;
            break;
        }
    }
    return result;
}

double AssignedValueUncertainty(double sStar, int p) { return 1.25 * sStar / std::sqrt(static_cast<double>(p)); }

namespace {

std::optional<double> Ratio(double difference, double denominator)
{
    // Written as a negation so that NaN is refused as well.
    if (!(denominator > 0) || !std::isfinite(denominator))
        return std::nullopt;
    const double score = difference / denominator;
    if (!std::isfinite(score))
        return std::nullopt;
    return score;
}

} // namespace

std::optional<double> ZScore(double x, double xPt, double sigmaPt) { return Ratio(x - xPt, sigmaPt); }

std::optional<double> ZPrimeScore(double x, double xPt, double sigmaPt, double uXPt)
{
    return Ratio(x - xPt, std::hypot(sigmaPt, uXPt));
}

std::optional<double> ZetaScore(double x, double uX, double xPt, double uXPt)
{
    return Ratio(x - xPt, std::hypot(uX, uXPt));
}

bool ZPrimeJudges(double sigmaPt, double uXPt) { return uXPt > 0.3 * sigmaPt; }

double ResultUncertainty(double x, double expandedPercent, double k)
{
    // x = 50 with 10 % and k = 2 gives 50 * 10 / 200 = 2.5.
    return std::fabs(x) * expandedPercent / (100.0 * k);
}

TJudgement JudgeScore(double score)
{
    const double size = std::fabs(score);
    if (size <= 2)
        return TJudgement::Satisfactory;
    if (size < 3)
        return TJudgement::Questionable;
    return TJudgement::Unsatisfactory;
}

TCensoredJudgement JudgeCensored(bool lessThan, double limit, double xPt, double sigmaPt)
{
    // With x_pt = 10 and sigma_pt = 2 the lower bound is 4: "< 1" is a false negative, "< 5" says
    // nothing against the result.
    if (lessThan)
        return limit < xPt - 3 * sigmaPt ? TCensoredJudgement::FalseNegative : TCensoredJudgement::None;
    return limit > xPt + 3 * sigmaPt ? TCensoredJudgement::FalsePositive : TCensoredJudgement::None;
}
