// brimwell-cli's account, smtp, pop3 and send commands against the real servers.
#include "Servers.h"
#include "mail/Pop3.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace brimwell {
namespace {

std::string fingerprintOf(const test::Dovecot& server)
{
    TclPop3 probe;
    probe.Server = "127.0.0.1";
    probe.Port = server.tlsPort();
    probe.UseTLS = ctImplicit;
    probe.UserName = "ann";
    probe.Password = "pw";
    std::string sha;
    probe.OnVerifyServer = [&](const ServerCertificate& cert, bool& ok) {
        sha = cert.sha256;
        ok = true;
    };
    probe.Open();
    probe.Close();
    return sha;
}

TEST(CliMail, AccountThenPop3AsAUserWouldTryIt)
{
    test::TempDir serverDir, data;
    test::Dovecot server(serverDir.path(), {{"ann", "pw", {"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\nx\r\n"}}});
    test::CliResult added = test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                                std::to_string(server.tlsPort()), "--user", "ann", "--tls",
                                                "--password-stdin"},
                                         "pw\n");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    test::CliResult listed = test::RunCli(data, {"account", "list"});
    EXPECT_NE(listed.out.find("Home  ann@127.0.0.1:" + std::to_string(server.tlsPort()) + "  tls"),
              std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("pw"), std::string::npos);

    test::CliResult refused = test::RunCli(data, {"pop3", "Home", "--test"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot be trusted"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--trust-fingerprint"), std::string::npos);

    const std::string sha = fingerprintOf(server);
    test::CliResult ok = test::RunCli(data, {"pop3", "Home", "--test", "--trust-fingerprint", sha});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "Logged on to 127.0.0.1: 2 messages\n");
    test::CliResult retr = test::RunCli(data, {"pop3", "Home", "--retr", "2", "--trust-fingerprint", sha});
    EXPECT_EQ(retr.out, "Subject: two\r\n\r\nx\r\n");
    test::CliResult uidl = test::RunCli(data, {"pop3", "Home", "--uidl", "--trust-fingerprint", sha});
    EXPECT_EQ(std::count(uidl.out.begin(), uidl.out.end(), '\n'), 2);

    ASSERT_EQ(test::RunCli(data, {"account", "edit", "Home", "--password-stdin"}, "wrong\n").exitCode, 0);
    test::CliResult wrong = test::RunCli(data, {"pop3", "Home", "--test", "--trust-fingerprint", sha});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("-ERR"), std::string::npos) << wrong.err;
    EXPECT_EQ(test::RunCli(data, {"account", "remove", "Home"}).exitCode, 0);
    EXPECT_EQ(test::RunCli(data, {"pop3", "Home", "--test"}).exitCode, 1);
}

