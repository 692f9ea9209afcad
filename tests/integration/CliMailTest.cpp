// brimwell-cli's account, smtp, pop3 and send commands against the real servers.
#include "Servers.h"
#include "mail/Pop3.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "common/Text.h"

#include <algorithm>
#include <cstdio>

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

// What a mail reader makes of a received message (Python's email package).
nlohmann::json readAsMailReader(const std::filesystem::path& eml)
{
    // Runs the decode script under python3 on the stored message. Both paths are shell-quoted so
    // that spaces or quote marks in a temporary path cannot split the command.
    const std::string cmd = "/usr/bin/python3 " + test::ShellQuote(std::string(BRIMWELL_INTEGRATION_DIR) + "/decode_mail.py")
                            + " " + test::ShellQuote(eml.string());
    // The script's standard output is read through a pipe. A null pipe is handled by the read loop
    // and the check below.
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    std::size_t n;
    // Reads in chunks of up to 4096 bytes until fread returns 0. When popen failed, the loop body
    // never runs.
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // The short-circuit means pclose is called only on a real pipe. A failed popen or a non-zero
    // exit from the script gives a null JSON value, which callers catch with is_object().
    if (!p || ::pclose(p) != 0)
        return nlohmann::json();
    // Output that is not valid JSON makes parse throw, and the test fails at the caller.
    return nlohmann::json::parse(out);
}

