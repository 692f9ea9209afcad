#include "learn/Combining.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace brimwell {
namespace {

TEST(Combining, TokenProbabilityFollowsRobinson)
{
    const CombineParams params{1.0, 0.5, 0.0};
    // Seen in 3 of 10 junk and 1 of 10 clean messages: p = 0.3 / (0.3 + 0.1)
    // = 0.75, n = 4, f = (1 * 0.5 + 4 * 0.75) / (1 + 4) = 0.7.
    EXPECT_NEAR(TokenProbability({1, 3}, 10, 10, params), 0.7, 1e-12);
    // Class sizes are evened out: 2 of 20 clean equals 1 of 10.
    EXPECT_NEAR(TokenProbability({2, 3}, 20, 10, params), (0.5 + 5 * 0.75) / 6, 1e-12);
    // Never seen: the prior belief.
    EXPECT_DOUBLE_EQ(TokenProbability({0, 0}, 10, 10, params), 0.5);
    EXPECT_DOUBLE_EQ(TokenProbability({0, 0}, 10, 10, {1.0, 0.35, 0.0}), 0.35);
    // Only in junk, often: close to 1, never 1.
    const double f = TokenProbability({0, 100}, 100, 100, params);
    EXPECT_GT(f, 0.99);
    EXPECT_LT(f, 1.0);
    // Counts above the message totals (a hand-edited store) stay a probability.
    EXPECT_LE(TokenProbability({0, 50}, 10, 10, params), 1.0);
}

TEST(Combining, ChiSquareUpperTailMatchesTheClosedForm)
{
    // Two degrees of freedom: exp(-x/2); four: exp(-x/2) (1 + x/2).
    EXPECT_NEAR(ChiSquareUpperTail(2, 1), std::exp(-1.0), 1e-12);
    EXPECT_NEAR(ChiSquareUpperTail(4, 2), 0.4060058497098381, 1e-12);
    EXPECT_NEAR(ChiSquareUpperTail(10, 3), 0.12465201948308113, 1e-12);
    EXPECT_DOUBLE_EQ(ChiSquareUpperTail(0, 5), 1.0);
    // Thousands of terms neither overflow nor underflow into nonsense.
    const double far = ChiSquareUpperTail(20000, 2000);
    EXPECT_GE(far, 0.0);
    EXPECT_LT(far, 1e-100);
    EXPECT_NEAR(ChiSquareUpperTail(10, 2000), 1.0, 1e-12);
}

TEST(Combining, FisherCombiningAgainstHandComputedValues)
{
    const CombineParams all{1.0, 0.5, 0.0};
    // f = 0.9, 0.8, 0.3: H = tail(-2 ln(0.216), 6) = 0.80065142,
    // S = tail(-2 ln(0.014), 6) = 0.20131425, (1 + H - S) / 2 = 0.79966859.
    const std::vector<double> mixed{0.9, 0.8, 0.3};
    EXPECT_NEAR(CombineProbabilities(mixed, all), 0.7996685883117753, 1e-9);
    // Symmetric: the mirrored probabilities give the mirrored result.
    const std::vector<double> mirrored{0.1, 0.2, 0.7};
    EXPECT_NEAR(CombineProbabilities(mirrored, all), 1 - 0.7996685883117753, 1e-9);
    // Nothing to go on: exactly undecided.
    EXPECT_DOUBLE_EQ(CombineProbabilities(std::vector<double>{}, all), 0.5);
}

TEST(Combining, MinimumDeviationLeavesOutTokensNearOneHalf)
{
    const CombineParams strict{1.0, 0.5, 0.25};
    // 0.6 and 0.4 are too close to 0.5 to count: only 0.9, 0.8 and 0.3 ... of
    // which 0.3 is too close as well.
    const std::vector<double> withNoise{0.9, 0.8, 0.3, 0.6, 0.4};
    const std::vector<double> strong{0.9, 0.8};
    EXPECT_DOUBLE_EQ(CombineProbabilities(withNoise, strict), CombineProbabilities(strong, {1.0, 0.5, 0.0}));
    const std::vector<double> onlyNoise{0.55, 0.45, 0.6};
    EXPECT_DOUBLE_EQ(CombineProbabilities(onlyNoise, strict), 0.5);
}

TEST(Combining, ManyTokensStayFiniteAndDecided)
{
    const CombineParams all{1.0, 0.5, 0.0};
    const std::vector<double> junky(2000, 0.99), cleanish(2000, 0.01), certain(50, 1.0);
    EXPECT_GT(CombineProbabilities(junky, all), 0.999);
    EXPECT_LT(CombineProbabilities(cleanish, all), 0.001);
    const double p = CombineProbabilities(certain, all);  // logarithms of 0 avoided
    EXPECT_FALSE(std::isnan(p));
    EXPECT_GT(p, 0.999);
}

}  // namespace
}  // namespace brimwell
