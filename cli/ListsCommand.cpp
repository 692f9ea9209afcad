/*
 * Implements the "lists" command, which shows, adds to, removes from, imports into and exports the
 * four junk lists. RunLists parses the options and picks the action from the first positional
 * argument. It starts the engine with write access only for add, remove and import, then hands a
 * ListsRun to one action function. Add goes through AddListEntry; remove and import copy the
 * current list, edit the copy and pass it whole to SetList through ListsRun::replace. The
 * TerminalObserver prints the failures the engine reports, so those paths throw a CommandError
 * with an empty message.
 */
#include "Commands.h"
#include "Table.h"
#include "Context.h"
#include "Json.h"

#include "common/FileIo.h"
#include "common/Text.h"
#include "junk/Pattern.h"

#include <algorithm>
#include <iostream>

namespace brimwell::cli {

// Printed as is for --help; the forms listed here match the positional counts each action function
// checks.
const char* const kListsHelp =
    "usage: brimwell-cli lists [show] [LIST] [--json]\n"
    "       brimwell-cli lists add LIST ENTRY\n"
    "       brimwell-cli lists add LIST --from \"FULL FROM VALUE\"\n"
    "       brimwell-cli lists remove LIST ENTRY\n"
    "       brimwell-cli lists import LIST FILE\n"
    "       brimwell-cli lists export LIST FILE\n"
    "  (every form takes --data-dir DIR)\n"
    "\n"
    "LIST is white, domain, keyword or black.\n"
    "\n"
    "  show     print the lists (all four, or one)\n"
    "  add      add an entry (a regular expression) as the program's add commands\n"
    "           do: lower-cased, and not at all when the list holds it already; an\n"
    "           entry that does not compile is refused; with --from, the entry is\n"
    "           the one suggested for that sender (the address for white and\n"
    "           black, the part after \"@\" for domain), its \"+\", \"(\" and the\n"
    "           like escaped so that it matches that sender\n"

