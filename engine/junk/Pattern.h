#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimwell {

// A pattern that does not compile, or an empty one. The message names the
// pattern and carries PCRE's own words and the offset in the pattern.
class PatternError : public std::runtime_error {
public:
    // `what` says what the pattern is to the user ("black list entry").
    PatternError(const std::string& pattern, const std::string& reason, std::size_t offset,
                 const std::string& what = "pattern");
    const std::string& pattern() const noexcept { return pattern_; }
    const std::string& reason() const noexcept { return reason_; }
    std::size_t offset() const noexcept { return offset_; }

    // The same error, naming the pattern as the user knows it: the entry
    // that stood at `start` in the pattern, the offset counted in the entry.
    PatternError As(const std::string& entry, const std::string& what, std::size_t start = 0) const
    {
        const std::size_t offset = offset_ < start ? 0 : std::min(offset_ - start, entry.size());
        return PatternError(entry, reason_, offset, what);
    }

private:
    std::string pattern_;
    std::string reason_;
    std::size_t offset_;
};

// The classifier's three searches, with its fixed settings: PCRE2, 8-bit
// and not UTF, case-insensitive and multi-line, and no empty match accepted.
// Each distinct pattern is compiled (and JIT-compiled) once per process.
//
// Every search runs under a match limit: a pattern and text that would
// backtrack without end count as no match instead of hanging the check.
namespace Pattern {

// True if the pattern matches anywhere in the text.
bool Find(std::string_view pattern, std::string_view text);
// The text of the first match, if any.
std::optional<std::string> FirstMatch(std::string_view pattern, std::string_view text);
// Non-overlapping matches, each search starting where the last match ended.
int Count(std::string_view pattern, std::string_view text);
// The text with every non-overlapping match deleted.
std::string Remove(std::string_view pattern, std::string_view text);

// One match: its whole text and its captured groups.
class Match {
public:
    Match(std::string_view text, const std::size_t* ovector, int pairs)
        : text_(text), ovector_(ovector), pairs_(pairs)
    {
    }
    // Group 0 is the whole match; a group that took no part is empty.
    std::string_view group(int n) const;

private:
    std::string_view text_;
    const std::size_t* ovector_;
    int pairs_;
};

// The text with every non-overlapping match, scanning from the start,
// replaced by a literal text.
std::string Replace(std::string_view pattern, std::string_view text, std::string_view replacement);
// The same, each match replaced by what `replacement` appends to `out` for it.
std::string ReplaceEach(std::string_view pattern, std::string_view text,
                        const std::function<void(std::string& out, const Match& match)>& replacement);

// Throws PatternError unless the pattern compiles (and is not empty).
void Check(std::string_view pattern);

// How many searches stopped at the match limit since the start: for tests.
std::size_t LimitHits();

}  // namespace Pattern

}  // namespace brimwell
