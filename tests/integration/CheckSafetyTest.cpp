// What real servers do not do on request, against the scripted server: an
// id reused for another message, a message larger than any reply the
// client takes, a DELE refused; and brimwell-cli delete-junk on a disk that
// refuses to grow.
#include "Servers.h"
#include "check/Engine.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brimwell {
namespace {

using Step = test::ScriptedServer::Step;
constexpr auto reply = test::ScriptedServer::Reply;

std::string retr(const std::string& from, const std::string& subject, const std::string& date)
{
    return "+OK\r\nFrom: " + from + "\r\nSubject: " + subject + "\r\nDate: " + date
           + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nHello.\r\n.\r\n";
}

// A session of one account: log-on, then per message LIST, UIDL, RETR
// (with more than one message, after a CAPA that offers no pipelining).
std::vector<Step> session(const std::vector<std::pair<std::string, std::string>>& idAndRetr)
{
    std::vector<Step> steps{reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"),
                            reply("+OK " + std::to_string(idAndRetr.size()) + " 300\r\n")};
    if (idAndRetr.size() > 1)
        steps.push_back(reply("-ERR\r\n"));
    for (std::size_t i = 0; i < idAndRetr.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const auto& [id, text] = idAndRetr[i];
        if (id.empty()) {  // a size the client will not fetch
            steps.push_back(reply("+OK " + n + " " + text + "\r\n"));
            continue;
        }
        steps.push_back(reply("+OK " + n + " 200\r\n"));
        steps.push_back(reply("+OK " + n + " " + id + "\r\n"));
        steps.push_back(reply(text));
    }
    steps.push_back(reply("+OK bye\r\n"));
    return steps;
}

class SafetyRecorder : public QuietObserver {
public:
    std::vector<std::string> skipped, failures;
    void MessageSkipped(const std::string& a, const std::string& r) override { skipped.push_back(a + ": " + r); }
    void AccountFailed(const std::string& a, const std::string& r) override { failures.push_back(a + ": " + r); }
};

class CheckSafety : public testing::Test {
protected:
    void SetUp() override { engine_.StartUp(); }

    // One account on the scripted server's port.
    void useServer(const test::ScriptedServer& server)
    {
        Configuration& c = EngineTestAccess::Config(engine_);
        c.accounts.Clear();
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Home";
        c.accounts.Working.Server = "127.0.0.1";
        c.accounts.Working.Port = server.port();
        c.accounts.Working.UserName = "ann";
        c.accounts.Working.Password = "pw";
        c.accounts.AddWorking();
    }

    test::TempDir data_;
    SafetyRecorder recorder_;
    Engine engine_{data_.path(), recorder_};
};

TEST_F(CheckSafety, ReusedIdOfAnotherMessageIsANewMessage)
{
    const std::string first = retr("Ann <ann@example.net>", "Lunch", "Mon, 2 Mar 2026 10:00:00 +0000");
    const std::string other = retr("Bob <bob@example.net>", "Invoice", "Tue, 3 Mar 2026 11:00:00 +0000");
    {
        test::ScriptedServer server(session({{"1", first}}));
        useServer(server);
        engine_.CheckMail();
    }
    ASSERT_EQ(engine_.index().size(), 1u);
    engine_.ToggleJunk({engine_.rows()[0].Serial});  // the user said: junk
    {
        // The server deleted that message and gave its id to a new one.
        test::ScriptedServer server(session({{"1", other}}));
        useServer(server);
        engine_.CheckMail();
    }
    ASSERT_EQ(engine_.rows().size(), 1u);
    EXPECT_EQ(engine_.rows()[0].StatusCode, kCleanUnread) << "classified, not given the old message's status";
    ASSERT_EQ(engine_.index().size(), 2u) << "stored as new";
    EXPECT_EQ(engine_.index()[1].Subject, "Invoice");
    EXPECT_GT(engine_.index()[1].Length, 0) << "and archived";
    EXPECT_EQ(engine_.index()[0].StatusCode, kJunkUnread) << "the old entry is untouched";
    EXPECT_EQ(engine_.config().settings.GoodTotal, 2);
    {
        test::ScriptedServer server(session({{"1", other}}));
        useServer(server);
        engine_.CheckMail();
    }
    EXPECT_EQ(engine_.index().size(), 2u) << "the same message again is known";
    EXPECT_EQ(engine_.config().settings.GoodTotal, 2);
}

// Such a message is dated with the time it is parsed, different at every
// fetch: it must still be known as the message stored before.
TEST_F(CheckSafety, MessageWithAnUnreadableDateIsStoredOnce)
{
    for (const char* date : {"bogus date", "bogus date", ""}) {
        test::ScriptedServer server(session({{"1", retr("Ann <ann@example.net>", "Lunch", date)}}));
        useServer(server);
        engine_.CheckMail();
        ASSERT_FALSE(engine_.CheckFailed()) << (recorder_.failures.empty() ? "" : recorder_.failures[0]);
    }
    EXPECT_EQ(engine_.index().size(), 1u);
}

TEST_F(CheckSafety, MessageLargerThanAnyReplyIsSkippedAndTheAccountGoesOn)
{
    test::ScriptedServer server(session({{"a", retr("a@x.org", "one", "Mon, 2 Mar 2026 10:00:00 +0000")},
                                         {"", "70000000"},
                                         {"c", retr("c@x.org", "three", "Mon, 2 Mar 2026 10:00:00 +0000")}}));
    useServer(server);
    engine_.CheckMail();
    EXPECT_FALSE(engine_.CheckFailed()) << (recorder_.failures.empty() ? "" : recorder_.failures[0]);
    ASSERT_EQ(engine_.rows().size(), 2u);
    EXPECT_EQ(engine_.rows()[1].Subject, "three");
    ASSERT_EQ(recorder_.skipped.size(), 1u);
    EXPECT_EQ(recorder_.skipped[0], "Home: message 2 of 3 is larger than 64 MB and was not fetched");
    const auto received = server.Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), "RETR 2"), 0);
}

