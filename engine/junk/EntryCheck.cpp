/*
 * Compiles list entries and filter patterns with Pattern::Check and turns a PatternError into an
 * EntryProblem. Keywords are wrapped in word edges first, as the classifier uses them, so the
 * offset is moved back past the prefix and clamped to the typed length.
 */
#include "junk/EntryCheck.h"

#include "junk/Pattern.h"

#include <algorithm>

namespace brimwell {

namespace {

constexpr std::string_view kWordEdge = "\\b";

std::optional<EntryProblem> check(std::string_view pattern, std::size_t prefix, std::size_t typed)
{
    try {
        Pattern::Check(pattern);
        return std::nullopt;
    } catch (const PatternError& e) {
        // Offsets inside the prefix give 0; an offset of 5 for a two-byte keyword gives 3, which
        // is then clamped to 2.
        const std::size_t offset = e.offset() > prefix ? e.offset() - prefix : 0;
        return EntryProblem{e.reason(), std::min(offset, typed)};
    }
}

}  // namespace

std::optional<EntryProblem> CheckListEntry(ListKind kind, std::string_view entry)
{
    // An empty entry compiles, but matches everywhere or nowhere.
    if (entry.empty())
        return EntryProblem{"the entry is empty", 0};
    if (kind != ListKind::Keyword)
        return check(entry, 0, entry.size());
    const std::string wrapped = std::string(kWordEdge) + std::string(entry) + std::string(kWordEdge);
    return check(wrapped, kWordEdge.size(), entry.size());
}

std::optional<EntryProblem> CheckFilterPattern(std::string_view pattern)
{
    return check(pattern, 0, pattern.size());
}

std::string ProblemText(const EntryProblem& problem)
{
    return problem.reason + " at offset " + std::to_string(problem.offset);
}

}  // namespace brimwell
