// The check cycle, server deletions and purge end to end, against Dovecot.
#include "Servers.h"
#include "check/AcceptedCertificates.h"
#include "check/Engine.h"
#include "check/MailClients.h"
#include "support/EngineAccess.h"
#include "settings/SettingsFile.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

std::string clean(int n)
{
    // Sender and subject carry n, so rows of different calls can be told apart; the tests expect
    // this text to be listed as clean and counted in GoodTotal.
    return "From: Friend " + std::to_string(n) + " <friend" + std::to_string(n) + "@example.net>\r\n"
           "To: me@example.org\r\nSubject: Lunch " + std::to_string(n) + "\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n\r\nSee you at noon.\r\n";
}

std::string junk(int n)
{
    // Only the sender address varies with n, so every junk row has the same subject and rows are
    // told apart by their order.
    return "From: Pills <offers" + std::to_string(n) + "@pills.example>\r\nTo: me@example.org\r\n"
           "Subject: Great offer\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nviagra for you\r\n";
}

// A message of exactly `size` bytes.
std::string sized(std::size_t size)
{
    // These header lines come to 89 bytes, so `size` must be at least 91 for the subtraction below
    // not to wrap.
    std::string m = "From: Big <big@example.net>\r\nSubject: big\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n";
    // Whole 78-byte lines are added while more than 80 bytes remain; for 10240 that is 130 lines,
    // leaving the text at 10229 bytes.
    while (m.size() + 80 < size)
        m += std::string(76, 'w') + "\r\n";
    // The last line pads to the exact size: for 10240, 9 z's plus CRLF bring 10229 to 10240.
    m += std::string(size - m.size() - 2, 'z') + "\r\n";
    return m;
}

// Observer that records every notice the engine sends, for the tests to compare, and answers the
// engine's prompts with values a test sets beforehand.
class Recorder : public EngineObserver {
public:
    std::vector<std::string> statuses, failures;
    // Run on each RowAdded notice; tests use it to ask for a stop or an exit while a message is
    // still under way.
    std::function<void()> onRowAdded;
    // Given back from every password prompt; left empty, the prompt counts as cancelled and the
    // check of that account fails.
    std::optional<std::string> password;
    std::vector<std::string> passwordAskedFor;
    int certificateQuestions = 0;
    bool acceptCertificates = true;
    int exitReady = 0;
    // Must be set before any removal notice arrives, since both removal handlers dereference it to
    // look at the engine's rows.
    const Engine* engine = nullptr;
    std::vector<std::string> removals;

    void ExitReady() override { ++exitReady; }
    // At the "about to" notice the row is still listed at its place; at the
    // "after" notice it is gone.
    void RowAboutToBeRemoved(std::size_t at, const MessageRow& row) override
    {
        EXPECT_EQ(engine->rows().at(at).Serial, row.Serial);
        removals.push_back("about to remove " + row.Subject);
    }
    void RowRemoved(std::size_t at, std::uint64_t serial) override
    {
        // Once removed, the serial no longer resolves to a row; `at` may equal the row count when
        // the last row was the one removed.
        EXPECT_EQ(engine->Row(serial), nullptr);
        EXPECT_LE(at, engine->rows().size());
        removals.push_back("removed");
    }

    std::vector<std::string> errors, skipped;
    void ShowError(const std::string& text, const std::string&, const std::string&) override { errors.push_back(text); }
    void MessageSkipped(const std::string& a, const std::string& r) override { skipped.push_back(a + ": " + r); }
    void StatusText(const std::string& t) override { statuses.push_back(t); }
    void AccountFailed(const std::string& a, const std::string& r) override { failures.push_back(a + ": " + r); }
    void RowAdded(std::size_t, const MessageRow&) override
    {
        if (onRowAdded)
            onRowAdded();
    }
    std::optional<std::string> AskPassword(const std::string& name) override
    {
        passwordAskedFor.push_back(name);
        return password;
    }
    bool ConfirmServer(const ServerCertificate&, const std::string&, const std::string& question) override
    {
        ++certificateQuestions;
        // Every certificate question is expected to end with this prompt, whatever the
        // certificate.
        EXPECT_NE(question.find("Do you wish to proceed?"), std::string::npos);
        return acceptCertificates;
    }
};

