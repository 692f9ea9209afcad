#pragma once

#include "junk/Classifier.h"

#include <functional>
#include <string>
#include <string_view>

namespace brimwell {

// How a message's text is made fit for where the explanation is shown (a
// terminal escapes control characters, a window shows the text as it is).
using ShowText = std::function<std::string(std::string_view)>;

// What fired, the text it found and where the points came from, as
// `brimwell-cli classify --explain` prints it after the step:
//   [detail]  found "matched"  (links +2, junk-words +3: free x2; offer)
// Empty parts are left out.
std::string ExplainVerdict(const Verdict& v, const ShowText& shown);

// The points step by step; the junk words' points name each word found and
// how often ("junk-words +3: free x2; offer").
std::string ExplainPoints(const Verdict& v, const ShowText& shown);

// The whole explanation in one line for a window: the verdict, the step
// that decided, the score against the junk level's threshold, the learnt
// probability when the learning stage ran, then ExplainVerdict's parts.
//   Junk: score 11, above 8 at this junk level; learnt 0.72  (links +2, ...)
std::string DescribeVerdict(const Verdict& v, int junkLevel, const ShowText& shown);

// The score a message must exceed to be junk at a junk level (1 to 3);
// -1 where the score decides nothing.
int JunkThreshold(int junkLevel);

}  // namespace brimwell
