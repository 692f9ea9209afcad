// The engine's list commands, statistics, notifications and the periodic
// tick, on rows and index entries made by hand (the check cycle itself runs
// against Dovecot in the integration tests).
#include "check/Engine.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

class Watcher : public EngineObserver {
public:
    bool tray = true;
    std::vector<Notification> notifications;
    std::vector<std::size_t> changed;
    bool TrayVisible() const override { return tray; }
    void Notify(const Notification& n) override { notifications.push_back(n); }
    void RowChanged(std::size_t i) override { changed.push_back(i); }
};

class EngineTest : public testing::Test {
protected:
    void SetUp() override { engine_.StartUp(); }

    // A row and its index entry, as a check would have made them.
    void addMessage(const std::string& id, const std::string& fullFrom, int code, bool indexed = true)
    {
        MessageRow row;
        row.MessageID = id;
        row.FullFrom = fullFrom;
        row.StatusCode = code;
        row.Account = "Home";
        engine_.rows.push_back(row);
        if (!indexed)
            return;
        engine_.index.ResetWorkingMessage(46000);
        engine_.index.Working.MessageID = id;
        engine_.index.Working.StatusCode = code;
        engine_.index.Working.Status = IsJunkCode(code) ? kStatusJunk : kStatusClean;
        engine_.index.AddWorkingMessage();
    }

    test::TempDir dir_;
    Watcher watcher_;
    Engine engine_{dir_.path(), watcher_};
};

TEST_F(EngineTest, ToggleJunkChangesRowIndexAndTotals)
{
    addMessage("a", "x@y.org", kCleanRead);
    addMessage("b", "x@y.org", kJunkUnread);
    addMessage("gone", "x@y.org", kCleanUnread, false);  // purged from the index since
    engine_.ToggleJunk({0, 1, 2});
    EXPECT_EQ(engine_.rows[0].StatusCode, kJunkRead);
    EXPECT_EQ(engine_.rows[1].StatusCode, kCleanUnread);
    EXPECT_EQ(engine_.rows[2].StatusCode, kJunkUnread);
    EXPECT_EQ(engine_.index.Find("a")->Status, kStatusJunk);
    EXPECT_EQ(engine_.index.Find("a")->StatusCode, kJunkRead);
    EXPECT_EQ(engine_.index.Find("b")->Status, kStatusClean);
    EXPECT_EQ(engine_.config.settings.JunkTotal, 1) << "+1, -1, +1";
    EXPECT_EQ(engine_.config.settings.GoodTotal, 0);
    EXPECT_EQ(watcher_.changed, (std::vector<std::size_t>{0, 1, 2}));
    engine_.ToggleJunk({0});
    EXPECT_EQ(engine_.rows[0].StatusCode, kCleanRead) << "and back";
}

TEST_F(EngineTest, SetIndexStatusChangesEveryEntryWithTheId)
{
    addMessage("dup", "x@y.org", kCleanUnread);
    addMessage("dup", "x@y.org", kCleanRead);
    engine_.SetIndexStatus("dup", true);
    EXPECT_EQ(engine_.index[0].StatusCode, kJunkUnread);
    EXPECT_EQ(engine_.index[1].StatusCode, kJunkRead);
    engine_.index[0].StatusCode = kJunkRead;
    engine_.RefreshListStatus();
    EXPECT_EQ(engine_.rows[0].StatusCode, kJunkRead);
}