// Three Dovecot users are served, but only Home and Work are configured by default; tests that
// need the sizes user replace the accounts themselves.
class CheckEngine : public testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<test::Dovecot>(
            serverDir_.path(), std::vector<test::Pop3User>{{"home", "pw1", {clean(1), junk(1), clean(2)}},
                                                           {"work", "pw2", {junk(2), clean(3)}},
                                                           {"sizes", "pw3", {sized(10240), sized(10241)}}});
        // The engine holds the recorder by reference; engine_ is declared after recorder_, so it
        // is destroyed first and never sees a dead observer.
        engine_ = std::make_unique<Engine>(data_.path(), recorder_);
        // Set before StartUp so that notices sent while starting already find the engine.
        recorder_.engine = engine_.get();
        engine_->StartUp();
        // Whatever accounts StartUp loaded are dropped, so every test starts from exactly the
        // accounts added here.
        EngineTestAccess::Config(*engine_).accounts = TvxMailAccounts{};
        addAccount("Home", "home", "pw1");
        addAccount("Work", "work", "pw2");
    }

    void addAccount(const std::string& name, const std::string& user, const std::string& password, bool include = true)
    {
        TvxMailAccounts& a = EngineTestAccess::Config(*engine_).accounts;
        // Account fields are filled on a working copy and then appended; `include` false keeps the
        // account listed but out of every check.
        a.ResetWorking();
        a.Working.Name = name;
        a.Working.Server = "127.0.0.1";
        a.Working.Port = server_->port();
        a.Working.UserName = user;
        a.Working.Password = password;
        a.Working.Include = include;
        a.AddWorking();
    }

    // Home's name goes into a pattern of the personal-name test, which then
    // fails to compile for Home's messages.
    void breakHomeClassification()
    {
        TvxMailAccounts& a = EngineTestAccess::Config(*engine_).accounts;
        // SelectAccount copies account 0 into the working copy and UpdateAccount writes the edited
        // copy back in its place.
        a.SelectAccount(0);
        a.Working.YourName = "Broken(";
        a.Working.Address = "x9@example.org";
        a.UpdateAccount(0);
    }

    std::vector<std::string> subjects() const
    {
        std::vector<std::string> out;
        for (const auto& r : engine_->rows())
            out.push_back(r.Subject + (r.IsJunk() ? " [junk]" : ""));
        return out;
    }

    test::TempDir serverDir_, data_;
    std::unique_ptr<test::Dovecot> server_;
    Recorder recorder_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(CheckEngine, FirstCheckStoresSecondKeepsAndCountsNothing)
{
    Engine& e = *engine_;
    e.CheckMail();
    EXPECT_FALSE(e.CheckFailed());
    // Rows come in account order, Home's three before Work's two, each in its server's order.
    EXPECT_EQ(subjects(), (std::vector<std::string>{"Lunch 1", "Great offer [junk]", "Lunch 2", "Great offer [junk]",
                                                    "Lunch 3"}));
    EXPECT_EQ(e.rows()[0].Account, "Home");
    EXPECT_EQ(e.rows()[0].From, "Friend 1");
    // A message well under a kilobyte is shown as 1KB.
    EXPECT_EQ(e.rows()[0].Size, "1KB");
    EXPECT_EQ(e.config().settings.GoodTotal, 3);
    EXPECT_EQ(e.config().settings.JunkTotal, 2);
    ASSERT_EQ(e.index().size(), 5u);
    EXPECT_EQ(e.index()[1].Status, kStatusJunk);
    EXPECT_EQ(e.index()[0].FromName, "Friend 1");
    const std::string stored = ReadEntry(e.Archive().mailbox, {e.index()[0].Offset, e.index()[0].Length});
    // The entry opens with a separator line naming the sender address; only its first 25 bytes are
    // fixed, and the five after them are compared with themselves.
    EXPECT_EQ(stored.substr(0, 30), "From friend1@example.net " + stored.substr(25, 5));
    // The stored text is followed by one more CRLF, hence the blank line after the body.
    EXPECT_NE(stored.find("See you at noon.\r\n\r\n"), std::string::npos);
    EXPECT_EQ(e.LastStatusText(), " New message total: 5");
    // The index on disk has what the check stored.
    TvxMailMessages onDisk;
    onDisk.LoadIndex(e.Archive().index);
    EXPECT_EQ(onDisk.size(), 5u);

    // The user marks a junk row clean; the next check keeps that.
    e.ToggleJunk({e.rows()[1].Serial});
    // The junk total falls from 2 to 1 as soon as the row is toggled, before any check.
    EXPECT_EQ(e.config().settings.JunkTotal, 1);
    e.CheckMail();
    EXPECT_EQ(subjects()[1], "Great offer") << "the stored status wins over the classifier";
    EXPECT_EQ(e.config().settings.GoodTotal, 3) << "known messages are not counted again";
    EXPECT_EQ(e.config().settings.JunkTotal, 1);
    EXPECT_EQ(e.index().size(), 5u);
}

