// Ctrl-C and SIGTERM during `brimwell-cli check`: the check stops after the
// message under way, what was fetched before is stored and indexed, and the
// tool exits 128 + the signal's number.
#include "Servers.h"
#include "settings/SettingsFile.h"
#include "store/Archive.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace brimwell {
namespace {

using Step = test::ScriptedServer::Step;

Step reply(std::string text, int delayMs = 0)
{
    Step s;
    s.reply = std::move(text);
    s.delayMs = delayMs;
    return s;
}

std::string message(const std::string& subject)
{
    return "+OK\r\nFrom: Friend <friend@example.net>\r\nSubject: " + subject
           + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee you at noon.\r\n.\r\n";
}

// Starts `brimwell-cli check` with its output in files; returns its pid.
pid_t startCheck(const test::TempDir& data)
{
    const std::string err = (data / "check.err").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::execl(BRIMWELL_CLI, BRIMWELL_CLI, "check", "--data-dir", data.path().c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

TEST(CliSignals, StopAtTheWaitSaveAndExit)
{
    const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signal, expectedExit] : cases) {
        // The second message's answer is slow: the signal comes while the
        // tool waits for it, and ends that wait.
        test::ScriptedServer server({reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"),
                                     reply("+OK 2 400\r\n"), reply("-ERR\r\n"), reply("+OK 1 200\r\n"), reply("+OK 1 id-1\r\n"),
                                     reply(message("one")), reply("+OK 2 200\r\n"), reply("+OK 2 id-2\r\n"),
                                     reply(message("two"), 2000), reply("+OK bye\r\n")});
        test::TempDir data;
        ASSERT_EQ(test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                      std::to_string(server.port()), "--user", "ann", "--password-stdin"},
                               "pw\n")
                      .exitCode,
                  0);
        const pid_t pid = startCheck(data);
        const ArchivePaths archive(data.path());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (std::filesystem::file_size(archive.mailbox, ec) == 0 || ec) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first message was never stored";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), expectedExit) << test::ReadFile(data / "check.err");

        TvxMailMessages index;
        index.LoadIndex(archive.index);
        ASSERT_EQ(index.size(), 1u) << "the first message is indexed, the one under way is not stored";
        EXPECT_EQ(index[0].MessageID, "id-1");
        Configuration saved;
        ReadSettingsFile(data / kSettingsFileName, saved);
        EXPECT_EQ(saved.settings.GoodTotal, 1);
        // Nothing was asked of the server but what the check asks, in its
        // order, up to where the signal ended it.
        const std::vector<std::string> conversation{"USER ann", "PASS pw", "STAT", "CAPA", "LIST 1", "UIDL 1",
                                                    "RETR 1", "LIST 2", "UIDL 2", "RETR 2", "QUIT"};
        const auto received = server.Received();
        ASSERT_LE(received.size(), conversation.size());
        EXPECT_TRUE(std::equal(received.begin(), received.end(), conversation.begin()))
            << "received: " << received.back();
    }
}

}  // namespace
}  // namespace brimwell
