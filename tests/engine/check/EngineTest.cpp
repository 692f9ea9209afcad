// The engine's list commands, statistics, notifications, the periodic tick,
// the busy flags and the exit protocol, on rows and index entries made by
// hand (the check cycle itself runs against Dovecot in the integration
// tests).
#include "check/Engine.h"
#include "settings/SettingsFile.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace brimwell {
namespace {

// Records every notice as a line of text, the way a window's model would
// see them, and lets a test act from inside the message loop.
class Recorder : public EngineObserver {
public:
    // What TrayVisible answers; NotificationDecisions sets it to false to check that nothing is
    // notified without a tray icon.
    bool tray = true;
    std::vector<Notification> notifications;
    std::vector<std::string> notices;
    // Each value passed to BusyChanged and SendingChanged, in order, so a test can check that true
    // is always followed by false.
    std::vector<bool> busy, sending;
    std::vector<std::uint64_t> gone;
    std::vector<std::string> errors;
    // Called on every Heartbeat, from inside a running operation; a test sets it to throw or to
    // call back into the engine in the middle of that operation.
    std::function<void()> onEvents;
    // Counts ExitReady calls; the exit protocol must report exactly once.
    int exitReady = 0;

    bool TrayVisible() const override { return tray; }
    void Notify(const Notification& n) override { notifications.push_back(n); }
    void Heartbeat() override
    {
        if (onEvents)
            onEvents();
    }
    void BusyChanged(bool b) override { busy.push_back(b); }
    void SendingChanged(bool s) override { sending.push_back(s); }
    void RowsAboutToBeCleared() override { notices.push_back("about to clear"); }
    void RowsCleared() override { notices.push_back("cleared"); }
    void RowAboutToBeAdded(std::size_t at) override { notices.push_back("about to add " + std::to_string(at)); }
    void RowAdded(std::size_t at, const MessageRow& r) override
    {
        notices.push_back("added " + std::to_string(at) + " " + r.MessageID);
    }
    void RowChanged(std::size_t at, const MessageRow& r) override
    {
        notices.push_back("changed " + std::to_string(at) + " " + r.MessageID);
    }
    void RowGone(std::uint64_t serial) override { gone.push_back(serial); }
    void ShowError(const std::string& text, const std::string&, const std::string&) override
    {
        errors.push_back(text);
    }
    void ExitReady() override { ++exitReady; }
    // The password prompt declines and the server confirmation refuses, so no run here waits on a
    // user.
    std::optional<std::string> AskPassword(const std::string&) override { return std::nullopt; }
    bool ConfirmServer(const ServerCertificate&, const std::string&, const std::string&) override { return false; }
};

class EngineTest : public testing::Test {
protected:
    // StartUp writes the settings file, which some tests remove to see whether a later exit writes
    // it again.
    void SetUp() override { engine_.StartUp(); }

    // A row and its index entry, as a check would have made them.
    std::uint64_t addMessage(const std::string& id, const std::string& fullFrom, int code, bool indexed = true)
    {
        MessageRow row;
        row.MessageID = id;
        row.FullFrom = fullFrom;
        row.StatusCode = code;
        row.Account = "Home";
        const std::uint64_t serial = EngineTestAccess::AddRow(engine_, row);
        if (indexed) {
            TvxMailMessages& index = EngineTestAccess::Index(engine_);
            index.ResetWorkingMessage(46000);
            index.Working.MessageID = id;
            index.Working.StatusCode = code;
            index.Working.Status = IsJunkCode(code) ? kStatusJunk : kStatusClean;
            index.AddWorkingMessage();
        }
        return serial;
    }

    // An account on a port nothing listens on: connecting lets the message
    // loop run once, then fails.
    void addUnreachableAccount()
    {
        // Edits a copy of the configuration and applies it whole, the same way a settings change
        // reaches the engine.
        Configuration c = engine_.config();
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Nowhere";
        c.accounts.Working.Server = "127.0.0.1";
        // Nothing listens on port 1 at the loopback address, so every connection fails without a
        // network.
        c.accounts.Working.Port = 1;
        c.accounts.Working.Password = "pw";
        c.accounts.AddWorking();
        engine_.ApplyConfiguration(c);
    }

    // The row must still exist; Row returns nullptr for a serial the list no longer holds.
    int code(std::uint64_t serial) const { return engine_.Row(serial)->StatusCode; }