TEST_F(EngineTest, AddToListNormalisesSavesAndReMarks)
{
    addMessage("1", "Spammer <Offers@Pills.example>", kCleanUnread);
    addMessage("2", "Other <other@pills.example>", kCleanRead);
    addMessage("3", "offers@pills.example", kCleanRead);
    engine_.AddToList(ListKind::Black, 0, "OFFERS@pills.example");
    EXPECT_EQ(engine_.lists.Black, JunkList{"offers@pills.example"});
    EXPECT_EQ(engine_.rows[0].StatusCode, kJunkUnread);
    EXPECT_EQ(engine_.rows[1].StatusCode, kCleanRead) << "another sender is untouched";
    EXPECT_EQ(engine_.rows[2].StatusCode, kJunkRead);
    EXPECT_EQ(engine_.index.Find("3")->Status, kStatusJunk);
    EXPECT_EQ(test::ReadFile(dir_ / "blacklist.dat"), "offers@pills.example\r\n");

    // The same entry again adds nothing, but the files are written again.
    std::filesystem::remove(dir_ / "whitelist.dat");
    engine_.AddToList(ListKind::Black, 0, "offers@pills.example");
    EXPECT_EQ(engine_.lists.Black.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "whitelist.dat"));

    // The domain list re-marks by the suggestion, not by the edited entry.
    engine_.AddToList(ListKind::Domain, 1, "pills");
    EXPECT_EQ(engine_.lists.Domain, JunkList{"pills"});
    EXPECT_EQ(engine_.rows[0].StatusCode, kCleanUnread);
    EXPECT_EQ(engine_.rows[2].StatusCode, kCleanRead);
}

TEST_F(EngineTest, NotificationDecisions)
{
    engine_.config.settings.NotifyIcon = true;
    engine_.config.settings.Balloon = true;
    test::WriteFile(dir_ / "notify.wav", "RIFF");
    engine_.NotifyNewMail(3, true);
    ASSERT_EQ(watcher_.notifications.size(), 1u);
    const Notification& n = watcher_.notifications[0];
    EXPECT_EQ(n.hint, "You have 3 new messages.");
    EXPECT_EQ(n.icon, 1);
    EXPECT_EQ(n.soundFile, (dir_ / "notify.wav").string());
    EXPECT_TRUE(n.balloon);
    EXPECT_EQ(n.balloonTitle, "Email Notification");

    engine_.NotifyNewMail(1, false);
    EXPECT_EQ(watcher_.notifications.back().hint, "You have 1 new message.");
    EXPECT_EQ(watcher_.notifications.back().soundFile, "") << "no sound after toggles";
    engine_.NotifyNewMail(0, true);
    EXPECT_EQ(watcher_.notifications.back().hint, "You have no new mail.");
    EXPECT_EQ(watcher_.notifications.back().icon, 0);
    EXPECT_FALSE(watcher_.notifications.back().balloon);
    engine_.config.settings.NotifyIcon = false;
    engine_.NotifyNewMail(2, true);
    EXPECT_EQ(watcher_.notifications.back().icon, 0);
    EXPECT_EQ(watcher_.notifications.back().soundFile, "");

    watcher_.tray = false;
    const std::size_t before = watcher_.notifications.size();
    engine_.NotifyNewMail(5, true);
    EXPECT_EQ(watcher_.notifications.size(), before) << "no tray icon, no notification";
}

TEST_F(EngineTest, TickPurgesOncePerDayAndNotWhileTheViewerIsOpen)
{
    addMessage("never-stored", "x@y.org", kCleanUnread);  // Length 0: purged
    engine_.flags.ViewerOpen = true;
    engine_.OnCheckMailTimer();
    EXPECT_EQ(engine_.index.size(), 1u) << "refused while the viewer is open";
    EXPECT_EQ(engine_.LastPurgeDate, 0.0) << "tried again at the next tick";
    engine_.flags.ViewerOpen = false;
    engine_.OnCheckMailTimer();
    EXPECT_EQ(engine_.index.size(), 0u);
    EXPECT_EQ(engine_.LastPurgeDate, DateOf(NowDateTime()));
    addMessage("later", "x@y.org", kCleanUnread);
    engine_.OnCheckMailTimer();
    EXPECT_EQ(engine_.index.size(), 1u) << "one purge a day";
}

TEST_F(EngineTest, SizeAndDateTexts)
{
    EXPECT_EQ(Engine::SizeText({std::string(100, 'x')}), "1KB");
    EXPECT_EQ(Engine::SizeText({std::string(2046, 'x')}), "2KB") << "lines count with CR LF";
    EXPECT_EQ(Engine::SizeText({std::string(2045, 'x')}), "1KB");
    EXPECT_EQ(Engine::ShortDateText(EncodeDateTime(2026, 3, 9, 12, 0, 0)), "2026-03-09");
}

}  // namespace
}  // namespace brimwell
