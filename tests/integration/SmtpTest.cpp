// The SMTP client against aiosmtpd, and against a scripted server for NTLM
// and odd replies.
#include "Servers.h"
#include "mail/Digest.h"
#include "mail/Encoder.h"
#include "mail/Smtp.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ntlm.h>

#include <cstring>

namespace brimwell {
namespace {

// The default text has a line starting with a dot and a line that is a lone dot, which would end
// DATA unless stuffed. The tests check that these arrive unchanged.
std::unique_ptr<TclMailMessage> letter(const std::string& text = "Hello Bob,\r\n.a line with a dot\r\n.\r\nbye")
{
    auto m = std::make_unique<TclMailMessage>();
    m->BuildMessage(text, "", {}, {});
    m->From = "Ann Smith <ann@example.org>";
    m->ToList = {"Bob <bob@example.org>"};
    m->CCList = {"carol@example.org"};
    // The Bcc recipient must get the message in the envelope but must not appear in its header.
    m->BCCList = {"hidden@example.org"};
    m->Subject = "Meeting";
    m->Changed();
    return m;
}

class SmtpAiosmtpd : public testing::Test {
protected:
    // Connects by "localhost", the name the test certificates are issued for. Every command line
    // the client sends is logged into sent_ for the checks.
    TclSmtp client(const test::SmtpServer& server)
    {
        TclSmtp c;
        c.Server = "localhost";
        c.Port = server.port();
        c.TimeOut = 5000;
        c.OnSendCommand = [this](const std::string& line) { sent_.push_back(line); };
        return c;
    }
    bool wasSent(const std::string& line) const
    {
        return std::find(sent_.begin(), sent_.end(), line) != sent_.end();
    }
    test::TempDir dir_;
    std::vector<std::string> sent_;
};

TEST_F(SmtpAiosmtpd, HeloWithoutLoginDeliversTheMessageAsBuilt)
{
    test::SmtpServer server(dir_.path(), {});
    TclSmtp c = client(server);
    c.UseEHLO = false;
    auto m = letter();
    c.Open();
    c.Send(*m);
    c.Close();
    // With UseEHLO off, the very first command is HELO.
    EXPECT_TRUE(sent_[0].rfind("HELO ", 0) == 0);
    EXPECT_FALSE(wasSent("AUTH LOGIN"));
    EXPECT_TRUE(wasSent("MAIL FROM: <ann@example.org>"));
    EXPECT_TRUE(wasSent("RCPT TO: <bob@example.org>"));
    EXPECT_TRUE(wasSent("RCPT TO: <hidden@example.org>")) << "Bcc recipients get the message";

    const auto stored = server.Messages();
    ASSERT_EQ(stored.size(), 1u);
    std::string sent;
    // MessageSource is rebuilt after Send, so it includes the headers Send added, for example
    // X-Mailer and Message-ID.
    for (const auto& line : m->MessageSource())
        sent += line + "\r\n";
    EXPECT_EQ(stored[0], sent) << "the server has exactly the lines sent, dots included";
    EXPECT_NE(sent.find("X-Mailer: Brimwell v" BRIMWELL_PROJECT_VERSION "\r\n"), std::string::npos);
    EXPECT_NE(sent.find("Message-ID: <"), std::string::npos);
    EXPECT_EQ(sent.find("hidden@example.org"), std::string::npos) << "the Bcc field is removed";
    EXPECT_NE(sent.find("\r\n.a line with a dot\r\n.\r\n"), std::string::npos);
    const auto envelope = nlohmann::json::parse(test::ReadFile(server.outdir() / "1.json"));
    // Three envelope recipients: To, Cc and the stripped Bcc.
    EXPECT_EQ(envelope["rcpt_tos"].size(), 3u);
}

TEST_F(SmtpAiosmtpd, EhloWithAuthLoginAndTwoSends)
{
    test::SmtpServer server(dir_.path(), {"--auth-required", "--user", "ann", "--password", "pw"});
    TclSmtp c = client(server);
    c.UserName = "ann";
    c.Password = "pw";
    auto m = letter();
    c.Open();
    EXPECT_FALSE(c.AuthMechanisms().empty());
    c.Send(*m);
    c.Send(*m);
    c.Close();
    EXPECT_TRUE(wasSent("AUTH LOGIN"));
    // The command log must not show the password's Base64 line, even though it went to the server.
    EXPECT_FALSE(wasSent(Base64Line("pw"))) << "the password is not shown";
    const auto stored = server.Messages();
    ASSERT_EQ(stored.size(), 2u);
    // Sending the same message twice must not add a second X-Mailer or Message-ID, which the
    // counts below check.
    EXPECT_EQ(stored[0], stored[1]);
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto at = stored[1].find(what); at != std::string::npos; at = stored[1].find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("X-Mailer:"), 1u);
    EXPECT_EQ(count("Message-ID:"), 1u);
    const auto envelope = nlohmann::json::parse(test::ReadFile(server.outdir() / "1.json"));
    EXPECT_TRUE(envelope["auth"].get<bool>());
}

TEST_F(SmtpAiosmtpd, StartTlsThenEhloAgainAndCramMd5)
{
    test::TestCertificates certs(dir_.path());
    test::SmtpServer server(dir_.path(), {"--cert", certs.serverCert.string(), "--key", certs.serverKey.string(),
                                          "--auth-required", "--user", "ann", "--password", "pw"});
    TclSmtp c = client(server);
    c.UseTLS = ctExplicit;
    c.UseSPA = true;
    c.UserName = "ann";
    c.Password = "pw";
    c.CAFile = certs.caCert.string();
    bool verified = false;
    c.OnVerifyServer = [&](const ServerCertificate&, bool& ok) { verified = ok; };
    auto m = letter();
    c.Open();
    c.Send(*m);
    c.Close();
    EXPECT_TRUE(verified);
    std::vector<std::string> greetings;
    // EHLO lines carry a host name, so they are reduced to "EHLO" to compare the command order
    // alone.
    for (const auto& s : sent_)
        if (s.rfind("EHLO ", 0) == 0 || s == "STARTTLS" || s.rfind("AUTH", 0) == 0)
            greetings.push_back(s.substr(0, s.find(' ')) == "EHLO" ? "EHLO" : s);
    // After STARTTLS the client greets again before logging on. With UseSPA it chooses CRAM-MD5.
    EXPECT_EQ(greetings, (std::vector<std::string>{"EHLO", "STARTTLS", "EHLO", "AUTH CRAM-MD5"}));
    EXPECT_EQ(server.Messages().size(), 1u);
}

// "Use TLS / SSL" on a port where TLS usually starts at once: a server that
// greets in plain text there is a STARTTLS server, and the session goes on
// with STARTTLS; one that speaks TLS at once keeps doing so; one without
// either is refused before anything is sent in the clear.
TEST_F(SmtpAiosmtpd, AutomaticTlsOnAnotherPortFallsBackToStartTls)
{
    test::TestCertificates certs(dir_.path());
    const std::vector<std::string> tls = {"--cert", certs.serverCert.string(), "--key", certs.serverKey.string(),
                                          "--auth-required", "--user", "ann", "--password", "pw"};
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool opens;
        TclTlsInUse inUse;
        std::vector<std::string> commands;  // up to the log-on
    };
    std::vector<std::string> implicit = tls;
    implicit.push_back("--implicit-tls");
    const std::vector<Case> cases{
        {"STARTTLS server", tls, true, TclTlsInUse::StartTls, {"EHLO", "STARTTLS", "EHLO", "AUTH CRAM-MD5"}},
        {"TLS at once", implicit, true, TclTlsInUse::FromTheStart, {"EHLO", "AUTH CRAM-MD5"}},
        {"no TLS at all", {"--auth-required", "--user", "ann", "--password", "pw"}, false, TclTlsInUse::None,
         {"EHLO", "STARTTLS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent_.clear();
        test::TempDir out;
        test::SmtpServer server(out.path(), c.options);
        // The free port must be one where automatic TLS first tries TLS at once. Otherwise the
        // cases would not test the fallback.
        ASSERT_FALSE(TclSmtp::startsTlsOnPort(server.port()));
        TclSmtp smtp = client(server);
        smtp.UseTLS = ctAutomatic;
        smtp.UseSPA = true;
        smtp.UserName = "ann";
        smtp.Password = "pw";
        smtp.CAFile = certs.caCert.string();
        if (c.opens) {
            smtp.Open();
            EXPECT_EQ(smtp.TlsInUse(), c.inUse);
            auto m = letter();
            smtp.Send(*m);
            smtp.Close();
            EXPECT_EQ(server.Messages().size(), 1u);
        } else {
            // The server offers no STARTTLS, so the client stops after asking for it and never
            // logs on in the clear.
            EXPECT_THROW(smtp.Open(), EclSocketError);
            EXPECT_FALSE(smtp.Active());
        }
        std::vector<std::string> greetings;
        for (const auto& s : sent_)
            if (s.rfind("EHLO ", 0) == 0 || s == "STARTTLS" || s.rfind("AUTH", 0) == 0)
                greetings.push_back(s.substr(0, s.find(' ')) == "EHLO" ? "EHLO" : s);
        EXPECT_EQ(greetings, c.commands);
    }
}

TEST_F(SmtpAiosmtpd, PlainOnlyServerStillGetsLogin)
{
    test::SmtpServer server(dir_.path(), {"--plain-only", "--user", "ann", "--password", "pw"});
    TclSmtp c = client(server);
    c.UserName = "ann";
    c.Password = "pw";
    try {
        c.Open();
        FAIL() << "the server took a mechanism it does not offer";
    } catch (const EclSocketError& e) {
        // The server offers only PLAIN. The client still tries LOGIN, and the server's 504 is
        // raised.
        EXPECT_EQ(e.ErrorCode(), 504) << e.what();
    }
    EXPECT_EQ(c.AuthMechanisms(), std::vector<std::string>{"PLAIN"});
    EXPECT_TRUE(wasSent("AUTH LOGIN"));
    EXPECT_FALSE(wasSent("AUTH PLAIN"));
}

TEST_F(SmtpAiosmtpd, RefusedRecipientAndLoginThatHeloSkips)
{
    // bob is refused at RCPT TO; the 550 is both thrown and kept as LastResponseCode.
    test::SmtpServer server(dir_.path(), {"--refuse", "bob@example.org"});
    TclSmtp c = client(server);
    auto m = letter();
    c.Open();
    try {
        c.Send(*m);
        FAIL() << "a refused recipient was ignored";
    } catch (const EclSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 550);
        EXPECT_NE(std::string(e.what()).find("no such user"), std::string::npos) << e.what();
    }
    EXPECT_EQ(c.LastResponseCode(), 550);
    c.Close();
    EXPECT_TRUE(server.Messages().empty());

    test::TempDir other;
    test::SmtpServer guarded(other.path(), {"--auth-required", "--user", "ann", "--password", "pw"});
    TclSmtp helo = client(guarded);
    // With HELO there is no AUTH, even with a user name set. The server's demand for a log-on only
    // shows at MAIL FROM as 530.
    helo.UseEHLO = false;
    helo.UserName = "ann";
    helo.Password = "pw";
    helo.Open();
    try {
        helo.Send(*m);
        FAIL();
    } catch (const EclSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 530) << "the refusal shows at MAIL";
    }
    helo.Close();
}

