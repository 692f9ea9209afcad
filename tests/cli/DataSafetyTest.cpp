// brimwell-cli and the safety of the data folder: one writer at a time.
#include "common/DataDirLock.h"
#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <sys/stat.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is handed to posix_spawn in startCli, so every spawned CLI gets this test process's
// environment.
extern char** environ;

namespace brimwell {
namespace {

// Holds the data folder's lock in another process until destroyed.
class LockHolder {
public:
    // The constructor forks. The child tries the lock, reports 'y' or 'n' through the ready pipe,
    // then blocks reading release_ until the destructor writes. The parent blocks on the ready
    // pipe, so held() is settled before the constructor returns.
    explicit LockHolder(const std::filesystem::path& dir)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            // The lock stays in scope while the child waits on release_ below, so the folder is
            // held for the LockHolder's whole lifetime.
            auto lock = DataDirLock::TryAcquire(dir);
            char c = lock ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release_[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        // A short read, as when the child ends before writing, counts as not held, the same as
        // 'n'.
        held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // One byte on release_ wakes the child's blocked read so it exits; waitpid then reaps it, so
    // the child has ended before the destructor returns.
    ~LockHolder()
    {
        (void)!::write(release_[1], "x", 1);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(release_[0]);
        ::close(release_[1]);
    }
    bool held() const { return held_; }

private:
    // Stays -1 until fork sets it.
    pid_t pid_ = -1;
    // Pipe through which the parent lets the child go; both ends stay open in the parent until the
    // destructor.
    int release_[2] = {-1, -1};
    bool held_ = false;
};

TEST(CliLock, CommandsThatWriteStopWhileAnotherProcessHoldsTheFolder)
{
    test::TempDir dir;
    // Creates brimwell.dat before the lock is taken, so there are settings bytes to compare after
    // the refused writers.
    ASSERT_EQ(test::RunCli(dir, {"account", "add", "Home", "--server", "pop.example.org"}).exitCode, 0);
    const std::string settingsBefore = test::ReadFile(dir / "brimwell.dat");
    LockHolder holder(dir.path());
    // If the child could not lock, the refusals below would prove nothing, so the test stops here.
    ASSERT_TRUE(holder.held());

    // Each command here changes the data folder; each must exit 1 with the already-running message
    // instead of touching files.
    const std::vector<std::vector<std::string>> writers = {
        {"account", "add", "Work", "--server", "pop.example.com"},
        {"account", "remove", "Home"},
        {"smtp", "--server", "smtp.example.org"},
        {"lists", "add", "black", "spam@example.org"},
        {"compact"},
        {"check"},
        {"delete-junk"},
    };
    for (const auto& args : writers) {
        test::CliResult r = test::RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("Brimwell is already running on this data directory."), std::string::npos)
            << args[0] << ": " << r.err;
    }
    // brimwell.dat byte-for-byte equal to the copy from before the lock shows no refused writer
    // saved settings.
    EXPECT_EQ(test::ReadFile(dir / "brimwell.dat"), settingsBefore);
    // Passes when blacklist.dat is absent or lacks the refused address, so the refused lists add
    // left no trace.
    EXPECT_FALSE(std::filesystem::exists(dir / "blacklist.dat")
                 && test::ReadFile(dir / "blacklist.dat").find("spam@") != std::string::npos);

