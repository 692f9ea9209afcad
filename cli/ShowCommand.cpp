/*
 * Runs the show command: reads one message from a file or, with --id, from the archive through its
 * index, and loads it into a MessageView whose extracted files go into a private folder under
 * Temp/. It prints the chosen view to standard output and can copy the attachments into a folder
 * the user names. The view comes from --view, else from the ViewHTML setting. The run folder is
 * removed when RunShow returns, so printing and saving both happen before then.
 */
#include "Commands.h"
#include "Context.h"

#include "common/FileError.h"
#include "common/FileIo.h"
#include "store/Archive.h"
#include "view/MessageView.h"
#include "view/StoredMessage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <unistd.h>

namespace brimwell::cli {

const char* const kShowHelp =
    "usage: brimwell-cli show FILE | --id MESSAGEID [--view text|decode|html|raw]\n"
    "                         [--save-attachments DIR] [--data-dir DIR]\n"
    "\n"
    "Prints one view of a message as the viewer shows it, in UTF-8: a message file\n"
    "(.eml, or one entry of a mailbox), or with --id the archived message with that\n"
    "unique id, read from mailbox/mailbox.mbb through the index.\n"
    "\n"
    "  --view text     the plain body; an HTML body converted to text when \"Strip\n"
    "                  HTML tags\" is on\n"
    "  --view decode   the same, an HTML body always converted\n"
    "  --view html     the HTML body as the HTML view loads it: made safe, inline\n"
    "                  images pointing at the extracted files, \"Block Images\" and\n"
    "                  \"Block Scripts\" applied; the text view when there is none\n"
    "  --view raw      the source as stored, header names in bold on a terminal\n"
    "  Without --view, the view the viewer opens with (html when \"View as HTML\" is on).\n"
    "\n"
    "  --save-attachments DIR   also copy every attachment into DIR (created when\n"
    "                           missing), each under a safe name of its own; a\n"
    "                           file already in DIR is never replaced: the\n"
    "                           attachment takes the next free name (\"a (2).pdf\")\n"
    "\n"
    "example: brimwell-cli show saved.eml --view html --save-attachments parts/\n";

namespace {

constexpr const char* kNotAvailable = "Message is not available for viewing.";

// A folder of its own inside Temp/ for this run's attachment files, removed
// at the end: a desktop program running on the same data folder keeps its
// files.
class RunFolder {
public:
    // mkdtemp rewrites the XXXXXX of pattern in place and creates that folder, so folder_ is built
    // from the name actually created rather than the template.
    explicit RunFolder(const std::filesystem::path& dataDir)
    {
        TempFolder temp(dataDir / "Temp");  // created owner-only when missing
        std::string pattern = (temp.path() / "show-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw CommandError("cannot create a folder in " + temp.path().string());
        folder_.emplace(pattern);
    }
    ~RunFolder()
    {
        folder_->Empty();
        ::rmdir(folder_->path().c_str());
    }
    const TempFolder& folder() const { return *folder_; }

private:
    std::optional<TempFolder> folder_;
};

// A file error from the archive is printed in full and rethrown as a CommandError with no text of
// its own, and an id with no stored message gives kNotAvailable. Without --id, RunShow has already
// made sure there is exactly one positional argument to read.
Lines readSource(const Options& options, const Context& ctx)
{
    if (auto id = options.value("id")) {
        const ArchivePaths paths(ctx.dataDir);
        TvxMailMessages index;
        std::optional<Lines> lines;
        try {
            OpenArchive(paths, index, ArchiveOpening::Reader);  // no lock held: change nothing
            lines = ReadStoredMessage(paths, index, *id);
        } catch (const FileError& e) {
            PrintFileError(e);
            throw CommandError("");
        }
        if (!lines)
            throw CommandError(kNotAvailable);
        return *lines;
    }
    try {
        Lines lines;
        AddTextStr(lines, ReadFileBytes(options.positional().at(0)));
        return lines;
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
}

// On a terminal each bold span is wrapped in the SGR bold and reset sequences, with the text
// between spans copied as is, so boldNames must be ascending and non-overlapping. For example,
// text "From: a\nTo: b\n" with spans {0,4} and {8,2} prints bold "From", then ": a\n", bold "To",
// then ": b\n".
void printRaw(const RawView& raw)
{
    if (!::isatty(STDOUT_FILENO)) {
        std::cout << raw.text;
        return;
    }
    std::size_t at = 0;
    for (const TextSpan& bold : raw.boldNames) {
        std::cout << raw.text.substr(at, bold.offset - at) << "\x1b[1m" << raw.text.substr(bold.offset, bold.length)
                  << "\x1b[0m";
        at = bold.offset + bold.length;
    }
    std::cout << raw.text.substr(at);
}

// A script cannot be asked whether a file may be replaced, so none is: an
// attachment whose name is taken in the folder gets the next free one, and
// the line that reports it says so.
void saveAttachments(const MessageView& view, const std::string& dir)
{
    std::optional<TempFolder> target;
    try {
        target.emplace(dir, FolderUse::UserChosen);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    std::set<std::string> given;  // this run's names
    const auto givenBefore = [&given](const std::string& name) { return given.contains(name); };
    // Only taken also counts files already in DIR; givenBefore sees just the names handed out in
    // this run, which is what numbers the attachment among the message's own.
    const auto taken = [&](const std::string& name) { return given.contains(name) || target->Exists(name); };
    bool failed = false;
    for (const AttachmentRecord& record : view.Attachments()) {
        // The name this attachment has among the message's (the next one
        // named alike takes the next number), and the one it gets here.
        const std::string own = AttachmentFileName(record.Name, givenBefore);
        const std::string name = AttachmentFileName(record.Name, taken);
        // Both names are recorded: with a.pdf already in DIR, the first a.pdf has own name a.pdf
        // yet is saved under the next free one, and a second a.pdf in the message can take
        // neither.
        given.insert(own);
        given.insert(name);
        // A failed copy is reported with errno's text and the loop goes on to the rest; the
        // failure is raised only after the loop, with no text since each was printed.
        if (!target->CopyIn(record.FilePath, name, false)) {
            std::cerr << "brimwell-cli show: cannot save " << name << " in " << dir << ": " << std::strerror(errno)
                      << "\n";
            failed = true;
            continue;
        }
        std::cerr << "saved " << (target->path() / name).string();
        if (name != own)
            std::cerr << " (" << own << " is there already)";
        std::cerr << "\n";
    }
    if (failed)
        throw CommandError("");
}

}  // namespace

int RunShow(const Args& args)
{
    Options options(args, {{"id", true}, {"view", true}, {"save-attachments", true}});
    if (options.has("help")) {
        std::cout << kShowHelp;
        return 0;
    }
    // Exactly one file argument without --id, none with it.
    options.expectPositional(options.has("id") ? 0 : 1, options.has("id") ? 0 : 1);
    const Context ctx = LoadContext(options);
    const Settings& settings = ctx.config.settings;
    const std::string mode = options.value("view").value_or(settings.ViewHTML ? "html" : "text");
    if (mode != "text" && mode != "decode" && mode != "html" && mode != "raw")
        throw UsageError("unknown view '" + mode + "'");

    // Declared before view so it is destroyed after it; the extracted files stay until the view
    // and the attachment copying are done.
    const RunFolder run(ctx.dataDir);
    MessageView view(run.folder());
    view.Load(readSource(options, ctx));
    if (mode == "raw") {
        printRaw(view.Raw());
    } else if (mode == "html") {
        const auto html = view.HtmlView(settings.BlockImages, settings.BlockScripts);
        // Falls back to the unconverted text view when the message has no HTML view.
        std::cout << (html ? *html : view.TextView(false)) << "\n";
    } else {
        std::cout << view.TextView(mode == "decode" || settings.StripHTML) << "\n";
    }
    if (auto dir = options.value("save-attachments"))
        saveAttachments(view, *dir);
    return 0;
}

}  // namespace brimwell::cli
