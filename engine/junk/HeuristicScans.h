#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brimwell {

// The classifier's fixed heuristic searches over a message's whole text,
// written out by hand: each gives exactly what its pattern gives through
// Pattern (case-insensitive, matches counted or removed without overlap,
// each next one searched from where the last ended), in one pass with no
// pattern engine started at every letter or digit of the text.
namespace HeuristicScans {

int Links(std::string_view text);                  // (<a|http|www)
int Images(std::string_view text);                 // (<img|<map)
std::string WithoutPlainColours(std::string_view text);  // removes (000000|ffffff)
int ColourCodes(std::string_view text);            // #?[0-9a-f]{6}
std::string WithoutPostCodes(std::string_view text);     // removes [a-z][0-9][a-z][ ]?[0-9][a-z][0-9]
int LetterDigitPairs(std::string_view text);       // ([0-9][a-z]|[a-z][0-9])
int LineBreakRuns(std::string_view text);          // (\r\n|\n){3}
// Bytes counted by the charset heuristic: ^ | ~ and the Western letters and
// signs at 0xB5, 0xBF and from 0xC0 up.
std::size_t WesternSpecials(std::string_view text);

}  // namespace HeuristicScans
}  // namespace brimwell