    "  remove   remove every entry equal to ENTRY\n"
    "  import   append every line of a text file unchanged, skipping blank lines;\n"
    "           a line that is no valid pattern is refused and reported (exit 1)\n"
    "  export   write the list to a text file, one entry a line\n"
    "\n"
    "example: brimwell-cli lists add black --from \"News <john+news@example.net>\"\n";

namespace {

// Compares the name against ListName for each kind in kAllListKinds; the match is exact, so
// "White" or "blacklist" is a usage error.
ListKind parseKind(const std::string& name)
{
    for (ListKind kind : kAllListKinds)
        if (name == ListName(kind))
            return kind;
    throw UsageError("unknown list '" + name + "' (white, domain, keyword or black)");
}

// One fixed confirmation per kind; the empty return after the switch is reached only for a value
// outside the four enumerators.
const char* exportMessage(ListKind kind)
{
    switch (kind) {
    case ListKind::White: return "WhiteList exported successfully";
    case ListKind::Domain: return "Domain list exported successfully";
    case ListKind::Keyword: return "Keyword list exported successfully";
    case ListKind::Black: return "BlackList exported successfully";
    }
    return "";
}

// The lists are changed through the engine, as the windows change them.
struct ListsRun {
    // Declared before engine, so it is constructed first and destroyed last; RunLists hands the
    // engine a reference to it.
    TerminalObserver observer;
    // Empty until RunLists assigns the result of StartEngine; every action reads the lists through
    // it.
    StartedEngine engine;
    const JunkLists& lists() const { return engine->lists(); }
    // Used by remove and import, which edit a copy of the list. A false from SetList becomes a
    // CommandError with an empty message.
    void replace(ListKind kind, const JunkList& entries)
    {
        if (!engine->SetList(kind, entries))
            throw CommandError("");  // the observer printed why
    }
};

// Prints all four lists, or only the one named by the second positional argument. With --json it
// writes one object keyed by list name, each value an array of entries. Otherwise it prints a
// header with the file name and count, then one indented entry per line.
int show(const Options& options, const ListsRun& ctx)
{
    // Up to two positionals: the action word and an optional list; when the action was defaulted
    // to show there are none.
    options.expectPositional(0, 2);
    std::vector<ListKind> kinds(kAllListKinds.begin(), kAllListKinds.end());
    if (options.positional().size() == 2)
        kinds = {parseKind(options.positional()[1])};
    if (options.has("json")) {
        Json j;
        for (ListKind kind : kinds) {
            Json& entries = j[ListName(kind)] = Json::array();
            for (const auto& e : ctx.lists().Of(kind))
                entries.push_back(JsonText(e));
        }
        std::cout << j.dump(2) << "\n";
        return 0;
    }
    for (ListKind kind : kinds) {
        const auto& list = ctx.lists().Of(kind);
        // A count of 1 prints "1 entry"; 0 or 3 print "0 entries" or "3 entries".
        std::cout << ListName(kind) << " (" << ListFileName(kind) << "): " << list.size()
                  << (list.size() == 1 ? " entry\n" : " entries\n");
        for (const auto& e : list)
            std::cout << "  " << Shown(e) << "\n";
    }
    return 0;
}

// With --from, the entry comes from SuggestListEntry for the full sender value; without it, the
// third positional is the entry. Both are converted with StoredText before the engine sees them.
int add(const Options& options, ListsRun& ctx)
{
    const auto from = options.value("from");
    // Exactly two positionals (add LIST) with --from, exactly three (add LIST ENTRY) without.
    options.expectPositional(from ? 2 : 3, from ? 2 : 3);
    const ListKind kind = parseKind(options.positional()[1]);
    const std::string entry =
        from ? SuggestListEntry(kind, StoredText(*from)) : StoredText(options.positional()[2]);
    // Refuses an empty ENTRY and an empty suggestion from --from alike, before the engine is
    // called.
    if (entry.empty())
        throw UsageError("the entry is empty");
    // The engine refuses an entry that does not compile, and says why.
    const bool added = ctx.engine->AddListEntry(kind, entry);
    // A false from AddListEntry can mean a duplicate or a refusal. The observer is checked first,
    // so only a false without a reported failure is printed as already present.
    if (ctx.observer.failed())
        throw CommandError("");
    // Shown lower-cased, the form the help text says add stores.
    const std::string shown = Shown(AnsiLowerCase(entry));
    if (added)
        std::cout << "added '" << shown << "' to the " << ListName(kind) << " list\n";
    else
        std::cout << "'" << shown << "' is already in the " << ListName(kind) << " list\n";
    return 0;
}

// Removes every entry exactly equal to the StoredText form of ENTRY, with no lower-casing. The
// edited copy is written back only when at least one entry matched; otherwise the list is
// untouched and the command fails.
int remove(const Options& options, ListsRun& ctx)
{
    options.expectPositional(3, 3);
    const ListKind kind = parseKind(options.positional()[1]);
    const std::string entry = StoredText(options.positional()[2]);
    JunkList list = ctx.lists().Of(kind);
    // std::erase returns how many elements it dropped, so a list holding "x" twice yields 2 and
    // both go.
    const auto removed = std::erase(list, entry);
    if (removed == 0)
        throw CommandError("'" + options.positional()[2] + "' is not in the " + ListName(kind)
                           + " list");
    ctx.replace(kind, list);
    std::cout << "removed " << removed << (removed == 1 ? " entry" : " entries") << " from the "
              << ListName(kind) << " list\n";
    return 0;
}

// Reads the file, splits it with ParseListText and checks each non-blank line with
// RequireValidListEntry. Lines that pass are appended unchanged, without a duplicate check, after
// the existing entries. Refused lines go to stderr with their line number; the good ones are still
// saved, and the exit code is 1 if any line was refused.
int import(const Options& options, ListsRun& ctx)
{
    options.expectPositional(3, 3);
    const ListKind kind = parseKind(options.positional()[1]);
    std::string text;
    // Read errors become a CommandError, which the tool reports as a failed operation with exit 1.
    try {
        text = ReadFileBytes(options.positional()[2]);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    // Blank lines are skipped and an entry that cannot be searched for is
    // refused: either would stop every later check of the account.
    JunkList entries;
    std::size_t refused = 0, lineNumber = 0;
    for (const std::string& line : ParseListText(text)) {
        ++lineNumber;
        if (Trim(line).empty())
            continue;
        try {
            RequireValidListEntry(kind, line);
            entries.push_back(line);
        } catch (const PatternError& e) {
            ++refused;
            std::cerr << "brimwell-cli: line " << lineNumber << ": " << Shown(e.what()) << "\n";
        }
    }
    // The list is replaced even when no line passed, in which case SetList gets the unchanged
    // list.
    JunkList list = ctx.lists().Of(kind);
    list.insert(list.end(), entries.begin(), entries.end());
    ctx.replace(kind, list);
    std::cout << "imported " << entries.size() << (entries.size() == 1 ? " entry" : " entries")
              << " into the " << ListName(kind) << " list";
    if (refused > 0)
        std::cout << "; refused " << refused;
    std::cout << "\n";
    return refused > 0 ? 1 : 0;
}

// Writes the chosen list through SaveListFile and turns any exception from writing into a
// CommandError; the engine was started with read access for this action.
int exportList(const Options& options, const ListsRun& ctx)
{
    options.expectPositional(3, 3);
    const ListKind kind = parseKind(options.positional()[1]);
    try {
        SaveListFile(options.positional()[2], ctx.lists().Of(kind));
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    std::cout << exportMessage(kind) << "\n";
    return 0;
}

}  // namespace

int RunLists(const Args& args)
{
    Options options(args, {{"json", false}, {"from", true}});
    if (options.has("help")) {
        std::cout << kListsHelp;
        return 0;
    }
    // With no positional argument the action is show, so a bare "lists" prints all four lists.
    const std::string action = options.positional().empty() ? "show" : options.positional()[0];
    // An unknown first word is treated as a list name, and the arguments are run again with "show"
    // in front. This recursion happens once, since "show" then becomes the first positional; a
    // word that is no list name fails in parseKind.
    if (action != "show" && action != "add" && action != "remove" && action != "import"
        && action != "export") {
        // "lists white" is short for "lists show white".
        Args shifted{"show"};
        shifted.insert(shifted.end(), args.begin(), args.end());
        return RunLists(shifted);
    }
    ListsRun ctx;
    // Only the actions that change a list open the data for writing; show and export run with read
    // access.
    const bool writes = action == "add" || action == "remove" || action == "import";
    ctx.engine = StartEngine(options, ctx.observer, writes ? Access::Write : Access::Read, false);
    if (action == "show")
        return show(options, ctx);
    if (action == "add")
        return add(options, ctx);
    if (action == "remove")
        return remove(options, ctx);
    if (action == "import")
        return import(options, ctx);
    return exportList(options, ctx);
}

}  // namespace brimwell::cli
