// The status bar's statistics, new-mail notification, and the periodic tick
// with the daily purge.
#include "check/Engine.h"
#include "check/FlagScope.h"

#include <cstdio>
#include <system_error>

namespace brimwell {
namespace {

double share(int part, int whole)
{
    return 100.0 * part / (whole == 0 ? 1 : whole);
}

std::string shareText(double percent)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%  ", percent);
    return buf;
}

}  // namespace

StatisticsCounts CountStatistics(const std::vector<MessageRow>& rows, int goodTotal, int junkTotal)
{
    StatisticsCounts c;
    for (const auto& r : rows)
        (r.IsJunk() ? c.junk : c.good) += 1;
    // Every message a check stores is counted in the totals once, the
    // moment it is stored, and the list only shows messages of the servers
    // (stored now or before): adding the rows would count them twice, and
    // differently after a restart, when the list is empty.
    c.overallGood = goodTotal;
    c.overallJunk = junkTotal;
    c.goodShare = share(c.good, c.good + c.junk);
    c.junkShare = share(c.junk, c.good + c.junk);
    c.overallGoodShare = share(c.overallGood, c.overallGood + c.overallJunk);
    c.overallJunkShare = share(c.overallJunk, c.overallGood + c.overallJunk);
    return c;
}

StatisticsTexts FormatStatistics(const StatisticsCounts& c)
{
    return {std::to_string(c.good) + "  ",     std::to_string(c.junk) + "  ",
            shareText(c.goodShare),            shareText(c.junkShare),
            shareText(c.overallGoodShare),     shareText(c.overallJunkShare)};
}

StatisticsCounts Engine::UpdateStatistics()
{
    const StatisticsCounts c = CountStatistics(rows_, config_.settings.GoodTotal, config_.settings.JunkTotal);
    if (!flags_.Busy) {
        lastStatusText_ = " New message total: " + std::to_string(c.good + c.junk);
        observer_.StatusText(lastStatusText_);
    }
    observer_.Statistics(c);
    return c;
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
        n.icon = config_.settings.NotifyIcon ? 1 : 0;
        std::error_code ec;
        const auto wav = dataDir_ / "notify.wav";
        if (config_.settings.NotifyIcon && sound && std::filesystem::exists(wav, ec))
            n.soundFile = wav.string();
        if (config_.settings.Balloon) {
            n.balloon = true;
            n.balloonTitle = "Email Notification";
        }
    }
    observer_.Notify(n);
}

bool Engine::Purge(Ticket ticket)
{
    // The viewer may be showing a message the compaction would move.
    if (flags_.ViewerOpen) {
        observer_.OperationRefused("The viewer is open.");
        return false;
    }
    if (!admit(Operation::Compact, ticket))
        return false;
    bool done = false;
    {
        FlagScope busy(*this, FlagScope::Busy);
        done = PurgeOldMessages(archive_, index_, config_.settings.DeleteDays, NowDateTime(), observer_);
        lastPurgeDate_ = DateOf(NowDateTime());
    }
    finishExitIfRequested();
    return done;
}

void Engine::OnCheckMailTimer()
{
    // A tick while anything else runs, or while the viewer or the archive
    // shows, passes quietly: the next one comes.
    if (gate_.Refusal(Operation::Check).empty() && !flags_.ViewerOpen && !flags_.ArchiveOpen)
        CheckMail();
    if (DateOf(NowDateTime()) > lastPurgeDate_) {
        Purge();
        UpdateStatistics();
    }
}

}  // namespace brimwell