    test::TempDir dir_;
    Recorder recorder_;
    Engine engine_{dir_.path(), recorder_};
};

TEST_F(EngineTest, ToggleJunkChangesRowIndexAndTotals)
{
    const auto a = addMessage("a", "x@y.org", kCleanRead);
    const auto b = addMessage("b", "x@y.org", kJunkUnread);
    const auto gone = addMessage("gone", "x@y.org", kCleanUnread, false);  // purged from the index since
    recorder_.notices.clear();
    // Toggling flips junk while keeping the read state: CleanRead becomes JunkRead and JunkUnread
    // becomes CleanUnread. gone has no index entry, but its row still flips.
    engine_.ToggleJunk({a, b, gone});
    EXPECT_EQ(code(a), kJunkRead);
    EXPECT_EQ(code(b), kCleanUnread);
    EXPECT_EQ(code(gone), kJunkUnread);
    EXPECT_EQ(engine_.index().Find("a")->Status, kStatusJunk);
    EXPECT_EQ(engine_.index().Find("a")->StatusCode, kJunkRead);
    EXPECT_EQ(engine_.index().Find("b")->Status, kStatusClean);
    EXPECT_EQ(engine_.config().settings.JunkTotal, 1) << "+1, -1, +1";
    EXPECT_EQ(engine_.config().settings.GoodTotal, 0);
    // One changed notice per row, giving its position in the list, in the order of the selection.
    EXPECT_EQ(recorder_.notices, (std::vector<std::string>{"changed 0 a", "changed 1 b", "changed 2 gone"}));
    engine_.ToggleJunk({a});
    EXPECT_EQ(code(a), kCleanRead) << "and back";
}

// The overall shares count every stored message once, in the stored
// totals: what the status bar shows before an exit it shows after the
// restart, when the list is empty.
TEST(Statistics, OverallSharesSurviveARestart)
{
    test::TempDir data;
    QuietObserver quiet;
    StatisticsCounts before;
    {
        Engine engine(data.path(), quiet);
        engine.StartUp();
        // A check stored and counted two clean messages and a junk one.
        EngineTestAccess::Config(engine).settings.GoodTotal = 3;
        EngineTestAccess::Config(engine).settings.JunkTotal = 1;
        for (int code : {0, 0, 1}) {
            MessageRow row;
            row.StatusCode = code;
            EngineTestAccess::AddRow(engine, row);
        }
        before = engine.UpdateStatistics();
        // RequestExit saves the settings holding the totals, which the second engine reads at
        // StartUp.
        engine.RequestExit();
    }
    Engine again(data.path(), quiet);
    again.StartUp();
    const StatisticsCounts after = again.UpdateStatistics();
    EXPECT_EQ(before.overallGood, 3);
    EXPECT_EQ(before.overallJunk, 1);
    EXPECT_EQ(after.overallGood, before.overallGood);
    EXPECT_EQ(after.overallJunk, before.overallJunk);
    EXPECT_EQ(FormatStatistics(after).overallGoodShare, FormatStatistics(before).overallGoodShare);
}

TEST_F(EngineTest, SetIndexStatusChangesEveryEntryWithTheId)
{
    // Two entries share one ID; SetIndexStatus marks both junk, and each keeps its own read state.
    const auto first = addMessage("dup", "x@y.org", kCleanUnread);
    addMessage("dup", "x@y.org", kCleanRead);
    engine_.SetIndexStatus("dup", true);
    EXPECT_EQ(engine_.index()[0].StatusCode, kJunkUnread);
    EXPECT_EQ(engine_.index()[1].StatusCode, kJunkRead);
    // Edit changes an entry without going through the engine; RefreshListStatus then brings the
    // row up to date, here the first row with ID dup.
    EngineTestAccess::Index(engine_).Edit(0).StatusCode = kJunkRead;
    engine_.RefreshListStatus();
    EXPECT_EQ(code(first), kJunkRead);
}

TEST_F(EngineTest, MarkReadChangesTheFirstEntryAndRowOnly)
{
    const auto junk = addMessage("m", "x@y.org", kJunkUnread);
    const auto again = addMessage("m", "x@y.org", kJunkUnread);
    // MarkRead changes only the first entry and the first row with the ID; the second m stays
    // unread in both.
    engine_.MarkRead("m");
    EXPECT_EQ(engine_.index()[0].StatusCode, kJunkRead);
    EXPECT_TRUE(engine_.index()[0].IsRead);
    EXPECT_EQ(engine_.index()[1].StatusCode, kJunkUnread);
    EXPECT_EQ(code(junk), kJunkRead) << "the junk state stays";
    EXPECT_EQ(code(again), kJunkUnread);
    engine_.MarkRead("m");
    EXPECT_EQ(engine_.index()[0].StatusCode, kJunkRead) << "read stays read";
}

TEST_F(EngineTest, AddToListNormalisesSavesAndReMarks)
{
    const auto spammer = addMessage("1", "Spammer <Offers@Pills.example>", kCleanUnread);
    const auto other = addMessage("2", "Other <other@pills.example>", kCleanRead);
    const auto bare = addMessage("3", "offers@pills.example", kCleanRead);
    // The entry given in upper case is stored in lower case. Rows whose address matches in any
    // case (spammer and bare) are re-marked junk with their read state kept.
    engine_.AddToList(ListKind::Black, spammer, "OFFERS@pills.example");
    EXPECT_EQ(engine_.lists().Black, JunkList{"offers@pills.example"});
    EXPECT_EQ(code(spammer), kJunkUnread);
    EXPECT_EQ(code(other), kCleanRead) << "another sender is untouched";
    EXPECT_EQ(code(bare), kJunkRead);
    EXPECT_EQ(engine_.index().Find("3")->Status, kStatusJunk);
    // The list file holds one entry per line, each ended by CR LF.
    EXPECT_EQ(test::ReadFile(dir_ / "blacklist.dat"), "offers@pills.example\r\n");

    // The same entry again adds nothing, but its list's file is written
    // again; the other lists' files are left as they are.
    std::filesystem::remove(dir_ / "blacklist.dat");
    // Removing whitelist.dat too lets the last check show that adding to the blacklist does not
    // write it.
    std::filesystem::remove(dir_ / "whitelist.dat");
    engine_.AddToList(ListKind::Black, spammer, "offers@pills.example");
    EXPECT_EQ(engine_.lists().Black.size(), 1u);
    EXPECT_EQ(test::ReadFile(dir_ / "blacklist.dat"), "offers@pills.example\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "whitelist.dat"));

    // The domain list re-marks by the suggestion, not by the edited entry.
    engine_.AddToList(ListKind::Domain, other, "pills");
    EXPECT_EQ(engine_.lists().Domain, JunkList{"pills"});
    // After the domain entry, spammer and bare come back to their clean codes, with their read
    // state kept.
    EXPECT_EQ(code(spammer), kCleanUnread);
    EXPECT_EQ(code(bare), kCleanRead);
}

// An entry that does not compile would stop every later check: it is shown
// as an error, and neither the list, its file nor any row changes.
TEST_F(EngineTest, ListEntriesThatDoNotCompileAreRefused)
{
    const auto spammer = addMessage("1", "Spammer <offers@pills.example>", kCleanUnread);
    // A known list first, so the checks below can show that the refused entry left the list and
    // its file unchanged.
    ASSERT_TRUE(engine_.SetList(ListKind::Black, {"kept"}));
    engine_.AddToList(ListKind::Black, spammer, "(offers");
    ASSERT_EQ(recorder_.errors.size(), 1u);
    // Offset 7 is the end of the seven-character entry, where the closing parenthesis was looked
    // for.
    EXPECT_NE(recorder_.errors[0].find("\"(offers\" cannot be used: missing closing parenthesis (at offset 7)"),
              std::string::npos)
        << recorder_.errors[0];
    EXPECT_EQ(code(spammer), kCleanUnread);
    EXPECT_EQ(engine_.lists().Black, JunkList{"kept"});
    EXPECT_EQ(test::ReadFile(dir_ / "blacklist.dat"), "kept\r\n");

    // AddListEntry returns false when it refuses; "a{2,1}" asks for at least two and at most one
    // repetition. The refusal is shown as a second error.
    EXPECT_FALSE(engine_.AddListEntry(ListKind::Keyword, "a{2,1}"));
    EXPECT_EQ(recorder_.errors.size(), 2u);
    EXPECT_TRUE(engine_.lists().Keyword.empty());
    // An entry that compiles is added, with no new error.
    EXPECT_TRUE(engine_.AddListEntry(ListKind::Keyword, "win+ing"));
    EXPECT_EQ(engine_.lists().Keyword, JunkList{"win+ing"});
    EXPECT_EQ(recorder_.errors.size(), 2u);
}

TEST_F(EngineTest, NoticesComeInPairsAroundEveryChange)
{
    // Each add gives an "about to add" notice, then "added" at the same position; the second row
    // is at position 1, in notices 2 and 3.
    addMessage("old", "x@y.org", kCleanUnread);
    EXPECT_EQ(recorder_.notices, (std::vector<std::string>{"about to add 0", "added 0 old"}));
    addMessage("next", "x@y.org", kCleanUnread);
    EXPECT_EQ(recorder_.notices.back(), "added 1 next");
    EXPECT_EQ(recorder_.notices[2], "about to add 1");
    recorder_.notices.clear();
    // A check empties the list before anything else (here nothing follows).
    addUnreachableAccount();
    // The unreachable account lets CheckMail run and fail without a server; the clearing pair must
    // still come first.
    engine_.CheckMail();
    ASSERT_GE(recorder_.notices.size(), 2u);
    EXPECT_EQ(recorder_.notices[0], "about to clear");
    EXPECT_EQ(recorder_.notices[1], "cleared");
    EXPECT_TRUE(engine_.rows().empty());
}

TEST_F(EngineTest, ToggleOfARowTheCheckRemovedChangesNothing)
{
    const auto junk = addMessage("j", "x@y.org", kJunkUnread);
    const auto clean = addMessage("c", "x@y.org", kCleanUnread);
    addUnreachableAccount();
    // JunkTotal is set to 5, so any change made by the toggle below would show.
    EngineTestAccess::Config(engine_).settings.JunkTotal = 5;
    // The user's toggle reaches the engine after a check emptied the list
    // the selection was made in.
    recorder_.notices.clear();
    engine_.CheckMail();
    EXPECT_EQ(engine_.Row(junk), nullptr);
    // Both serials name rows the check removed; each is reported through RowGone, and nothing else
    // changes.
    engine_.ToggleJunk({junk, clean});
    EXPECT_EQ(recorder_.gone, (std::vector<std::uint64_t>{junk, clean}));
    EXPECT_EQ(engine_.config().settings.JunkTotal, 5) << "no total changed";
    EXPECT_EQ(engine_.index().Find("j")->StatusCode, kJunkUnread) << "no index entry changed";
    EXPECT_EQ(engine_.index().Find("c")->StatusCode, kCleanUnread);
    // No changed notice at all, since no row exists to change.
    for (const auto& n : recorder_.notices)
        EXPECT_EQ(n.rfind("changed", 0), std::string::npos) << n;

    // A deletion of gone rows connects nowhere and says so.
    recorder_.gone.clear();
    recorder_.busy.clear();
    // The deleted row is gone as well: it is reported through RowGone and no Busy pair is sent,
    // because nothing connects.
    engine_.DeleteSelectedOnServer({junk});
    EXPECT_EQ(recorder_.gone, std::vector<std::uint64_t>{junk});
    EXPECT_TRUE(recorder_.busy.empty()) << "nothing started";
}

// Every long operation reports Busy (or Sending) true then false, also when
// something inside it throws, and can run again afterwards.
TEST_F(EngineTest, BusyFlagsArePairedEvenWhenAnOperationThrows)
{
    addUnreachableAccount();
    // The account and the server set directly on accounts both point at port 1 on loopback.
    EngineTestAccess::Config(engine_).accounts.Server = "127.0.0.1";
    EngineTestAccess::Config(engine_).accounts.Port = 1;
    // Every heartbeat now throws, from inside whatever operation is running.
    recorder_.onEvents = [] { throw std::runtime_error("the window failed"); };
    struct Case {
        const char* name;
        std::function<void()> run;
        const std::vector<bool>* flag;
        bool throws;
    };
    // Each case names the operation, the flag list that must hold the pair, and whether the thrown
    // error leaves the call.
    const std::vector<Case> cases = {
        {"check", [&] { engine_.CheckMail(); }, &recorder_.busy, true},
        {"purge", [&] { engine_.Purge(); }, &recorder_.busy, true},
        {"send", [&] { engine_.Send({"me@x.org", "you@y.org", "", "s", "b", {}, false, false, {}, {}, {}}); }, &recorder_.sending, true},
    };
    for (const auto& c : cases) {
        recorder_.busy.clear();
        recorder_.sending.clear();
        if (c.throws) {
            EXPECT_THROW(c.run(), std::runtime_error) << c.name;
        } else {
            c.run();
        }
        // The pair arrives even though the exception left the call, and both flags are clear
        // afterwards.
        EXPECT_EQ(*c.flag, (std::vector<bool>{true, false})) << c.name;
        EXPECT_FALSE(engine_.flags().Busy) << c.name;
        EXPECT_FALSE(engine_.flags().Sending) << c.name;
    }
    // The deletions catch what fails inside them; the pair comes all the same.
    const auto row = addMessage("d", "x@y.org", kJunkUnread);
    recorder_.busy.clear();
    // DeleteAllJunkOnServer catches the failure itself, so no exception reaches the test, yet Busy
    // still goes true then false.
    engine_.DeleteAllJunkOnServer();
    EXPECT_EQ(recorder_.busy, (std::vector<bool>{true, false}));
    ASSERT_NE(engine_.Row(row), nullptr) << "the connection failed before anything was deleted";

    // With heartbeats no longer throwing, a new check must start, which shows the earlier failures
    // left no flag set.
    recorder_.onEvents = nullptr;
    recorder_.busy.clear();
    engine_.CheckMail();
    EXPECT_EQ(recorder_.busy, (std::vector<bool>{true, false})) << "a later check runs";
}

TEST_F(EngineTest, CloseAndExitRequests)
{
    struct Case {
        bool busy, sending, minimizeOnClose, exitRequested;
        CloseAnswer expected;
    };
    // Busy or Sending refuses the close even when an exit was requested. Otherwise MinimizeOnClose
    // hides the window, unless an exit was requested, which closes it.
    const Case cases[] = {
        {false, false, false, false, CloseAnswer::Close},
        {false, false, true, false, CloseAnswer::Hide},
        {false, false, true, true, CloseAnswer::Close},
        {true, false, false, false, CloseAnswer::Refused},
        {false, true, true, true, CloseAnswer::Refused},
    };
    for (const auto& c : cases) {
        EngineFlags& f = EngineTestAccess::Flags(engine_);
        // Reset before each case, so no flag carries over from the one before.
        f = EngineFlags{};
        f.Busy = c.busy;
        f.Sending = c.sending;
        f.ExitRequested = c.exitRequested;
        EngineTestAccess::Config(engine_).settings.MinimizeOnClose = c.minimizeOnClose;
        EXPECT_EQ(engine_.RequestClose(), c.expected);
        // Whatever the answer, a running check is always asked to stop.
        EXPECT_TRUE(engine_.StopRequested()) << "a running check is asked to stop";
    }
    // Flags are cleared again so the exit below finds nothing running.
    EngineTestAccess::Flags(engine_) = EngineFlags{};
    std::filesystem::remove(dir_ / kSettingsFileName);  // written by the first start

    // Nothing runs: the exit saves at once and says the program may end.
    addMessage("kept", "x@y.org", kCleanUnread);
    engine_.RequestExit();
    EXPECT_EQ(recorder_.exitReady, 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / kSettingsFileName));
    TvxMailMessages onDisk;
    // The index read back from disk holds the one entry added, so the exit saved it.
    onDisk.LoadIndex(engine_.Archive().index);
    EXPECT_EQ(onDisk.size(), 1u);
    recorder_.busy.clear();
    engine_.CheckMail();
    // After the exit, CheckMail starts nothing and sends no Busy pair.
    EXPECT_TRUE(recorder_.busy.empty()) << "nothing starts after the exit";
    engine_.RequestExit();
    EXPECT_EQ(recorder_.exitReady, 1) << "reported once";
}

TEST_F(EngineTest, ExitRequestedDuringAnOperationWaitsForItsEnd)
{
    addUnreachableAccount();
    std::filesystem::remove(dir_ / kSettingsFileName);  // written by the first start
    // Runs at a heartbeat inside the check; the flag guard makes it request the exit only once.
    // While the check runs, the exit must neither report ready nor save anything.
    recorder_.onEvents = [&] {
        if (!engine_.flags().ExitRequested) {
            engine_.RequestExit();
            EXPECT_EQ(recorder_.exitReady, 0) << "not while the check runs";
            EXPECT_FALSE(std::filesystem::exists(dir_ / kSettingsFileName));
        }
    };
    engine_.CheckMail();
    // Once the check ends, the exit that waited reports ready and writes both the settings and the
    // archive index.
    EXPECT_EQ(recorder_.exitReady, 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / kSettingsFileName));
    EXPECT_TRUE(std::filesystem::exists(engine_.Archive().index));
}

