#pragma once

#include "settings/JunkFilters.h"
#include "junk/JunkLists.h"
#include "settings/Accounts.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brimwell {

class TclMailMessage;

// A second opinion learnt from the user's own mail: the probability that a
// message is junk, or nothing when it has too little learnt to say, and the
// probabilities at which it is sure.
class LearnedOpinion {
public:
    virtual ~LearnedOpinion() = default;
    virtual std::optional<double> JunkProbability(const TclMailMessage& message, std::string_view contentText) const = 0;
    virtual double JunkAbove() const = 0;   // at or above: junk
    virtual double CleanBelow() const = 0;  // at or below: clean
    // In between, the heuristics decide; their junk verdict stands only at
    // or above this probability, where the stage leans junk.
    virtual double HeuristicsFrom() const { return CleanBelow(); }
};

// Everything besides the message that decides whether it is junk.
struct ClassifierInput {
    const JunkLists& lists;
    const TvxJunkFilters& filters;
    const TvxMailAccounts& accounts;
    int junkLevel = 2;
    std::string currentAccountName;     // "Your Name" of the account being checked
    std::string currentAccountAddress;  // its "Email Address"
    // Consulted after the user's lists, names and filters, before the
    // heuristics; none: the plain classifier.
    const LearnedOpinion* learned = nullptr;
};

// The verdict and why: the step that decided (a short stable name such as
// "black-list", "spam-word" or "score"), what fired there, and the points
// the score collected, step by step.
struct Verdict {
    bool junk = false;
    int score = 0;
    std::string step;
    std::string detail;
    std::vector<std::pair<std::string, int>> points;  // step name and points, in order
    std::string matched;  // the text the deciding pattern found in the message
    std::vector<std::pair<std::string, int>> junkWords;  // each built-in junk word found, and how often
    std::optional<double> learned;  // the learnt junk probability, when that stage ran
};

// Classifies a parsed message. Throws PatternError when a list entry, a
// keyword, a filter or the user's name does not make a usable pattern; the
// error names it.
Verdict Classify(const TclMailMessage& message, const ClassifierInput& input);

inline bool IsJunk(const TclMailMessage& message, const ClassifierInput& input)
{
    return Classify(message, input).junk;
}

// The built-in lists, exactly as stored (backslashes included).
const std::vector<std::string>& SpamWords();  // 23 entries, any match is junk
const std::vector<std::string>& JunkWords();  // 148 entries, each match a point

// Built-in patterns whose matches are exactly those of a few plain words,
// counted faster as words.
const std::map<std::string, std::vector<std::string>>& BuiltinWordEquivalents();

// A probability as the explanations write it: at most four decimals,
// without trailing zeros ("0.99", "0.4").
std::string ProbabilityText(double p);

// Subject, a blank, and the text of every top-level text body and every text
// body directly inside a top-level multipart, each line followed by CR LF.
std::string ContentText(const TclMailMessage& message);

// Whether some top-level body, or some body directly inside a top-level
// multipart, is an attachment.
bool HasAttachments(const TclMailMessage& message);

}  // namespace brimwell
