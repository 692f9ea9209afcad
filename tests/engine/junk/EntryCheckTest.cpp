/*
 * Checks validation of list entries and filter patterns. CheckListEntry and CheckFilterPattern
 * give nothing for a valid pattern, and otherwise a problem holding PCRE2's reason and the offset
 * where compiling stopped. ProblemText turns such a problem into a message.
 */
#include "junk/EntryCheck.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Offsets are counted in the entry as typed, so a keyword reports the same offset as the same text
// in another list, and an empty entry is refused at offset 0.
TEST(EntryCheck, RefusesBrokenEntriesWithPcreMessageAndOffsetAsTyped)
{
    struct Case {
        const char* name;
        ListKind kind;
        const char* entry;
        bool ok;
        std::size_t offset;
    } cases[] = {
        {"an address", ListKind::White, "john@example.org", true, 0},
        {"an open group", ListKind::Black, "(draft", false, 6},
        {"an open group as a keyword, offset in the entry", ListKind::Keyword, "(draft", false, 6},
        {"a counted repeat", ListKind::Domain, "ab{2,3}c", true, 0},
        {"nothing to repeat", ListKind::White, "a|*b", false, 2},
        {"nothing to repeat in a keyword", ListKind::Keyword, "*b", false, 0},
        {"a trailing backslash", ListKind::Domain, "example\\", false, 8},
        {"an unmatched bracket", ListKind::White, "x[a-", false, 4},
        {"an empty entry", ListKind::Domain, "", false, 0},
        {"an empty keyword", ListKind::Keyword, "", false, 0},
    };
    for (const auto& c : cases) {
        const auto problem = CheckListEntry(c.kind, c.entry);
        EXPECT_EQ(!problem, c.ok) << c.name;
        if (problem) {
            EXPECT_EQ(problem->offset, c.offset) << c.name;
            EXPECT_FALSE(problem->reason.empty()) << c.name;
        }
    }
}

TEST(EntryCheck, FilterPatternAndText)
{
    EXPECT_FALSE(CheckFilterPattern("v[\\|li1\xED\\!][a@]gr[a@]"));
    const auto problem = CheckFilterPattern("free)");
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->offset, 4u);
    // The message is the reason followed by the offset.
    EXPECT_EQ(ProblemText(*problem), problem->reason + " at offset 4");
}

}  // namespace
}  // namespace brimwell
