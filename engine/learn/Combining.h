#pragma once

#include <cstdint>
#include <span>

namespace brimwell {

// How often a token was seen in the messages learnt as clean and as junk.
struct TokenCounts {
    std::uint32_t clean = 0;
    std::uint32_t junk = 0;
};

// Robinson's parameters: the strength s of the prior belief x about a token
// seen rarely, and the least distance from 0.5 a token's probability needs
// to count at all (tokens near 0.5 say nothing and only dilute the rest).
// The defaults were tuned on a public corpus of real mail, learnt on one
// half and tried on the other (bench/learn_bench.cpp --tune).
struct CombineParams {
    double strength = 1.0;
    double prior = 0.35;
    double minDeviation = 0.2;
};

// The probability that a message holding the token is junk, with Robinson's
// correction for rarely seen tokens:
//   p = (junk/junkMessages) / (junk/junkMessages + clean/cleanMessages)
//   f = (s*x + n*p) / (s + n),  n = clean + junk
double TokenProbability(TokenCounts counts, std::uint32_t cleanMessages, std::uint32_t junkMessages,
                        const CombineParams& params);

// The probability that a chi-square variable with `2 * halfFreedom` degrees
// of freedom is at least `chi2` (the upper tail), computed in logarithms so
// that many tokens never underflow it.
double ChiSquareUpperTail(double chi2, int halfFreedom);

// Fisher's method on the token probabilities f that deviate enough:
//   H = upper tail of -2 sum ln f      with 2n degrees of freedom
//   S = upper tail of -2 sum ln (1-f)  with 2n degrees of freedom
//   junk probability = (1 + H - S) / 2
// H near 1 says the tokens are not unlikely for junk, S near 1 not unlikely
// for clean mail; 0.5 when no token counts.
double CombineProbabilities(std::span<const double> probabilities, const CombineParams& params);

}  // namespace brimwell