TEST(CliMail, CheckFromAFreshDataFolder)
{
    test::TempDir serverDir, data;
    test::Dovecot server(serverDir.path(),
                         {{"ann", "pw",
                           {"From: Friend <friend@example.net>\r\nSubject: Lunch\r\nContent-Type: text/plain; "
                            "charset=us-ascii\r\n\r\nSee you at noon.\r\n",
                            "From: Pills <x@pills.example>\r\nSubject: Offer\r\n\r\nviagra\r\n"}}});
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                  std::to_string(server.port()), "--user", "ann", "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    test::CliResult checked = test::RunCli(data, {"check", "--json"});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    const auto j = nlohmann::json::parse(checked.out);
    ASSERT_EQ(j["rows"].size(), 2u);
    EXPECT_EQ(j["rows"][0]["Subject"], "Lunch");
    EXPECT_EQ(j["rows"][0]["StatusCode"], 0);
    EXPECT_EQ(j["rows"][1]["StatusCode"], 1);
    EXPECT_EQ(j["rows"][1]["Account"], "Home");
    EXPECT_EQ(j["statistics"]["good"], "1  ");
    EXPECT_EQ(j["statistics"]["junkShare"], "50.0%  ");
    // The totals reached the settings file; the archive holds both.
    EXPECT_NE(test::RunCli(data, {"settings"}).out.find("GoodTotal: 1"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(test::RunCli(data, {"archive", "--json"}).out).size(), 2u);

    test::CliResult deleting = test::RunCli(data, {"delete-junk"});
    EXPECT_EQ(deleting.exitCode, 0) << deleting.err;
    EXPECT_NE(deleting.out.find("good 1, junk 0"), std::string::npos) << deleting.out;
    EXPECT_EQ(server.MessageCount("ann"), 1u);

    ASSERT_EQ(test::RunCli(data, {"account", "add", "Broken", "--server", "127.0.0.1", "--port",
                                  std::to_string(test::FreePort()), "--user", "x", "--password-stdin"},
                           "x\n")
                  .exitCode,
              0);
    test::CliResult failing = test::RunCli(data, {"check"});
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_NE(failing.err.find("Error Retreiving Messages!"), std::string::npos) << failing.err;
    EXPECT_NE(failing.err.find("Broken: Cannot connect"), std::string::npos) << failing.err;
}

TEST(CliMail, SendBuildsAndDeliversAndSendsFilesAsTheyAre)
{
    test::TempDir serverDir, data;
    test::SmtpServer server(serverDir.path(), {"--auth-required", "--user", "ann", "--password", "pw"});
    ASSERT_EQ(test::RunCli(data, {"smtp", "--server", "127.0.0.1", "--port", std::to_string(server.port()), "--user",
                                  "ann", "--name", "Ann Smith", "--address", "ann@example.org", "--auth",
                                  "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    test::WriteFile(data / "notes.txt", "attached notes\r\n");
    test::CliResult sent = test::RunCli(data, {"send", "--to", "bob@example.org", "--cc", "Carol <carol@example.org>",
                                               "--subject", "Hello", "--attach", (data / "notes.txt").string()},
                                        "Hi Bob,\n.see the notes.\n");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    test::WriteFile(data / "ready.eml", "From: ann@example.org\r\nTo: dee@example.org\r\nBcc: eve@example.org\r\n"
                                        "Subject: as is\r\n\r\n..two dots\r\n");
    ASSERT_EQ(test::RunCli(data, {"send", "--file", (data / "ready.eml").string()}).exitCode, 0);
    const auto stored = server.Messages();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(stored[0].find("From: \"Ann Smith\" <ann@example.org>"), std::string::npos) << stored[0];
    EXPECT_NE(stored[0].find("Subject: Hello"), std::string::npos);
    EXPECT_NE(stored[0].find(".see the notes."), std::string::npos);
    EXPECT_NE(stored[0].find("filename=\"notes.txt\""), std::string::npos);
    EXPECT_NE(stored[1].find("\r\n..two dots\r\n"), std::string::npos) << stored[1];
    EXPECT_EQ(stored[1].find("Bcc:"), std::string::npos);
    EXPECT_NE(stored[1].find("X-Mailer: Brimwell v2.21"), std::string::npos);
    EXPECT_NE(test::ReadFile(server.outdir() / "2.json").find("eve@example.org"), std::string::npos);

    test::CliResult noSmtp = test::RunCli(serverDir, {"send", "--to", "x@y.z", "--subject", "s"}, "");
    EXPECT_EQ(noSmtp.exitCode, 1);
}

}  // namespace
}  // namespace brimwell

namespace brimwell {
namespace {

// A POP3 server that says +OK to everything and records every line it is
// sent, over any number of connections, until destroyed.
class RecordingPop3Server {
public:
    RecordingPop3Server()
    {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listenFd_, 8);
        socklen_t len = sizeof a;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingPop3Server()
    {
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }
    int port() const { return port_; }
    std::vector<std::string> TakeReceived()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::exchange(received_, {});
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd >= 0)
                talk(fd);
        }
    }
    void talk(int fd)
    {
        (void)!::send(fd, "+OK ready\r\n", 11, MSG_NOSIGNAL);
        std::string pending;
        char buf[4096];
        while (!stop_) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 50) == 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            pending.append(buf, static_cast<std::size_t>(n));
            for (auto nl = pending.find("\r\n"); nl != std::string::npos; nl = pending.find("\r\n")) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 2);
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    received_.push_back(line);
                }
                const std::string answer = line == "STAT" ? "+OK 0 0\r\n" : "+OK\r\n";
                (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
        ::close(fd);
    }

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

bool sentPassword(const std::vector<std::string>& lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("PASS"); });
}

// A brimwell.dat cut anywhere inside a TLS account (or after it) must never
// turn that account into a plain one that sends its password in the clear:
// the check refuses to run on a damaged file, and the file is kept as it was.
TEST(CliMail, ACutSettingsFileNeverSendsThePasswordInTheClear)
{
    test::TempDir data;
    RecordingPop3Server server;
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Plain", "--server", "127.0.0.1", "--port",
                                  std::to_string(server.port()), "--user", "ann", "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    // The control: a plain account does log on through this server.
    test::RunCli(data, {"check"});
    ASSERT_TRUE(sentPassword(server.TakeReceived()));

    ASSERT_EQ(test::RunCli(data, {"account", "edit", "Plain", "--tls"}).exitCode, 0);
    const std::string whole = test::ReadFile(data / "brimwell.dat");
    const std::size_t accountAt = whole.find("Plain") - 4;  // its name's length comes first
    // Every cut inside the account record; cuts in the SMTP block after it
    // are covered where the file's reader is tested.
    const std::size_t accountBytes = 10 + 5 + 5 + 14 + 8 + 7 + 4 + 5;
    ASSERT_LE(accountAt + accountBytes, whole.size());
    for (std::size_t cut = accountAt; cut <= accountAt + accountBytes; ++cut) {
        test::WriteFile(data / "brimwell.dat", whole.substr(0, cut));
        test::CliResult r = test::RunCli(data, {"check"});
        EXPECT_EQ(r.exitCode, 1) << "cut at " << cut;
        EXPECT_NE(r.err.find("Error reading configuration data."), std::string::npos) << r.err;
        EXPECT_FALSE(sentPassword(server.TakeReceived())) << "cut at " << cut;
        EXPECT_EQ(test::ReadFile(data / "brimwell.dat"), whole.substr(0, cut)) << "cut at " << cut;
        EXPECT_EQ(test::ReadFile(data / "brimwell.dat.damaged"), whole.substr(0, cut)) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace brimwell
