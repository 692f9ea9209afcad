/*
 * Runs the learn command: teaches the Learner kept in the data folder with messages from paths,
 * the archive or the mail other programs sorted, or shows, forgets or sets what it learnt. The
 * arguments are first rewritten so each path carries its class, then exactly one action is
 * allowed. --detect only lists and touches no data folder; the others load a Context, read-only
 * for --stats and locked otherwise, and open the Learner there. UsageError and FileError pass out
 * unchanged; other failures become CommandError.
 */
#include "Commands.h"
#include "Context.h"
#include "Options.h"

#include "common/FileError.h"
#include "junk/Pattern.h"
#include "learn/ArchiveTraining.h"
#include "learn/FileTraining.h"
#include "learn/Learner.h"
#include "learn/MailStores.h"
#include "learn/SortedTraining.h"
#include "store/Archive.h"
#include "Json.h"
#include "Table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace brimwell::cli {

// Printed as is for --help.
const char* const kLearnHelp =
    "usage: brimwell-cli learn [--clean PATH...] [--junk PATH...] [--data-dir DIR]\n"
    "       brimwell-cli learn --archive | --stats | --forget | --corrections on|off\n"
    "       brimwell-cli learn --detect [--json] | --detected\n"
    "\n"
    "Teaches the learning stage of the classifier with mail the user has sorted.\n"
    "It decides once at least 20 clean and 20 junk messages were learnt and\n"
    "\"Learn from my corrections\" is on; until then the classifier is unchanged.\n"
    "\n"
    "  --clean PATH...  learn the messages as clean: message files, mbox files and\n"
    "                   folders (maildir or any other, with their subfolders)\n"
    "  --junk PATH...   learn the messages as junk\n"
    "                   Each message is learnt once (by its Message-ID, else by its\n"
    "                   text): learning it again changes nothing, learning it as the\n"
    "                   other class moves it.\n"
    "  --archive        learn the archived messages whose status the user set\n"
    "  --detect         list the mail the user's mail programs already sorted\n"
    "                   (Thunderbird, Evolution, KMail, Claws Mail, ~/Maildir, ~/Mail,\n"
    "                   ~/mbox, the system mailbox): program, folder, clean or junk\n"
    "                   (inbox, sent, archives and the user's folders are clean; junk,\n"
    "                   spam and bulk folders junk; trash, drafts and templates are\n"
    "                   left out) and the number of messages; nothing is changed there\n"
    "  --json           with --detect: one JSON object per line and folder\n"
    "  --detected       learn the folders --detect lists (at most the newest 5000\n"
    "                   messages of each class)\n"
    "  --stats          print what was learnt\n"
    "  --forget         forget everything learnt\n"
    "  --corrections on|off   the setting \"Learn from my corrections\"\n"
    "\n"
    "example: brimwell-cli learn --clean ~/Mail/inbox --junk ~/Mail/spam\n";

namespace {

// A training batch is one write transaction: large enough that committing
// costs little, small enough that an interruption loses little.
constexpr std::size_t kBatchMessages = 1000;

// "--clean a b --junk c" becomes "--clean=a --clean=b --junk=c", so paths
// keep their class whatever their number.
Args pathOptions(const Args& args)
{
    // Traced on "--clean a b --junk c": mode becomes "clean", a and b give --clean=a and
    // --clean=b, then mode becomes "junk" and c gives --junk=c.
    Args out;
    std::string mode;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--clean" || a == "--junk") {
            mode = a.substr(2);
        } else if (a == "--data-dir" || a == "--corrections") {
            // These take their value along, so "--clean a --data-dir d" keeps d as the folder and
            // not a clean path; mode stays set for later bare words.
            out.push_back(a);
            if (i + 1 < args.size())
                out.push_back(args[++i]);
        } else if (!mode.empty() && a.rfind("--", 0) != 0) {
            out.push_back("--" + mode + "=" + a);
        } else {
            out.push_back(a);
        }
    }
    return out;
}

// The progress line on a terminal: rewritten in place, cleared at the end.
class ProgressLine {
public:
    // The line is shown only when standard error is a terminal.
    ProgressLine() : shown_(::isatty(STDERR_FILENO) != 0) {}
    ~ProgressLine()
    {
        // Blanks 60 columns and returns to the line start, only if a line was drawn.
        if (shown_ && written_)
            std::cerr << "\r" << std::string(60, ' ') << "\r" << std::flush;
    }
    void update(const std::string& text, std::size_t n)
    {
        // Redrawn only when n is a multiple of 100, including 0, to keep terminal output low.
        if (shown_ && n % 100 == 0) {
            std::cerr << "\r " << text << std::flush;
            written_ = true;
        }
    }

private:
    bool shown_;
    bool written_ = false;
};

