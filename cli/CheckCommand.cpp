/*
 * Runs the check and delete-junk commands: it starts the engine for writing, applies this run's
 * junk level and AutoDelete for the length of the run, fetches and classifies mail through
 * CheckMail, and may then delete junk on the servers. CheckObserver gathers each account's
 * failures, passed-over messages and deleted rows while the engine works, and accountReports later
 * groups them by included account for the table or JSON output. Ctrl-C and SIGTERM only set
 * gSignal; the observer's Heartbeat turns that into an exit request to the engine. The two scoped
 * guards must be built after the engine exists, and they undo their changes in reverse order:
 * signal handlers first, then the settings.
 */
#include "Commands.h"
#include "Json.h"
#include "Options.h"
#include "Table.h"
#include "Terminal.h"
#include "TerminalObserver.h"

#include "Context.h"
#include "check/Engine.h"
#include "common/Numbers.h"
#include "common/Text.h"

#include <csignal>
#include <map>
#include <iostream>
#include <memory>

namespace brimwell::cli {

const char* const kCheckHelp =
    "usage: brimwell-cli check [--json] [--level N] [--delete-junk [--dry-run]]\n"
    "                          [--trust-fingerprint SHA256]... [--data-dir DIR]\n"
    "\n"
    "Checks every included account as the desktop program does: fetches each\n"
    "message, classifies it, stores new ones in the archive, and prints the list and\n"
    "the statistics. Accounts without a stored password are skipped.\n"
    "\n"
    "  --json          {\"rows\": [...], \"accounts\": [...], \"statistics\": {...}}: each\n"
    "                  row with its score and deciding step, each account with its\n"
    "                  failures and what was deleted on its server\n"
    "  --level N       check with junk level N (0 to 4) this once; the settings keep\n"
    "                  theirs\n"
    "  --delete-junk   afterwards delete all junk on the servers (as AutoDelete does)\n"
    "                  and say, account by account, what was deleted\n"
    "  --dry-run       with --delete-junk: delete nothing (AutoDelete neither), and\n"
    "                  list what would be deleted\n"
    "  --trust-fingerprint SHA256  accept a server whose certificate does not verify\n"
    "                  but has this fingerprint (may be given for several servers)\n"
    "\n"
    "example: brimwell-cli check --level 3 --json > checked.json\n";

// RunDeleteJunk prints this text itself, because RunCheck would print kCheckHelp for --help.
const char* const kDeleteJunkHelp =
    "usage: brimwell-cli delete-junk [--json] [--dry-run] [--level N]\n"
    "                                [--trust-fingerprint SHA256]... [--data-dir DIR]\n"
    "\n"
    "Checks every included account, then deletes every message found to be junk on\n"
    "its server, and prints what is left and, account by account, what was deleted\n"
    "(the same as 'check --delete-junk'). A junk message is deleted only once it is\n"
    "stored in the archive.\n"
    "\n"
    "  --dry-run   delete nothing; list what would be deleted\n"
    "\n"
    "example: brimwell-cli delete-junk --dry-run\n";

namespace {

// Ctrl-C and SIGTERM ask the check to stop after its current message; the
// engine then saves the index and the settings, and the tool exits 130/143.
volatile std::sig_atomic_t gSignal = 0;

// Only stores the signal number in a volatile sig_atomic_t, which a handler may do; the actual
// stop request is made later from Heartbeat, outside the handler.
extern "C" void onStopSignal(int signal)
{
    gSignal = signal;
}

// Scoped guard: installs onStopSignal for SIGINT and SIGTERM and puts the previous handlers back
// when destroyed. Copying is deleted, because a copy would restore the old handlers a second time.
class StopSignals {
public:
    StopSignals()
    {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a wait wakes up and sees the request
        // The previous handler is saved in oldInt_ so that the destructor can put it back.
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ {}, oldTerm_ {};
};

// What the check reports, kept for the list printed at its end: each
// account's failures and passed-over messages, and every row deleted on its
// server (by AutoDelete or --delete-junk).
class CheckObserver : public TerminalObserver {
public:
    // Null until RunCheck sets it after StartEngine; until then Heartbeat ignores a pending
    // signal.
    Engine* engine = nullptr;
    // Keyed by the name the engine reports, in arrival order; accountReports looks names up here,
    // so entries under other names never reach the output.
    std::map<std::string, std::vector<std::string>> failures, skipped;
    std::vector<MessageRow> deleted;
    bool deleting = false;

