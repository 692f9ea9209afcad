#include "Commands.h"
#include "Context.h"
#include "Json.h"
#include "Table.h"
#include "TerminalObserver.h"

#include "common/FileError.h"
#include "common/Text.h"
#include "store/Archive.h"

#include <cstdio>
#include <iostream>

namespace brimwell::cli {

const char* const kArchiveHelp =
    "usage: brimwell-cli archive [--json] [--data-dir DIR]\n"
    "\n"
    "Lists the message index (mailbox/mailbox.idx): every message fetched or sent,\n"
    "with its status, date, sender, subject, account, size and where its text lies\n"
    "in mailbox/mailbox.mbb.\n"
    "\n"
    "  --json    print a JSON array of the index entries\n";

const char* const kCompactHelp =
    "usage: brimwell-cli compact [--data-dir DIR]\n"
    "\n"
    "Purges the archive as the daily purge does: entries never stored in the mailbox,\n"
    "and junk fetched more than DeleteDays days ago, are removed, and the mailbox file\n"
    "is rewritten without them.\n";

namespace {

Json entryJson(const TvxMailMessage& m)
{
    return Json{
        {"Account", JsonText(m.Account)},   {"DateText", JsonText(m.DateText)},
        {"FromName", JsonText(m.FromName)}, {"FullFrom", JsonText(m.FullFrom)},
        {"SizeText", JsonText(m.SizeText)}, {"Status", JsonText(m.Status)},
        {"Subject", JsonText(m.Subject)},   {"ToList", JsonText(m.ToList)},
        {"MessageID", JsonText(m.MessageID)},
        {"HasAttachment", m.HasAttachment}, {"IsRead", m.IsRead},
        {"StatusCode", m.StatusCode},       {"Priority", m.Priority},
        {"Received", m.Received},           {"Date", m.Date},
        {"Length", m.Length},               {"Offset", m.Offset},
    };
}

TvxMailMessages openArchive(const ArchivePaths& paths)
{
    TvxMailMessages index;
    try {
        OpenArchive(paths, index);
    } catch (const FileError& e) {
        PrintFileError(e);
        throw CommandError("");
    }
    return index;
}


}  // namespace

int RunArchive(const Args& args)
{
    Options options(args, {{"json", false}});
    if (options.has("help")) {
        std::cout << kArchiveHelp;
        return 0;
    }
    options.expectPositional(0, 0);
    const Context ctx = LoadContext(options);
    const TvxMailMessages index = openArchive(ArchivePaths(ctx.dataDir));
    if (options.has("json")) {
        Json j = Json::array();
        for (const auto& m : index)
            j.push_back(entryJson(m));
        std::cout << j.dump(2) << "\n";
        return 0;
    }
    std::cout << Cell("Status", 8) << Cell("Date", 12) << Cell("From", 24) << Cell("Subject", 30)
              << Cell("Account", 12) << Cell("Size", 8) << "Offset+Length\n";
    for (const auto& m : index)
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
    const StartedEngine engine = StartEngine(options, observer, Access::Write);
    const std::size_t before = engine->index().size();
    const bool done = engine->Purge();
    if (!done || observer.failed())
        return 1;
    const ArchivePaths& paths = engine->Archive();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(paths.mailbox, ec);
    std::cout << "kept " << engine->index().size() << " of " << before << " entries; the mailbox holds "
              << (ec ? 0 : bytes) << " bytes\n";
    return 0;
}

}  // namespace brimwell::cli