TEST_F(EngineTest, NotificationDecisions)
{
    Settings& s = EngineTestAccess::Config(engine_).settings;
    s.NotifyIcon = true;
    s.Balloon = true;
    // The sound path given in the notification is this file in the data folder.
    test::WriteFile(dir_ / "notify.wav", "RIFF");
    // A count of 3 with the second argument true gives the plural hint, icon 1, the sound file's
    // full path and a balloon.
    engine_.NotifyNewMail(3, true);
    ASSERT_EQ(recorder_.notifications.size(), 1u);
    const Notification& n = recorder_.notifications[0];
    EXPECT_EQ(n.hint, "You have 3 new messages.");
    EXPECT_EQ(n.icon, 1);
    EXPECT_EQ(n.soundFile, (dir_ / "notify.wav").string());
    EXPECT_TRUE(n.balloon);
    EXPECT_EQ(n.balloonTitle, "Email Notification");

    engine_.NotifyNewMail(1, false);
    EXPECT_EQ(recorder_.notifications.back().hint, "You have 1 new message.");
    EXPECT_EQ(recorder_.notifications.back().soundFile, "") << "no sound after toggles";
    // A count of 0 gives icon 0, no balloon and a hint saying there is no mail.
    engine_.NotifyNewMail(0, true);
    EXPECT_EQ(recorder_.notifications.back().hint, "You have no new mail.");
    EXPECT_EQ(recorder_.notifications.back().icon, 0);
    EXPECT_FALSE(recorder_.notifications.back().balloon);
    // With NotifyIcon off there is no icon and no sound, even when new mail came.
    s.NotifyIcon = false;
    engine_.NotifyNewMail(2, true);
    EXPECT_EQ(recorder_.notifications.back().icon, 0);
    EXPECT_EQ(recorder_.notifications.back().soundFile, "");

    recorder_.tray = false;
    const std::size_t before = recorder_.notifications.size();
    engine_.NotifyNewMail(5, true);
    EXPECT_EQ(recorder_.notifications.size(), before) << "no tray icon, no notification";
}

