/*
 * Turns a Verdict into text. JunkThreshold maps the junk level to its score bar, ExplainPoints
 * lists points step by step, ExplainVerdict joins detail, matched text and points, and
 * DescribeVerdict puts the verdict, step, score and learnt probability before ExplainVerdict's
 * parts. Message text goes through the caller's ShowText.
 */
#include "junk/Explanation.h"

namespace brimwell {

int JunkThreshold(int junkLevel)
{
    // Levels 1, 2 and 3 give 12, 8 and 5; any other level gives -1, which DescribeVerdict takes as
    // no threshold to print.
    return junkLevel == 1 ? 12 : junkLevel == 2 ? 8 : junkLevel == 3 ? 5 : -1;
}

std::string ExplainPoints(const Verdict& v, const ShowText& shown)
{
    std::string text;
    for (const auto& [step, points] : v.points) {
        text += (text.empty() ? "" : ", ") + step + " +" + std::to_string(points);
        // Only the junk-words step is followed by the words found, each with its count when above
        // one.
        if (step != "junk-words")
            continue;
        for (std::size_t i = 0; i < v.junkWords.size(); ++i) {
            const auto& [word, n] = v.junkWords[i];
            text += (i == 0 ? ": " : "; ") + shown(word) + (n > 1 ? " x" + std::to_string(n) : "");
        }
    }
    return text;
}

std::string ExplainVerdict(const Verdict& v, const ShowText& shown)
{
    std::string text;
    // Parts are separated by two blanks, the first by none.
    const auto part = [&](const std::string& p) { text += (text.empty() ? "" : "  ") + p; };
    if (!v.detail.empty())
        part("[" + shown(v.detail) + "]");
    if (!v.matched.empty())
        part("found \"" + shown(v.matched) + "\"");
    if (!v.points.empty())
        part("(" + ExplainPoints(v, shown) + ")");
    return text;
}

std::string DescribeVerdict(const Verdict& v, int junkLevel, const ShowText& shown)
{
    std::string text = std::string(v.junk ? "Junk" : "Clean") + ": ";
    const int threshold = JunkThreshold(junkLevel);
    if (v.step == "score" && threshold >= 0)
        text += "score " + std::to_string(v.score) + (v.junk ? ", above " : ", not above ") + std::to_string(threshold)
                + " at this junk level";
    else
        text += v.step + ", score " + std::to_string(v.score)
                + (threshold >= 0 ? " (junk above " + std::to_string(threshold) + ")" : "");
    if (v.learned)
        text += "; learnt junk probability " + ProbabilityText(*v.learned);
    // The score's own explanation already said the threshold.
    Verdict rest = v;
    if (v.step == "score")
        rest.detail.clear();
    const std::string why = ExplainVerdict(rest, shown);
    return why.empty() ? text : text + "  " + why;
}

}  // namespace brimwell
