/*
 * Tests DataDirLock, which lets one holder at a time use a data folder, both within one process
 * and across processes, and frees the folder when the returned object is destroyed. TryAcquire
 * returns an empty optional while the folder is held, and Holder reads back the name the current
 * holder recorded. Taking the lock also removes leftover temporary copies of files the program
 * writes, while leaving other files in place.
 */
#include "common/DataDirLock.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace brimwell {
namespace {

TEST(DataDirLock, OneHolderAtATimeAndFreedWhenReleased)
{
    test::TempDir dir;
    auto first = DataDirLock::TryAcquire(dir.path());
    ASSERT_TRUE(first.has_value());
    // A second attempt in the same process fails while first is alive, and resetting the optional
    // releases the lock.
    EXPECT_FALSE(DataDirLock::TryAcquire(dir.path()).has_value());
    first.reset();
    EXPECT_TRUE(DataDirLock::TryAcquire(dir.path()).has_value());
}

TEST(DataDirLock, AnotherProcessIsKeptOutUntilTheHolderEnds)
{
    test::TempDir dir;
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // The child takes the lock and keeps it until the parent writes to the release pipe, so the
    // parent's attempt falls while another process holds the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = DataDirLock::TryAcquire(dir.path());
        char c = lock ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    EXPECT_EQ(got, 'y');
    EXPECT_FALSE(DataDirLock::TryAcquire(dir.path()).has_value());
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(DataDirLock::TryAcquire(dir.path()).has_value());
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

// The one kept out learns which program holds the folder, so that the
// desktop program can tell the command-line tool's brief hold from a second
// copy of itself; a lock file of an older version names nobody.
TEST(DataDirLock, TheHolderNamesItself)
{
    test::TempDir dir;
    // With no lock file yet, Holder returns an empty name.
    EXPECT_EQ(DataDirLock::Holder(dir.path()), "");
    {
        auto cli = DataDirLock::TryAcquire(dir.path(), kLockHolderCli);
        ASSERT_TRUE(cli.has_value());
        EXPECT_EQ(DataDirLock::Holder(dir.path()), kLockHolderCli);
    }
    auto desktop = DataDirLock::TryAcquire(dir.path(), kLockHolderDesktop);
    ASSERT_TRUE(desktop.has_value());
    EXPECT_EQ(DataDirLock::Holder(dir.path()), kLockHolderDesktop) << "a longer name before is not left behind";
}

TEST(DataDirLock, TakingTheLockRemovesWhatAKilledWriterLeft)
{
    test::TempDir dir;
    std::filesystem::create_directory(dir / "mailbox");
    // Each leftover is the name of a data file or of the mailbox index followed by a six-character
    // suffix; all of these are removed.
    const std::vector<std::filesystem::path> leftovers = {
        dir / "brimwell.dat.a1B2c3", dir / "mailbox" / "mailbox.idx.Xy9zQw",
        dir / "blacklist.dat.000000", dir / "contacts.dat.QWERTY"};
    // The real files, other suffixes, and a suffixed copy of a file the program does not replace
    // must all survive.
    const std::vector<std::filesystem::path> kept = {
        dir / "brimwell.dat",         // the file itself
        dir / "brimwell.dat.backup",  // the user's own copy
        dir / "brimwell.dat.damaged",
        dir / "notes.txt.a1B2c3",     // not a file the program replaces
        dir / "mailbox" / "mailbox.mbb"};
    for (const auto& p : leftovers)
        test::WriteFile(p, "partial");
    for (const auto& p : kept)
        test::WriteFile(p, "keep");
    ASSERT_TRUE(DataDirLock::TryAcquire(dir.path()).has_value());
    for (const auto& p : leftovers)
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
    for (const auto& p : kept)
        EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

}  // namespace
}  // namespace brimwell
