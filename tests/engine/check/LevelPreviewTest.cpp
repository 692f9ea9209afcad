/*
 * Exercises PreviewJunkLevel, which counts the clean messages that have stored text in an index
 * and judges how many of them would be junk at a given level, using the junk lists, filters and
 * accounts passed to it. The fixture builds an index whose messages are appended to a mailbox file
 * in a temporary archive folder. Each test sets lists or filters, then calls the preview. The
 * tests cover which messages are counted, how the level changes the verdict, cancelling through
 * the progress callback, and errors returned in the result rather than thrown.
 */
#include "check/LevelPreview.h"

#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

const DateTime kNow = EncodeDateTime(2026, 12, 13, 12, 0, 0);

class LevelPreviewTest : public ::testing::Test {
protected:
    // The archive folder must exist before AppendEntry writes the mailbox into it.
    void SetUp() override { std::filesystem::create_directories(paths.folder); }

    // Adds one message through the index's working record. With stored false no mailbox text is
    // written and the message keeps no offset or length, so the preview leaves it out of the
    // total.
    void add(const std::string& from, const std::string& subject, const char* status, bool stored = true)
    {
        index.ResetWorkingMessage(kNow);
        // Sender plus subject gives each message added here a distinct ID.
        index.Working.MessageID = from + subject;
        index.Working.Status = status;
        index.Working.Account = "Work";
        if (stored) {
            const std::vector<std::string> lines = {"From: " + from, "Subject: " + subject, "", "Hello there."};
            // The returned span locates the message text inside the mailbox, and the index keeps
            // it so the preview can read that text back.
            const MailboxSpan span = AppendEntry(paths.mailbox, from, lines, kNow);
            index.Working.Offset = span.Offset;
            index.Working.Length = span.Length;
        }
        index.AddWorkingMessage();
    }

    LevelPreview preview(int level, const PreviewProgress& progress = {})
    {
        // The lists, filters and accounts are gathered at each call, so a preview sees whatever
        // the test changed before it.
        return PreviewJunkLevel(index, paths.mailbox, {lists, filters, accounts}, level, progress);
    }

    test::TempDir dir;
    ArchivePaths paths{dir.path()};
    TvxMailMessages index;
    JunkLists lists;
    TvxJunkFilters filters;
    TvxMailAccounts accounts;
};

TEST_F(LevelPreviewTest, CountsOnlyStoredCleanMessagesAndJudgesThemAtTheLevel)
{
    add("ann@example.org", "Lunch", kStatusClean);
    add("bob@example.net", "Minutes", kStatusClean);
    add("cid@example.com", "Report", kStatusClean);
    add("spam@example.com", "Offer", kStatusJunk);         // not clean: not counted
    add("gone@example.com", "Old", kStatusDelete);         // deleted: not counted
    add("lost@example.com", "Lost", kStatusClean, false);  // no stored text: not counted
    lists.White = {"ann@example\\.org"};
    lists.Domain = {"example\\.net"};
    lists.Black = {"cid@"};

    // Of the six messages added, only the three clean ones with stored text make up the total.
    const LevelPreview none = preview(0);
    EXPECT_EQ(none.total, 3u);
    EXPECT_EQ(none.junk, 1u);  // only the black list works at level 0
    EXPECT_FALSE(none.cancelled);
    EXPECT_TRUE(none.error.empty());

    lists.Black.clear();
    EXPECT_EQ(preview(0).junk, 0u);
    // At level 4 the first sender is on the white list and the second sender's domain is on the
    // domain list, which leaves one junk message. Clearing the white list makes the first sender
    // junk as well, giving 2.
    EXPECT_EQ(preview(4).junk, 1u);  // safe lists only: the one on no list is junk
    lists.White.clear();
    EXPECT_EQ(preview(4).junk, 2u);
}

TEST_F(LevelPreviewTest, ProgressCanCancel)
{
    for (int i = 0; i < 5; ++i)
        add("p" + std::to_string(i) + "@example.org", "Note", kStatusClean);
    std::size_t calls = 0;
    // The callback gets a running count for each message. It returns false once done reaches 2,
    // which stops the preview, so the preview reports cancelled after exactly two calls.
    const LevelPreview p = preview(2, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 5u);
        EXPECT_EQ(done, ++calls);
        return done < 2;
    });
    EXPECT_TRUE(p.cancelled);
    EXPECT_EQ(calls, 2u);
}

TEST_F(LevelPreviewTest, BrokenFilterOrMissingMailboxIsReportedNotThrown)
{
    add("ann@example.org", "Lunch", kStatusClean);
    // The pattern has an unbalanced parenthesis, and the error text is expected to quote it.
    filters.Add({"broken", "(free", kFilterIsJunk});
    const LevelPreview broken = preview(2);
    EXPECT_NE(broken.error.find("(free"), std::string::npos) << broken.error;

    filters.Clear();
    // With the filter gone, removing the mailbox leaves the stored offsets pointing at no file,
    // and that too must come back as an error string.
    std::filesystem::remove(paths.mailbox);
    EXPECT_FALSE(preview(2).error.empty());
}

}  // namespace
}  // namespace brimwell
