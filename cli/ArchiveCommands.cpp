/*
 * Implements the archive and compact commands. archive lists the message index as a table or as
 * JSON, checks it against the mailbox (--verify), or rebuilds it (--repair). Repair takes write
 * access and opens the archive as writer; verifying and listing open it as reader. openArchive
 * reports a FileError and then either stops or carries on with whatever loaded. During repair,
 * RepairArchive calls describeEntry to fill in the fields of entries found only in the mailbox.
 * compact starts an engine with write access and runs its purge.
 */
#include "Commands.h"
#include "Context.h"
#include "Json.h"
#include "Table.h"
#include "TerminalObserver.h"

#include "common/FileError.h"
#include "common/Text.h"
#include "check/Engine.h"
#include "junk/Classifier.h"
#include "mail/Addresses.h"
#include "mail/MailMessage.h"
#include "store/Archive.h"
#include "store/ArchiveCheck.h"

#include <cstdio>
#include <iostream>

namespace brimwell::cli {

const char* const kArchiveHelp =
    "usage: brimwell-cli archive [--json | --verify | --repair] [--data-dir DIR]\n"
    "\n"
    "Lists the message index (mailbox/mailbox.idx): every message fetched or sent,\n"
    "with its status, date, sender, subject, account, size and where its text lies\n"
    "in mailbox/mailbox.mbb.\n"
    "\n"
    "  --json    print a JSON array of the index entries (dates as day numbers and\n"
    "            in ISO 8601)\n"
    "  --verify  check every entry against the mailbox; exit 1 when any is wrong\n"
    "  --repair  rebuild the index from the mailbox: entries that check out are kept\n"
    "            with their status, the rest is found from the mailbox's separator\n"
    "            lines, and every guess is reported\n"
    "\n"
    "example: brimwell-cli archive --json > index.json\n";

const char* const kCompactHelp =
    "usage: brimwell-cli compact [--data-dir DIR]\n"
    "\n"
    "Purges the archive as the daily purge does: entries never stored in the mailbox,\n"
    "and junk fetched more than DeleteDays days ago, are removed, and the mailbox file\n"
    "is rewritten without them.\n"
    "\n"
    "example: brimwell-cli compact\n";

namespace {

Json entryJson(const IndexEntryView& m)
{
    // Dates are given both as the stored day numbers and in ISO 8601. SizeKb is derived from the
    // size text.
    return Json{
        {"Account", JsonText(m.Account)},   {"DateText", JsonText(m.DateText)},
        {"FromName", JsonText(m.FromName)}, {"FullFrom", JsonText(m.FullFrom)},
        {"SizeText", JsonText(m.SizeText)}, {"Status", JsonText(m.Status)},
        {"Subject", JsonText(m.Subject)},   {"ToList", JsonText(m.ToList)},
        {"MessageID", JsonText(m.MessageID)},
        {"HasAttachment", m.HasAttachment}, {"IsRead", m.IsRead},
        {"StatusCode", m.StatusCode},       {"Priority", m.Priority},
        {"Received", m.Received},           {"ReceivedIso", IsoDate(m.Received)},
        {"Date", m.Date},                   {"DateIso", IsoDate(m.Date)},
        {"SizeKb", SizeKb(m.SizeText)},     {"Length", m.Length},
        {"Offset", m.Offset},
    };
}

// Opens the archive for reading; a damaged one is reported, and then either
// refused or, for the commands that look at the damage, kept as loaded.
TvxMailMessages openArchive(const ArchivePaths& paths, ArchiveOpening opening, bool refuseDamaged)
{
    TvxMailMessages index;
    try {
        OpenArchive(paths, index, opening);
    } catch (const FileError& e) {
        PrintFileError(e);
        // When damage is refused, the error has already been printed, so the CommandError carries
        // an empty message. Otherwise the index is returned as loaded, for verify and repair to
        // inspect.
        if (refuseDamaged)
            throw CommandError("");
    }
    return index;
}

// The fields of an entry the repair found in the mailbox, read from its
// text as the check cycle reads a fetched message.
void describeEntry(std::string_view text, TvxMailMessage& entry)
{
    // The entry's first line is dropped, and what follows is parsed as the message. With no CRLF
    // at all, the body is empty.
    const auto firstLineEnd = text.find("\r\n");
    std::string_view body = text.substr(firstLineEnd == std::string_view::npos ? text.size() : firstLineEnd + 2);
    // Drops the blank line that ends an entry. For example, "Subject: a\r\n\r\nbody\r\n\r\n" loses
    // its last 4 bytes and ends at "body".
    if (body.ends_with("\r\n\r\n"))
        body.remove_suffix(4);
    TclMailMessage message;
    message.SetMessageSource(SplitLines(body));
    std::string name, address;
    // If the From header cannot be split into name and address, the whole header stands as the
    // name.
    if (!GetEmailAddressParts(message.From, name, address))
        name = message.From;
    entry.FullFrom = message.From;
    entry.FromName = name;
    entry.Subject = message.Subject;
    entry.ToList = ToListText(message.ToList);
    entry.Date = message.Date;
    entry.DateText = Engine::ShortDateText(message.Date);
    entry.Priority = message.Priority;
    entry.HasAttachment = HasAttachments(message);
}

int verify(const ArchivePaths& paths)
{
    const TvxMailMessages index = openArchive(paths, ArchiveOpening::Reader, false);
    // Any problems are printed one per line, and the exit status is 1 when there are any.
    const std::vector<std::string> problems = VerifyArchive(paths, index);
    for (const auto& p : problems)
        std::cout << DisplayText(p) << "\n";
    if (!problems.empty()) {
        std::cout << "the archive is damaged: " << problems.size()
                  << (problems.size() == 1 ? " problem" : " problems")
                  << "; 'brimwell-cli archive --repair' rebuilds the index\n";
        return 1;
    }
    std::cout << "the archive is sound: " << index.size() << (index.size() == 1 ? " entry\n" : " entries\n");
    return 0;
}

int repair(const ArchivePaths& paths)
{
    TvxMailMessages index = openArchive(paths, ArchiveOpening::Writer, false);
    RepairReport report;
    try {
        // A FileError during the rebuild ends the command with 1. The notes and counts are printed
        // only after a rebuild that finishes.
        report = RepairArchive(paths, index, describeEntry);
    } catch (const FileError& e) {
        PrintFileError(e);
        return 1;
    }
    for (const auto& note : report.notes)
        std::cout << DisplayText(note) << "\n";
    std::cout << "repaired: " << report.kept << " kept, " << report.matched << " found at a new place, "
              << report.guessed << " guessed from the mailbox, " << report.dropped << " dropped; the index holds "
              << index.size() << (index.size() == 1 ? " entry\n" : " entries\n");
    return 0;
}


}  // namespace

int RunArchive(const Args& args)
{
    Options options(args, {{"json", false}, {"verify", false}, {"repair", false}});
    if (options.has("help")) {
        std::cout << kArchiveHelp;
        return 0;
    }
    options.expectPositional(0, 0);
    // The three booleans are summed, so giving any two of the modes is a usage error.
    if (options.has("json") + options.has("verify") + options.has("repair") > 1)
        throw UsageError("say at most one of --json, --verify and --repair");
    // Repair is handled before the default context load, because it alone needs write access.
    if (options.has("repair")) {
        const Context ctx = LoadContext(options, Access::Write);
        return repair(ArchivePaths(ctx.dataDir));
    }
    const Context ctx = LoadContext(options);
    if (options.has("verify"))
        return verify(ArchivePaths(ctx.dataDir));
    // Unlike verify and repair, plain listing and --json refuse a damaged archive.
    const TvxMailMessages index = openArchive(ArchivePaths(ctx.dataDir), ArchiveOpening::Reader, true);
    if (options.has("json")) {
        Json j = Json::array();
        for (std::size_t i = 0; i < index.size(); ++i)
            j.push_back(entryJson(index.View(i)));
        std::cout << CamelKeys(j).dump(2) << "\n";
        return 0;
    }
    std::cout << Cell("Status", 8) << Cell("Date", 12) << Cell("From", 24) << Cell("Subject", 30)
              << Cell("Account", 12) << Cell("Size", 8) << "Offset+Length\n";
    for (std::size_t i = 0; i < index.size(); ++i)
        if (const IndexEntryView m = index.View(i); true)
                std::cout << Cell(m.Status, 8) << Cell(m.DateText, 12) << Cell(m.FromName, 24)
                      << Cell(m.Subject, 30) << Cell(m.Account, 12) << Cell(m.SizeText, 8) << m.Offset
                      << "+" << m.Length << "\n";
    std::cout << index.size() << (index.size() == 1 ? " entry\n" : " entries\n");
    return 0;
}

int RunCompact(const Args& args)
{
    Options options(args, {});
    if (options.has("help")) {
        std::cout << kCompactHelp;
        return 0;
    }
    options.expectPositional(0, 0);
    TerminalObserver observer;
    // Counts the entries before the purge, to compare with what the purge keeps.
    const StartedEngine engine = StartEngine(options, observer, Access::Write);
    const std::size_t before = engine->index().size();
    const bool done = engine->Purge();
    // The command fails if the purge does not finish, or if the observer recorded a failure along
    // the way.
    if (!done || observer.failed())
        return 1;
    const ArchivePaths& paths = engine->Archive();
    std::error_code ec;
    // The error code keeps file_size from throwing. An unreadable or missing mailbox is reported
    // as 0 bytes.
    const auto bytes = std::filesystem::file_size(paths.mailbox, ec);
    std::cout << "kept " << engine->index().size() << " of " << before << " entries; the mailbox holds "
              << (ec ? 0 : bytes) << " bytes\n";
    return 0;
}

}  // namespace brimwell::cli