TEST_F(CheckEngine, SizeLimitExcludedAccountAndWrongPassword)
{
    Engine& e = *engine_;
    EngineTestAccess::Config(e).accounts = TvxMailAccounts{};
    addAccount("Sizes", "sizes", "pw3");
    // The excluded account names a user the server does not have; contacting it would add a second
    // failure.
    addAccount("Excluded", "nobody", "x", false);
    addAccount("Wrong", "work", "not-the-password");
    // IgnoreSize is in kilobytes: the limit is 10240 bytes, and a message of exactly that size is
    // still fetched.
    EngineTestAccess::Config(e).settings.IgnoreOver = true;
    EngineTestAccess::Config(e).settings.IgnoreSize = 10;
    e.CheckMail();
    ASSERT_EQ(e.rows().size(), 1u) << "10240 bytes are fetched, 10241 skipped";
    EXPECT_EQ(e.rows()[0].Size, "10KB");
    EXPECT_TRUE(e.CheckFailed());
    EXPECT_EQ(e.LastStatusText(), " Error Retreiving Messages!");
    ASSERT_EQ(recorder_.failures.size(), 1u);
    EXPECT_EQ(recorder_.failures[0].substr(0, 7), "Wrong: ");
    for (const auto& s : recorder_.statuses)
        EXPECT_EQ(s.find("Excluded"), std::string::npos) << "an excluded account is not contacted";
}

TEST_F(CheckEngine, StopRequestStoresNothingAfterTheCurrentMessage)
{
    Engine& e = *engine_;
    // The stop is asked for during the first RowAdded notice, that is while Home's first message
    // is under way.
    recorder_.onRowAdded = [&] { e.RequestStop(); };
    e.CheckMail();
    EXPECT_EQ(e.rows().size(), 1u) << "the message under way is shown";
    EXPECT_EQ(e.index().size(), 0u) << "but not stored";
    EXPECT_EQ(e.config().settings.GoodTotal, 0);
}

TEST_F(CheckEngine, DeletionsOnTheServers)
{
    Engine& e = *engine_;
    e.CheckMail();
    ASSERT_EQ(e.rows().size(), 5u);
    recorder_.statuses.clear();
    // Row 0 is Home's Lunch 1 and row 4 is Work's Lunch 3.
    e.DeleteSelectedOnServer({e.rows()[0].Serial, e.rows()[4].Serial});  // one row of each account
    int connections = 0;
    for (const auto& s : recorder_.statuses)
        connections += s.rfind(" Connecting to ", 0) == 0;
    EXPECT_EQ(connections, 2) << "one connection per account";
    EXPECT_EQ(subjects(), (std::vector<std::string>{"Great offer [junk]", "Lunch 2", "Great offer [junk]"}));
    EXPECT_EQ(server_->MessageCount("home"), 2u);
    EXPECT_EQ(server_->MessageCount("work"), 1u);

    e.DeleteAllJunkOnServer();
    EXPECT_EQ(subjects(), std::vector<std::string>{"Lunch 2"});
    EXPECT_EQ(server_->MessageCount("home"), 1u);
    EXPECT_EQ(server_->MessageCount("work"), 0u);
    EXPECT_EQ(e.index().size(), 5u) << "deletions never remove index entries";
}

TEST_F(CheckEngine, RemovalNoticesComeInPairs)
{
    Engine& e = *engine_;
    e.CheckMail();
    ASSERT_EQ(e.rows().size(), 5u);
    e.DeleteAllJunkOnServer();
    // The two junk rows are Home's and Work's; each removal gets its own notice pair, in list
    // order.
    EXPECT_EQ(recorder_.removals, (std::vector<std::string>{"about to remove Great offer", "removed",
                                                            "about to remove Great offer", "removed"}));
}