TEST_F(EngineTest, TickPurgesOncePerDayAndNotWhileTheViewerIsOpen)
{
    addMessage("never-stored", "x@y.org", kCleanUnread);  // Length 0: purged
    // While the viewer is open the tick skips the purge and leaves LastPurgeDate at 0, so the next
    // tick tries again.
    engine_.SetViewerOpen(true);
    engine_.OnCheckMailTimer();
    EXPECT_EQ(engine_.index().size(), 1u) << "refused while the viewer is open";
    EXPECT_EQ(engine_.LastPurgeDate(), 0.0) << "tried again at the next tick";
    engine_.SetViewerOpen(false);
    engine_.OnCheckMailTimer();
    EXPECT_EQ(engine_.index().size(), 0u);
    // The purge records today's date; a later tick on the same day compares against it and does
    // not purge again.
    EXPECT_EQ(engine_.LastPurgeDate(), DateOf(NowDateTime()));
    addMessage("later", "x@y.org", kCleanUnread);
    engine_.OnCheckMailTimer();
    EXPECT_EQ(engine_.index().size(), 1u) << "one purge a day";
}

TEST_F(EngineTest, SizeAndDateTexts)
{
    // Each line counts with its CR LF: 2046+2=2048 bytes is 2KB and 2045+2=2047 is 1KB, while
    // 100+2=102 bytes still shows as 1KB.
    EXPECT_EQ(Engine::SizeText({std::string(100, 'x')}), "1KB");
    EXPECT_EQ(Engine::SizeText({std::string(2046, 'x')}), "2KB") << "lines count with CR LF";
    EXPECT_EQ(Engine::SizeText({std::string(2045, 'x')}), "1KB");
    // Gives the year, month and day joined by hyphens, each padded with zeros.
    EXPECT_EQ(Engine::ShortDateText(EncodeDateTime(2026, 3, 9, 12, 0, 0)), "2026-03-09");
}

}  // namespace
}  // namespace brimwell