TEST_F(SmtpAiosmtpd, LocalFailures)
{
    test::SmtpServer server(dir_.path(), {});
    TclSmtp c = client(server);
    c.Open();
    TclMailMessage noRecipients;
    noRecipients.BuildMessage("x", "", {}, {});
    try {
        c.Send(noRecipients);
        FAIL();
    } catch (const EclSocketError& e) {
        // A local check: error code -1 marks a failure raised by the client, not by a server
        // reply.
        EXPECT_STREQ(e.what(), "The recipient list is empty");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    c.Close();  // a failed send leaves its transaction open: the caller starts afresh
    c.BatchSize = 100;
    c.Open();
    // A 98-character body line with BatchSize 100 is refused by the client before DATA is ever
    // sent.
    auto longLine = letter(std::string(98, 'x'));
    try {
        c.Send(*longLine);
        FAIL();
    } catch (const EclSocketError& e) {
        EXPECT_STREQ(e.what(), "The data line length must be lower or equal to BatchSize");
    }
    EXPECT_FALSE(std::find(sent_.begin(), sent_.end(), "DATA") != sent_.end()) << "refused before DATA";
    c.Close();
}

using Step = test::ScriptedServer::Step;

Step reply(std::string text)
{
    Step s;
    s.reply = std::move(text);
    return s;
}

// Automatic TLS: STARTTLS on the plain and submission ports (a submission
// server refuses a TLS handshake at connect), TLS at once everywhere else.
TEST(SmtpFaults, AutomaticTlsStartsWithStartTlsOnPorts25And587)
{
    // Pairs of port and whether automatic TLS starts with STARTTLS there.
    const std::pair<int, bool> ports[] = {{25, true}, {587, true}, {465, false}, {2525, false}, {110, false}};
    for (const auto& [port, startTls] : ports)
        EXPECT_EQ(TclSmtp::startsTlsOnPort(port), startTls) << port;
}

TEST(SmtpFaults, EhloExtensionsAnd530)
{
    // The script, in order: greeting, EHLO reply, the two LOGIN prompts, success, and QUIT's
    // reply.
    test::ScriptedServer server({reply("220 hi\r\n"),
                                 reply("250-mail.example\r\n250-SIZE 1000\r\n250 AUTH=LOGIN CRAM-MD5\r\n"),
                                 reply("334 VXNlcm5hbWU6\r\n"), reply("334 UGFzc3dvcmQ6\r\n"), reply("235 ok\r\n"),
                                 reply("221 bye\r\n")});
    TclSmtp c;
    c.Server = "127.0.0.1";
    c.Port = server.port();
    c.UserName = "ann";
    c.Password = "pw";
    c.Open();
    // The first EHLO line (the server's name) is not an extension. AUTH=LOGIN CRAM-MD5 still
    // yields the mechanism list.
    EXPECT_EQ(c.Extensions(), (std::vector<std::string>{"SIZE 1000", "AUTH=LOGIN CRAM-MD5"}));
    EXPECT_EQ(c.AuthMechanisms(), (std::vector<std::string>{"LOGIN", "CRAM-MD5"}));
    c.Close();
    const auto received = server.Received();
    // Five lines: EHLO, AUTH LOGIN, user name, password, QUIT.
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[1], "AUTH LOGIN");
    EXPECT_EQ(received[2], Base64Line("ann"));
    EXPECT_EQ(received[3], Base64Line("pw"));

    // EHLO is answered with 530 and the client carries on. The AUTH that follows gets the second
    // 530, and that one is thrown.
    test::ScriptedServer refusing({reply("220 hi\r\n"), reply("530 must use TLS first\r\n"),
                                   reply("530 must use TLS first\r\n")});
    TclSmtp d;
    d.Server = "127.0.0.1";
    d.Port = refusing.port();
    d.UserName = "ann";
    d.Password = "pw";
    try {
        d.Open();  // EHLO's 530 is accepted; the next command shows it
        FAIL();
    } catch (const EclSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 530);
    }
}