TEST_F(CheckEngine, ExitDuringACheckStopsAfterTheMessageAndSaves)
{
    Engine& e = *engine_;
    EngineTestAccess::Config(e).settings.AutoDelete = true;
    // Removing the file first means that finding it later proves the exit wrote it.
    std::filesystem::remove(data_ / kSettingsFileName);  // written by the first start
    recorder_.onRowAdded = [&] {
        // The second row is Home's junk message; the exit is asked for while it is being handled.
        if (e.rows().size() == 2) {
            e.RequestExit();
            EXPECT_EQ(recorder_.exitReady, 0) << "not before the check has ended";
        }
    };
    e.CheckMail();
    EXPECT_EQ(recorder_.exitReady, 1);
    EXPECT_EQ(e.rows().size(), 2u) << "the message under way is shown";
    EXPECT_EQ(e.index().size(), 1u) << "and not stored";
    TvxMailMessages onDisk;
    onDisk.LoadIndex(e.Archive().index);
    EXPECT_EQ(onDisk.size(), 1u) << "the index is saved";
    Configuration saved;
    ReadSettingsFile(data_ / kSettingsFileName, saved);
    EXPECT_EQ(saved.settings.GoodTotal, 1) << "with the totals that agree with it";
    EXPECT_EQ(server_->MessageCount("home"), 3u) << "a stopped check deletes nothing";
    EXPECT_FALSE(e.flags().Busy);
}

// A message is deleted on its server only once this run stored it and saved
// the index holding it; after a storage error nothing is deleted anywhere.
TEST_F(CheckEngine, StorageErrorsDeleteNothing)
{
    struct Case {
        const char* name;
        std::function<void(const ArchivePaths&)> breakStorage;
    };
    const Case cases[] = {
        {"the index cannot be saved",
         [](const ArchivePaths& a) {
             std::filesystem::remove(a.index);  // the empty one the start made
             // A directory where the index file should be makes every save of the index fail.
             std::filesystem::create_directory(a.index);
         }},
        {"the mailbox cannot grow", [](const ArchivePaths& a) { std::filesystem::create_symlink("/dev/full", a.mailbox); }},
    };
    for (const auto& c : cases) {
        test::TempDir data;
        Recorder recorder;
        Engine e(data.path(), recorder);
        recorder.engine = &e;
        e.StartUp();
        // Copies the fixture's accounts and settings, so this engine checks the same two servers
        // with its own data directory.
        EngineTestAccess::Config(e) = engine_->config();
        EngineTestAccess::Config(e).settings.AutoDelete = true;
        c.breakStorage(e.Archive());
        e.CheckMail();
        EXPECT_EQ(server_->MessageCount("home"), 3u) << c.name;
        EXPECT_EQ(server_->MessageCount("work"), 2u) << c.name;
        EXPECT_TRUE(e.DeleteFailed()) << c.name;
        EXPECT_NE(std::find(recorder.errors.begin(), recorder.errors.end(), kNothingDeleted), recorder.errors.end())
            << c.name;
        e.DeleteAllJunkOnServer();  // asked again by hand: still nothing
        EXPECT_EQ(server_->MessageCount("home"), 3u) << c.name;
    }
}

TEST_F(CheckEngine, MessageNotStoredIsNotDeleted)
{
    Engine& e = *engine_;
    // Home's first message cannot be classified: its row is shown, the
    // message is not stored.
    breakHomeClassification();
    // The classification error ends Home after its first message, so the two rows after it are
    // Work's.
    e.CheckMail();
    ASSERT_EQ(subjects(), (std::vector<std::string>{"Lunch 1", "Great offer [junk]", "Lunch 3"}));
    const std::uint64_t unstored = e.rows()[0].Serial;
    // Asks for both Home's unstored row and Work's stored Lunch 3; only the second may go.
    e.DeleteSelectedOnServer({unstored, e.rows()[2].Serial});
    EXPECT_EQ(server_->MessageCount("home"), 3u) << "the message not stored stays on its server";
    EXPECT_EQ(server_->MessageCount("work"), 1u) << "the stored one is deleted";
    EXPECT_EQ(subjects(), (std::vector<std::string>{"Lunch 1", "Great offer [junk]"})) << "its row stays";
    ASSERT_EQ(recorder_.skipped.size(), 1u);
    EXPECT_NE(recorder_.skipped[0].find("not stored"), std::string::npos) << recorder_.skipped[0];
    EXPECT_NE(e.Row(unstored)->NotDeleted.find("not stored"), std::string::npos) << "the row keeps why";
    EXPECT_EQ(e.rows()[1].NotDeleted, "") << "a row not asked for says nothing";
    EXPECT_TRUE(e.DeleteFailed());
    EXPECT_EQ(e.LastStatusText(), kErrorDeleting);
}

