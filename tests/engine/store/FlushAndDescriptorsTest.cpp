// No file operation leaves a descriptor open when it fails, and an index is
// never saved over a mailbox that could not be flushed to disk.
#include "common/FileError.h"
#include "common/FileIo.h"
#include "common/UniqueFd.h"
#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>

namespace brimwell {
namespace {

// Counts the entries of /proc/self/fd. The iterator's own descriptor is counted in every call
// alike, so comparisons between calls still hold.
std::size_t openDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST(UniqueFd, OwnsMovesAndReportsClose)
{
    const std::size_t before = openDescriptors();
    {
        UniqueFd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(a);
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_TRUE(b);
        UniqueFd c;
        c = std::move(b);
        // After two moves, exactly one descriptor is open, owned by c.
        EXPECT_EQ(openDescriptors(), before + 1);
        EXPECT_EQ(c.close(), 0);
        EXPECT_FALSE(c);
        EXPECT_EQ(c.close(), 0) << "closing an empty owner is nothing";
        // Leaves c owning an open descriptor that leaving the scope must close, as checked right
        // after.
        c.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FileDescriptors, FailingOperationsCloseWhatTheyOpened)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    std::filesystem::create_directories(paths.folder);
    test::WriteFile(paths.mailbox, "From a@b.c Mon Jan  1 00:00:00 2026\r\nshort\r\n\r\n");
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // Each case must throw and leave the number of open descriptors unchanged.
    const std::vector<Case> cases = {
        {"reading a folder as a file", [&] { ReadFileBytes(dir.path()); }},
        {"an entry past the end", [&] { ReadEntry(paths.mailbox, {0, 100000}); }},
        {"a mailbox that cannot grow", [&] {
             // Writes to /dev/full fail because the device is full, so the append cannot grow the
             // mailbox.
             std::filesystem::create_symlink("/dev/full", dir / "full.mbb");
             AppendEntry(dir / "full.mbb", "a@b.c", {"x"}, 46000);
         }},
        {"a file that cannot be flushed", [&] { SyncMailbox("/dev/null"); }},
    };
    const std::size_t before = openDescriptors();
    for (const auto& c : cases) {
        EXPECT_ANY_THROW(c.run()) << c.name;
        EXPECT_EQ(openDescriptors(), before) << c.name;
    }
    {
        // A writer dropped without finishing must leave no target file and no descriptor open.
        AtomicFileWriter abandoned(dir / "never.dat");
        abandoned.write("half");
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "never.dat"));
}

TEST(FileDescriptors, IndexIsNotSavedOverAnUnflushedMailbox)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    std::filesystem::create_directories(paths.folder);
    TvxMailMessages index;
    index.ResetWorkingMessage(46000);
    index.Working.MessageID = "first";
    index.AddWorkingMessage();
    // This save succeeds and gives the baseline index that the failed save must leave intact.
    SaveArchiveIndex(paths, index);  // no mailbox yet: nothing to flush
    const std::string saved = test::ReadFile(paths.index);

    // A mailbox the system cannot flush (fsync fails on it).
    std::filesystem::create_symlink("/dev/null", paths.mailbox);
    index.ResetWorkingMessage(46000);
    index.Working.MessageID = "second";
    index.AddWorkingMessage();
    try {
        // The save must flush the mailbox before it replaces the index. The flush fails here, so
        // the save must throw before the new index is written.
        SaveArchiveIndex(paths, index);
        FAIL() << "saved over an unflushed mailbox";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), kSaveIndexError);
        // The detail names the flush, so the failure is traced to the mailbox and not to writing
        // the index.
        EXPECT_NE(e.detail().find("flush"), std::string::npos) << e.detail();
    }
    EXPECT_EQ(test::ReadFile(paths.index), saved) << "the old index stays";
}

}  // namespace
}  // namespace brimwell