    // Commands that only read must still exit 0 while another process holds the folder.
    const std::vector<std::vector<std::string>> readers = {
        {"settings"}, {"account", "list"}, {"smtp"}, {"lists", "show"}, {"archive"}, {"contacts"},
    };
    for (const auto& args : readers) {
        test::CliResult r = test::RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
}

// Unlike RunCli, startCli does not wait, so several CLIs can run at once; the caller waitpids the
// returned pid. Stdout goes to /dev/null and stderr to errFile, truncated first, so each process's
// error text can be read after it exits.
pid_t startCli(const test::TempDir& dir, const std::vector<std::string>& args, const std::string& errFile)
{
    std::vector<std::string> all = {BRIMWELL_CLI};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--data-dir", dir.path().string()});
    std::vector<char*> argv;
    // argv points into the strings of all, so all must stay alive until posix_spawn below has run.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    posix_spawn(&pid, BRIMWELL_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Several processes change the accounts at once: each either makes its
// change or says another is running; none is lost by another saving the
// settings it loaded before.
TEST(CliLock, RacingWritersNeverLoseAChange)
{
    test::TempDir dir;
    test::TempDir errs;
    ASSERT_EQ(test::RunCli(dir, {"settings"}).exitCode, 0);  // the first run's import, done once
    // Five rounds of six concurrent adds; each round's names carry its own prefix, so its check
    // looks only at its own accounts.
    for (int round = 0; round < 5; ++round) {
        std::vector<std::pair<pid_t, std::string>> started;
        for (int i = 0; i < 6; ++i) {
            // For round 2 and i 4 this gives "Acc2_4", which is also the stem of that process's
            // error file.
            const std::string name = "Acc" + std::to_string(round) + "_" + std::to_string(i);
            started.emplace_back(startCli(dir, {"account", "add", name, "--server", "pop.example.org"},
                                          (errs / (name + ".err")).string()),
                                 name);
        }
        // Names whose process exited 0; exactly these must be stored at the end of the round.
        std::set<std::string> added;
        for (const auto& [pid, name] : started) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            const std::string err = test::ReadFile(errs / (name + ".err"));
            if (WEXITSTATUS(status) == 0) {
                added.insert(name);
            } else {
                // A failure other than the lock refusal with exit 1 fails the test.
                EXPECT_EQ(WEXITSTATUS(status), 1) << err;
                EXPECT_NE(err.find("Brimwell is already running on this data directory."), std::string::npos)
                    << err;
            }
        }
        // At least one racer must get the lock; six refusals would mean nothing was written.
        EXPECT_FALSE(added.empty());
        test::CliResult listed = test::RunCli(dir, {"account", "list", "--json"});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::set<std::string> stored;
        // Only this round's names are collected, since earlier rounds' accounts stay in the same
        // folder.
        for (const auto& a : nlohmann::json::parse(listed.out))
            if (a["name"].get<std::string>().starts_with("Acc" + std::to_string(round) + "_"))
                stored.insert(a["name"].get<std::string>());
        // Equal sets mean no successful add was overwritten by a later save and no refused add
        // slipped in.
        EXPECT_EQ(stored, added);
    }
}

// An index that ends early once made compact cut the mailbox to nothing.
TEST(CliArchive, ADamagedIndexIsVerifiedRefusedAndRepaired)
{
    // Three entries are appended to the mailbox and indexed, the first as junk, then the saved
    // index is cut short.
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    OpenArchive(paths, index);
    const DateTime now = NowDateTime();
    for (const char* id : {"one", "two", "three"}) {
        index.ResetWorkingMessage(now);
        index.Working.MessageID = id;
        // Only "one" is junk, so listed[0] having status _Junk after repair shows a kept entry
        // keeps its status.
        index.Working.Status = std::string(id) == "one" ? kStatusJunk : kStatusClean;
        index.Working.StatusCode = std::string(id) == "one" ? 1 : 0;
        const MailboxSpan span =
            AppendEntry(paths.mailbox, "a@b.c", {"From: a@b.c", std::string("Subject: ") + id, "", "hello"}, now);
        index.Working.Offset = span.Offset;
        index.Working.Length = span.Length;
        index.AddWorkingMessage();
    }
    SaveArchiveIndex(paths, index);
    // Cutting 7 bytes off the end leaves the third entry incomplete, which verify reports as
    // ending after 2 of 3.
    std::filesystem::resize_file(paths.index, std::filesystem::file_size(paths.index) - 7);
    // Copy of the mailbox, compared after the refused commands and again after the compact that
    // follows repair.
    const std::string mailbox = test::ReadFile(paths.mailbox);

    test::CliResult verified = test::RunCli(dir, {"archive", "--verify"});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.out.find("ends after 2 of its 3 entries"), std::string::npos) << verified.out;
    // compact, check and archive must each refuse to work from the damaged index, exit 1 and print
    // the reading error.
    for (const std::vector<std::string>& refused : {std::vector<std::string>{"compact"}, {"check"}, {"archive"}}) {
        test::CliResult r = test::RunCli(dir, refused);
        EXPECT_EQ(r.exitCode, 1) << refused[0];
        EXPECT_NE(r.err.find("Error reading message archive information."), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::ReadFile(paths.mailbox), mailbox) << "nothing was cut from the mailbox";

    test::CliResult repaired = test::RunCli(dir, {"archive", "--repair"});
    ASSERT_EQ(repaired.exitCode, 0) << repaired.err;
    // The two whole entries are kept; the third, cut from the index, is counted as guessed.
    EXPECT_NE(repaired.out.find("2 kept, 0 found at a new place, 1 guessed"), std::string::npos) << repaired.out;
    EXPECT_EQ(test::RunCli(dir, {"archive", "--verify"}).exitCode, 0);
    const auto listed = nlohmann::json::parse(test::RunCli(dir, {"archive", "--json"}).out);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["status"], "_Junk");
    // Though its index entry was cut, the third entry must show the subject and sender that were
    // appended to the mailbox.
    EXPECT_EQ(listed[2]["subject"], "three");
    EXPECT_EQ(listed[2]["fullFrom"], "a@b.c");
    // With all three entries indexed again, compact must leave the mailbox byte-for-byte as it
    // was.
    EXPECT_EQ(test::RunCli(dir, {"compact"}).exitCode, 0);
    EXPECT_EQ(test::ReadFile(paths.mailbox), mailbox);
}

// A list read only up to a NUL byte: adding to another list must not write
// the shortened one back.
TEST(CliLists, AddingWritesOnlyTheListThatChanged)
{
    test::TempDir dir;
    ASSERT_EQ(test::RunCli(dir, {"settings"}).exitCode, 0);
    // The explicit length keeps the NUL and the text after it in the string; built from the
    // literal alone it would stop at the NUL.
    const std::string white("friend@example.org\r\n\0after the damage\r\n", 40);
    test::WriteFile(dir / "whitelist.dat", white);
    test::WriteFile(dir / "domainlist.dat", "example.net\r\n");
    // Only the black list changes; the white and domain lists must come back byte-identical, so
    // the whitelist read short at its NUL is never saved.
    test::CliResult r = test::RunCli(dir, {"lists", "add", "black", "spam@example.com"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::ReadFile(dir / "blacklist.dat"), "spam@example.com\r\n");
    EXPECT_EQ(test::ReadFile(dir / "whitelist.dat"), white);
    EXPECT_EQ(test::ReadFile(dir / "domainlist.dat"), "example.net\r\n");
}

TEST(CliDataDir, CreatedPrivateAndAWarningForOneOthersCanRead)
{
    test::TempDir dir;
    // Removed so the CLI has to create the folder itself.
    std::filesystem::remove_all(dir.path());  // the command creates it
    // Restored right after the run so the zero mask does not reach later steps.
    const mode_t old = ::umask(0);            // what a careless login leaves
    test::CliResult r = test::RunCli(dir, {"archive"});
    ::umask(old);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Both the data folder and its mailbox subfolder must be exactly owner read, write and enter,
    // whatever the umask.
    for (const auto& folder : {dir.path(), dir / "mailbox"})
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << folder;
    // A folder the CLI just made private gets no warning.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;

    using std::filesystem::perms;
    // Mode 0755 lets group and others read and enter the folder; the next run must warn and show
    // that mode in octal.
    std::filesystem::permissions(dir.path(), perms::owner_all | perms::group_read | perms::group_exec
                                                 | perms::others_read | perms::others_exec);
    test::CliResult warned = test::RunCli(dir, {"archive"});
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_NE(warned.err.find("warning: other users can open the data folder"), std::string::npos) << warned.err;
    EXPECT_NE(warned.err.find("0755"), std::string::npos) << warned.err;
}

}  // namespace
}  // namespace brimwell

namespace brimwell {
namespace {

// Reads what the program writes to the terminal until `wanted` shows.
bool waitFor(int master, const std::string& wanted)
{
    // Up to 100 polls of 100 ms each, about ten seconds; seen keeps everything read, so wanted may
    // span several reads.
    std::string seen;
    char buf[256];
    for (int i = 0; i < 100 && seen.find(wanted) == std::string::npos; ++i) {
        pollfd p{master, POLLIN, 0};
        // A timeout or poll error only uses up one of the 100 tries.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::read(master, buf, sizeof buf);
        // End of file or a read error means the terminal is gone, so the wait fails at once.
        if (n <= 0)
            return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen.find(wanted) != std::string::npos;
}

TEST(CliTerminal, CtrlCAtThePasswordPromptGivesTheEchoBack)
{
    test::TempDir dir;
    // The account must exist so that pop3 Home reaches its password prompt.
    ASSERT_EQ(test::RunCli(dir, {"account", "add", "Home", "--server", "127.0.0.1", "--port", "1"}).exitCode, 0);
    int master = -1;
    // forkpty gives the child a terminal whose master side the test holds, so the prompt, its echo
    // settings and Ctrl-C all go through a real terminal.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(BRIMWELL_CLI, BRIMWELL_CLI, "pop3", "Home", "--test", "--data-dir", dir.path().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(waitFor(master, "Password for Home: "));
    termios during{};
    // Read while the prompt is still waiting, to see the program has turned echo off.
    ASSERT_EQ(::tcgetattr(master, &during), 0);
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << "the password is not echoed";
    // The terminal turns this byte into SIGINT for the child instead of passing it as input.
    ASSERT_EQ(::write(master, "\x03", 1), 1);  // Ctrl-C, through the terminal
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must die from SIGINT, not exit normally.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    termios after{};
    ASSERT_EQ(::tcgetattr(master, &after), 0);
    // Echo back on after the child died from the signal shows the program restores the terminal
    // before dying.
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "the echo is back";
    ::close(master);
}

}  // namespace
}  // namespace brimwell
