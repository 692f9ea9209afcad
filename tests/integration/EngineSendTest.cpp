// The engine's send path against aiosmtpd: the SMTP settings as the
// configuration holds them, and the "_Sent" copy every attempt leaves.
#include "Servers.h"
#include "check/Engine.h"
#include "store/ArchiveView.h"
#include "store/Mailbox.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Keeps what the send path reports to the user, in call order, so each test can compare exact
// strings and sequences; every callback not overridden here is left to QuietObserver.
class SendRecorder : public QuietObserver {
public:
    std::vector<std::string> errors, progress;
    std::vector<bool> sending;
    // The answer AskPassword gives; left empty, it reads as a prompt the user cancelled, which the
    // log-on test relies on.
    std::optional<std::string> password;
    std::vector<std::string> askedFor;

    void ShowError(const std::string& text, const std::string& caption, const std::string&) override
    {
        // Caption and text are joined into one string so a test checks both at once, as in "Send
        // Message: Error sending the message: 550".
        errors.push_back(caption + ": " + text);
    }
    void SendProgress(const std::string& text, int step) override
    {
        // The step number is prepended with no separator, so the tests read progress as one
        // string: the first entry starts with "1", the final one with "-1".
        progress.push_back(std::to_string(step) + text);
    }
    // Each Send is expected to push true and then false, so three attempts give six entries.
    void SendingChanged(bool on) override { sending.push_back(on); }
    std::optional<std::string> AskPassword(const std::string& what) override
    {
        // Every prompt is recorded, so a test can tell that no password was asked for at all.
        askedFor.push_back(what);
        return password;
    }
};

// Each test gets its own data folder and engine, with one account named "Home" and SMTP on
// loopback; the port is set per test with useServer.
class EngineSend : public testing::Test {
protected:
    void SetUp() override
    {
        // The engine is started before the configuration is edited, so the edits below are made to
        // the configuration the engine then works with.
        engine_.StartUp();
        Configuration& c = EngineTestAccess::Config(engine_);
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Home";
        // Adding the working account makes "Home" the first account, the name the sent copy is
        // filed under.
        c.accounts.AddWorking();
        // These are the SMTP settings, held on the account list rather than on an account; the
        // address also opens the stored copy's mailbox separator line.
        c.accounts.Server = "127.0.0.1";
        c.accounts.Address = "ann@example.org";
    }

    // Only the port changes, so a test can point later sends at another server or at a port
    // nothing listens on.
    void useServer(int port) { EngineTestAccess::Config(engine_).accounts.Port = port; }

    static OutgoingMessage letter()
    {
        OutgoingMessage m;
        m.From = "Ann Smith <ann@example.org>";
        // Two recipients, one with a display name, separated by "; "; the tests expect each on its
        // own line in the index and carol's bare address in the envelope.
        m.To = "bob@example.org; Carol <carol@example.org>";
        m.Subject = "Lunch";
        m.Body = "See you at noon.\r\n";
        return m;
    }

    std::string storedText(const TvxMailMessage& entry) const
    {
        // Reads the bytes of the mailbox that an index entry points to by its offset and length.
        return ReadEntry(engine_.Archive().mailbox, {entry.Offset, entry.Length});
    }

    // Members are built in declaration order, so data_ and recorder_ exist before engine_ is
    // constructed with them.
    test::TempDir serverDir_, data_;
    SendRecorder recorder_;
    Engine engine_{data_.path(), recorder_};
};

