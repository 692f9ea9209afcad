#include "Commands.h"
#include "Json.h"
#include "Options.h"
#include "Table.h"
#include "TerminalObserver.h"

#include "Context.h"
#include "check/Engine.h"
#include "common/Text.h"

#include <csignal>
#include <iostream>
#include <memory>

namespace brimwell::cli {

const char* const kCheckHelp =
    "usage: brimwell-cli check [--json] [--delete-junk] [--trust-fingerprint SHA256]...\n"
    "                          [--data-dir DIR]\n"
    "\n"
    "Checks every included account as the desktop program does: fetches each\n"
    "message, classifies it, stores new ones in the archive, and prints the list and\n"
    "the statistics. Accounts without a stored password are skipped.\n"
    "\n"
    "  --json          {\"rows\": [...], \"statistics\": {...}}\n"
    "  --delete-junk   afterwards delete all junk on the servers (as AutoDelete does)\n"
    "  --trust-fingerprint SHA256  accept a server whose certificate does not verify\n"
    "                  but has this fingerprint (may be given for several servers)\n";

const char* const kDeleteJunkHelp =
    "usage: brimwell-cli delete-junk [--json] [--trust-fingerprint SHA256]... [--data-dir DIR]\n"
    "\n"
    "Checks every included account, then deletes every message found to be junk on\n"
    "its server, and prints what is left (the same as 'check --delete-junk').\n";

namespace {

// Ctrl-C and SIGTERM ask the check to stop after its current message; the
// engine then saves the index and the settings, and the tool exits 130/143.
volatile std::sig_atomic_t gSignal = 0;

extern "C" void onStopSignal(int signal)
{
    gSignal = signal;
}

class StopSignals {
public:
    StopSignals()
    {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a wait wakes up and sees the request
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

class CheckObserver : public TerminalObserver {
public:
    Engine* engine = nullptr;
    void ProcessEvents() override
    {
        if (gSignal != 0 && engine && !engine->flags().ExitRequested)
            engine->RequestExit();
    }
};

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

int RunCheck(const Args& args)
{
    Options o(args, {{"json", false}, {"delete-junk", false}, {"trust-fingerprint", true}});
    if (o.has("help")) {
        std::cout << kCheckHelp;
        return 0;
    }
    o.expectPositional(0, 0);
    CheckObserver observer;
    observer.trustedFingerprints = o.values("trust-fingerprint");
    const StartedEngine started = StartEngine(o, observer, Access::Write);  // nothing on top of a damaged file
    Engine& engine = *started;
    observer.engine = &engine;
    gSignal = 0;
    const StopSignals signals;
    engine.CheckMail();
    const std::string statusAfterCheck = engine.LastStatusText();
    if (gSignal != 0) {
        engine.RequestExit();  // saved already when the check ended; a no-op then
        std::cerr << "brimwell-cli: stopped; what was fetched is stored\n";
        return 128 + gSignal;
    }
    bool deleteFailed = engine.DeleteFailed();  // AutoDelete's
    if (o.has("delete-junk")) {
        engine.DeleteAllJunkOnServer();
        deleteFailed = deleteFailed || engine.DeleteFailed();
    }
    engine.SaveAtClose();
    const StatisticsTexts stats = FormatStatistics(engine.UpdateStatistics());
    if (o.has("json")) {
        Json rows = Json::array();
        for (const auto& r : engine.rows())
            rows.push_back({{"StatusCode", r.StatusCode}, {"Subject", JsonText(r.Subject)},
                            {"From", JsonText(r.From)},    {"Date", JsonText(r.Date)},
                            {"Size", JsonText(r.Size)},    {"Account", JsonText(r.Account)},
                            {"MessageID", JsonText(r.MessageID)}, {"FullFrom", JsonText(r.FullFrom)}});
        const Json statistics{{"status", JsonText(statusAfterCheck)}, {"good", stats.good},
                              {"junk", stats.junk},                      {"goodShare", stats.goodShare},
                              {"junkShare", stats.junkShare},            {"overallGoodShare", stats.overallGoodShare},
                              {"overallJunkShare", stats.overallJunkShare}};
        std::cout << Json{{"rows", rows}, {"statistics", statistics}}.dump(2) << "\n";
    } else {
        observer.EndProgressLine();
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
    int exitCode = 0;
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
    Args withDeletion = args;
    withDeletion.push_back("--delete-junk");
    for (const auto& a : args)
        if (a == "--help") {
            std::cout << kDeleteJunkHelp;
            return 0;
        }
    return RunCheck(withDeletion);
}

}  // namespace brimwell::cli