TEST(SmtpFaults, NtlmLogOnWhenOffered)
{
    tSmbNtlmAuthChallenge challenge;
    std::memset(&challenge, 0, sizeof challenge);
    std::memcpy(challenge.ident, "NTLMSSP", 8);
    challenge.msgType = 2;
    challenge.uDomain.offset = 48;
    std::memcpy(challenge.challengeData, "abcdefgh", 8);
    // The first 48 bytes of the struct, with the domain offset set to 48, form a challenge with an
    // empty domain.
    const std::string type2(reinterpret_cast<const char*>(&challenge), 48);
    Step answer;
    // Builds the response the library would make for ann/pw against this challenge. It accepts the
    // client's line only if its decoded bytes match.
    answer.answer = [&](const std::string& line) {
        tSmbNtlmAuthResponse expected;
        buildSmbNtlmAuthResponse_noatsplit(&challenge, &expected, "ann", "pw");
        const std::string want(reinterpret_cast<const char*>(&expected), SmbLength(&expected));
        return DecodeBase64(line) == want ? std::string("235 welcome\r\n") : std::string("535 no\r\n");
    };
    // After AUTH NTLM the empty 334 asks for the first message; the challenge is then sent in
    // reply to it.
    test::ScriptedServer server({reply("220 hi\r\n"), reply("250-x\r\n250 AUTH NTLM LOGIN\r\n"), reply("334 \r\n"),
                                 reply("334 " + Base64Line(type2) + "\r\n"), answer, reply("221 bye\r\n")});
    TclSmtp c;
    c.Server = "127.0.0.1";
    c.Port = server.port();
    c.UseSPA = true;
    c.UserName = "ann";
    c.Password = "pw";
    c.Open();
    c.Close();
    const auto received = server.Received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[1], "AUTH NTLM");
}

TEST(SmtpFaults, MessageIdsAreUnique)
{
    const std::string a = TclSmtp::GenerateMessageID(), b = TclSmtp::GenerateMessageID();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.front(), '<');
    EXPECT_EQ(a.back(), '>');
    EXPECT_NE(a.find('@'), std::string::npos);
    // A continuation line ("250-") and a non-numeric line give 0. Only a final line gives its
    // code.
    EXPECT_EQ(TclSmtp::ReplyCodeOf("250-more"), 0);
    EXPECT_EQ(TclSmtp::ReplyCodeOf("250 done"), 250);
    EXPECT_EQ(TclSmtp::ReplyCodeOf("abc"), 0);
}

}  // namespace
}  // namespace brimwell
