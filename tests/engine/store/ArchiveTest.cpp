/*
 * Tests the archive's pair of files, a mailbox of entries and an index that points into it. Each
 * test builds a real archive in a temporary folder with makeArchive, runs a store operation, then
 * checks both the index in memory and what reopening the files gives. The operations covered are
 * purging, compaction, a compaction that fails, and opening after an interrupted swap or a damaged
 * index. The crash test forks a child that exits from inside a compaction step hook, so no
 * clean-up runs. The parent then reopens the archive the way the next start would.
 */
#include "common/FileError.h"
#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace brimwell {
namespace {

// A fixed "now" that both makeArchive and PurgeOldMessages use, so each message's age is exact and
// the boundary cases in kMixed do not drift.
const DateTime kNow = EncodeDateTime(2026, 12, 13, 12, 0, 0);

// Keeps every reporter call so tests can compare the exact sequence of status lines, and joins
// each error's three parts with " / " into one string.
class RecordingObserver : public StoreReporter {
public:
    void StatusText(const std::string& text) override { statuses.push_back(text); }
    void ShowError(const std::string& text, const std::string& caption,
                   const std::string& detail) override
    {
        errors.push_back(text + " / " + caption + " / " + detail);
    }
    std::vector<std::string> statuses;
    std::vector<std::string> errors;
};

struct Message {
    std::string id;
    std::string status;
    // Subtracted from kNow as days, so 3.5 means three and a half days before kNow.
    double ageDays;  // received this long before kNow
    // When false, the index gets a record but the mailbox gets no entry, and Offset and Length are
    // not set here.
    bool stored = true;  // appended to the mailbox
};

// An archive on disk with one mailbox entry per stored message; returns the
// text of every entry by id.
std::map<std::string, std::string> makeArchive(const ArchivePaths& paths, TvxMailMessages& index,
                                               const std::vector<Message>& messages)
{
    std::filesystem::create_directories(paths.folder);
    std::map<std::string, std::string> texts;
    for (const auto& m : messages) {
        index.ResetWorkingMessage(kNow - m.ageDays);
        index.Working.MessageID = m.id;
        index.Working.Status = m.status;
        if (m.stored) {
            std::vector<std::string> lines = {"Message-ID: <" + m.id + ">", "", "From " + m.id + " with love"};
            // The padding grows by 37 per character of id, so entries differ in size. For example,
            // "a" gets 137 bytes and "b" gets the same, but "junk-new" gets 396. A misplaced
            // offset after compaction then reads back the wrong text.
            lines.push_back(std::string(100 + m.id.size() * 37, 'x'));
            const MailboxSpan span = AppendEntry(paths.mailbox, m.id + "@example.org", lines, kNow);
            index.Working.Offset = span.Offset;
            index.Working.Length = span.Length;
            // The entry is read back from disk, so later comparisons are byte for byte against
            // what the mailbox really held.
            texts[m.id] = ReadEntry(paths.mailbox, span);
        }
        index.AddWorkingMessage();
    }
    // The index is saved only after every entry is appended, so it never points past the mailbox's
    // end.
    SaveArchiveIndex(paths, index);
    return texts;
}

// With a 3-day limit, junk at 3.5 days goes and junk at exactly 3.0 days stays. "deleted" goes at
// any age, and "never-stored" goes because it has no mailbox entry. Clean and sent entries stay
// however old they are.
const std::vector<Message> kMixed = {
    {"clean-old", kStatusClean, 30},
    {"junk-old", kStatusJunk, 3.5},
    {"junk-exactly-3-days", kStatusJunk, 3.0},
    {"junk-new", kStatusJunk, 1},
    {"sent-old", kStatusSent, 40},
    {"deleted", kStatusDelete, 0},
    {"never-stored", kStatusClean, 0, false},
    {"clean-new", kStatusClean, 0},
};

TEST(Archive, PurgeRemovesOldJunkAndUnstoredEntriesAndCompacts)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    auto texts = makeArchive(paths, index, kMixed);
    RecordingObserver observer;
    // 3 is the age limit in days.
    ASSERT_TRUE(PurgeOldMessages(paths, index, 3, kNow, observer));
    EXPECT_TRUE(observer.errors.empty());
    EXPECT_EQ(observer.statuses,
              (std::vector<std::string>{" Deleting old messages...", " Compacting mailbox..."}));