TEST_F(CheckSafety, RefusedDeleteIsAFailedDeletion)
{
    const std::string junk = "+OK\r\nFrom: Pills <offers@pills.example>\r\nSubject: Great offer\r\n"
                             "Content-Type: text/plain; charset=us-ascii\r\n\r\nviagra for you\r\n.\r\n";
    {
        test::ScriptedServer server(session({{"j-1", junk}}));
        useServer(server);
        engine_.CheckMail();
    }
    ASSERT_EQ(engine_.rows().size(), 1u);
    ASSERT_TRUE(engine_.rows()[0].IsJunk());
    test::ScriptedServer server({reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"),
                                 reply("+OK\r\n1 j-1\r\n.\r\n"), reply("+OK 1 j-1\r\n"),
                                 reply("-ERR mailbox is locked\r\n"),
                                 reply("+OK bye\r\n")});
    useServer(server);
    engine_.DeleteAllJunkOnServer();
    EXPECT_TRUE(engine_.DeleteFailed());
    EXPECT_EQ(engine_.LastStatusText(), kErrorDeleting);
    ASSERT_EQ(recorder_.failures.size(), 1u);
    EXPECT_NE(recorder_.failures[0].find("mailbox is locked"), std::string::npos) << recorder_.failures[0];
    EXPECT_EQ(engine_.rows().size(), 1u) << "the row of the message still on the server stays";
}

// brimwell-cli delete-junk with a file size limit that no append fits in:
// the check cannot store, so nothing is deleted, and the tool says so and
// exits 1.
TEST(CliDeleteJunk, StorageFailureDeletesNothingAndExitsOne)
{
    test::TempDir serverDir, data;
    test::Dovecot server(serverDir.path(),
                         {{"ann", "pw", {"From: Pills <x@pills.example>\r\nSubject: Offer\r\n\r\nviagra\r\n"}}});
    // A first run, on no server, makes the files every run opens (the
    // learning stage's store), so the limited run gets as far as the check.
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                  std::to_string(test::FreePort()), "--user", "ann", "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    test::RunCli(data, {"check"});
    ASSERT_EQ(test::RunCli(data, {"account", "remove", "Home"}).exitCode, 0);
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                  std::to_string(server.port()), "--user", "ann", "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    // Its output goes through a pipe: a file would be held to the limit too.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDERR_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::execl(BRIMWELL_CLI, BRIMWELL_CLI, "delete-junk", "--data-dir", data.path().c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string printed;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        printed.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << printed;
    EXPECT_NE(printed.find(kNothingDeleted), std::string::npos) << printed;
    EXPECT_NE(printed.find(" Error Deleting Messages!"), std::string::npos) << printed;
    EXPECT_EQ(server.MessageCount("ann"), 1u) << "the junk is still on the server";
}

}  // namespace
}  // namespace brimwell