    void Heartbeat() override
    {
        // The ExitRequested test means RequestExit is issued once, not on every heartbeat after
        // the signal.
        if (gSignal != 0 && engine && !engine->flags().ExitRequested)
            engine->RequestExit();
    }
    void AccountFailed(const std::string& account, const std::string& reason) override
    {
        // The base class still prints the failure; this override only adds the record for the
        // final report.
        TerminalObserver::AccountFailed(account, reason);
        failures[account].push_back(reason);
    }
    void MessageSkipped(const std::string& account, const std::string& reason) override
    {
        TerminalObserver::MessageSkipped(account, reason);
        skipped[account].push_back(reason);
    }
    // An account without a stored password is not checked: a failure of
    // that account, though the engine reports it as an error of its own.
    std::optional<std::string> AskPassword(const std::string& what) override
    {
        auto password = TerminalObserver::AskPassword(what);
        // Both a refused prompt (nullopt) and an empty answer are recorded. They are filed under
        // the text the engine asked with, so they appear in an account's report only when that
        // text equals the account's name.
        if (!password || password->empty())
            failures[what].push_back(kPasswordRequired);
        return password;
    }
    // Rows leave the list during a check only when their message is
    // deleted on its server (or found gone from it).
    void RowAboutToBeRemoved(std::size_t, const MessageRow& row) override { deleted.push_back(row); }
};

// The settings of this run only: --level, and no AutoDelete for a dry run.
// The settings file keeps the configured values, also when a signal saved
// the settings during the run.
class OneRunSettings {
public:
    // Copies the configured settings before touching them, then applies the run's values.
    // ApplyConfiguration is called even when nothing changes, and then it reapplies the same
    // values.
    OneRunSettings(Engine& engine, std::optional<int> level, bool noAutoDelete)
        : engine_(engine), configured_(engine.config().settings)
    {
        changed_ = level.has_value() || noAutoDelete;
        Configuration config = engine_.config();
        // With --level 3 the run uses level 3; without it, the configured level stays. A dry run
        // forces AutoDelete off even if it is configured on.
        config.settings.JunkLevel = level.value_or(configured_.JunkLevel);
        config.settings.AutoDelete = configured_.AutoDelete && !noAutoDelete;
        engine_.ApplyConfiguration(config);
    }
    ~OneRunSettings()
    {
        // Nothing was overridden, so nothing is restored or saved.
        if (!changed_)
            return;
        Configuration config = engine_.config();
        config.settings.JunkLevel = configured_.JunkLevel;
        config.settings.AutoDelete = configured_.AutoDelete;
        engine_.ApplyConfiguration(config);
        // Saves again after restoring. This overwrites what RunCheck's own SaveAtClose, or a save
        // triggered by a signal, wrote with the run's values.
        engine_.SaveAtClose();
    }
    OneRunSettings(const OneRunSettings&) = delete;
    OneRunSettings& operator=(const OneRunSettings&) = delete;

private:
    Engine& engine_;
    Settings configured_;
    bool changed_ = false;
};

// Codes 0 to 3 read as a junk bit (1) plus a read bit (2); for example, 3 is "junk,read". Any
// other code prints "?".
const char* statusWord(int code)
{
    switch (code) {
    case 0: return "clean";
    case 1: return "junk";
    case 2: return "read";
    case 3: return "junk,read";
    default: return "?";
    }
}

}  // namespace

namespace {

// Texts go through JsonText. The date appears as its raw value, as ISO text and as the displayed
// text. "learned" is present only when the row has a learnt value.
Json rowJson(const MessageRow& r)
{
    Json j{{"status", statusWord(r.StatusCode)},
           {"statusCode", r.StatusCode},
           {"subject", JsonText(r.Subject)},
           {"from", JsonText(r.From)},
           {"fullFrom", JsonText(r.FullFrom)},
           {"date", r.DateValue},
           {"dateIso", IsoDate(r.DateValue)},
           {"dateText", JsonText(r.Date)},
           {"sizeKb", SizeKb(r.Size)},
           {"account", JsonText(r.Account)},
           {"messageId", JsonText(r.MessageID)},
           {"score", r.Score},
           {"step", r.Step}};
    if (r.Learned)
        j["learned"] = *r.Learned;
    return j;
}

// The accounts of the run, in the settings' order: what failed, what was
// passed over, and what was (or, on a dry run, would be) deleted.
struct AccountReport {
    std::string name;
    std::vector<std::string> failures, skipped;
    std::vector<const MessageRow*> deleted;
};

// Covers only included accounts, in snapshot order. On a dry run nothing was deleted, so the junk
// rows still in the list stand for what would go; otherwise the rows caught by RowAboutToBeRemoved
// are used. The pointers point into engine.rows() or observer.deleted and stay valid only while
// those containers are left unchanged.
std::vector<AccountReport> accountReports(const Engine& engine, const CheckObserver& observer, bool dryRun)
{
    std::vector<AccountReport> reports;
    for (const auto& a : engine.config().accounts.Snapshot()) {
        if (!a.Include)
            continue;
        AccountReport report{a.Name, {}, {}, {}};
        if (const auto f = observer.failures.find(a.Name); f != observer.failures.end())
            report.failures = f->second;
        if (const auto k = observer.skipped.find(a.Name); k != observer.skipped.end())
            report.skipped = k->second;
        if (dryRun) {
            for (const auto& r : engine.rows())
                if (r.Account == a.Name && r.IsJunk())
                    report.deleted.push_back(&r);
        } else {
            for (const auto& r : observer.deleted)
                if (r.Account == a.Name)
                    report.deleted.push_back(&r);
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

// The key is "wouldDelete" on a dry run and "deleted" otherwise. "failed" is true as soon as any
// failure was recorded for the account.
Json accountsJson(const std::vector<AccountReport>& reports, bool dryRun)
{
    Json accounts = Json::array();
    for (const auto& report : reports) {
        Json failures = Json::array(), skipped = Json::array(), deleted = Json::array();
        for (const auto& f : report.failures)
            failures.push_back(JsonText(f));
        for (const auto& k : report.skipped)
            skipped.push_back(JsonText(k));
        for (const MessageRow* r : report.deleted)
            deleted.push_back(rowJson(*r));
        accounts.push_back({{"name", JsonText(report.name)},
                            {"failed", !report.failures.empty()},
                            {"failures", failures},
                            {"skipped", skipped},
                            {dryRun ? "wouldDelete" : "deleted", deleted}});
    }
    return accounts;
}

void printDeletions(const std::vector<AccountReport>& reports, bool dryRun)
{
    for (const auto& report : reports) {
        const std::size_t n = report.deleted.size();
        // Zero gives "deleted 0 junk messages on its server" with no rows after it; one gives
        // "deleted 1 junk message" followed by that message's line.
        std::cout << Shown(report.name) << ": " << (dryRun ? "would delete " : "deleted ") << n
                  << (n == 1 ? " junk message" : " junk messages") << (n > 0 ? "\n" : " on its server\n");
        for (const MessageRow* r : report.deleted)
            std::cout << "  " << Cell(r->Subject, 32) << Cell(r->From, 22) << Shown(r->MessageID) << "\n";
    }
}

Json statisticsJson(const std::string& status, const StatisticsCounts& c)
{
    // The status text is trimmed, because the status text as stored can carry surrounding spaces.
    return Json{{"status", JsonText(Trim(status))},
                {"good", c.good},
                {"junk", c.junk},
                {"goodShare", c.goodShare},
                {"junkShare", c.junkShare},
                {"overallGood", c.overallGood},
                {"overallJunk", c.overallJunk},
                {"overallGoodShare", c.overallGoodShare},
                {"overallJunkShare", c.overallJunkShare}};
}

void printRows(const Engine& engine, const StatisticsCounts& counts)
{
    const StatisticsTexts stats = FormatStatistics(counts);
    // The header is printed only when there are rows; the statistics line is printed even for an
    // empty list.
    if (!engine.rows().empty())
        std::cout << Cell("Status", 9) << Cell("Subject", 32) << Cell("From", 22) << Cell("Date", 10)
                  << Cell("Size", 6) << "Account\n";
    for (const auto& r : engine.rows())
        std::cout << Cell(statusWord(r.StatusCode), 9) << Cell(r.Subject, 32) << Cell(r.From, 22)
                  << Cell(r.Date, 10) << Cell(r.Size, 6) << Shown(r.Account) << "\n";
    std::cout << "good " << Trim(stats.good) << ", junk " << Trim(stats.junk) << " (" << Trim(stats.goodShare)
              << " / " << Trim(stats.junkShare) << "); overall " << Trim(stats.overallGoodShare) << " / "
              << Trim(stats.overallJunkShare) << "\n";
}

}  // namespace

int RunCheck(const Args& args)
{
    Options o(args, {{"json", false}, {"delete-junk", false}, {"dry-run", false}, {"trust-fingerprint", true},
                     {"level", true}});
    if (o.has("help")) {
        std::cout << kCheckHelp;
        return 0;
    }
    // Takes no positional arguments.
    o.expectPositional(0, 0);
    const bool dryRun = o.has("dry-run");
    // RunDeleteJunk appends --delete-junk, so "delete-junk --dry-run" passes this test.
    if (dryRun && !o.has("delete-junk"))
        throw UsageError("--dry-run goes with delete-junk (or check --delete-junk)");
    std::optional<int> level;
    if (const auto text = o.value("level")) {
        // Values such as "5", "-1" or text that is not a number are rejected with a usage error.
        level = ParseInt32(*text);
        if (!level || *level < 0 || *level > 4)
            throw UsageError("--level takes a junk level from 0 to 4");
    }
    CheckObserver observer;
    // The fingerprints must be set before StartEngine, which is given this observer.
    observer.trustedFingerprints = TrustedFingerprints(o);
    const StartedEngine started = StartEngine(o, observer, Access::Write);  // nothing on top of a damaged file
    Engine& engine = *started;
    // From here on, heartbeats can forward a signal to the engine.
    observer.engine = &engine;
    // Declared before signals, so it is destroyed after them. It is still destroyed on every
    // return, including the signal return and exceptions, so the configured settings are always
    // written back.
    const OneRunSettings runSettings(engine, level, dryRun);
    // Cleared before the handlers go in, so a signal left over from an earlier call in the same
    // process cannot end this check.
    gSignal = 0;
    const StopSignals signals;
    engine.CheckMail();
    // Taken right after the check, so the JSON status and the error line describe the check itself
    // and not the later deletion step.
    const std::string statusAfterCheck = engine.LastStatusText();
    if (gSignal != 0) {
        engine.RequestExit();  // saved already when the check ended; a no-op then
        std::cerr << "brimwell-cli: stopped; what was fetched is stored\n";
        // SIGINT (2) gives exit 130 and SIGTERM (15) gives 143. Deletion and all output are
        // skipped.
        return 128 + gSignal;
    }
    // AutoDelete's result is read first and OR-ed with the result after the explicit deletion, so
    // a failure in either step gives exit 1.
    bool deleteFailed = engine.DeleteFailed();  // AutoDelete's
    if (o.has("delete-junk") && !dryRun) {
        engine.DeleteAllJunkOnServer();
        deleteFailed = deleteFailed || engine.DeleteFailed();
    }
    engine.SaveAtClose();
    const StatisticsCounts counts = engine.UpdateStatistics();
    // Deletions are also listed without --delete-junk when AutoDelete removed rows.
    const bool reportDeletions = o.has("delete-junk") || !observer.deleted.empty();
    // Built after every deletion, so that observer.deleted is complete.
    const auto reports = accountReports(engine, observer, dryRun);
    if (o.has("json")) {
        Json rows = Json::array();
        for (const auto& r : engine.rows())
            rows.push_back(rowJson(r));
        std::cout << Json{{"rows", rows}, {"accounts", accountsJson(reports, dryRun)},
                          {"statistics", statisticsJson(statusAfterCheck, counts)}}
                         .dump(2)
                  << "\n";
    } else {
        observer.EndProgressLine();
        printRows(engine, counts);
        if (reportDeletions)
            printDeletions(reports, dryRun);
    }
    int exitCode = 0;
    // A failed check and a failed deletion each print their own line, and either one makes the
    // exit code 1.
    if (engine.CheckFailed()) {
        std::cerr << "brimwell-cli:" << statusAfterCheck << "\n";
        exitCode = 1;
    }
    if (deleteFailed) {
        std::cerr << "brimwell-cli:" << kErrorDeleting << "\n";
        exitCode = 1;
    }
    return exitCode;
}

}  // namespace brimwell::cli

namespace brimwell::cli {

int RunDeleteJunk(const Args& args)
{
    // Appends --delete-junk to a copy of the arguments; everything else is handled by RunCheck.
    Args withDeletion = args;
    withDeletion.push_back("--delete-junk");
    // --help is caught here to show this command's own text instead of kCheckHelp.
    for (const auto& a : args)
        if (a == "--help") {
            std::cout << kDeleteJunkHelp;
            return 0;
        }
    return RunCheck(withDeletion);
}

}  // namespace brimwell::cli
