#pragma once

#include "junk/JunkLists.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brimwell {

// Why an entry cannot be used as a pattern: PCRE2's own words and the
// offset in the entry as the user typed it.
struct EntryProblem {
    std::string reason;
    std::size_t offset = 0;
};

// Compiles an entry as the classifier will use it (a keyword inside "\b"
// ... "\b"). Nothing when it compiles; an empty entry is a problem too.
// Checked when entered, so a broken entry never reaches a check, where it
// would stop every message. RequireValidListEntry is the same check, thrown.
std::optional<EntryProblem> CheckListEntry(ListKind kind, std::string_view entry);

// The same for an advanced filter's pattern.
std::optional<EntryProblem> CheckFilterPattern(std::string_view pattern);

// "missing closing parenthesis at offset 5"
std::string ProblemText(const EntryProblem& problem);

}  // namespace brimwell
