/*
 * Covers how list entries travel. Text from a list file is split into entries and written back
 * with CRLF endings. A sender's From header becomes a suggested, regex-escaped entry that must
 * compile and match that sender. User additions are lower-cased and deduplicated. The four lists
 * are loaded from and saved to one folder, where a missing file leaves its list alone and an
 * unreadable one raises.
 */
#include "junk/JunkLists.h"
#include "junk/Pattern.h"
#include "common/Text.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(JunkLists, ParseListText)
{
    struct Case {
        const char* name;
        std::string text;
        JunkList entries;
    };
    // CR, LF and CRLF each end a line, and a final line needs no ending. Blank lines stay as empty
    // entries, and a NUL ends the text, dropping everything after it.
    const Case cases[] = {
        {"empty file", "", {}},
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lone cr and lf", "a\rb\nc", {"a", "b", "c"}},
        {"last line without end", "a\r\nb", {"a", "b"}},
        {"blank lines are entries", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"nul ends the text", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        {"8-bit bytes kept", "caf\xe9\r\n", {"caf\xe9"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseListText(c.text), c.entries) << c.name;
    // Writing puts CRLF after every entry, including the last and the empty one.
    EXPECT_EQ(ListText({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(JunkLists, AddUserEntryLowerCasesAndRefusesDuplicates)
{
    JunkList list{"Mixed"};
    // The entry is stored lower-cased, so the same address in other case is then refused.
    EXPECT_TRUE(AddUserEntry(list, "Ann@Example.ORG"));
    EXPECT_FALSE(AddUserEntry(list, "ANN@example.org"));
    EXPECT_TRUE(AddUserEntry(list, "mixed")) << "identity is exact: stored 'Mixed' differs";
    EXPECT_TRUE(AddUserEntry(list, "\xC9T\xC9"));  // ÉTÉ in Windows-1252
    // Lower-casing covers bytes above 0x7f too, and entries keep the order they were added in.
    EXPECT_EQ(list, (JunkList{"Mixed", "ann@example.org", "mixed", "\xE9t\xE9"}));
    EXPECT_TRUE(ListContains(list, "mixed"));
    // ListContains compares exactly, without folding case.
    EXPECT_FALSE(ListContains(list, "MIXED"));
}

TEST(JunkLists, SuggestListEntry)
{
    struct Case {
        ListKind kind;
        const char* from;
        const char* suggestion;
    };
    // Addresses come out lower-cased from between the angle brackets, and the Domain kind keeps
    // only what follows the at sign. Text without an at sign is kept whole for Domain, and the
    // Keyword kind gets no suggestion.
    const Case cases[] = {
        {ListKind::White, "Ann Smith <Ann@Example.org>", "ann@example.org"},
        {ListKind::Black, "Ann Smith <Ann@Example.org>", "ann@example.org"},
        {ListKind::Domain, "Ann Smith <Ann@Example.org>", "example.org"},
        {ListKind::White, "ann@example.org", "ann@example.org"},
        {ListKind::Domain, "ann@example.org", "example.org"},
        {ListKind::Domain, "no at sign", "no at sign"},
        // a ">" anywhere drops the last character, whatever it is
        {ListKind::White, "<a@b.c> (Ann)", "a@b.c> (ann"},
        {ListKind::White, "", ""},
        {ListKind::Keyword, "Ann Smith <ann@example.org>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SuggestedSender(c.kind, c.from), c.suggestion) << c.from;
}

// The suggested entry matches the sender it came from, whatever its address
// holds; only "." keeps its meaning.
TEST(JunkLists, SuggestedEntriesMatchTheirSender)
{
    // Senders full of regex metacharacters: any left unescaped would make the entry fail to
    // compile or fail to match its own sender.
    const char* senders[] = {
        "News <john+news@example.net>", "x(y)z@a.org", "we$all^win|lose@b[c].d", "a*b?c{2}\\d@e.f", "plain@example.org",
    };
    for (const char* from : senders) {
        for (ListKind kind : {ListKind::White, ListKind::Domain, ListKind::Black}) {
            const std::string entry = SuggestListEntry(kind, from);
            EXPECT_NO_THROW(RequireValidListEntry(kind, entry)) << entry;
            // The entry is searched for in the lower-cased sender.
            EXPECT_TRUE(Pattern::Find(entry, AnsiLowerCase(from))) << entry << " in " << from;
        }
    }
    // The plus sign is escaped and the rest lower-cased.
    EXPECT_EQ(SuggestListEntry(ListKind::White, "News <John+News@example.net>"), "john\\+news@example.net");
    EXPECT_EQ(EscapeEntry("a.b"), "a.b");
    // Each metacharacter except the dot gets one backslash in front, the backslash itself
    // included.
    EXPECT_EQ(EscapeEntry("\\^$|?*+()[]{}"), "\\\\\\^\\$\\|\\?\\*\\+\\(\\)\\[\\]\\{\\}");
}

TEST(JunkLists, RequireValidListEntryGivesTheOffsetInTheEntry)
{
    struct Case {
        ListKind kind;
        std::string entry;
        std::size_t offset;  // where PCRE2 stops, counted in the entry
    };
    // For a keyword the offset is still counted in the entry itself, so "ab)" reports 2, the
    // unmatched parenthesis.
    const std::vector<Case> cases = {
        {ListKind::Keyword, "(draft", 6},
        {ListKind::Black, "(draft", 6},
        {ListKind::Keyword, "ab)", 2},
        {ListKind::Domain, "", 0},
    };
    for (const auto& c : cases) {
        try {
            RequireValidListEntry(c.kind, c.entry);
            ADD_FAILURE() << c.entry << " was accepted";
        } catch (const PatternError& e) {
            EXPECT_EQ(e.pattern(), c.entry);
            EXPECT_EQ(e.offset(), c.offset) << c.entry << ": " << e.what();
            // The message names the list the entry belongs to.
            EXPECT_NE(std::string(e.what()).find(std::string(ListName(c.kind)) + " list entry"), std::string::npos);
        }
    }
    EXPECT_NO_THROW(RequireValidListEntry(ListKind::Keyword, "project zebra"));
}

TEST(JunkLists, LoadAndSaveTheFourFiles)
{
    test::TempDir dir;
    JunkLists lists;
    lists.White = {"a@b.c"};
    lists.Domain = {"b.c"};
    lists.Keyword = {"zebra", ""};
    lists.Black = {"spam"};
    // Each list goes to its own file; the keyword file shows the empty entry kept as a blank line.
    SaveLists(dir.path(), lists);
    EXPECT_EQ(test::ReadFile(dir / "keywordlist.dat"), "zebra\r\n\r\n");

    JunkLists loaded;
    LoadLists(dir.path(), loaded);
    EXPECT_EQ(loaded, lists);

    // A missing file leaves its list as it was.
    std::filesystem::remove(dir / "blacklist.dat");
    // A list already in memory stands where its file is missing, while the others are replaced
    // from disk.
    JunkLists kept;
    kept.Black = {"in memory"};
    LoadLists(dir.path(), kept);
    EXPECT_EQ(kept.Black, JunkList{"in memory"});
    EXPECT_EQ(kept.White, lists.White);
}

TEST(JunkLists, UnreadableFileRaisesAndLeavesTheList)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir / "whitelist.dat");  // a folder cannot be read as a file
    JunkLists lists;
    lists.White = {"kept"};
    // Loading fails with an exception and leaves the list's contents as they were; saving to the
    // same folder fails too.
    EXPECT_THROW(LoadLists(dir.path(), lists), std::runtime_error);
    EXPECT_EQ(lists.White, JunkList{"kept"});
    EXPECT_THROW(SaveLists(dir.path(), lists), std::runtime_error);
}

}  // namespace
}  // namespace brimwell