TEST_F(CheckEngine, AutoDeleteAndArchiveOffThenPurge)
{
    Engine& e = *engine_;
    EngineTestAccess::Config(e).settings.AutoDelete = true;
    EngineTestAccess::Config(e).settings.ArchiveMessages = false;
    e.CheckMail();
    // Junk from both accounts is deleted once the check ends: Home 3 to 2, Work 2 to 1.
    EXPECT_EQ(subjects(), (std::vector<std::string>{"Lunch 1", "Lunch 2", "Lunch 3"})) << "junk deleted after the check";
    EXPECT_EQ(server_->MessageCount("home"), 2u);
    // With archiving off every message still gets an index entry, but one of zero length, with no
    // text in the mailbox.
    ASSERT_EQ(e.index().size(), 5u);
    for (const auto& m : e.index())
        EXPECT_EQ(m.Length, 0);
    EXPECT_TRUE(e.Purge());
    EXPECT_EQ(e.index().size(), 0u) << "entries never stored are purged whatever their age";
}

// A message checked while archiving was off is known to the index without
// its text: once archiving is on, the next check that sees it stores the
// text, and it is deleted like any other.
TEST_F(CheckEngine, MessageCheckedWhileArchivingWasOffIsStoredAtTheNextCheck)
{
    Engine& e = *engine_;
    EngineTestAccess::Config(e).settings.ArchiveMessages = false;
    e.CheckMail();
    for (const auto& m : e.index())
        ASSERT_EQ(m.Length, 0) << m.Subject;
    EngineTestAccess::Config(e).settings.ArchiveMessages = true;
    e.CheckMail();
    ASSERT_EQ(e.index().size(), 5u) << "no entry stored twice";
    for (const auto& m : e.index())
        EXPECT_GT(m.Length, 0) << m.Subject;
    TvxMailMessages onDisk;
    onDisk.LoadIndex(e.Archive().index);
    for (const auto& m : onDisk)
        EXPECT_GT(m.Length, 0) << "saved: " << m.Subject;
    // With every entry now stored, deleting junk succeeds on both servers.
    e.DeleteAllJunkOnServer();
    EXPECT_FALSE(e.DeleteFailed());
    EXPECT_EQ(server_->MessageCount("home"), 2u);
    EXPECT_EQ(server_->MessageCount("work"), 1u);
}

TEST_F(CheckEngine, ClassificationErrorEndsOnlyThatAccount)
{
    Engine& e = *engine_;
    // The same two accounts are re-added on top of a fresh account list, so
    // breakHomeClassification edits Home at index 0.
    EngineTestAccess::Config(e).accounts = TvxMailAccounts{};
    addAccount("Home", "home", "pw1");
    addAccount("Work", "work", "pw2");
    breakHomeClassification();
    e.CheckMail();
    EXPECT_TRUE(e.CheckFailed());
    EXPECT_EQ(subjects(), (std::vector<std::string>{"Lunch 1", "Great offer [junk]", "Lunch 3"}))
        << "the failing message's row stays; the other account is checked";
    ASSERT_EQ(recorder_.failures.size(), 1u);
    // The failure reason carries the pattern that would not compile.
    EXPECT_NE(recorder_.failures[0].find("Broken("), std::string::npos) << recorder_.failures[0];
}

