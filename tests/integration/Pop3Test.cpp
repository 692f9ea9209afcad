// The POP3 client against Dovecot, and against a scripted server for faults.
#include "Servers.h"
#include "mail/Digest.h"
#include "mail/Encoder.h"
#include "mail/Pop3.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <ntlm.h>

#include <cstring>

namespace brimwell {
namespace {

// A single-part message whose text needs no dot-stuffing, used as message 1 of both mailboxes.
const std::string kPlain = "From: Ann <ann@example.org>\r\nSubject: First\r\n\r\nHello there.\r\n";
// Body lines that start with a dot or look like "+OK" and "-ERR" status lines, so a retrieval
// shows whether dot-stuffing is undone and whether such lines stay message data.
const std::string kDots =
    "From: Bob <bob@example.org>\r\nSubject: Dots\r\n\r\nbefore\r\n.\r\n..\r\n.leading dot\r\n+OK in the body\r\n-ERR too\r\nafter\r\n";
// One 30000-character body line; the retrieval test checks that it arrives as a single line of
// exactly that length.
const std::string kLast = "From: Cy <cy@example.org>\r\nSubject: Third\r\n\r\n" + std::string(30000, 'x') + "\r\n";

// The whole suite shares one Dovecot server with two mailboxes holding the same three messages.
// Only the deletion test uses "del", so every other test still finds three messages in "ann"
// whatever order the tests run in.
class Pop3Dovecot : public testing::Test {
protected:
    // Runs once before the first test; the directory is created before the server because the
    // server is given its path.
    static void SetUpTestSuite()
    {
        dir_ = new test::TempDir();
        server_ = new test::Dovecot(dir_->path(), {{"ann", "s3cret", {kPlain, kDots, kLast}},
                                                   {"del", "pw", {kPlain, kDots, kLast}}});
    }
    // Deletes in the reverse order of creation, so the server goes before the directory it lives
    // in.
    static void TearDownTestSuite()
    {
        delete server_;
        delete dir_;
    }

    // Every client is set to trust the test server's own CA file, so certificate checks pass
    // against "localhost". Each command line the client sends is appended to this fixture's sent_,
    // which tests compare against the expected dialogue.
    TclPop3 client(const std::string& user = "ann", const std::string& password = "s3cret")
    {
        TclPop3 c;
        c.Server = "localhost";
        c.Port = server_->port();
        c.UserName = user;
        c.Password = password;
        c.CAFile = server_->certificates().caCert.string();
        c.TimeOut = 5000;
        // The lambda captures this, so a client must not be used after its fixture is gone.
        c.OnSendCommand = [this](const std::string& line) { sent_.push_back(line); };
        return c;
    }

