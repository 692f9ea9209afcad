#pragma once

// A home folder with the local stores of the common Linux mail programs, a
// few small messages in each, for the tests of finding and learning the
// mail a user already sorted.

#include "support/Files.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brimwell::test {

// One message; `n` makes its Message-ID and words its own.
inline std::string SortedMessage(const std::string& kind, int n, const std::string& extraHeader = "",
                                 const std::string& date = "Mon, 01 Jan 2024 10:00:00 +0000")
{
    const bool junk = kind == "junk";
    return "From: " + std::string(junk ? "Promo <promo@lucky.test>" : "Ann <ann@work.test>") + "\nSubject: "
           + (junk ? "Your prize " : "Project meeting ") + std::to_string(n) + "\nDate: " + date + "\nMessage-ID: <"
           + kind + std::to_string(n) + "@home.test>\n" + extraHeader
           + "Content-Type: text/plain; charset=us-ascii\n\n"
           + (junk ? "lottery winner claim your prize transfer fee" : "meeting agenda project minutes review") + "\n";
}

inline std::string MboxOf(const std::vector<std::string>& messages)
{
    std::string mbox;
    for (const auto& m : messages)
        mbox += "From - Mon Jan  1 10:00:00 2024\n" + m + "\n";
    return mbox;
}

inline void Maildir(const std::filesystem::path& dir, const std::vector<std::string>& messages,
                    const std::vector<std::string>& names = {})
{
    for (const char* sub : {"cur", "new", "tmp"})
        std::filesystem::create_directories(dir / sub);
    for (std::size_t i = 0; i < messages.size(); ++i)
        WriteFile(dir / "cur" / (i < names.size() ? names[i] : "17000000" + std::to_string(i) + ".host:2,S"),
                  messages[i]);
    WriteFile(dir / "tmp" / "1700000099.partial", SortedMessage("clean", 999));  // still being delivered
}

struct FixtureFolder {
    const char* program;
    std::string path;  // under the home folder
    const char* cls;   // "clean" or "junk"
    std::size_t messages;
};

