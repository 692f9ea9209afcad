// The status bar's statistics, new-mail notification, and the periodic tick
// with the daily purge.
#include "check/Engine.h"

#include <cstdio>
#include <system_error>

namespace brimwell {
namespace {

std::string share(int part, int whole)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%  ", 100.0 * part / (whole == 0 ? 1 : whole));
    return buf;
}

}  // namespace

StatisticsTexts Engine::UpdateStatistics()
{
    int good = 0, junk = 0;
    for (const auto& r : rows)
        (r.IsJunk() ? junk : good) += 1;
    const int overallGood = config.settings.GoodTotal + good;
    const int overallJunk = config.settings.JunkTotal + junk;
    StatisticsTexts t;
    t.good = std::to_string(good) + "  ";
    t.junk = std::to_string(junk) + "  ";
    t.goodShare = share(good, good + junk);
    t.junkShare = share(junk, good + junk);
    t.overallGoodShare = share(overallGood, overallGood + overallJunk);
    t.overallJunkShare = share(overallJunk, overallGood + overallJunk);
    if (!flags.Busy) {
        LastStatusText = " New message total: " + std::to_string(good + junk);
        t.status = LastStatusText;
    }
    observer_.Statistics(t);
    return t;
}

void Engine::NotifyNewMail(int goodCount, bool sound)
{
    if (!observer_.TrayVisible())
        return;
    Notification n;
    n.hint = goodCount == 0   ? "You have no new mail."
             : goodCount == 1 ? "You have 1 new message."
                              : "You have " + std::to_string(goodCount) + " new messages.";
    if (goodCount > 0) {
        n.icon = config.settings.NotifyIcon ? 1 : 0;
        std::error_code ec;
        const auto wav = dataDir_ / "notify.wav";
        if (config.settings.NotifyIcon && sound && std::filesystem::exists(wav, ec))
            n.soundFile = wav.string();
        if (config.settings.Balloon) {
            n.balloon = true;
            n.balloonTitle = "Email Notification";
        }
    }
    observer_.Notify(n);
}

bool Engine::Purge()
{
    if (flags.Busy || flags.ViewerOpen)
        return false;
    flags.Busy = true;
    const bool done = PurgeOldMessages(archive_, index, config.settings.DeleteDays, NowDateTime(), observer_);
    LastPurgeDate = DateOf(NowDateTime());
    flags.Busy = false;
    return done;
}

void Engine::OnCheckMailTimer()
{
    if (!pop3_.Active())
        CheckMail();
    if (DateOf(NowDateTime()) > LastPurgeDate) {
        Purge();
        UpdateStatistics();
    }
}

}  // namespace brimwell
