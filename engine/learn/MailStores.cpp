// Finding the mail the user already sorted: the local stores of the common
// Linux mail programs, walked read only.
#include "learn/MailStores.h"

#include "common/Text.h"
#include "learn/StoredMail.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>

namespace brimwell {
namespace fs = std::filesystem;

namespace {

// Folder names as the mail programs and their users write them, lower-cased
// with "-", "_" and "." read as blanks. The program's own texts are English
// only, so these are too.
const char* const kJunkNames[] = {"junk", "spam", "bulk", "bulk mail", "junk mail", "junk e mail", "junk email",
                                  "spam mail"};
// Names are compared whole after normalName, so "old trash" stays clean.
const char* const kSkippedNames[] = {"trash",     "deleted",  "deleted items", "deleted messages", "bin",
                                     "drafts",    "draft",    "templates",     "template",         "outbox",
                                     "queue",     "unsent",   "unsent messages"};

// "Junk-Mail" and "junk_mail" both become "junk mail", and ".Spam" becomes "spam" once the blank
// the dot left is trimmed; only single bytes are lower-cased.
std::string normalName(std::string_view name)
{
    std::string n;
    for (char c : name)
        n += (c == '-' || c == '_' || c == '.') ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return Trim(n);
}

// A folder inside a junk folder is junk, one inside the trash is skipped.
FolderClass within(FolderClass parent, std::string_view name)
{
    // Only a clean parent lets the child's own name decide: "Work" inside "Spam" stays junk,
    // "Spam" inside "Inbox" becomes junk.
    return parent == FolderClass::Clean ? ClassOfFolderName(name) : parent;
}

bool endsWith(const std::string& s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Files of the programs' own beside the mail: indexes, summaries, filters.
bool bookkeeping(const std::string& name)
{
    static const char* const kSuffixes[] = {".msf", ".dat", ".json", ".html", ".sqlite", ".mozlz4", ".ev-summary",
                                            ".ev-summary-meta", ".cmeta", ".index", ".ids", ".db", ".lock", ".ini",
                                            ".txt", ".log"};
    // Hidden files and empty names count as bookkeeping, as does any name ending in a listed
    // suffix, such as "Inbox.msf" or any ".txt" file.
    return name.empty() || name[0] == '.'
           || std::any_of(std::begin(kSuffixes), std::end(kSuffixes), [&](const char* s) { return endsWith(name, s); });
}

bool isDir(const fs::path& p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Needs both cur and new; tmp is not checked.
bool isMaildir(const fs::path& p) { return isDir(p / "cur") && isDir(p / "new"); }

bool startsWithEnvelope(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char head[5] = {};
    // A file shorter than five bytes fails the read and counts as having no envelope.
    return in.read(head, 5) && std::string_view(head, 5) == "From ";
}

bool allDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<fs::directory_entry> entries(const fs::path& dir)
{
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    // An error ends the listing quietly with what was read so far, so a missing store folder gives
    // no entries.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(*it);
    // Sorted by path so that the walk, and so the order of the folders found, does not depend on
    // the file system's directory order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return out;
}

// Collects folders into the caller's vector, each labelled with the name last given to Program.
// `seen_` spans every program, so a folder reached twice, for example through a link, is listed
// once, under the first program that reached it.
class Finder {
public:
    explicit Finder(std::vector<SortedFolder>& out) : out_(out) {}

    void Program(std::string name) { program_ = std::move(name); }

    void Add(const fs::path& path, FolderLayout layout, FolderClass cls)
    {
        std::error_code ec;
        const fs::path canonical = fs::weakly_canonical(path, ec);
        // If the path cannot be made canonical, the raw path marks it seen instead. Skipped
        // folders return before being marked.
        if (cls == FolderClass::Skipped || !seen_.insert(ec ? path : canonical).second)
            return;
        SortedFolder f{program_, path, layout, cls == FolderClass::Junk ? LearnedAs::Junk : LearnedAs::Clean, 0, {}};
        try {
            // A folder that cannot be read keeps its error rather than ending the search.
            f.messages = ListFolderMessages(f).size();
        } catch (const std::exception& e) {
            f.error = e.what();
        }
        // An empty folder is left out, but stays in `seen_`.
        if (f.messages > 0 || !f.error.empty())
            out_.push_back(std::move(f));
    }

    // A folder of any of the layouts, with its sub-folders: maildirs (with
    // Maildir++ ".Sub" folders and KMail's ".name.directory"), MH folders of
    // numbered files, mbox files (with Thunderbird's "name.sbd" folders).
    void Walk(const fs::path& dir, FolderClass cls)
    {
        const bool maildir = isMaildir(dir);
        bool numbered = false;
        for (const auto& e : entries(dir)) {
            const std::string name = e.path().filename().string();
            std::error_code ec;
            if (e.is_directory(ec)) {
                // A maildir's own cur, new and tmp hold its messages, not sub-folders.
                if (maildir && (name == "cur" || name == "new" || name == "tmp"))
                    continue;
                // ".Spam.directory" is classed by "Spam": the substring drops the leading dot and
                // the ten characters of ".directory".
                if (name.size() > 1 && name[0] == '.' && endsWith(name, ".directory"))
                    Walk(e.path(), within(cls, name.substr(1, name.size() - 11)));
                else if (name.size() > 1 && name[0] == '.' && isMaildir(e.path()))
                    Walk(e.path(), maildirPlusPlus(cls, name.substr(1)));
                else if (endsWith(name, ".sbd"))
                    Walk(e.path(), within(cls, name.substr(0, name.size() - 4)));
                else if (name[0] != '.')
                    Walk(e.path(), within(cls, name));
            } else if (e.is_regular_file(ec) && !bookkeeping(name)) {
                // A numbered file is an MH message, unless it is an mbox
                // file with a number for a name (Thunderbird's "2023").
                if (!maildir && startsWithEnvelope(e.path()))
                    Add(e.path(), FolderLayout::Mbox, within(cls, name));
                else if (allDigits(name))
                    numbered = true;
            }
        }
        // The folder itself is added after its sub-folders, so those come first in the output.
        if (maildir)
            Add(dir, FolderLayout::Maildir, cls);
        else if (numbered)
            Add(dir, FolderLayout::MH, cls);
    }

    // Evolution's offline copy of IMAP folders: folders/NAME/cur/xx/uid,
    // sub-folders under folders/NAME/subfolders/.
    void WalkCache(const fs::path& folders, FolderClass cls)
    {
        for (const auto& e : entries(folders)) {
            std::error_code ec;
            if (!e.is_directory(ec))
                continue;
            const FolderClass own = within(cls, e.path().filename().string());
            // A folder may both hold mail and have sub-folders, so both are checked.
            if (isDir(e.path() / "cur"))
                Add(e.path(), FolderLayout::Cache, own);
            if (isDir(e.path() / "subfolders"))
                WalkCache(e.path() / "subfolders", own);
        }
    }

private:
    // ".Archive.2024": each part of the name says what it holds.
    static FolderClass maildirPlusPlus(FolderClass cls, const std::string& dotted)
    {
        // "Archive.Junk" checks "Archive", then "Junk", giving junk. Once a part makes the class
        // junk or skipped, `within` keeps it, so later parts cannot make it clean again.
        std::size_t start = 0;
        while (start <= dotted.size()) {
            const auto dot = dotted.find('.', start);
            cls = within(cls, dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        return cls;
    }

    // The caller's vector must outlive the Finder.
    std::vector<SortedFolder>& out_;
    std::string program_;
    std::set<fs::path> seen_;
};

// The profile folders profiles.ini names.
std::vector<fs::path> thunderbirdProfiles(const fs::path& root)
{
    // A missing profiles.ini gives no lines and so no profiles.
    std::vector<fs::path> profiles;
    std::ifstream ini(root / "profiles.ini");
    std::string line;
    bool relative = true;
    std::string path;
    const auto flush = [&] {
        // A section without Path=, such as [General], adds nothing; each section starts out
        // relative.
        if (!path.empty())
            profiles.push_back(relative ? root / path : fs::path(path));
        path.clear();
        relative = true;
    };
    while (std::getline(ini, line)) {
        line = Trim(line);
        // Drops a '\r' that DOS line ends leave behind.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            flush();
        else if (line.rfind("Path=", 0) == 0)
            path = line.substr(5);
        else if (line.rfind("IsRelative=", 0) == 0)
            relative = line.substr(11) != "0";
    }
    // The last section has no following header to push it out.
    flush();
    return profiles;
}

fs::path envPath(const char* name)
{
    const char* v = std::getenv(name);
    // Unset and empty variables both give an empty path, which the caller treats as unset.
    return v && *v ? fs::path(v) : fs::path();
}

}  // namespace

FolderClass ClassOfFolderName(std::string_view name)
{
    const std::string n = normalName(name);
    if (std::any_of(std::begin(kJunkNames), std::end(kJunkNames), [&](const char* j) { return n == j; }))
        return FolderClass::Junk;
    if (std::any_of(std::begin(kSkippedNames), std::end(kSkippedNames), [&](const char* s) { return n == s; }))
        return FolderClass::Skipped;
    return FolderClass::Clean;
}

MailPlaces MailPlaces::FromEnvironment()
{
    MailPlaces p;
    p.home = envPath("HOME");
    // Falls back to the password database's home folder.
    if (p.home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            p.home = pw->pw_dir;
    p.dataHome = envPath("XDG_DATA_HOME");
    if (p.dataHome.empty())
        p.dataHome = p.home / ".local" / "share";
    p.cacheHome = envPath("XDG_CACHE_HOME");
    if (p.cacheHome.empty())
        p.cacheHome = p.home / ".cache";
    p.spool = envPath("MAIL");
    // With no user name at all the spool stays empty, and FindSortedMail then skips it.
    if (p.spool.empty()) {
        std::string user = envPath("USER").string();
        if (user.empty())
            if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
                user = pw->pw_name;
        if (!user.empty())
            p.spool = fs::path("/var/mail") / user;
    }
    return p;
}

std::vector<SortedFolder> FindSortedMail(const MailPlaces& places)
{
    std::vector<SortedFolder> found;
    Finder finder(found);
    const fs::path& home = places.home;

    finder.Program("Thunderbird");
    // Both the usual root and the Flatpak one; each account folder under a profile's Mail and
    // ImapMail is walked as clean.
    for (const fs::path& root : {home / ".thunderbird", home / ".var/app/org.mozilla.Thunderbird/.thunderbird"})
        for (const auto& profile : thunderbirdProfiles(root))
            for (const char* kind : {"Mail", "ImapMail"})
                for (const auto& account : entries(profile / kind))
                    if (std::error_code ec; account.is_directory(ec))
                        finder.Walk(account.path(), FolderClass::Clean);

    finder.Program("Evolution");
    // Evolution's local store is only walked when it is a maildir.
    if (const fs::path local = places.dataHome / "evolution/mail/local"; isMaildir(local))
        finder.Walk(local, FolderClass::Clean);
    for (const auto& account : entries(places.cacheHome / "evolution/mail"))
        if (isDir(account.path() / "folders"))
            finder.WalkCache(account.path() / "folders", FolderClass::Clean);

    finder.Program("KMail");
    if (isDir(places.dataHome / "local-mail"))
        finder.Walk(places.dataHome / "local-mail", FolderClass::Clean);

    // ~/Mail is labelled "Claws Mail" only when ~/.claws-mail exists.
    finder.Program(isDir(home / ".claws-mail") ? "Claws Mail" : "Mail");
    if (isDir(home / "Mail"))
        finder.Walk(home / "Mail", FolderClass::Clean);

    finder.Program("Maildir");
    if (isDir(home / "Maildir"))
        finder.Walk(home / "Maildir", FolderClass::Clean);

    finder.Program("mbox");
    // Because `seen_` persists, the order of programs here decides the label of a folder two
    // stores share.
    if (std::error_code ec; fs::is_regular_file(home / "mbox", ec))
        finder.Add(home / "mbox", FolderLayout::Mbox, FolderClass::Clean);

    finder.Program("System mailbox");
    if (std::error_code ec; !places.spool.empty() && fs::is_regular_file(places.spool, ec))
        finder.Add(places.spool, FolderLayout::Mbox, FolderClass::Clean);
    return found;
}

}  // namespace brimwell
