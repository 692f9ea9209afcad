// brimwell-cli and the safety of the data folder: one writer at a time.
#include "common/DataDirLock.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brimwell {
namespace {

// Holds the data folder's lock in another process until destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& dir)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            auto lock = DataDirLock::TryAcquire(dir);
            char c = lock ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release_[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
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
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

TEST(CliLock, CommandsThatWriteStopWhileAnotherProcessHoldsTheFolder)
{
    test::TempDir dir;
    ASSERT_EQ(test::RunCli(dir, {"account", "add", "Home", "--server", "pop.example.org"}).exitCode, 0);
    const std::string settingsBefore = test::ReadFile(dir / "brimwell.dat");
    LockHolder holder(dir.path());
    ASSERT_TRUE(holder.held());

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
    EXPECT_EQ(test::ReadFile(dir / "brimwell.dat"), settingsBefore);
    EXPECT_FALSE(std::filesystem::exists(dir / "blacklist.dat")
                 && test::ReadFile(dir / "blacklist.dat").find("spam@") != std::string::npos);

    const std::vector<std::vector<std::string>> readers = {
        {"settings"}, {"account", "list"}, {"smtp"}, {"lists", "show"}, {"archive"}, {"contacts"},
    };
    for (const auto& args : readers) {
        test::CliResult r = test::RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
}

pid_t startCli(const test::TempDir& dir, const std::vector<std::string>& args, const std::string& errFile)
{
    std::vector<std::string> all = {BRIMWELL_CLI};
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--data-dir", dir.path().string()});
    std::vector<char*> argv;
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
    for (int round = 0; round < 5; ++round) {
        std::vector<std::pair<pid_t, std::string>> started;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "Acc" + std::to_string(round) + "_" + std::to_string(i);
            started.emplace_back(startCli(dir, {"account", "add", name, "--server", "pop.example.org"},
                                          (errs / (name + ".err")).string()),
                                 name);
        }
        std::set<std::string> added;
        for (const auto& [pid, name] : started) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            const std::string err = test::ReadFile(errs / (name + ".err"));
            if (WEXITSTATUS(status) == 0) {
                added.insert(name);
            } else {
                EXPECT_EQ(WEXITSTATUS(status), 1) << err;
                EXPECT_NE(err.find("Brimwell is already running on this data directory."), std::string::npos)
                    << err;
            }
        }
        EXPECT_FALSE(added.empty());
        test::CliResult listed = test::RunCli(dir, {"account", "list", "--json"});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::set<std::string> stored;
        for (const auto& a : nlohmann::json::parse(listed.out))
            if (a["Name"].get<std::string>().starts_with("Acc" + std::to_string(round) + "_"))
                stored.insert(a["Name"].get<std::string>());
        EXPECT_EQ(stored, added);
    }
}

}  // namespace
}  // namespace brimwell