    static test::TempDir* dir_;
    static test::Dovecot* server_;
    std::vector<std::string> sent_;
};
test::TempDir* Pop3Dovecot::dir_ = nullptr;
test::Dovecot* Pop3Dovecot::server_ = nullptr;

// The client counts messages from zero and the server from one. GetSize(0) is the size of kPlain,
// Retrieve(1) fetches kDots, and ids[1] carries server number 2.
TEST_F(Pop3Dovecot, LogOnCountListRetrieve)
{
    TclPop3 c = client();
    c.Open();
    EXPECT_FALSE(c.TimeStamp().empty());
    // The timestamp keeps its angle brackets, as in the greeting.
    EXPECT_EQ(c.TimeStamp().front(), '<');
    EXPECT_EQ(c.TimeStamp().back(), '>');
    EXPECT_EQ(c.GetMessageCount(), 3);
    EXPECT_EQ(c.GetSize(0), static_cast<int>(kPlain.size()));
    const auto ids = c.GetUIDList();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(c.GetUID(1), ids[1].id);
    EXPECT_EQ(ids[1].number, 2);
    TclMailMessage m;
    c.Retrieve(1, m);
    EXPECT_EQ(m.Subject, "Dots");
    // On the wire "." came as "..", ".." as "...": both arrive as stored.
    const Lines expected = {"From: Bob <bob@example.org>", "Subject: Dots", "", "before", ".", "..",
                            ".leading dot", "+OK in the body", "-ERR too", "after"};
    EXPECT_EQ(c.ResponseLines(), expected) << "dot-stuffing undone; status-looking lines are data";
    c.Retrieve(2, m);
    EXPECT_EQ(c.ResponseLines().back().size(), 30000u);
    c.Close();
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(sent_.front(), "USER ann");
    // The log masks the password, even though the real one went to the server.
    EXPECT_EQ(sent_[1], "PASS ***") << "the password is never shown";
    EXPECT_EQ(sent_.back(), "QUIT");
}

// Delete(0) marks the first message. sent_ is cleared after it, so the check that follows proves
// the count of 2 came from the client's cache. Only Close commits the deletion, which the second
// session and the server's own count both show.
TEST_F(Pop3Dovecot, DeleteIsCountedAndReallyGone)
{
    TclPop3 c = client("del", "pw");
    c.Open();
    EXPECT_EQ(c.GetMessageCount(), 3);
    c.Delete(0);
    sent_.clear();
    EXPECT_EQ(c.GetMessageCount(), 2) << "from the cache";
    EXPECT_TRUE(sent_.empty()) << "no STAT was sent";
    c.Close();
    TclPop3 again = client("del", "pw");
    again.Open();
    EXPECT_EQ(again.GetMessageCount(), 2);
    again.Close();
    EXPECT_EQ(server_->MessageCount("del"), 2u);
}

// With UseSPA Dovecot is logged on to by CRAM-MD5. The loop then connects twice: ctExplicit on the
// plain port upgrades with STLS as the first command, and ctAutomatic on the TLS port starts
// encrypted with no STLS. The hook only records the flag it is handed, so wasVerified is the
// client's own verdict, and verifications ends at 2, one call per connection.
TEST_F(Pop3Dovecot, CramMd5AndTls)
{
    TclPop3 spa = client();
    spa.UseSPA = true;
    spa.Open();
    EXPECT_EQ(spa.GetMessageCount(), 3);
    spa.Close();
    EXPECT_NE(std::find(sent_.begin(), sent_.end(), "AUTH CRAM-MD5"), sent_.end());

    int verifications = 0;
    bool wasVerified = false;
    for (auto [port, mode] : {std::pair{server_->port(), ctExplicit}, std::pair{server_->tlsPort(), ctAutomatic}}) {
        TclPop3 tls = client();
        tls.Port = port;
        tls.UseTLS = mode;
        tls.OnVerifyServer = [&](const ServerCertificate&, bool& verified) {
            ++verifications;
            wasVerified = verified;
        };
        sent_.clear();
        tls.Open();
        EXPECT_EQ(tls.GetMessageCount(), 3);
        tls.Close();
        EXPECT_TRUE(wasVerified);
        EXPECT_EQ(sent_.front() == "STLS", port == server_->port()) << "STLS only on the plain port";
    }
    EXPECT_EQ(verifications, 2);
}

TEST_F(Pop3Dovecot, CertificateForAnotherNameIsRefusedUnlessAccepted)
{
    TclPop3 c = client();
    c.Server = "127.0.0.1";  // the certificate names localhost only
    c.Port = server_->tlsPort();
    c.UseTLS = ctImplicit;
    std::string status;
    c.OnVerifyServer = [&](const ServerCertificate& cert, bool&) { status = cert.statusText; };
    try {
        c.Open();
        FAIL() << "an unverified server was accepted";
    } catch (const EclSocketError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be trusted"), std::string::npos) << e.what();
        EXPECT_EQ(e.what(), status);
    }
    EXPECT_FALSE(c.Active());
    c.OnVerifyServer = [](const ServerCertificate& cert, bool& verified) {
        EXPECT_EQ(cert.sha256.size(), 95u);
        verified = true;  // the user accepted it
    };
    c.Open();
    EXPECT_EQ(c.GetMessageCount(), 3);
    c.Close();
}

// This server runs with only "plain apop" mechanisms, so with UseSPA the client logs on with APOP.
// The digest is masked in the log the same way the password is.
TEST_F(Pop3Dovecot, ApopWhenTheServerOffersNoMechanism)
{
    test::TempDir dir;
    test::Dovecot apopOnly(dir.path(), {{"ann", "s3cret", {kPlain}}}, "plain apop");
    TclPop3 c = client();
    c.Port = apopOnly.port();
    c.UseSPA = true;
    c.Open();
    EXPECT_EQ(c.GetMessageCount(), 1);
    c.Close();
    ASSERT_GE(sent_.size(), 2u);
    EXPECT_EQ(sent_[1], "APOP ann ***");
}

// The error keeps the server's -ERR reply but none of the password "wrong".
TEST_F(Pop3Dovecot, WrongPasswordFailsWithTheServersWords)
{
    TclPop3 c = client("ann", "wrong");
    try {
        c.Open();
        FAIL() << "logged on with a wrong password";
    } catch (const EclSocketError& e) {
        EXPECT_EQ(e.ErrorCode(), 20);
        EXPECT_NE(std::string(e.what()).find("-ERR"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos) << "no password in the error";
    }
    EXPECT_FALSE(c.Active());
}

// ---- the scripted server ----

using Step = test::ScriptedServer::Step;

// Builds a step that sends text as its reply to the next command.
Step reply(std::string text)
{
    Step s;
    s.reply = std::move(text);
    return s;
}

// A plain-connection client for the scripted server. The 2000 ms time-out keeps fault cases short.
TclPop3 scripted(const test::ScriptedServer& server)
{
    TclPop3 c;
    c.Server = "127.0.0.1";
    c.Port = server.port();
    c.UserName = "ann";
    c.Password = "pw";
    c.TimeOut = 2000;
    return c;
}

// Each script answers the greeting and then one command per step; its last reply is the -ERR under
// test. The expected message is the case's prefix plus that reply without its CR LF. For "pass"
// that gives "POP3 logon failed: -ERR bad password"; a failing greeting gets no prefix.
TEST(Pop3Faults, ErrAtEachStep)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int failAt;  // the number of the command that fails (0: Open)
        const char* said;  // what the error puts before the server's words
    };
    const Case cases[] = {
        {"greeting", {reply("-ERR go away\r\n")}, 0, ""},
        {"user", {reply("+OK hi\r\n"), reply("-ERR no such user\r\n")}, 0, "POP3 logon failed: "},
        {"pass", {reply("+OK hi\r\n"), reply("+OK\r\n"), reply("-ERR bad password\r\n")}, 0, "POP3 logon failed: "},
        {"stat", {reply("+OK hi\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), reply("-ERR mailbox locked\r\n")}, 1, ""},
    };
    for (const auto& c : cases) {
        test::ScriptedServer server(c.steps);
        TclPop3 client = scripted(server);
        try {
            client.Open();
            if (c.failAt == 1)
                client.GetMessageCount();
            FAIL() << c.name << ": no error";
        } catch (const EclSocketError& e) {
            EXPECT_EQ(e.ErrorCode(), 20) << c.name;
            EXPECT_EQ(std::string(e.what()), c.said + c.steps.back().reply.substr(0, c.steps.back().reply.size() - 2))
                << c.name;
        }
        // Close runs even after a failed Open and must not throw.
        client.Close();
    }
}

// A wait ended from the idle hook (a test cancelled from the window): the
// hook's error leaves Open as thrown, at that slice, and the connection is
// closed without a QUIT.
TEST(Pop3Faults, IdleHookThrowingEndsTheWait)
{
    // The server accepts the connection but never sends a greeting, so Open waits and calls Idle
    // during the wait. The third call throws; that very error leaves Open, and the connection is
    // dropped with nothing at all sent, as the empty Received list shows.
    Step silent;
    silent.silent = true;  // takes the connection and never greets
    test::ScriptedServer server({silent});
    TclPop3 c = scripted(server);
    c.TimeOut = 60000;
    int idles = 0;
    c.Idle = [&idles] {
        if (++idles == 3)
            throw EclSocketError("cancelled", -1);
    };
    try {
        c.Open();
        FAIL() << "no error";
    } catch (const EclSocketError& e) {
        EXPECT_STREQ(e.what(), "cancelled");
    }
    EXPECT_EQ(idles, 3);
    EXPECT_FALSE(c.Active());
    c.Close();
    EXPECT_TRUE(server.Received().empty());
}

// The replies arrive in pieces, splitting "+OK" and the CR LF pairs, including the RETR
// terminator's. The client must join them before parsing.
TEST(Pop3Faults, OddRepliesAndSplitReads)
{
    Step greeting;
    greeting.parts = {"+O", "K ready <1.2@x>\r", "\n"};
    Step retr;
    retr.parts = {"+OK\r\nSubject: split\r", "\n\r\nbody line\r\n.", "\r\n"};
    test::ScriptedServer server({greeting, reply("+OK\r\n"), reply("+OK\r\n"),
                                 reply("+OK 2 320 extra\r\n"),
                                 reply("+OK\r\n1 abc\r\n0 zero\r\nnoblank\r\n4 def \r\n.\r\n"), retr,
                                 reply("+OK bye\r\n")});
    TclPop3 c = scripted(server);
    c.Open();
    EXPECT_EQ(c.TimeStamp(), "<1.2@x>");
    // "+OK 2 320 extra" has one word too many, and the client reports 0 messages.
    EXPECT_EQ(c.GetMessageCount(), 0) << "a STAT reply with an extra word";
    // The numbers as listed, gaps included: deleting "def" must say DELE 4.
    EXPECT_EQ(c.GetUIDList(), (std::vector<TclPop3::UniqueId>{{1, "abc"}, {4, "def"}}));
    TclMailMessage m;
    c.Retrieve(0, m);
    EXPECT_EQ(c.ResponseLines(), (Lines{"Subject: split", "", "body line"}));
    EXPECT_EQ(m.Subject, "split");
    c.Close();
    // Only one STAT went out, and Retrieve(0) became "RETR 1".
    EXPECT_EQ(server.Received(), (std::vector<std::string>{"USER ann", "PASS pw", "STAT", "UIDL", "RETR 1", "QUIT"}));
}

// A count or id the server gives that is no count or id: an error, never
// zero messages or an empty id.
TEST(Pop3Faults, StatAndUidlRepliesWithoutACountOrId)
{
    // The scripted server answers USER, PASS and then the command under test. GetUID(0) sends
    // "UIDL 1". Every rejected reply must give an error that names the command.
    struct Case {
        const char* name;
        const char* reply;
        bool uidl;  // the reply is to "UIDL 1", else to "STAT"
        const char* result;  // the count or id; nullptr: an error
    };
    const Case cases[] = {
        {"count", "+OK 3 1200\r\n", false, "3"},
        {"negative count", "+OK -2 1200\r\n", false, nullptr},
        {"count that is no number", "+OK many 1200\r\n", false, nullptr},
        {"id", "+OK 1 abc-1\r\n", true, "abc-1"},
        {"no id", "+OK 1\r\n", true, nullptr},
        {"nothing", "+OK\r\n", true, nullptr},
    };
    for (const auto& c : cases) {
        test::ScriptedServer server({reply("+OK\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), reply(c.reply),
                                     reply("+OK bye\r\n")});
        TclPop3 client = scripted(server);
        client.Open();
        try {
            const std::string got = c.uidl ? client.GetUID(0) : std::to_string(client.GetMessageCount());
            EXPECT_NE(c.result, nullptr) << c.name << ": no error, got " << got;
            if (c.result) {
                EXPECT_EQ(got, c.result) << c.name;
            }
        } catch (const EclSocketError& e) {
            EXPECT_EQ(c.result, nullptr) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.uidl ? "UIDL 1" : "STAT"), std::string::npos) << e.what();
        }
        client.Close();
    }
}

// Never silent for the time-out, yet far too slow: the whole reply has a
// limit of its own.
TEST(Pop3Faults, ATricklingReplyIsCutOff)
{
    // The reply is "+OK", then 40 single bytes, then the terminator. At 30 ms a byte it runs about
    // 1.2 s in all, yet no single pause reaches the 200 ms time-out, so only a limit on the whole
    // reply can end it.
    Step trickle;
    trickle.parts = {"+OK\r\n"};
    for (int i = 0; i < 40; ++i)  // a byte every 30 ms
        trickle.parts.push_back("x");
    trickle.parts.push_back("\r\n.\r\n");
    test::ScriptedServer server({reply("+OK\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), trickle});
    TclPop3 c = scripted(server);
    c.TimeOut = 200;
    c.Open();
    try {
        c.Retrieve(0);  // silent for 30 ms at most, 1.2 s in all
        FAIL() << "the trickle was taken";
    } catch (const EclSocketError& e) {
        EXPECT_NE(std::string(e.what()).find("too slowly"), std::string::npos) << e.what();
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    c.Close();
}

// Three faults, each on its own server: silence after logon, a connection closed halfway through a
// message, and one line longer than TclPop3::kMaxReplyBytes.
TEST(Pop3Faults, SilenceDropsAndEndlessReplies)
{
    {
        Step silent;
        silent.silent = true;
        test::ScriptedServer server({reply("+OK\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), silent});
        TclPop3 c = scripted(server);
        c.Open();
        // Short only for the silent step: a loaded machine may take longer than
        // this to log on.
        c.TimeOut = 300;
        try {
            c.GetMessageCount();
            FAIL() << "no time-out";
        } catch (const EclSocketError& e) {
            EXPECT_STREQ(e.what(), "Timeout error occured");
            EXPECT_EQ(e.ErrorCode(), -1);
        }
        c.Close();
    }
    {
        Step dropped;
        dropped.parts = {"+OK\r\nSubject: cut\r\n\r\nhalf a mess"};
        Step close;
        close.close = true;
        test::ScriptedServer server({reply("+OK\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), dropped, close});
        TclPop3 c = scripted(server);
        c.Open();
        EXPECT_THROW(c.Retrieve(0), EclSocketError);
        EXPECT_NO_THROW(c.Close()) << "QUIT problems are ignored";
    }
    {
        Step endless;
        // The 1 MiB beyond the limit has no line end, so the client has to stop reading on size
        // alone.
        endless.answer = [](const std::string&) { return std::string(TclPop3::kMaxReplyBytes + 1024 * 1024, 'x'); };
        test::ScriptedServer server({reply("+OK\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), endless});
        TclPop3 c = scripted(server);
        c.Open();
        try {
            c.GetMessageCount();
            FAIL() << "an endless line was taken";
        } catch (const EclSocketError& e) {
            EXPECT_NE(std::string(e.what()).find("longer than 64 MB"), std::string::npos) << e.what();
        }
        c.Close();
    }
}

// The client refuses commands before Open. A refused connection names both host and port.
// BatchSize 0 fails with its own message even though nothing listens on the port, so that check
// comes before any attempt to connect.
TEST(Pop3Faults, NotActiveAndRefused)
{
    TclPop3 c;
    try {
        c.GetMessageCount();
        FAIL();
    } catch (const EclSocketError& e) {
        EXPECT_STREQ(e.what(), "The connection is not active");
    }
    c.Server = "127.0.0.1";
    c.Port = test::FreePort();  // nobody listens
    try {
        c.Open();
        FAIL();
    } catch (const EclSocketError& e) {
        EXPECT_NE(std::string(e.what()).find("Connection refused"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("127.0.0.1 on port " + std::to_string(c.Port)), std::string::npos)
            << e.what();
    }
    c.BatchSize = 0;
    try {
        c.Open();
        FAIL();
    } catch (const EclSocketError& e) {
        EXPECT_STREQ(e.what(), "Invalid Batch Size");
    }
}

// A type 2 message with a fixed challenge, as a server would send it.
std::string ntlmChallenge()
{
    // Zeroing the whole structure leaves every length at zero. Only the first 48 bytes are sent,
    // and the domain offset points at their end, so the domain is empty.
    tSmbNtlmAuthChallenge c;
    std::memset(&c, 0, sizeof c);
    std::memcpy(c.ident, "NTLMSSP", 8);
    c.msgType = 2;
    c.uDomain.offset = 48;
    c.flags = 0x00008201;
    std::memcpy(c.challengeData, "\x01\x23\x45\x67\x89\xab\xcd\xef", 8);
    return std::string(reinterpret_cast<const char*>(&c), 48);
}

// The scripted server answers "AUTH" with NTLM and CRAM-MD5, and the client picks NTLM. After the
// empty "+ " prompt it gets the fixed challenge. The type 3 reply is then compared with what
// libntlm builds from the same challenge, "ann" and "pw": any difference makes the server answer
// -ERR, and Open throws.
TEST(Pop3Faults, NtlmLogOnCheckedWithLibntlm)
{
    const std::string challenge = ntlmChallenge();
    Step type1;
    type1.answer = [&](const std::string&) { return "+ " + Base64Line(challenge) + "\r\n"; };
    Step type3;
    type3.answer = [&](const std::string& line) {
        tSmbNtlmAuthChallenge parsed;
        std::memset(&parsed, 0, sizeof parsed);
        std::memcpy(&parsed, challenge.data(), challenge.size());
        tSmbNtlmAuthResponse expected;
        buildSmbNtlmAuthResponse_noatsplit(&parsed, &expected, "ann", "pw");
        // SmbLength gives the response's used length, so the structure's unused bytes stay out of
        // the comparison.
        const std::string want(reinterpret_cast<const char*>(&expected), SmbLength(&expected));
        return DecodeBase64(line) == want ? std::string("+OK welcome\r\n") : std::string("-ERR wrong answer\r\n");
    };
    test::ScriptedServer server({reply("+OK\r\n"), reply("+OK\r\nNTLM\r\nCRAM-MD5\r\n.\r\n"), reply("+ \r\n"), type1,
                                 type3, reply("+OK 0 0\r\n"), reply("+OK\r\n")});
    TclPop3 c = scripted(server);
    c.UseSPA = true;
    c.Open();
    EXPECT_EQ(c.GetMessageCount(), 0);
    c.Close();
    const auto received = server.Received();
    ASSERT_GE(received.size(), 4u);
    EXPECT_EQ(received[0], "AUTH");
    EXPECT_EQ(received[1], "AUTH NTLM");
}

}  // namespace
}  // namespace brimwell