    // The entries kept are listed in their original index order, so purging must not reorder them.
    const std::vector<std::string> kept = {"clean-old", "junk-exactly-3-days", "junk-new",
                                           "sent-old", "clean-new"};
    std::vector<std::string> got;
    std::int64_t expectedOffset = 0;
    for (const auto& m : index) {
        got.push_back(m.MessageID);
        // Compaction packs the kept entries from offset 0 in index order. Each offset is therefore
        // the sum of the lengths before it: clean-old starts at 0, and junk-exactly-3-days starts
        // at clean-old's length.
        EXPECT_EQ(m.Offset, expectedOffset) << "entries follow each other in index order";
        EXPECT_EQ(ReadEntry(paths.mailbox, {m.Offset, m.Length}), texts[m.MessageID]);
        expectedOffset += m.Length;
    }
    EXPECT_EQ(got, kept);
    // The mailbox must end exactly after the last kept entry, with no stale bytes behind it.
    EXPECT_EQ(std::filesystem::file_size(paths.mailbox), static_cast<std::uintmax_t>(expectedOffset));

    // What is on disk agrees with memory, and no working file is left.
    TvxMailMessages reloaded;
    OpenArchive(paths, reloaded);
    EXPECT_EQ(reloaded.size(), kept.size());
    for (const char* leftover : {"mailbox.bbb", "mailbox.idx.new", "mailbox.tmp"})
        EXPECT_FALSE(std::filesystem::exists(paths.folder / leftover)) << leftover;
}

TEST(Archive, PurgeOfAnEmptyIndexLeavesAnEmptyMailboxAndIndex)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    OpenArchive(paths, index);
    RecordingObserver observer;
    ASSERT_TRUE(PurgeOldMessages(paths, index, 3, kNow, observer));
    EXPECT_EQ(test::ReadFile(paths.mailbox), "");
    // Four zero bytes make a record count of zero with no records after it.
    EXPECT_EQ(test::ReadFile(paths.index), std::string(4, '\0'));
}

TEST(Archive, FailedCompactionChangesNothing)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    makeArchive(paths, index, {{"a", kStatusClean, 0}, {"b", kStatusJunk, 9}, {"c", kStatusClean, 0}});
    // Entry 2 is "c". Stretching its length past the file's end makes the copy of that entry fail
    // partway through the compaction.
    index.Edit(2).Length += 1000;  // points past the end of the mailbox
    SaveArchiveIndex(paths, index);
    const std::string mailboxBefore = test::ReadFile(paths.mailbox);
    const std::string indexBefore = test::ReadFile(paths.index);
    // This copy lets the test check that a failed compaction also restores the index in memory,
    // not only the files.
    const TvxMailMessages memoryBefore = index;

    RecordingObserver observer;
    EXPECT_FALSE(CompactMailbox(paths, index, observer));
    ASSERT_EQ(observer.errors.size(), 1u);
    // Only the first 70 characters are compared: the text, the caption and the separator. The
    // detail that follows is not checked.
    EXPECT_EQ(observer.errors[0].substr(0, 70),
              "There was an error while compacting the mailbox. / Compacting Mailbox ");
    EXPECT_EQ(test::ReadFile(paths.mailbox), mailboxBefore);
    EXPECT_EQ(test::ReadFile(paths.index), indexBefore);
    EXPECT_EQ(index.IndexBytes(), memoryBefore.IndexBytes());
    EXPECT_FALSE(std::filesystem::exists(paths.newMailbox));
}

