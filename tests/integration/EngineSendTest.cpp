// The engine's send path against aiosmtpd: the SMTP settings as the
// configuration holds them, and the "_Sent" copy every attempt leaves.
#include "Servers.h"
#include "check/Engine.h"
#include "store/Mailbox.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

class SendRecorder : public QuietObserver {
public:
    std::vector<std::string> errors, progress;
    std::vector<bool> sending;
    std::optional<std::string> password;
    std::vector<std::string> askedFor;

    void ShowError(const std::string& text, const std::string& caption, const std::string&) override
    {
        errors.push_back(caption + ": " + text);
    }
    void SendProgress(const std::string& text, int step) override
    {
        progress.push_back(std::to_string(step) + text);
    }
    void SendingChanged(bool on) override { sending.push_back(on); }
    std::optional<std::string> AskPassword(const std::string& what) override
    {
        askedFor.push_back(what);
        return password;
    }
};

class EngineSend : public testing::Test {
protected:
    void SetUp() override
    {
        engine_.StartUp();
        Configuration& c = EngineTestAccess::Config(engine_);
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Home";
        c.accounts.AddWorking();
        c.accounts.Server = "127.0.0.1";
        c.accounts.Address = "ann@example.org";
    }

    void useServer(int port) { EngineTestAccess::Config(engine_).accounts.Port = port; }

    static OutgoingMessage letter()
    {
        OutgoingMessage m;
        m.From = "Ann Smith <ann@example.org>";
        m.To = "bob@example.org; Carol <carol@example.org>";
        m.Subject = "Lunch";
        m.Body = "See you at noon.\r\n";
        return m;
    }

    std::string storedText(const TvxMailMessage& entry) const
    {
        return ReadEntry(engine_.Archive().mailbox, {entry.Offset, entry.Length});
    }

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
    EXPECT_EQ(stored.rfind("From ann@example.org ", 0), 0u) << stored.substr(0, 40);
    EXPECT_NE(stored.find("X-Mailer: Brimwell v2.21"), std::string::npos) << "the lines as sent";
    TvxMailMessages onDisk;
    onDisk.LoadIndex(engine_.Archive().index);
    EXPECT_EQ(onDisk.size(), 1u) << "the index is saved with the copy";
}

// Every failed attempt stores its copy too: one "_Sent" entry per attempt.
TEST_F(EngineSend, FailedAttemptsStoreTheirCopyAndSayWhy)
{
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

    EngineTestAccess::Config(engine_).settings.ArchiveMessages = false;
    EXPECT_EQ(engine_.Send(letter()), SendResult::OpenFailed);
    ASSERT_EQ(engine_.index().size(), 3u);
    EXPECT_EQ(engine_.index()[2].Length, 0) << "only the entry when archiving is off";
    EXPECT_EQ(engine_.index()[2].SizeText, "1KB");
    EXPECT_EQ(recorder_.sending, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(EngineSend, LogOnUsesTheSeparateAccountOrAsksForThePassword)
{
    test::SmtpServer server(serverDir_.path(), {"--auth-required", "--user", "relay", "--password", "r3lay"});
    useServer(server.port());
    TvxMailAccounts& a = EngineTestAccess::Config(engine_).accounts;
    a.Authentication = true;
    a.UseSame = false;
    a.AuthAcctName = "relay";
    a.AuthPassword = "r3lay";
    EXPECT_EQ(engine_.Send(letter()), SendResult::Sent) << (recorder_.errors.empty() ? "" : recorder_.errors[0]);
    EXPECT_TRUE(recorder_.askedFor.empty());

    a.AuthPassword.clear();
    EXPECT_EQ(engine_.Send(letter()), SendResult::OpenFailed) << "the prompt was cancelled";
    EXPECT_EQ(recorder_.askedFor, std::vector<std::string>{"SMTP Account."});
    recorder_.password = "r3lay";
    EXPECT_EQ(engine_.Send(letter()), SendResult::Sent);
    EXPECT_EQ(server.Messages().size(), 2u);
    EXPECT_EQ(engine_.config().accounts.AuthPassword, "") << "the entered password is not kept";
    EXPECT_EQ(engine_.index().size(), 3u);
}

}  // namespace
}  // namespace brimwell
