#include "learn/Combining.h"

#include <algorithm>
#include <cmath>

namespace brimwell {

double TokenProbability(TokenCounts counts, std::uint32_t cleanMessages, std::uint32_t junkMessages,
                        const CombineParams& params)
{
    const double n = static_cast<double>(counts.clean) + counts.junk;
    double p = params.prior;
    if (n > 0 && cleanMessages > 0 && junkMessages > 0) {
        // A token seen more often than there are messages (counts of a damaged
        // or hand-edited store) is capped at always.
        const double junkShare = std::min(1.0, static_cast<double>(counts.junk) / junkMessages);
        const double cleanShare = std::min(1.0, static_cast<double>(counts.clean) / cleanMessages);
        p = junkShare / (junkShare + cleanShare);
    }
    return (params.strength * params.prior + n * p) / (params.strength + n);
}

double ChiSquareUpperTail(double chi2, int halfFreedom)
{
    if (chi2 <= 0 || halfFreedom <= 0)
        return 1.0;
    // For even degrees of freedom 2k: exp(-m) * sum_{i<k} m^i / i!, m = chi2/2.
    const double m = chi2 / 2;
    const double logM = std::log(m);
    // The terms summed in logarithms, scaled by the largest seen so far.
    double logTerm = -m, largest = -m, sum = 1;
    for (int i = 1; i < halfFreedom; ++i) {
        logTerm += logM - std::log(static_cast<double>(i));
        if (logTerm > largest) {
            sum = sum * std::exp(largest - logTerm) + 1;
            largest = logTerm;
        } else {
            sum += std::exp(logTerm - largest);
        }
    }
    return std::min(1.0, std::exp(largest + std::log(sum)));
}

double CombineProbabilities(std::span<const double> probabilities, const CombineParams& params)
{
    double logJunk = 0, logClean = 0;
    int n = 0;
    for (double f : probabilities) {
        if (std::fabs(f - 0.5) < params.minDeviation)
            continue;
        // A probability of exactly 0 or 1 would make a logarithm infinite.
        f = std::clamp(f, 1e-9, 1 - 1e-9);
        logJunk += std::log(f);
        logClean += std::log(1 - f);
        ++n;
    }
    if (n == 0)
        return 0.5;
    const double h = ChiSquareUpperTail(-2 * logJunk, n);
    const double s = ChiSquareUpperTail(-2 * logClean, n);
    return (1 + h - s) / 2;
}

}  // namespace brimwell