// Runs a purge in a child process that dies (no clean-up, like kill -9) right
// after file operation number `stopAt`. Returns false when the purge finished
// before reaching that step.
bool purgeDyingAtStep(const ArchivePaths& paths, int stopAt)
{
    // The child dies mid-purge without harming the test process. Because _exit skips destructors,
    // working files and descriptors are left as a killed process would leave them.
    const pid_t pid = ::fork();
    if (pid == 0) {
        int steps = 0;
        // The hook runs once per file operation of the compaction, so counting calls picks out one
        // exact step to die at.
        SetCompactionStepHook([&](std::string_view) {
            if (++steps == stopAt)
                ::_exit(42);
        });
        TvxMailMessages index;
        OpenArchive(paths, index);
        StoreReporter quiet;
        // The result is ignored; only the exit code reaches the parent.
        PurgeOldMessages(paths, index, 3, kNow, quiet);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Exit code 42 means the child died at step stopAt. Exit 0 means the purge finished with fewer
    // steps, which ends the caller's loop.
    return WIFEXITED(status) && WEXITSTATUS(status) == 42;
}

TEST(Archive, CrashAtEveryStepOfACompactionLeavesAConsistentPair)
{
    int stepsSeen = 0;
    // There is no upper bound. Each round builds a fresh archive and kills the child one step
    // later, until a purge completes first.
    for (int stopAt = 1;; ++stopAt) {
        test::TempDir dir;
        const ArchivePaths paths(dir.path());
        TvxMailMessages index;
        auto texts = makeArchive(paths, index, kMixed);
        std::set<std::string> before;
        for (const auto& m : index)
            before.insert(m.MessageID);

        const bool died = purgeDyingAtStep(paths, stopAt);

        TvxMailMessages after;
        // Reopening must bring the files to a consistent state from whatever the crash left.
        OpenArchive(paths, after);  // the next start
        std::set<std::string> afterIds;
        for (const auto& m : after) {
            afterIds.insert(m.MessageID);
            // Records with no mailbox text, such as never-stored, have nothing to read.
            if (m.Length > 0) {
                EXPECT_EQ(ReadEntry(paths.mailbox, {m.Offset, m.Length}), texts[m.MessageID])
                    << m.MessageID << " after a crash at step " << stopAt;
            }
        }
        const std::set<std::string> compacted = {"clean-old", "junk-exactly-3-days", "junk-new",
                                                 "sent-old", "clean-new"};
        // Either the whole purge took effect or none of it did, never a mix of the two id sets.
        EXPECT_TRUE(afterIds == before || afterIds == compacted) << "step " << stopAt;
        EXPECT_FALSE(std::filesystem::exists(paths.newMailbox)) << "step " << stopAt;
        EXPECT_FALSE(std::filesystem::exists(paths.newIndex)) << "step " << stopAt;
        if (!died)
            break;
        stepsSeen = stopAt;
    }
    // The loop must have killed the child at six steps or more, or the hook is not covering the
    // compaction.
    EXPECT_GE(stepsSeen, 6) << "create, copies, flush, commit, two renames";
}

TEST(Archive, FinishesTheOlderProgramsInterruptedSwap)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    auto texts = makeArchive(paths, index, {{"a", kStatusClean, 0}});
    // Crashed after renaming mailbox.mbb to mailbox.tmp, with the new mailbox
    // still in mailbox.bbb and the new index saved.
    std::filesystem::rename(paths.mailbox, paths.oldMailbox);
    // This setup leaves the mailbox only under its old name, with a complete copy as the new
    // mailbox. Opening has to move the new one into place and drop the old one.
    std::filesystem::copy_file(paths.oldMailbox, paths.newMailbox);
    TvxMailMessages reopened;
    OpenArchive(paths, reopened);
    ASSERT_EQ(reopened.size(), 1u);
    // The entry must still be readable at its saved span in the mailbox that opening put in place.
    EXPECT_EQ(ReadEntry(paths.mailbox, {reopened[0].Offset, reopened[0].Length}), texts["a"]);
    EXPECT_FALSE(std::filesystem::exists(paths.oldMailbox));
    EXPECT_FALSE(std::filesystem::exists(paths.newMailbox));
}

TEST(Archive, OpenCreatesTheFolderAndReportsADamagedIndex)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    OpenArchive(paths, index);
    EXPECT_TRUE(std::filesystem::is_directory(paths.folder));
    EXPECT_EQ(index.size(), 0u);
    // These eight bytes cannot be read as the index they begin. Opening must throw FileError with
    // the fixed text rather than return a partial index.
    test::WriteFile(paths.index, std::string("\x01\0\0\0\xff\xff\xff\x7f", 8));
    try {
        OpenArchive(paths, index);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Error reading message archive information.");
    }
}

}  // namespace
}  // namespace brimwell
