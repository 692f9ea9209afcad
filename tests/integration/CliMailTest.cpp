// brimwell-cli's account, smtp, pop3 and send commands against the real servers.
#include "Servers.h"
#include "mail/Pop3.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