// Builds the stores under `home` (the system mailbox at home/spool/tester)
// and returns what finding them must list, in order.
inline std::vector<FixtureFolder> BuildMailHome(const std::filesystem::path& home)
{
    namespace fs = std::filesystem;
    int n = 0;
    const auto clean = [&](const std::string& extra = "") { return SortedMessage("clean", ++n, extra); };
    const auto junk = [&] { return SortedMessage("junk", ++n); };

    // Thunderbird: a profile named by profiles.ini; local folders and an IMAP account.
    const fs::path tb = home / ".thunderbird";
    const fs::path profile = tb / "x1y2z3.default-release";
    fs::create_directories(profile / "Mail/Local Folders/Archives.sbd");
    fs::create_directories(profile / "ImapMail/imap.example.org");
    WriteFile(tb / "profiles.ini", "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-release\n"
                                   "IsRelative=1\nPath=x1y2z3.default-release\nDefault=1\n");
    const fs::path local = profile / "Mail/Local Folders";
    WriteFile(local / "Inbox", MboxOf({clean(), clean()}));
    WriteFile(local / "Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    WriteFile(local / "Trash", MboxOf({clean()}));
    WriteFile(local / "Junk", MboxOf({junk(), junk()}));
    WriteFile(local / "Archives", "");
    WriteFile(local / "Archives.sbd/2023", MboxOf({clean()}));
    WriteFile(local / "Archives.sbd/2023.msf", "");
    WriteFile(local / "msgFilterRules.dat", "version=\"9\"\n");
    // A "From " line in a body is quoted ">From " and starts no message;
    // an expunged message waits for the folder's compaction.
    const fs::path imap = profile / "ImapMail/imap.example.org";
    std::string quoted = SortedMessage("clean", ++n);
    quoted += "\n>From the archive, as promised.\n";
    WriteFile(imap / "INBOX", MboxOf({quoted, clean(), clean("X-Mozilla-Status: 0009\n")}));
    WriteFile(imap / "INBOX.msf", "");
    WriteFile(imap / "Spam", MboxOf({junk()}));
    WriteFile(imap / "Drafts", MboxOf({clean()}));

    // Evolution: the local maildir store and the offline copy of an IMAP account.
    const fs::path evo = home / ".local/share/evolution/mail/local";
    Maildir(evo, {clean()});
    Maildir(evo / ".Junk", {junk()});
    Maildir(evo / ".Drafts", {clean()});
    WriteFile(evo / "folders.db", "SQLite format 3");
    const fs::path cache = home / ".cache/evolution/mail/1700000000.1234.5@host/folders";
    fs::create_directories(cache / "INBOX/cur/3f");
    WriteFile(cache / "INBOX/cur/3f/101", clean());
    fs::create_directories(cache / "INBOX/subfolders/Bulk/cur/a0");
    WriteFile(cache / "INBOX/subfolders/Bulk/cur/a0/7", junk());

    // KMail: maildirs, sub-folders in ".name.directory"; a trashed message.
    const fs::path kmail = home / ".local/share/local-mail";
    Maildir(kmail / "inbox", {clean(), clean()}, {"1700000001.a:2,S", "1700000002.b:2,ST"});
    Maildir(kmail / "sent-mail", {clean()});
    Maildir(kmail / "trash", {clean()});
    Maildir(kmail / ".inbox.directory/spam", {junk()});

    // Claws Mail: MH folders of numbered files under ~/Mail.
    fs::create_directories(home / ".claws-mail");
    for (const char* folder : {"inbox", "junk", "trash"})
        fs::create_directories(home / "Mail" / folder);
    WriteFile(home / "Mail/inbox/1", clean());
    WriteFile(home / "Mail/inbox/2", clean());
    WriteFile(home / "Mail/inbox/.mh_sequences", "unseen: 2\n");
    WriteFile(home / "Mail/inbox/.claws_cache", "cache");
    WriteFile(home / "Mail/junk/1", junk());
    WriteFile(home / "Mail/trash/1", clean());

    // Maildir++ in ~/Maildir, ~/mbox and the system mailbox.
    Maildir(home / "Maildir", {clean()});
    Maildir(home / "Maildir/.Spam", {junk()});
    Maildir(home / "Maildir/.Archive.2024", {clean()});
    Maildir(home / "Maildir/.Trash", {clean()});
    WriteFile(home / "mbox", MboxOf({clean()}));
    fs::create_directories(home / "spool");
    WriteFile(home / "spool/tester", MboxOf({clean(), clean()}));

    return {
        {"Thunderbird", ".thunderbird/x1y2z3.default-release/Mail/Local Folders/Archives.sbd/2023", "clean", 1},
        {"Thunderbird", ".thunderbird/x1y2z3.default-release/Mail/Local Folders/Inbox", "clean", 2},
        {"Thunderbird", ".thunderbird/x1y2z3.default-release/Mail/Local Folders/Junk", "junk", 2},
        {"Thunderbird", ".thunderbird/x1y2z3.default-release/ImapMail/imap.example.org/INBOX", "clean", 2},
        {"Thunderbird", ".thunderbird/x1y2z3.default-release/ImapMail/imap.example.org/Spam", "junk", 1},
        {"Evolution", ".local/share/evolution/mail/local/.Junk", "junk", 1},
        {"Evolution", ".local/share/evolution/mail/local", "clean", 1},
        {"Evolution", ".cache/evolution/mail/1700000000.1234.5@host/folders/INBOX", "clean", 1},
        {"Evolution", ".cache/evolution/mail/1700000000.1234.5@host/folders/INBOX/subfolders/Bulk", "junk", 1},
        {"KMail", ".local/share/local-mail/.inbox.directory/spam", "junk", 1},
        {"KMail", ".local/share/local-mail/inbox", "clean", 1},
        {"KMail", ".local/share/local-mail/sent-mail", "clean", 1},
        {"Claws Mail", "Mail/inbox", "clean", 2},
        {"Claws Mail", "Mail/junk", "junk", 1},
        {"Maildir", "Maildir/.Archive.2024", "clean", 1},
        {"Maildir", "Maildir/.Spam", "junk", 1},
        {"Maildir", "Maildir", "clean", 1},
        {"mbox", "mbox", "clean", 1},
        {"System mailbox", "spool/tester", "clean", 2},
    };
}

}  // namespace brimwell::test