std::unique_ptr<Learner> openLearner(const Context& ctx)
{
    std::string notice;
    auto learner = Learner::Open(ctx.dataDir, notice);
    // A notice from Learner::Open is printed but does not stop the command.
    if (!notice.empty())
        std::cerr << "brimwell-cli: " << notice << "\n";
    return learner;
}

void learnPaths(Learner& learner, const std::vector<std::string>& paths, LearnedAs as, FileLearning& result,
                ProgressLine& progress)
{
    // Counts from earlier calls, so the junk pass continues the clean count: 300 clean seen and
    // 100 junk shows 400.
    const std::size_t before = result.Seen();
    const std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    // This call's counts are collected apart and then added to result field by field.
    FileLearning part;
    LearnFromPaths(learner, files, as, kBatchMessages, [&](const FileLearning& r) {
        progress.update("Learning... " + std::to_string(before + r.Seen()) + " messages", r.Seen());
        return true;
    }, part);
    result.clean += part.clean;
    result.junk += part.junk;
    result.already += part.already;
}

void printStats(Learner& learner)
{
    const TokenStore::Reader reader(learner.Store());
    const LearnTotals totals = reader.Totals();
    // The store file's size in MB; 0 when stat fails. 5242880 bytes shows as 5.0.
    struct stat st {};
    const auto file = learner.Store().Folder() / "data.mdb";
    const double megabytes = ::stat(file.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1024 * 1024) : 0;
    // Both classes must reach kMinimumLearnt; 25 clean and 19 junk is not enough.
    const bool enough = totals.clean >= Learner::kMinimumLearnt && totals.junk >= Learner::kMinimumLearnt;
    std::cout << "Learnt: " << totals.clean << " clean and " << totals.junk << " junk messages, "
              << reader.TokenCount() << " tokens\n"
              << "Store: " << learner.Store().Folder().string() << " (" << std::fixed;
    // With std::fixed, one decimal; both stay set on std::cout afterwards.
    std::cout.precision(1);
    std::cout << megabytes << " MB)\n"
              << "Learn from my corrections: " << (learner.Settings().LearnFromCorrections ? "on" : "off") << "\n"
              << "The learning stage: "
              << (!learner.Settings().LearnFromCorrections ? "off"
                  : enough ? "active"
                           : "inactive until 20 clean and 20 junk messages are learnt")
              << "\n";
}

// Anything other than Junk reads as clean.
const char* className(LearnedAs as) { return as == LearnedAs::Junk ? "junk" : "clean"; }

void printDetected(const std::vector<SortedFolder>& folders, bool json)
{
    for (const auto& f : folders) {
        if (json) {
            // One compact object per folder and line; "error" appears only for a folder that could
            // not be read.
            Json j{{"program", f.program}, {"path", JsonText(f.path.string())}, {"class", className(f.as)},
                   {"messages", f.messages}};
            if (!f.error.empty())
                j["error"] = JsonText(f.error);
            std::cout << j.dump() << "\n";
            continue;
        }
        std::cout << f.program << "  " << Shown(f.path.string()) << "  " << className(f.as) << "  "
                  << (f.error.empty() ? std::to_string(f.messages) : "cannot be read: " + Shown(f.error)) << "\n";
    }
    // The summary lines belong to the text form only.
    if (!json && folders.empty())
        std::cout << "No sorted mail was found.\n";
    else if (!json)
        std::cout << "At most the newest " << kNewestPerClass << " messages of each class are learnt.\n";
}

// Returns whether every folder could be read.
bool learnDetected(Learner& learner, const std::vector<SortedFolder>& folders)
{
    SortedLearning r;
    {
        ProgressLine progress;
        LearnSortedMail(learner, folders, kNewestPerClass, kBatchMessages, [&](const SortedLearning& done) {
            progress.update("Learning... " + std::to_string(done.Seen()) + " of " + std::to_string(done.chosen)
                                + " messages", done.Seen());
            return true;
        }, r);
    }
    std::cout << "Learnt " << r.clean << " clean and " << r.junk << " junk messages from " << folders.size()
              << " folders; " << r.already << " were learnt so already.\n";
    // older counts messages beyond the newest kNewestPerClass of a class.
    if (r.older > 0)
        std::cout << "Left out " << r.older << " older messages: the newest " << kNewestPerClass
                  << " of each class are enough.\n";
    // Each folder that failed is reported; any failure makes the command return 1.
    for (const auto& [path, why] : r.failures)
        std::cerr << "brimwell-cli: not learnt: " << Shown(why) << "\n";
    return r.failures.empty();
}

}  // namespace

