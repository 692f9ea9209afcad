/*
 * Implements mark and delete, which act on one archived message by its unique id. Both start the
 * engine with write access and let the TerminalObserver print failures, returning 1 when it or the
 * engine reports one. RunMark checks that the id is in the index, opens the learner, applies the
 * junk or clean status and the read mark, then saves. RunDelete checks the account name and asks
 * the engine to delete the message on the server.
 */
#include "Commands.h"
#include "Context.h"
#include "Options.h"
#include "Table.h"
#include "Terminal.h"
#include "TerminalObserver.h"

#include "check/Engine.h"
#include "common/Text.h"

#include <iostream>

namespace brimwell::cli {

const char* const kMarkHelp =
    "usage: brimwell-cli mark ID (--junk | --clean) [--read] [--data-dir DIR]\n"
    "       brimwell-cli mark ID --read [--data-dir DIR]\n"
    "\n"
    "Marks an archived message, as the viewer and the archive window do: every\n"
    "index entry with the id becomes junk or clean (and, with \"Learn from my\n"
    "corrections\" on, the classifier learns it so); --read marks the first entry\n"
    "read. ID is the message's unique id on its server, as 'check --json' and\n"
    "'archive --json' print it (messageId).\n"
    "\n"
    "example: brimwell-cli mark 000001a24f6c3b1e --clean --read\n";

const char* const kDeleteHelp =
    "usage: brimwell-cli delete ACCOUNT ID [--trust-fingerprint SHA256]... [--data-dir DIR]\n"
    "\n"
    "Deletes one message on its server, as the viewer's Delete does. The message\n"
    "must be stored in the archive for that account (a check stored it), so that\n"
    "nothing is lost; the archive keeps its copy. ID is the message's unique id,\n"
    "as 'check --json' and 'archive --json' print it (messageId).\n"
    "\n"
    "example: brimwell-cli delete Home 000001a24f6c3b1e\n";

int RunMark(const Args& args)
{
    Options o(args, {{"junk", false}, {"clean", false}, {"read", false}});
    if (o.has("help")) {
        std::cout << kMarkHelp;
        return 0;
    }
    o.expectPositional(1, 1);
    // --junk and --clean exclude each other; --read may be combined with either or given alone.
    if (o.has("junk") && o.has("clean"))
        throw UsageError("--junk and --clean contradict each other");
    if (!o.has("junk") && !o.has("clean") && !o.has("read"))
        throw UsageError("say --junk, --clean or --read");
    TerminalObserver observer;
    const StartedEngine engine = StartEngine(o, observer, Access::Write);
    const std::string id = StoredText(o.positional()[0]);
    // Checked before the learner is opened, so an unknown id fails without further work.
    if (!engine->index().FindFirst(id))
        throw CommandError("no message with the id '" + Shown(id) + "' is in the archive");
    engine->OpenLearner();  // as the desktop program opens it at start-up
    std::string what;
    if (o.has("junk") || o.has("clean")) {
        // The second argument is true for junk and false for clean.
        engine->SetIndexStatus(id, o.has("junk"));
        what = o.has("junk") ? "junk" : "clean";
    }
    if (o.has("read")) {
        engine->MarkRead(id);
        // Builds the printed summary: "junk and read", "clean", or just "read".
        what += what.empty() ? "read" : " and read";
    }
    // SaveAtClose runs before the failure check, so the save happens whether or not the observer
    // reported a failure.
    engine->SaveAtClose();
    if (observer.failed())
        return 1;  // the observer printed what failed
    std::cout << "marked " << Shown(id) << " " << what << "\n";
    return 0;
}

int RunDelete(const Args& args)
{
    Options o(args, {{"trust-fingerprint", true}});
    if (o.has("help")) {
        std::cout << kDeleteHelp;
        return 0;
    }
    o.expectPositional(2, 2);
    TerminalObserver observer;
    observer.trustedFingerprints = TrustedFingerprints(o);
    const StartedEngine engine = StartEngine(o, observer, Access::Write);
    const std::string account = StoredText(o.positional()[0]), id = StoredText(o.positional()[1]);
    // Only the account name is checked here; whether the id is archived for that account is left
    // to DeleteOnServer.
    if (engine->config().accounts.IndexOf(account) < 0)
        throw CommandError("there is no account named '" + o.positional()[0] + "'");
    engine->DeleteOnServer(account, id);
    if (engine->DeleteFailed() || observer.failed())
        return 1;  // the observer printed why
    std::cout << "deleted " << Shown(id) << " on the server of " << Shown(account) << "\n";
    return 0;
}

}  // namespace brimwell::cli