// Lowercase hex, two digits per byte with the high nibble first. For example, the bytes 0xE9 0x41
// become "e941". Comparing hex strings makes a mismatch show the exact bytes, including CR and
// 8-bit values.
std::string hexOf(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // Taking each byte as unsigned char keeps b >> 4 in 0..15, even for bytes of 0x80 and above.
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Text lines as a reader gives them: LF line ends, no end after the last.
std::string linesOf(const std::string& hex)
{
    // Turns hex pairs back into bytes. The i + 1 bound drops an odd trailing digit instead of
    // reading past the end.
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    std::string out;
    // Drops each CR that directly precedes an LF, so CRLF becomes LF while a lone CR is kept. For
    // example, "a\r\nb\r\n" becomes "a\nb\n".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    // Removes at most one trailing LF, so "a\nb\n" ends as "a\nb". Callers compare against typed
    // text with its final newline cut off.
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// An SMTP server and a data folder whose SMTP settings point at it.
struct SendSetup {
    // serverDir holds the SMTP server's files and data is the CLI's data folder. Both are declared
    // before server, so they exist when server is built and outlive it.
    test::TempDir serverDir, data;
    // No options, so this server accepts mail without authentication, unlike the servers built
    // with --auth-required below.
    test::SmtpServer server{serverDir.path(), {}};
    SendSetup()
    {
        // Points the SMTP settings at the server's chosen port with a sender name and address. No
        // --auth is passed, so no password is stored.
        const test::CliResult set = test::RunCli(data, {"smtp", "--server", "127.0.0.1", "--port",
                                                        std::to_string(server.port()), "--name", "Ann",
                                                        "--address", "ann@example.org"});
        // A failure here is recorded but construction goes on, so the test body still runs and
        // reports its own failures against the unconfigured folder.
        EXPECT_EQ(set.exitCode, 0) << set.err;
    }
    // The path of the nth message the server stored, counting from 1: received(1) is the first
    // send in a test.
    std::filesystem::path received(int n) const { return server.outdir() / (std::to_string(n) + ".eml"); }
};

// Logs on once over implicit TLS and accepts whatever certificate is offered. It returns that
// certificate's SHA-256 fingerprint in the form the --trust-fingerprint option is then given.
std::string fingerprintOf(const test::Dovecot& server)
{
    TclPop3 probe;
    probe.Server = "127.0.0.1";
    probe.Port = server.tlsPort();
    probe.UseTLS = ctImplicit;
    probe.UserName = "ann";
    probe.Password = "pw";
    std::string sha;
    // Captures sha by reference, so the callback must run inside Open, before sha is returned.
    // Setting ok accepts the certificate so the connection can go on.
    probe.OnVerifyServer = [&](const ServerCertificate& cert, bool& ok) {
        sha = cert.sha256;
        ok = true;
    };
    // Only the certificate is wanted, so the session is closed straight away. sha stays empty if
    // the callback was never called.
    probe.Open();
    probe.Close();
    return sha;
}

TEST(CliMail, AccountThenPop3AsAUserWouldTryIt)
{
    test::TempDir serverDir, data;
    // One mailbox, user ann with password pw, holding two messages. The second is what --retr 2
    // must print.
    test::Dovecot server(serverDir.path(), {{"ann", "pw", {"Subject: one\r\n\r\nfirst\r\n", "Subject: two\r\n\r\nx\r\n"}}});
    // Adds a TLS account on the server's TLS port and reads the password from standard input,
    // trailing newline included.
    test::CliResult added = test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                                std::to_string(server.tlsPort()), "--user", "ann", "--tls",
                                                "--password-stdin"},
                                         "pw\n");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    test::CliResult listed = test::RunCli(data, {"account", "list"});
    // The list line shows name, user@server:port and "tls", separated by two spaces.
    EXPECT_NE(listed.out.find("Home  ann@127.0.0.1:" + std::to_string(server.tlsPort()) + "  tls"),
              std::string::npos) << listed.out;
    // The stored password must not appear anywhere in the listing.
    EXPECT_EQ(listed.out.find("pw"), std::string::npos);

    // Without a trusted fingerprint, the server's certificate is refused. The command exits 1 and
    // names the option that would let it through.
    test::CliResult refused = test::RunCli(data, {"pop3", "Home", "--test"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("cannot be trusted"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--trust-fingerprint"), std::string::npos);

    const std::string sha = fingerprintOf(server);
    // The same logon succeeds once the fingerprint captured by fingerprintOf is passed in. The
    // server reports its two messages.
    test::CliResult ok = test::RunCli(data, {"pop3", "Home", "--test", "--trust-fingerprint", sha});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(ok.out, "Logged on to 127.0.0.1: 2 messages\n");
    test::CliResult retr = test::RunCli(data, {"pop3", "Home", "--retr", "2", "--trust-fingerprint", sha});
    // --retr prints the message exactly as stored, CRLF line ends included.
    EXPECT_EQ(retr.out, "Subject: two\r\n\r\nx\r\n");
    test::CliResult uidl = test::RunCli(data, {"pop3", "Home", "--uidl", "--trust-fingerprint", sha});
    // --uidl prints one line per message, so two messages give two newlines.
    EXPECT_EQ(std::count(uidl.out.begin(), uidl.out.end(), '\n'), 2);

    // Edits only the password of the existing account, so the next logon uses "wrong".
    ASSERT_EQ(test::RunCli(data, {"account", "edit", "Home", "--password-stdin"}, "wrong\n").exitCode, 0);
    test::CliResult wrong = test::RunCli(data, {"pop3", "Home", "--test", "--trust-fingerprint", sha});
    EXPECT_EQ(wrong.exitCode, 1);
    // The server's -ERR reply to the bad password reaches standard error.
    EXPECT_NE(wrong.err.find("-ERR"), std::string::npos) << wrong.err;
    EXPECT_EQ(test::RunCli(data, {"account", "remove", "Home"}).exitCode, 0);
    // Once removed, the name no longer resolves to an account and the command fails.
    EXPECT_EQ(test::RunCli(data, {"pop3", "Home", "--test"}).exitCode, 1);
}

// Each error says which step failed; bad options fail before anything connects.
TEST(CliMail, ErrorsNameWhatFailed)
{
    test::TempDir serverDir, data;
    test::Dovecot server(serverDir.path(), {{"ann", "pw", {"Subject: one\r\n\r\nfirst\r\n"}}});
    // Adding an account without --password-stdin still succeeds, but warns that no password is
    // stored.
    const test::CliResult added = test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                                      std::to_string(server.tlsPort()), "--user", "ann", "--tls"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.err.find("no password is stored for the account 'Home'"), std::string::npos) << added.err;
    // No server is started on this port, so connecting to the Nowhere account is refused.
    const int nobody = test::FreePort();
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Nowhere", "--server", "127.0.0.1", "--port",
                                  std::to_string(nobody), "--user", "x", "--password-stdin"},
                           "x\n")
                  .exitCode,
              0);

    const std::string sha = fingerprintOf(server);
    // Each entry is a usage error: a non-numeric --retr, --retr 0, a fingerprint that is too
    // short, one with extra bytes, and a malformed one for check. The Nowhere account cannot be
    // reached, so "Cannot connect" is absent only if the options are rejected before any
    // connection is tried.
    const std::vector<std::vector<std::string>> usage = {
        {"pop3", "Nowhere", "--retr", "abc"},
        {"pop3", "Nowhere", "--retr", "0"},
        {"pop3", "Nowhere", "--test", "--trust-fingerprint", "AB:CD"},
        {"pop3", "Nowhere", "--test", "--trust-fingerprint", sha + "00"},
        {"check", "--trust-fingerprint", "not-a-fingerprint"},
    };
    for (const auto& args : usage) {
        const test::CliResult r = test::RunCli(data, args);
        // Exit code 2 marks a usage error. args.back() in the message tells which case failed.
        EXPECT_EQ(r.exitCode, 2) << args.back() << ": " << r.err;
        EXPECT_EQ(r.err.find("Cannot connect"), std::string::npos) << r.err;
    }
    // With valid options, the same account gets as far as connecting and fails with exit 1, naming
    // host and port.
    const test::CliResult refused = test::RunCli(data, {"pop3", "Nowhere", "--test"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Cannot connect to 127.0.0.1 on port " + std::to_string(nobody)), std::string::npos)
        << refused.err;

    // One of several fingerprints matches: accepted without a word.
    ASSERT_EQ(test::RunCli(data, {"account", "edit", "Home", "--password-stdin"}, "pw\n").exitCode, 0);
    // Sixty-four A's is a well-formed SHA-256 fingerprint that does not match. The second, real
    // fingerprint is what lets the logon through, and standard error stays empty.
    const test::CliResult trusted = test::RunCli(
        data, {"pop3", "Home", "--test", "--trust-fingerprint", std::string(64, 'A'), "--trust-fingerprint", sha});
    EXPECT_EQ(trusted.exitCode, 0) << trusted.err;
    EXPECT_EQ(trusted.err, "");

    ASSERT_EQ(test::RunCli(data, {"account", "edit", "Home", "--password-stdin"}, "wrong\n").exitCode, 0);
    const test::CliResult wrong = test::RunCli(data, {"pop3", "Home", "--test", "--trust-fingerprint", sha});
    EXPECT_EQ(wrong.exitCode, 1);
    // The message names the failed step, "POP3 logon failed", before the server's -ERR reply.
    EXPECT_NE(wrong.err.find("POP3 logon failed: -ERR"), std::string::npos) << wrong.err;

    test::TempDir smtpDir;
    // This SMTP server requires ann with pw, while the SMTP settings store the password "bad".
    test::SmtpServer smtp(smtpDir.path(), {"--auth-required", "--user", "ann", "--password", "pw"});
    ASSERT_EQ(test::RunCli(data, {"smtp", "--server", "127.0.0.1", "--port", std::to_string(smtp.port()), "--user",
                                  "ann", "--address", "ann@example.org", "--auth", "--spa", "--password-stdin"},
                           "bad\n")
                  .exitCode,
              0);
    // The body "Hi\n" comes from standard input. The rejected logon is reported with the server's
    // 535 reply and exit 1.
    const test::CliResult unsent = test::RunCli(data, {"send", "--to", "bob@example.org"}, "Hi\n");
    EXPECT_EQ(unsent.exitCode, 1);
    EXPECT_NE(unsent.err.find("SMTP logon failed: 535"), std::string::npos) << unsent.err;
}

TEST(CliMail, CheckFromAFreshDataFolder)
{
    test::TempDir serverDir, data;
    // Two messages: an ordinary one from a friend, and one whose body holds a junk word.
    test::Dovecot server(serverDir.path(),
                         {{"ann", "pw",
                           {"From: Friend <friend@example.net>\r\nSubject: Lunch\r\nContent-Type: text/plain; "
                            "charset=us-ascii\r\n\r\nSee you at noon.\r\n",
                            "From: Pills <x@pills.example>\r\nSubject: Offer\r\n\r\nviagra\r\n"}}});
    // Uses the plain port, so no fingerprint is needed.
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                  std::to_string(server.port()), "--user", "ann", "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    test::CliResult checked = test::RunCli(data, {"check", "--json"});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    const auto j = nlohmann::json::parse(checked.out);
    // Rows follow the server's order: row 0 is Lunch and row 1 is Offer.
    ASSERT_EQ(j["rows"].size(), 2u);
    EXPECT_EQ(j["rows"][0]["subject"], "Lunch");
    // statusCode 0 marks the good message and 1 the junk one.
    EXPECT_EQ(j["rows"][0]["statusCode"], 0);
    EXPECT_EQ(j["rows"][1]["statusCode"], 1);
    EXPECT_EQ(j["rows"][1]["account"], "Home");
    // Numbers are numbers; each row says what decided it, and dates come
    // as day numbers and in ISO 8601.
    EXPECT_EQ(j["statistics"]["good"], 1);
    // One junk message out of two gives a junkShare of 50.0, emitted as a number.
    EXPECT_EQ(j["statistics"]["junkShare"], 50.0);
    EXPECT_EQ(j["rows"][0]["step"], "score");
    // The step field names the rule that decided each row: the ordinary message by its score, the
    // junk one by the disguised-word rule.
    EXPECT_EQ(j["rows"][1]["step"], "disguised-word") << j["rows"][1].dump();
    EXPECT_TRUE(j["rows"][1]["score"].is_number());
    EXPECT_TRUE(j["rows"][0]["date"].is_number());
    // Nineteen characters is the length of an ISO 8601 date and time such as 2020-01-31T12:00:00,
    // with no zone.
    EXPECT_EQ(j["rows"][0]["dateIso"].get<std::string>().size(), 19u) << j["rows"][0].dump();
    EXPECT_TRUE(j["rows"][0]["sizeKb"].is_number());
    ASSERT_EQ(j["accounts"].size(), 1u);
    EXPECT_EQ(j["accounts"][0]["name"], "Home");
    EXPECT_EQ(j["accounts"][0]["failed"], false);
    // The totals reached the settings file; the archive holds both.
    EXPECT_NE(test::RunCli(data, {"settings"}).out.find("GoodTotal: 1"), std::string::npos);
    // The settings output carries the good total, showing that the check wrote its totals. The
    // archive lists both checked messages.
    EXPECT_EQ(nlohmann::json::parse(test::RunCli(data, {"archive", "--json"}).out).size(), 2u);

    // A dry run lists what would go, account by account, and deletes nothing.
    const test::CliResult dry = test::RunCli(data, {"delete-junk", "--dry-run", "--json"});
    // The dry run reports, per account, the messages that would be deleted.
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const auto wouldGo = nlohmann::json::parse(dry.out)["accounts"][0]["wouldDelete"];
    // Only the junk message, identified by its subject, would go.
    ASSERT_EQ(wouldGo.size(), 1u) << dry.out;
    EXPECT_EQ(wouldGo[0]["subject"], "Offer");
    // The text form of the dry run uses the singular for one message.
    EXPECT_NE(test::RunCli(data, {"delete-junk", "--dry-run"}).out.find("Home: would delete 1 junk message\n"),
              std::string::npos);
    // Both messages are still on the server after the dry runs.
    EXPECT_EQ(server.MessageCount("ann"), 2u);
    // check takes no --dry-run, so it is a usage error with exit 2.
    EXPECT_EQ(test::RunCli(data, {"check", "--dry-run"}).exitCode, 2);

    test::CliResult deleting = test::RunCli(data, {"delete-junk"});
    EXPECT_EQ(deleting.exitCode, 0) << deleting.err;
    // The text output gives the counts, then each account's deleted subjects, each indented under
    // its account line.
    EXPECT_NE(deleting.out.find("good 1, junk 0"), std::string::npos) << deleting.out;
    EXPECT_NE(deleting.out.find("Home: deleted 1 junk message\n  Offer"), std::string::npos) << deleting.out;
    // Only the good message is left on the server.
    EXPECT_EQ(server.MessageCount("ann"), 1u);

    // A second account on a port with no server, to produce a connection failure.
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Broken", "--server", "127.0.0.1", "--port",
                                  std::to_string(test::FreePort()), "--user", "x", "--password-stdin"},
                           "x\n")
                  .exitCode,
              0);
    // A third account on the working server, but with no password stored.
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Locked", "--server", "127.0.0.1", "--port",
                                  std::to_string(server.port()), "--user", "ann"})
                  .exitCode,
              0);  // no password stored: the check passes it over
    // One failing account makes the whole check exit 1. It prints a general error line plus one
    // line per account, prefixed with the account name.
    test::CliResult failing = test::RunCli(data, {"check"});
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_NE(failing.err.find("Error Retreiving Messages!"), std::string::npos) << failing.err;
    EXPECT_NE(failing.err.find("Broken: Cannot connect to 127.0.0.1 on port"), std::string::npos) << failing.err;
    const test::CliResult failingJson = test::RunCli(data, {"check", "--json"});
    EXPECT_EQ(failingJson.exitCode, 1);
    const auto accounts = nlohmann::json::parse(failingJson.out)["accounts"];
    // Accounts come in the order they were added: Home, Broken, Locked. Home still succeeds.
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0]["failed"], false);
    EXPECT_EQ(accounts[1]["name"], "Broken");
    EXPECT_EQ(accounts[1]["failed"], true);
    ASSERT_EQ(accounts[1]["failures"].size(), 1u);
    EXPECT_NE(accounts[1]["failures"][0].get<std::string>().find("Cannot connect"), std::string::npos);
    EXPECT_EQ(accounts[2]["name"], "Locked");
    // Locked's single failure is the password-required message.
    EXPECT_EQ(accounts[2]["failures"], nlohmann::json::array({"A password is required to access your email account."}));
}