int RunLearn(const Args& args)
{
    Options options(pathOptions(args), {{"clean", true}, {"junk", true}, {"archive", false}, {"stats", false},
                                        {"forget", false}, {"corrections", true}, {"detect", false},
                                        {"detected", false}, {"json", false}});
    if (options.has("help")) {
        std::cout << kLearnHelp;
        return 0;
    }
    options.expectPositional(0, 0);
    const auto clean = options.values("clean"), junk = options.values("junk");
    // --clean and --junk together count as one action, since one run learns both lists; --stats
    // with --forget gives 2 and is refused.
    const int actions = (!clean.empty() || !junk.empty()) + options.has("archive") + options.has("stats")
                        + options.has("forget") + options.has("corrections") + options.has("detect")
                        + options.has("detected");
    if (actions != 1)
        throw UsageError(actions == 0 ? "nothing to do" : "one thing at a time");
    if (options.has("json") && !options.has("detect"))
        throw UsageError("--json goes with --detect");
    // Handled before LoadContext, so no lock is taken and nothing in the data folder is read.
    if (options.has("detect")) {
        // Only lists: the data folder is neither read nor locked.
        printDetected(FindSortedMail(MailPlaces::FromEnvironment()), options.has("json"));
        return 0;
    }
    // Only --stats reads; every other action holds the lock to the end.
    const Context ctx = LoadContext(options, options.has("stats") ? Access::Read : Access::Write);
    try {
        auto learner = openLearner(ctx);
        if (options.has("detected")) {
            const auto folders = FindSortedMail(MailPlaces::FromEnvironment());
            return learnDetected(*learner, folders) ? 0 : 1;
        }
        if (options.has("stats")) {
            printStats(*learner);
        } else if (options.has("forget")) {
            // Forgetting is one batch, committed in one step.
            TokenStore::Batch batch(learner->Store());
            batch.ForgetAll();
            batch.Commit();
            std::cout << "Everything learnt is forgotten.\n";
        } else if (auto value = options.value("corrections")) {
            // Exactly "on" or "off", case included.
            if (*value != "on" && *value != "off")
                throw UsageError("--corrections takes on or off");
            learner->Settings().LearnFromCorrections = *value == "on";
            // The setting is written to the data folder at once.
            WriteLearnSettings(ctx.dataDir, learner->Settings());
            std::cout << "Learn from my corrections: " << *value << "\n";
        } else if (options.has("archive")) {
            // The archive's index is opened so the learner can read the messages and their status.
            TvxMailMessages index;
            const ArchivePaths paths(ctx.dataDir);
            OpenArchive(paths, index);
            ProgressLine progress;
            // The classifier sees the context's lists, filters, accounts and junk level.
            const ClassifierInput input{ctx.lists, ctx.config.filters, ctx.config.accounts,
                                        ctx.config.settings.JunkLevel, {}, {}, nullptr};
            const ArchiveLearning r = LearnFromArchive(*learner, paths.mailbox, index, input, [&](std::size_t n) {
                progress.update("Reading the archive... " + std::to_string(n) + " of " + std::to_string(index.size()), n);
            });
            std::cout << "Learnt " << r.learnt << " of the " << r.userSet
                      << " archived messages whose status was set by the user; the others were learnt already.\n";
        } else {
            FileLearning r;
            {
                // The scope clears the progress line before the totals are printed; clean paths
                // are learnt before junk ones.
                ProgressLine progress;
                learnPaths(*learner, clean, LearnedAs::Clean, r, progress);
                learnPaths(*learner, junk, LearnedAs::Junk, r, progress);
            }
            std::cout << "Learnt " << r.clean << " clean and " << r.junk << " junk messages; " << r.already
                      << " were learnt so already.\n";
        }
    } catch (const UsageError&) {
        // Rethrown as is so their type reaches the caller; the general handler below would
        // otherwise turn them into CommandError.
        throw;
    } catch (const PatternError& e) {
        // A PatternError keeps only its message, as a CommandError.
        throw CommandError(e.what());
    } catch (const FileError&) {
        throw;
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    return 0;
}

}  // namespace brimwell::cli