TEST_F(CheckEngine, PasswordPromptCertificateQuestionAndRecentMode)
{
    Engine& e = *engine_;
    EngineTestAccess::Config(e).accounts = TvxMailAccounts{};
    // An empty stored password makes the engine ask, naming the account.
    addAccount("Home", "home", "");
    e.CheckMail();
    EXPECT_TRUE(e.CheckFailed()) << "no password entered";
    EXPECT_EQ(recorder_.passwordAskedFor, std::vector<std::string>{"Home"});
    recorder_.password = "pw1";
    e.CheckMail();
    EXPECT_FALSE(e.CheckFailed());
    EXPECT_EQ(e.rows().size(), 3u);
    // A password typed at the prompt is used for that check only and never written into the
    // account.
    EXPECT_EQ(e.config().accounts.At(0).Password, "") << "the entered password is not kept";

    TvxMailAccounts& a = EngineTestAccess::Config(e).accounts;
    a.SelectAccount(0);
    // The TLS port serves a certificate from the test authority, which is unknown, so the question
    // is asked.
    a.Working.Port = server_->tlsPort();
    a.Working.UseTLS = true;
    a.Working.Password = "pw1";
    a.UpdateAccount(0);
    e.CheckMail();
    EXPECT_EQ(recorder_.certificateQuestions, 1) << "the test certificate authority is unknown";
    EXPECT_FALSE(e.CheckFailed());
    // The answer is remembered for the account and server; without it, No
    // fails the account.
    std::filesystem::remove(e.DataDir() / kAcceptedCertificatesFileName);
    recorder_.acceptCertificates = false;
    e.CheckMail();
    EXPECT_TRUE(e.CheckFailed());
    EXPECT_EQ(recorder_.certificateQuestions, 2);

    // For a Gmail server, matched regardless of case, ConfigurePop3 prefixes the user name with
    // recent:.
    TvxMailAccount gmail;
    gmail.Server = "POP.GMAIL.COM";
    gmail.UserName = "someone";
    TclPop3 pop3;
    ConfigurePop3(pop3, gmail, {});
    EXPECT_EQ(pop3.UserName, "recent:someone");
    // A name that already has the prefix, in any case, is passed on unchanged.
    gmail.UserName = "Recent:someone";
    ConfigurePop3(pop3, gmail, {});
    EXPECT_EQ(pop3.UserName, "Recent:someone");
}

TEST(Statistics, PanelTexts)
{
    test::TempDir data;
    QuietObserver quiet;
    Engine e(data.path(), quiet);
    // With no rows and both totals zero, shares come out as 0.0% rather than a division by zero;
    // each text ends in two spaces.
    StatisticsTexts empty = FormatStatistics(e.UpdateStatistics());
    EXPECT_EQ(empty.good, "0  ");
    EXPECT_EQ(empty.goodShare, "0.0%  ");
    EXPECT_EQ(empty.overallJunkShare, "0.0%  ");
    // Rows are added straight to the list, bypassing a check; the four status codes give 3 good
    // and 1 junk.
    for (int code : {0, 2, 0, 1}) {
        MessageRow r;
        r.StatusCode = code;
        EngineTestAccess::AddRow(e, r);
    }
    EngineTestAccess::Config(e).settings.GoodTotal = 3;
    EngineTestAccess::Config(e).settings.JunkTotal = 1;
    const StatisticsCounts counts = e.UpdateStatistics();
    EXPECT_EQ(counts.good, 3);
    EXPECT_EQ(counts.overallJunk, 1) << "the listed messages are counted in the totals already";
    // The share is taken over the four messages: 3 of 4 is 75.0%, the junk share 1 of 4 is 25.0%.
    EXPECT_DOUBLE_EQ(counts.goodShare, 75.0);
    const StatisticsTexts t = FormatStatistics(counts);
    EXPECT_EQ(t.good, "3  ");
    EXPECT_EQ(t.junk, "1  ");
    EXPECT_EQ(t.goodShare, "75.0%  ");
    EXPECT_EQ(t.junkShare, "25.0%  ");
    EXPECT_EQ(t.overallGoodShare, "75.0%  ");
    EXPECT_EQ(t.overallJunkShare, "25.0%  ");
    // The status line is updated by UpdateStatistics; 4 is both the row count and the sum of the
    // totals.
    EXPECT_EQ(e.LastStatusText(), " New message total: 4");
    EXPECT_EQ(Engine::SenderDisplayName("\"Ann Smith\" <a@x.org>"), "Ann Smith");
    // An unquoted name is cut just before the '<', keeping the space that precedes it.
    EXPECT_EQ(Engine::SenderDisplayName("Bob <b@x.org>"), "Bob ");
    // A bare address has no display name, so the result is empty.
    EXPECT_EQ(Engine::SenderDisplayName("b@x.org"), "");
}

}  // namespace
}  // namespace brimwell
