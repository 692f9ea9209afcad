// A check stopped dead (as by kill -9) after each write and each flush of
// the archive, against Dovecot (a power loss is another matter: the check's
// closing save flushes what it recorded before anything is deleted): the next start finds every message whose
// index record was written exactly once and byte for byte, cuts off the
// mailbox bytes no record points to, and the checks after it store every
// message once.
#include "Servers.h"
#include "check/Engine.h"
#include "store/ArchiveCheck.h"
#include "store/Mailbox.h"
#include "store/StoreSteps.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace brimwell {
namespace {

constexpr int kMessages = 4;

std::string message(int n)
{
    const std::string k = std::to_string(n);
    return "From: Sender " + k + " <sender" + k + "@example.net>\r\nTo: me@example.org\r\nSubject: Note " + k
           + "\r\nDate: Sun, 13 Dec 2026 12:0" + k + ":00 +0000\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
           + "Line one of " + k + ".\r\nFrom the start of a line.\r\n";
}

void useDovecot(Engine& e, int port)
{
    TvxMailAccounts& a = EngineTestAccess::Config(e).accounts;
    a = TvxMailAccounts{};
    a.ResetWorking();
    a.Working.Name = "Home";
    a.Working.Server = "127.0.0.1";
    a.Working.Port = port;
    a.Working.UserName = "home";
    a.Working.Password = "pw";
    a.AddWorking();
}

// Runs a check in a child process that ends at once (no clean-up) right
// after store step `stopAt`, or runs it through when stopAt is 0. Returns
// the names of the steps the child went through, the last one included.
std::vector<std::string> checkStoppedAt(const std::filesystem::path& data, int port, int stopAt)
{
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        int steps = 0;
        SetStoreStepHook([&](std::string_view name) {
            const std::string line = std::string(name) + "\n";
            if (::write(pipeFds[1], line.data(), line.size()) < 0)
                ::_exit(3);
            if (++steps == stopAt)
                ::_exit(42);
        });
        QuietObserver quiet;
        Engine e(data, quiet);
        e.OpenArchiveIndex();
        useDovecot(e, port);
        e.CheckMail();
        ::_exit(e.CheckFailed() ? 2 : 0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (stopAt ? 42 : 0)) << "stop at " << stopAt;
    std::vector<std::string> names;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        names.push_back(out.substr(at, end - at));
    return names;
}

// Every entry once, and each one's text in the mailbox is the message the
// server holds under its id, after the separator line.
void expectStoredOnce(const Engine& e, std::size_t count, const std::map<std::string, std::string>& byId,
                      const std::string& when)
{
    const TvxMailMessages& index = e.index();
    ASSERT_EQ(index.size(), count) << when;
    for (const auto& m : index) {
        EXPECT_EQ(index.FindAll(m.MessageID).size(), 1u) << when << ": " << m.MessageID;
        ASSERT_TRUE(byId.contains(m.MessageID)) << when;
        const std::string text = ReadEntry(e.Archive().mailbox, {m.Offset, m.Length});
        EXPECT_EQ(text.substr(text.find("\r\n") + 2), byId.at(m.MessageID) + "\r\n") << when << ": " << m.MessageID;
    }
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(e.Archive().mailbox)), IndexedMailboxEnd(index))
        << when << ": bytes after the last entry";
}

TEST(CheckCrash, AStopAfterAnyWriteOrFlushLosesNothingStoredAndStoresNothingTwice)
{
    test::TempDir serverDir;
    std::vector<std::string> texts;
    for (int n = 1; n <= kMessages; ++n)
        texts.push_back(message(n));
    test::Dovecot server(serverDir.path(), {{"home", "pw", texts}});

    // A check run through: its steps, and the id of every message.
    test::TempDir first;
    const std::vector<std::string> steps = checkStoppedAt(first.path(), server.port(), 0);
    // Each message stored and recorded, then the check's closing save,
    // which flushes them all.
    const std::vector<std::string> perMessage = {"write mailbox entry", "write records", "write count"};
    ASSERT_EQ(steps.size(), perMessage.size() * kMessages + 2);
    for (std::size_t i = 0; i < perMessage.size() * kMessages; ++i)
        EXPECT_EQ(steps[i], perMessage[i % perMessage.size()]) << i;
    EXPECT_EQ(steps[steps.size() - 2], "flush mailbox");
    EXPECT_EQ(steps.back(), "flush index");
    std::map<std::string, std::string> byId;
    {
        QuietObserver quiet;
        Engine e(first.path(), quiet);
        ASSERT_TRUE(e.OpenArchiveIndex());
        ASSERT_EQ(e.index().size(), static_cast<std::size_t>(kMessages));
        for (const auto& m : e.index()) {
            const auto at = std::find_if(texts.begin(), texts.end(),
                                         [&](const std::string& t) { return t.find(m.Subject + "\r\n") != std::string::npos; });
            ASSERT_NE(at, texts.end()) << m.Subject;
            byId[m.MessageID] = *at;
        }
        expectStoredOnce(e, kMessages, byId, "a check run through");
    }

    for (int stopAt = 1; stopAt <= static_cast<int>(steps.size()); ++stopAt) {
        const std::string when = "stopped after step " + std::to_string(stopAt) + " (" + steps[stopAt - 1] + ")";
        test::TempDir data;
        checkStoppedAt(data.path(), server.port(), stopAt);
        // Records written are found: a stopped process leaves them to the system.
        const auto recorded = static_cast<std::size_t>(
            std::count(steps.begin(), steps.begin() + stopAt, std::string("write records")));

        QuietObserver quiet;
        Engine restarted(data.path(), quiet);
        ASSERT_TRUE(restarted.OpenArchiveIndex()) << when;
        expectStoredOnce(restarted, recorded, byId, when + ", at the next start");

        useDovecot(restarted, server.port());
        restarted.CheckMail();
        EXPECT_FALSE(restarted.CheckFailed()) << when;
        expectStoredOnce(restarted, kMessages, byId, when + ", after the next check");
        const auto mailboxBytes = std::filesystem::file_size(restarted.Archive().mailbox);
        restarted.CheckMail();
        expectStoredOnce(restarted, kMessages, byId, when + ", after a second check");
        EXPECT_EQ(std::filesystem::file_size(restarted.Archive().mailbox), mailboxBytes) << when;
    }
    EXPECT_EQ(server.MessageCount("home"), static_cast<std::size_t>(kMessages)) << "nothing was deleted";
}

}  // namespace
}  // namespace brimwell