TEST_F(EngineSend, SentMessageArrivesAndLeavesASentCopy)
{
    test::SmtpServer server(serverDir_.path(), {});
    useServer(server.port());
    EXPECT_EQ(engine_.Send(letter()), SendResult::Sent);
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_NE(server.Messages()[0].find("Subject: Lunch"), std::string::npos);
    EXPECT_TRUE(recorder_.errors.empty());
    EXPECT_EQ(recorder_.sending, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder_.progress.front(), "1 Preparing to send message...");
    EXPECT_EQ(recorder_.progress.back(), "-1 Message sent successfully");

    ASSERT_EQ(engine_.index().size(), 1u);
    const TvxMailMessage& e = engine_.index()[0];
    EXPECT_EQ(e.Status, kStatusSent);
    EXPECT_EQ(e.StatusCode, kCleanUnread);
    EXPECT_EQ(e.Account, "Home") << "the first account's name";
    EXPECT_EQ(e.FromName, "Ann Smith");
    EXPECT_EQ(e.Subject, "Lunch");
    EXPECT_NE(e.ToList.view().find("bob@example.org"), std::string::npos);
    EXPECT_NE(e.ToList.view().find("\r\n"), std::string::npos) << "one recipient a line";
    EXPECT_EQ(e.SizeText, "1KB");
    const std::string stored = storedText(e);
    // The stored copy begins with a mailbox "From <address> " separator line; rfind at position 0
    // tests for that prefix.
    EXPECT_EQ(stored.rfind("From ann@example.org ", 0), 0u) << stored.substr(0, 40);
    EXPECT_NE(stored.find("X-Mailer: Brimwell v" BRIMWELL_PROJECT_VERSION), std::string::npos) << "the lines as sent";
    TvxMailMessages onDisk;
    onDisk.LoadIndex(engine_.Archive().index);
    EXPECT_EQ(onDisk.size(), 1u) << "the index is saved with the copy";
}

// Every failed attempt stores its copy too: one "_Sent" entry per attempt.
TEST_F(EngineSend, FailedAttemptsStoreTheirCopyAndSayWhy)
{
    // The server rejects bob, so nothing is delivered, yet the attempt still leaves one sent copy.
    test::SmtpServer server(serverDir_.path(), {"--refuse", "bob@example.org"});
    useServer(server.port());
    EXPECT_EQ(engine_.Send(letter()), SendResult::SendFailed);
    ASSERT_EQ(recorder_.errors.size(), 1u);
    EXPECT_EQ(recorder_.errors[0], "Send Message: Error sending the message: 550");
    EXPECT_EQ(recorder_.progress.back(), "-1 Error sending message");
    EXPECT_TRUE(server.Messages().empty());
    ASSERT_EQ(engine_.index().size(), 1u);
    EXPECT_EQ(engine_.index()[0].Status, kStatusSent);
    EXPECT_NE(storedText(engine_.index()[0]).find("Subject: Lunch"), std::string::npos);

    useServer(test::FreePort());  // nothing listens
    EXPECT_EQ(engine_.Send(letter()), SendResult::OpenFailed);
    EXPECT_EQ(recorder_.errors.back(), "Send Message: There was an error opening SMTP account.");
    ASSERT_EQ(engine_.index().size(), 2u);
    EXPECT_GT(engine_.index()[1].Length, 0) << "the copy is in the mailbox as built";

    // With archiving off, each attempt still adds an index entry, but with no bytes in the
    // mailbox; its size text is still filled in.
    EngineTestAccess::Config(engine_).settings.ArchiveMessages = false;
    EXPECT_EQ(engine_.Send(letter()), SendResult::OpenFailed);
    ASSERT_EQ(engine_.index().size(), 3u);
    EXPECT_EQ(engine_.index()[2].Length, 0) << "only the entry when archiving is off";
    EXPECT_EQ(engine_.index()[2].SizeText, "1KB");
    EXPECT_EQ(recorder_.sending, (std::vector<bool>{true, false, true, false, true, false}));
}

