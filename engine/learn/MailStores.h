#pragma once

#include "learn/TokenStore.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// How a folder keeps its messages.
enum class FolderLayout {
    Mbox,     // one file, messages after "From " lines (Thunderbird, ~/mbox, /var/mail)
    Maildir,  // cur/ and new/, a file a message (Evolution local, KMail, ~/Maildir)
    MH,       // numbered files (Claws Mail)
    Cache,    // files anywhere under cur/ (Evolution's offline copy of IMAP folders)
};

// What a folder's name says its mail is: inbox, sent, archives and the
// user's own folders hold mail the user kept; junk, spam and bulk folders
// junk; trash, drafts, templates and outboxes nothing to learn from.
enum class FolderClass { Clean, Junk, Skipped };

FolderClass ClassOfFolderName(std::string_view name);

// One folder of sorted mail found in a mail program's local store.
struct SortedFolder {
    std::string program;  // "Thunderbird", "Evolution", "KMail", "Claws Mail", "Maildir", "Mail", "mbox", "System mailbox"
    std::filesystem::path path;
    FolderLayout layout = FolderLayout::Mbox;
    LearnedAs as = LearnedAs::Clean;
    std::size_t messages = 0;
    std::string error;  // why it could not be read (messages is then 0)
};

// Where the stores are looked for: the home folder, the XDG data and cache
// folders and the system mailbox, so that tests can name their own.
struct MailPlaces {
    std::filesystem::path home;
    std::filesystem::path dataHome;   // $XDG_DATA_HOME, else home/.local/share
    std::filesystem::path cacheHome;  // $XDG_CACHE_HOME, else home/.cache
    std::filesystem::path spool;      // $MAIL, else /var/mail/$USER

    static MailPlaces FromEnvironment();
};

// Every folder of clean or junk mail in the local stores of the common Linux
// mail programs, with its message count; folders with no message and those
// skipped are left out. Only reads: no file is opened for writing, and
// index files (.msf, .ev-summary, .claws_cache) are never touched. A folder
// that cannot be read is listed with its error.
std::vector<SortedFolder> FindSortedMail(const MailPlaces& places);

}  // namespace brimwell