// What the windows do to a checked message, from a script: its status in
// the archive, its deletion on the server, and a check at another level.
TEST(CliMail, MarkDeleteAndLevelOnCheckedMail)
{
    test::TempDir serverDir, data, other;
    // Three messages, the middle one holding a junk word, so rows[1] is the expected junk row.
    test::Dovecot server(serverDir.path(), {{"ann", "pw",
                                             {"From: a@example.net\r\nSubject: Lunch\r\n\r\nnoon\r\n",
                                              "From: b@example.net\r\nSubject: Offer\r\n\r\nviagra\r\n",
                                              "From: c@example.net\r\nSubject: Notes\r\n\r\nsee\r\n"}}});
    // The same account is added in two separate data folders. The level-0 run in other then leaves
    // data's archive and totals untouched.
    for (const auto* dir : {&data, &other})
        ASSERT_EQ(test::RunCli(*dir, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                      std::to_string(server.port()), "--user", "ann", "--password-stdin"},
                               "pw\n")
                      .exitCode,
                  0);

    // --level holds for one run: the settings keep their level.
    const test::CliResult levelled = test::RunCli(other, {"check", "--level", "0", "--json"});
    // At level 0, every row is good and is attributed to the level-0 step.
    ASSERT_EQ(levelled.exitCode, 0) << levelled.err;
    const nlohmann::json levelledReport = nlohmann::json::parse(levelled.out);  // outlives the loop
    for (const auto& row : levelledReport["rows"]) {
        EXPECT_EQ(row["statusCode"], 0);
        EXPECT_EQ(row["step"], "level-0");
    }
    // The stored junkLevel is still 2 after a run with --level 0.
    EXPECT_EQ(nlohmann::json::parse(test::RunCli(other, {"settings", "--json"}).out)["junkLevel"], 2);
    // Level 5 is out of range and rejected as a usage error.
    EXPECT_EQ(test::RunCli(other, {"check", "--level", "5"}).exitCode, 2);

    const test::CliResult checked = test::RunCli(data, {"check", "--json"});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    const auto rows = nlohmann::json::parse(checked.out)["rows"];
    ASSERT_EQ(rows.size(), 3u);
    // Message ids are taken from the check rows, in server order.
    const std::string lunch = rows[0]["messageId"], offer = rows[1]["messageId"], notes = rows[2]["messageId"];
    EXPECT_EQ(rows[1]["status"], "junk");

    // Marks the ordinary message as junk and read, then the junk one as clean.
    const test::CliResult marked = test::RunCli(data, {"mark", lunch, "--junk", "--read"});
    ASSERT_EQ(marked.exitCode, 0) << marked.err;
    EXPECT_EQ(test::RunCli(data, {"mark", offer, "--clean"}).exitCode, 0);
    const auto index = nlohmann::json::parse(test::RunCli(data, {"archive", "--json"}).out);
    ASSERT_EQ(index.size(), 3u);
    // Marked statuses show with a leading underscore, "_Junk" with code 3 and "_Clean" with code
    // 0. This sets them apart from the "junk" status a check assigns.
    EXPECT_EQ(index[0]["status"], "_Junk");
    EXPECT_EQ(index[0]["statusCode"], 3);
    EXPECT_EQ(index[0]["isRead"], true);
    EXPECT_EQ(index[1]["status"], "_Clean") << index[1].dump();
    EXPECT_EQ(index[1]["statusCode"], 0);
    EXPECT_EQ(index[0]["receivedIso"].get<std::string>().size(), 19u);
    // An id that is not in the archive fails with exit 1 and names the id.
    const test::CliResult unknown = test::RunCli(data, {"mark", "nothere", "--junk"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("no message with the id 'nothere'"), std::string::npos) << unknown.err;
    // --junk with --clean conflict, and a mark with no status flag says nothing to do. Both are
    // usage errors.
    EXPECT_EQ(test::RunCli(data, {"mark", lunch, "--junk", "--clean"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(data, {"mark", lunch}).exitCode, 2);

    // One stored message deleted on the server; the archive keeps it.
    const test::CliResult deleted = test::RunCli(data, {"delete", "Home", notes});
    // Deletes one message by account and id. The server loses it while the archive still lists all
    // three.
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(server.MessageCount("ann"), 2u);
    EXPECT_EQ(nlohmann::json::parse(test::RunCli(data, {"archive", "--json"}).out).size(), 3u);
    // Deleting it again fails, because the message is no longer on the server.
    const test::CliResult again = test::RunCli(data, {"delete", "Home", notes});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("is not on the server"), std::string::npos) << again.err;
    // An id the archive never stored fails before the server is asked.
    const test::CliResult unstored = test::RunCli(data, {"delete", "Home", "nothere"});
    EXPECT_EQ(unstored.exitCode, 1);
    EXPECT_NE(unstored.err.find("not stored in the archive"), std::string::npos) << unstored.err;
    // An unknown account name fails, and the server's count stays at two.
    EXPECT_EQ(test::RunCli(data, {"delete", "Nobody", lunch}).exitCode, 1);
    EXPECT_EQ(server.MessageCount("ann"), 2u);
}

TEST(CliMail, SendBuildsAndDeliversAndSendsFilesAsTheyAre)
{
    test::TempDir serverDir, data;
    // This server accepts only ann with pw, and the SMTP settings below store that same password.
    test::SmtpServer server(serverDir.path(), {"--auth-required", "--user", "ann", "--password", "pw"});
    ASSERT_EQ(test::RunCli(data, {"smtp", "--server", "127.0.0.1", "--port", std::to_string(server.port()), "--user",
                                  "ann", "--name", "Ann Smith", "--address", "ann@example.org", "--auth",
                                  "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    // The attachment is written with CRLF line ends.
    test::WriteFile(data / "notes.txt", "attached notes\r\n");
    // One recipient bare and one with a display name, plus a subject and an attachment. The body
    // comes from standard input, and its second line starts with a dot to exercise SMTP's dot
    // handling.
    test::CliResult sent = test::RunCli(data, {"send", "--to", "bob@example.org", "--cc", "Carol <carol@example.org>",
                                               "--subject", "Hello", "--attach", (data / "notes.txt").string()},
                                        "Hi Bob,\n.see the notes.\n");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    // A finished message holding a Bcc header and a line that starts with two dots.
    test::WriteFile(data / "ready.eml", "From: ann@example.org\r\nTo: dee@example.org\r\nBcc: eve@example.org\r\n"
                                        "Subject: as is\r\n\r\n..two dots\r\n");
    // --file sends the message as it is instead of building one from options.
    ASSERT_EQ(test::RunCli(data, {"send", "--file", (data / "ready.eml").string()}).exitCode, 0);
    const auto stored = server.Messages();
    ASSERT_EQ(stored.size(), 2u);
    // The display name from the settings is quoted in the From header.
    EXPECT_NE(stored[0].find("From: \"Ann Smith\" <ann@example.org>"), std::string::npos) << stored[0];
    EXPECT_NE(stored[0].find("Subject: Hello"), std::string::npos);
    EXPECT_NE(stored[0].find(".see the notes."), std::string::npos);
    EXPECT_NE(stored[0].find("filename=\"notes.txt\""), std::string::npos);
    // The CRLF on both sides pins the line exactly: it arrives with both dots.
    EXPECT_NE(stored[1].find("\r\n..two dots\r\n"), std::string::npos) << stored[1];
    // The Bcc header is not in the delivered message, yet the JSON record beside the second
    // message names eve, so she was still a recipient.
    EXPECT_EQ(stored[1].find("Bcc:"), std::string::npos);
    // An X-Mailer header with the build's project version is added even to a file sent as it is.
    EXPECT_NE(stored[1].find("X-Mailer: Brimwell v" BRIMWELL_PROJECT_VERSION), std::string::npos);
    EXPECT_NE(test::ReadFile(server.outdir() / "2.json").find("eve@example.org"), std::string::npos);

    // serverDir has never been given SMTP settings, so sending from it fails with exit 1.
    test::CliResult noSmtp = test::RunCli(serverDir, {"send", "--to", "x@y.z", "--subject", "s"}, "");
    EXPECT_EQ(noSmtp.exitCode, 1);
}

// What the user typed arrives as typed, whatever the script: ISO-8859-1 where
// it holds the text, UTF-8 otherwise, and never 8-bit bytes or over-long
// lines under "7bit".
TEST(CliMail, SentTextArrivesAsTyped)
{
    // Each case holds a label for SCOPED_TRACE, the subject and body typed, and the charset the
    // reader must see.
    struct Case {
        const char* what;
        std::string subject, body, charSet;
    };
    // At 1500 characters, this line is longer than the 998 a mail line may hold.
    const std::string longLine(1500, 'x');
    // Text that fits Latin-1, including plain ASCII, is expected as iso-8859-1. Any character
    // outside it, such as the euro sign, curly quotes, Polish letters or an emoji, is expected as
    // utf-8.
    const std::vector<Case> cases = {
        {"Latin-1", "Gr\u00fc\u00dfe aus K\u00f6ln, caf\u00e9", "Gr\u00fc\u00dfe,\nsee you at the caf\u00e9.\n", "iso-8859-1"},
        {"Windows-1252 only", "\u201eQuoted\u201c \u20ac5 \u2026 done", "It costs \u20ac5 \u2013 \u201cso\u201d\u2026\n", "utf-8"},
        {"Polish", "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144", "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144\n", "utf-8"},
        {"Cyrillic", "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! \u042d\u0442\u043e \u0434\u043b\u0438\u043d\u043d\u0430\u044f \u0442\u0435\u043c\u0430 \u043f\u0438\u0441\u044c\u043c\u0430",
         "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\n", "utf-8"},
        {"Greek", "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u03ba\u03cc\u03c3\u03bc\u03b5", "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1\n", "utf-8"},
        {"emoji", "Hi \U0001F642 there", "Smile \U0001F642\n", "utf-8"},
        {"long ASCII line", "Plain", "short\n" + longLine + "\nend\n", "iso-8859-1"},
        {"long Polish line", "\u017c", std::string(1200, 'a') + "\u017c\n", "utf-8"},
    };
    // One server serves all cases, so message i is stored as received(i + 1), and the cases must
    // be sent in order.
    SendSetup setup;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const test::CliResult sent =
            test::RunCli(setup.data, {"send", "--to", "Bob <bob@example.org>", "--subject", c.subject}, c.body);
        ASSERT_EQ(sent.exitCode, 0) << sent.err;
        const std::string raw = test::ReadFile(setup.received(static_cast<int>(i) + 1));
        // No raw line of the stored message may exceed 998 characters, the limit on a mail line.
        for (const std::string& line : SplitLines(raw))
            EXPECT_LE(line.size(), 998u);
        const nlohmann::json mail = readAsMailReader(setup.received(static_cast<int>(i) + 1));
        // A null value means the script failed. The raw message is printed to help.
        ASSERT_TRUE(mail.is_object()) << raw;
        EXPECT_EQ(mail["subject"], c.subject) << raw;
        EXPECT_TRUE(mail["defects"].empty()) << mail["defects"].dump();
        ASSERT_EQ(mail["parts"].size(), 1u);
        const auto& part = mail["parts"][0];
        EXPECT_EQ(part["charset"], c.charSet);
        // With a signed char, bytes of 0x80 and above are negative, so this holds only for pure
        // ASCII bodies.
        const bool ascii = std::all_of(c.body.begin(), c.body.end(), [](char ch) { return ch > 0; });
        // Non-ASCII text, or a body over 1000 bytes, must not be labelled 7bit.
        if (!ascii || c.body.size() > 1000) {
            EXPECT_NE(part["encoding"], "7bit") << raw.substr(0, 600);
        }
        // In its charset, line for line what was typed.
        const std::string typed = c.charSet == "utf-8" ? c.body : StoredText(c.body);
        // UTF-8 cases compare the typed bytes directly, while the others compare against
        // StoredText of the body. Every body ends in "\n", and dropping that last byte matches
        // linesOf's removal of one trailing LF. For example, "short\n…\nend\n" is compared up to
        // "end".
        EXPECT_EQ(hexOf(linesOf(part["data"])), hexOf(typed.substr(0, typed.size() - 1))) << raw.substr(0, 600);
    }
}

TEST(CliMail, AttachmentsArriveByteForByteUnderTheirNames)
{
    // Uses SendSetup's unauthenticated server. This test's single send is stored as received(1).
    SendSetup setup;
    std::string binary;
    // Every byte value from 0 to 255 once, in order.
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    struct File {
        std::string name;  // UTF-8, as typed
        std::string bytes;
        // The transfer encoding the reader must report for this file.
        const char* encoding;
    };
    // Only CRLF-ended ASCII without a long line stays 7bit. LF-only text, a missing last line end,
    // 8-bit bytes, all 256 byte values, and a 5000-character line are each expected as base64.
    const std::vector<File> files = {
        {"notes.txt", "plain ASCII text\nwith LF line ends\n", "base64"},
        {"crlf.txt", "ASCII text\r\nwith CR LF line ends\r\n", "7bit"},
        {"no-end.txt", "ASCII text\r\nwithout a last line end", "base64"},
        {"caf\u00e9.bin", binary, "base64"},
        {"Za\u017c\u00f3\u0142\u0107.txt", "8-bit text: \xe9t\xe9 \xfc" "ber\r\n", "base64"},
        {"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 \u0434\u043b\u0438\u043d\u043d\u043e\u0435 \u0438\u043c\u044f \u0444\u0430\u0439\u043b\u0430.txt", std::string(5000, 'y') + "\r\n", "base64"},
    };
    // One --attach per file is appended, in list order, which is the part order checked below.
    std::vector<std::string> args = {"send", "--to", "bob@example.org", "--subject", "Files"};
    for (const auto& f : files) {
        // Each file is written into the data folder under its UTF-8 name.
        test::WriteFile(setup.data.path() / f.name, f.bytes);
        args.push_back("--attach");
        args.push_back((setup.data.path() / f.name).string());
    }
    const test::CliResult sent = test::RunCli(setup.data, args, "See the files.\n");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const nlohmann::json mail = readAsMailReader(setup.received(1));
    ASSERT_TRUE(mail.is_object());
    EXPECT_TRUE(mail["defects"].empty()) << mail["defects"].dump();
    // One body part, then one part per attachment.
    ASSERT_EQ(mail["parts"].size(), files.size() + 1);
    // The body reads back without its final newline, because of linesOf.
    EXPECT_EQ(linesOf(mail["parts"][0]["data"]), "See the files.");
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        const auto& part = mail["parts"][i + 1];
        EXPECT_EQ(part["filename"], files[i].name);
        EXPECT_EQ(part["type"], "application/octet-stream");
        EXPECT_EQ(part["encoding"], files[i].encoding);
        // The data is compared as hex of the exact bytes, so LF-only text must not have been
        // turned into CRLF.
        EXPECT_EQ(part["data"], hexOf(files[i].bytes));
    }
}

TEST(CliMail, SendOptionsAreCheckedBeforeConnecting)
{
    SendSetup setup;
    // A send without --subject is allowed and arrives with an empty subject.
    const test::CliResult noSubject = test::RunCli(setup.data, {"send", "--to", "bob@example.org"}, "Hi\n");
    ASSERT_EQ(noSubject.exitCode, 0) << noSubject.err;
    const nlohmann::json mail = readAsMailReader(setup.received(1));
    ASSERT_TRUE(mail.is_object());
    EXPECT_EQ(mail["subject"], "");
    EXPECT_EQ(mail["to"], "bob@example.org");

    // No recipient; an address with no domain; a Cc whose address has no domain; a Cc with a space
    // before the at sign; and --file combined with --to. Each must be a usage error.
    const std::vector<std::vector<std::string>> refused = {
        {"send", "--subject", "no recipient"},
        {"send", "--to", "bob"},
        {"send", "--to", "bob@example.org", "--cc", "Carol <carol>"},
        {"send", "--to", "bob@example.org", "--cc", "two words@example.org"},
        {"send", "--file", "x.eml", "--to", "bob@example.org"},
    };
    for (const auto& args : refused) {
        const test::CliResult r = test::RunCli(setup.data, args, "Hi\n");
        EXPECT_EQ(r.exitCode, 2) << args.back() << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // Only the first, valid message arrived; none of the refused sends reached the server.
    EXPECT_EQ(setup.server.Messages().size(), 1u) << "nothing else reached the server";
}

}  // namespace
}  // namespace brimwell

namespace brimwell {
namespace {

// A POP3 server that says +OK to everything and records every line it is
// sent, over any number of connections, until destroyed.
class RecordingPop3Server {
public:
    // Binds to the loopback address with port 0, as sin_port is zeroed by value-initialisation, so
    // the system picks a free port. getsockname then reads that port back.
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
        // port_ is set before the thread starts, and the thread is started last, after the socket
        // is listening.
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingPop3Server()
    {
        // The flag is set before join. Both serve and talk poll in 50 ms steps and recheck it, so
        // join returns within about one step once the loops see it.
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }
    int port() const { return port_; }
    // Moves out every line recorded so far and leaves the list empty, so each step of a test sees
    // only its own lines.
    std::vector<std::string> TakeReceived()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::exchange(received_, {});
    }

private:
    // The 50 ms poll on the listening socket keeps the stop flag checked while no client comes.
    // Each connection is served to its end before the next accept.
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
    // Sends the greeting first. send uses MSG_NOSIGNAL so a client that already closed raises no
    // SIGPIPE, and (void)! discards the result.
    void talk(int fd)
    {
        (void)!::send(fd, "+OK ready\r\n", 11, MSG_NOSIGNAL);
        std::string pending;
        char buf[4096];
        while (!stop_) {
            pollfd q{fd, POLLIN, 0};
            // A zero return is a timeout and rechecks the stop flag. Readable data, or a closed
            // peer, goes on to recv.
            if (::poll(&q, 1, 50) == 0)
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // recv returns 0 when the client closed and a negative value on error; either ends
            // this connection.
            if (n <= 0)
                break;
            pending.append(buf, static_cast<std::size_t>(n));
            // Handles several lines from one read. A partial line stays in pending until its CRLF
            // arrives.
            for (auto nl = pending.find("\r\n"); nl != std::string::npos; nl = pending.find("\r\n")) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 2);
                {
                    // The lock is needed because TakeReceived runs on the test's thread while this
                    // thread appends.
                    std::lock_guard<std::mutex> guard(mutex_);
                    received_.push_back(line);
                }
                // STAT gets "+OK 0 0", an empty mailbox, and every other line gets a bare "+OK".
                const std::string answer = line == "STAT" ? "+OK 0 0\r\n" : "+OK\r\n";
                (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
        ::close(fd);
    }

    int listenFd_ = -1;
    int port_ = 0;
    // Atomic because the destructor writes it on the test thread while the server thread reads it.
    std::atomic<bool> stop_{false};
    // Guards received_ only.
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

// True if any recorded line is a POP3 PASS command, the line that carries the password.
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
    // This server speaks only plain TCP, so any PASS it records was sent in the clear.
    RecordingPop3Server server;
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Plain", "--server", "127.0.0.1", "--port",
                                  std::to_string(server.port()), "--user", "ann", "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    // The control: a plain account does log on through this server.
    test::RunCli(data, {"check"});
    // The exit code of the check is not tested, only that the plain account did send its password
    // here.
    ASSERT_TRUE(sentPassword(server.TakeReceived()));

    // From now on the account is TLS. Against this plain server, an intact TLS account cannot
    // reach the point of sending PASS.
    ASSERT_EQ(test::RunCli(data, {"account", "edit", "Plain", "--tls"}).exitCode, 0);
    const std::string whole = test::ReadFile(data / "brimwell.dat");
    const std::size_t accountAt = whole.find("Plain") - 4;  // its name's length comes first
    // Every cut inside the account record; cuts in the SMTP block after it
    // are covered where the file's reader is tested.
    const std::size_t accountBytes = 10 + 5 + 5 + 14 + 8 + 7 + 4 + 5;
    // The whole cut range must lie inside the file, or the substr calls would not reach every
    // position.
    ASSERT_LE(accountAt + accountBytes, whole.size());
    for (std::size_t cut = accountAt; cut <= accountAt + accountBytes; ++cut) {
        // Writes the file truncated at this cut before each check.
        test::WriteFile(data / "brimwell.dat", whole.substr(0, cut));
        test::CliResult r = test::RunCli(data, {"check"});
        EXPECT_EQ(r.exitCode, 1) << "cut at " << cut;
        // Each cut must stop the check with the configuration error and exit 1.
        EXPECT_NE(r.err.find("Error reading configuration data."), std::string::npos) << r.err;
        // TakeReceived also clears the log, so each cut is judged only by its own connection.
        EXPECT_FALSE(sentPassword(server.TakeReceived())) << "cut at " << cut;
        // The truncated file is left as it was, and a copy of it is saved with the .damaged
        // suffix.
        EXPECT_EQ(test::ReadFile(data / "brimwell.dat"), whole.substr(0, cut)) << "cut at " << cut;
        EXPECT_EQ(test::ReadFile(data / "brimwell.dat.damaged"), whole.substr(0, cut)) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace brimwell