// A failed attempt's copy is kept but marked not sent, in a way every
// reader of the archive reads: its status stays "_Sent". Sent again from the
// archive, it goes out as it was stored and replaces the unsent copy; sent
// again without luck, it stays as it was.
TEST_F(EngineSend, FailedCopyIsMarkedNotSentAndSentAgainFromTheArchive)
{
    useServer(test::FreePort());  // nothing listens
    OutgoingMessage m = letter();
    // The second line starts with "From ", which a mailbox could take for a separator; the test
    // checks that it reaches the server unchanged.
    m.Body = "Kept for later.\r\nFrom here on, a line a mailbox could mistake.\r\n";
    EXPECT_EQ(engine_.Send(m), SendResult::OpenFailed);
    ASSERT_EQ(engine_.index().size(), 1u);
    // Kept as an owned string for the SendAgain calls below.
    const std::string unsentId(engine_.index()[0].MessageID.view());
    EXPECT_TRUE(IsNotSent(engine_.index()[0]));
    EXPECT_EQ(engine_.index()[0].Status, kStatusSent) << "an older reader lists it as a sent copy";
    // The unsent copy is left out of the sent count, though its status reads as sent.
    EXPECT_EQ(CountArchive(engine_.index()).sent, 0u);
    TvxMailMessages onDisk;
    onDisk.LoadIndex(engine_.Archive().index);
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_TRUE(IsNotSent(onDisk[0])) << "the mark is stored";

    EXPECT_EQ(engine_.SendAgain(unsentId), SendResult::OpenFailed);
    ASSERT_EQ(engine_.index().size(), 1u) << "a failed attempt again adds no copy";
    EXPECT_TRUE(IsNotSent(engine_.index()[0]));

    test::SmtpServer server(serverDir_.path(), {});
    useServer(server.port());
    // Earlier attempts' errors are cleared so the check below sees only this one.
    recorder_.errors.clear();
    EXPECT_EQ(engine_.SendAgain(unsentId), SendResult::Sent);
    EXPECT_TRUE(recorder_.errors.empty());
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string received = server.Messages()[0];
    EXPECT_NE(received.find("Subject: Lunch"), std::string::npos);
    EXPECT_NE(received.find("Kept for later.\r\nFrom here on"), std::string::npos) << received;
    EXPECT_EQ(received.find("From ann@example.org "), std::string::npos) << "no mailbox separator";
    const std::string envelope = test::ReadFile(server.outdir() / "1.json");
    EXPECT_NE(envelope.find("carol@example.org"), std::string::npos) << envelope;

    ASSERT_EQ(engine_.index().size(), 2u);
    EXPECT_EQ(engine_.index()[0].Status, kStatusDelete) << "the unsent copy goes at the next compaction";
    const TvxMailMessage& sent = engine_.index()[1];
    EXPECT_EQ(sent.Status, kStatusSent);
    EXPECT_FALSE(IsNotSent(sent));
    EXPECT_EQ(sent.Subject, "Lunch");
    // The stored copy is its separator line followed by exactly what the server received: if the
    // first CRLF is at position n, the received text must start at n + 2.
    EXPECT_EQ(storedText(sent).find(received), storedText(sent).find("\r\n") + 2) << "the copy is what went out";
    EXPECT_EQ(CountArchive(engine_.index()).sent, 1u);

    // Only an unsent copy is sent again.
    EXPECT_EQ(engine_.SendAgain(std::string(sent.MessageID.view())), SendResult::Refused);
    // The old id now belongs to the copy marked for deletion, so it is refused as well and nothing
    // more reaches the server.
    EXPECT_EQ(engine_.SendAgain(unsentId), SendResult::Refused);
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST_F(EngineSend, LogOnUsesTheSeparateAccountOrAsksForThePassword)
{
    test::SmtpServer server(serverDir_.path(), {"--auth-required", "--user", "relay", "--password", "r3lay"});
    useServer(server.port());
    TvxMailAccounts& a = EngineTestAccess::Config(engine_).accounts;
    a.Authentication = true;
    // With UseSame off, the log-on uses the separate relay name and password, not the mail
    // account's.
    a.UseSame = false;
    a.AuthAcctName = "relay";
    a.AuthPassword = "r3lay";
    EXPECT_EQ(engine_.Send(letter()), SendResult::Sent) << (recorder_.errors.empty() ? "" : recorder_.errors[0]);
    EXPECT_TRUE(recorder_.askedFor.empty());

    // With no stored password the engine asks; the recorder's empty answer ends the attempt before
    // anything is sent.
    a.AuthPassword.clear();
    EXPECT_EQ(engine_.Send(letter()), SendResult::OpenFailed) << "the prompt was cancelled";
    EXPECT_EQ(recorder_.askedFor, std::vector<std::string>{"SMTP Account."});
    recorder_.password = "r3lay";
    EXPECT_EQ(engine_.Send(letter()), SendResult::Sent);
    EXPECT_EQ(server.Messages().size(), 2u);
    EXPECT_EQ(engine_.config().accounts.AuthPassword, "") << "the entered password is not kept";
    // Three attempts, the cancelled one included, leave three copies.
    EXPECT_EQ(engine_.index().size(), 3u);
}

}  // namespace
}  // namespace brimwell
