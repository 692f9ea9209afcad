/*
 * Runs the filters and signature commands. Each starts an Engine through StartEngine, reads its
 * Configuration, and for a change edits a copy that SettingsRun::save hands back to the engine and
 * saves as at close. Read actions take no lock and skip the archive. Write actions take the lock
 * and load the archive index, so the index saved with the settings is the one loaded.
 */
#include "Commands.h"
#include "Context.h"
#include "Json.h"
#include "Options.h"
#include "Table.h"
#include "TerminalObserver.h"

#include "check/Engine.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "junk/EntryCheck.h"

#include <iostream>
#include <iterator>

namespace brimwell::cli {

// Printed as is for --help.
const char* const kFiltersHelp =
    "usage: brimwell-cli filters [list] [--json]\n"
    "       brimwell-cli filters add --description TEXT --pattern REGEX [--result RESULT]\n"
    "       brimwell-cli filters edit N [--description TEXT] [--pattern REGEX] [--result RESULT]\n"
    "       brimwell-cli filters remove N\n"
    "  (every form takes --data-dir DIR)\n"
    "\n"
    "The advanced junk filters, in the order they are tried: a regular expression\n"
    "searched in each message, and the verdict it gives. N is a filter's number\n"
    "as listed (from 1). RESULT is \"Not Junk\" (the default, as in the dialog),\n"
    "\"Is Junk\" or \"Probably Junk\". Neither description nor pattern may be empty,\n"
    "and a pattern that does not compile is refused.\n"
    "\n"
    "example: brimwell-cli filters add --description \"Lottery\" --pattern \"you (have )?won\" --result \"Is Junk\"\n";

const char* const kSignatureHelp =
    "usage: brimwell-cli signature --show [--data-dir DIR]\n"
    "       brimwell-cli signature --set [--data-dir DIR] < signature.txt\n"
    "\n"
    "Shows the default e-mail signature, or sets it from standard input (an empty\n"
    "input removes it). Line ends are stored as the signature dialog stores them.\n"
    "\n"
    "example: printf 'Ann Smith\\nexample.org\\n' | brimwell-cli signature --set\n";

namespace {

// The settings changed as the configuration dialog changes them: through
// the engine, which writes them as it does when the program closes.
struct SettingsRun {
    // Declared before engine, so the engine is destroyed first and the observer after it.
    TerminalObserver observer;
    StartedEngine engine;
    // Returns 1 when the observer recorded a failure while applying or saving, else 0.
    int save(const Configuration& config)
    {
        engine->ApplyConfiguration(config);
        engine->SaveAtClose();
        return observer.failed() ? 1 : 0;  // the observer printed what failed
    }
};

// Matches --result without regard to case and returns the stored spelling, so "is junk" becomes
// kFilterIsJunk; with no --result the current verdict stays, for add the default Not Junk.
std::string result(const Options& o, const std::string& current)
{
    const auto given = o.value("result");
    if (!given)
        return current;
    for (const char* r : {kFilterNotJunk, kFilterIsJunk, kFilterProbablyJunk})
        if (AnsiLowerCase(*given) == AnsiLowerCase(r))
            return r;
    throw UsageError("--result is \"Not Junk\", \"Is Junk\" or \"Probably Junk\"");
}

// Both forms number filters from 1 in list order, the numbers that edit and remove take.
void listFilters(const Options& o, const TvxJunkFilters& filters)
{
    if (o.has("json")) {
        Json j = Json::array();
        int n = 0;
        for (const auto& f : filters)
            j.push_back({{"number", ++n}, {"description", JsonText(f.Description)},
                         {"pattern", JsonText(f.Filter)}, {"result", JsonText(f.Result)}});
        std::cout << j.dump(2) << "\n";
        return;
    }
    int n = 0;
    // Columns of width 4, 24 and 15, with the pattern last so a long one is not cut.
    std::cout << Cell("N", 4) << Cell("Description", 24) << Cell("Result", 15) << "Pattern\n";
    for (const auto& f : filters)
        std::cout << Cell(std::to_string(++n), 4) << Cell(f.Description, 24) << Cell(f.Result, 15) << Shown(f.Filter)
                  << "\n";
    std::cout << filters.Count() << (filters.Count() == 1 ? " filter\n" : " filters\n");
}

int position(const Options& o, const TvxJunkFilters& filters)
{
    // Exactly two positionals: the action and N.
    o.expectPositional(2, 2);
    const auto n = ParseInt32(o.positional()[1]);
    if (!n || *n < 1)
        throw UsageError("N is a filter's number, from 1");
    if (*n > filters.Count())
        throw CommandError("there is no filter " + o.positional()[1] + " (there are "
                           + std::to_string(filters.Count()) + ")");
    // From the 1-based number to an index: "3" gives 2.
    return *n - 1;
}

int changeFilters(const std::string& action, const Options& o, SettingsRun& run)
{
    // A copy: the engine sees the change only when run.save applies it.
    Configuration config = run.engine->config();
    std::vector<TvxJunkFilter> items = config.filters.Items();
    // The defaults for add; at stays -1 to mark an appended filter.
    TvxJunkFilter filter{"", "", kFilterNotJunk};
    int at = -1;
    if (action == "add") {
        o.expectPositional(1, 1);
    } else {
        at = position(o, config.filters);
        // Edit starts from the stored filter, so options not given keep their values; remove
        // copies it to name it in the message.
        filter = items[static_cast<std::size_t>(at)];
    }
    if (action == "remove") {
        items.erase(items.begin() + at);
    } else {
        if (const auto d = o.value("description"))
            filter.Description = StoredText(*d);
        if (const auto p = o.value("pattern"))
            filter.Filter = StoredText(*p);
        filter.Result = result(o, filter.Result);
        // Checked after merging, so add without --description or --pattern fails here.
        if (filter.Description.empty() || filter.Filter.empty())
            throw CommandError("Description and filter cannot be empty.");
        // Stored, a broken pattern would stop every later check.
        if (const auto problem = CheckFilterPattern(filter.Filter))
            throw CommandError("The filter is not a valid regular expression: " + Shown(ProblemText(*problem)));
        // An added filter goes last, so it is tried after all the others.
        if (at < 0)
            items.push_back(filter);
        else
            items[static_cast<std::size_t>(at)] = filter;
    }
    // The list is rebuilt from items in order, which keeps the numbering the user saw.
    config.filters.Clear();
    for (auto& f : items)
        config.filters.Add(f);
    // The confirmation is printed only after a successful save.
    if (run.save(config) != 0)
        return 1;
    std::cout << (action == "add" ? "added" : action == "edit" ? "changed" : "removed") << " the filter '"
              << Shown(filter.Description) << "'\n";
    return 0;
}

}  // namespace

int RunFilters(const Args& args)
{
    Options o(args, {{"json", false}, {"description", true}, {"pattern", true}, {"result", true}});
    if (o.has("help")) {
        std::cout << kFiltersHelp;
        return 0;
    }
    // With no positional the action is list.
    const std::string action = o.positional().empty() ? "list" : o.positional()[0];
    if (action != "list" && action != "add" && action != "edit" && action != "remove")
        throw UsageError("unknown action '" + action + "' (list, add, edit or remove)");
    SettingsRun run;
    // Writing saves the index as well: it is loaded, to be saved as it is.
    const bool writes = action != "list";
    // Only writing actions lock the folder and load the archive.
    run.engine = StartEngine(o, run.observer, writes ? Access::Write : Access::Read, writes);
    if (action == "list") {
        // list allows the word "list" itself and nothing after it.
        o.expectPositional(0, 1);
        listFilters(o, run.engine->config().filters);
        return 0;
    }
    return changeFilters(action, o, run);
}

int RunSignature(const Args& args)
{
    Options o(args, {{"show", false}, {"set", false}});
    if (o.has("help")) {
        std::cout << kSignatureHelp;
        return 0;
    }
    o.expectPositional(0, 0);
    // Exactly one of --show and --set is needed; both or neither is an error.
    if (o.has("show") == o.has("set"))
        throw UsageError("say --show or --set");
    SettingsRun run;
    run.engine = StartEngine(o, run.observer, o.has("set") ? Access::Write : Access::Read, o.has("set"));
    if (o.has("show")) {
        const std::string& signature = run.engine->config().accounts.Signature;
        for (const auto& line : SplitLines(signature))
            std::cout << Shown(line) << "\n";
        return 0;
    }
    // The dialog's memo: lines joined by CR LF, no line end after the last.
    const std::string typed = StoredText(std::string(std::istreambuf_iterator<char>(std::cin), {}));
    std::vector<std::string> lines = SplitLines(typed);
    // Trailing lines that Trim leaves empty are dropped; with none left the signature becomes
    // empty and counts as removed.
    while (!lines.empty() && Trim(lines.back()).empty())
        lines.pop_back();
    Configuration config = run.engine->config();
    config.accounts.Signature.clear();
    // ["Ann Smith", "example.org"] is stored as "Ann Smith\r\nexample.org".
    for (std::size_t i = 0; i < lines.size(); ++i)
        config.accounts.Signature += (i > 0 ? "\r\n" : "") + lines[i];
    if (run.save(config) != 0)
        return 1;
    std::cout << (lines.empty() ? "removed the signature\n" : "set the signature\n");
    return 0;
}

}  // namespace brimwell::cli
