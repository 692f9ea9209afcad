#pragma once

#include "check/MessageRow.h"
#include "common/DateTime.h"
#include "common/Observer.h"
#include "junk/JunkLists.h"
#include "junk/Classifier.h"
#include "mail/MailMessage.h"
#include "mail/Pop3.h"
#include "settings/Settings.h"
#include "store/Archive.h"
#include "store/MailMessages.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace brimwell {

inline constexpr const char* kErrorRetrieving = " Error Retreiving Messages!";
inline constexpr const char* kErrorDeleting = " Error Deleting Messages!";
inline constexpr const char* kPasswordRequired = "A password is required to access your email account.";
// The public web-mail service whose POP3 server shows only recent mail to a
// user name prefixed "recent:"; the prefix makes it show every message.
inline constexpr const char* kRecentModeHost = "pop.gmail.com";

// Guards of the long operations: the only protection, as everything runs on
// one thread that keeps handling events while it waits.
struct EngineFlags {
    bool Busy = false;
    bool StopRequested = false;
    bool ViewerOpen = false;
    bool ArchiveOpen = false;
    bool Sending = false;
    bool ExitRequested = false;
};

// Everything the program keeps for a run that is not a widget: the settings,
// accounts, lists, filters and archive, the POP3 client with its message,
// the rows of the message list and the flags; and the operations on them.
// The main window and brimwell-cli both drive it and draw what it reports.
class Engine {
public:
    Engine(std::filesystem::path dataDir, EngineObserver& observer);

    // Start-up: the settings (or the one-time INI import), the lists, the
    // archive's index. Failures are shown and loading goes on.
    void StartUp();
    // Close: the settings file and the index are written.
    void SaveAtClose();

    // The check cycle over every included account.
    void CheckMail();
    // Connects and logs on; false (the reason reported) when it cannot.
    bool ConnectAccount(const TvxMailAccount& account);

    // The list commands. Rows are named by their position.
    void ToggleJunk(const std::vector<std::size_t>& selected);
    void SetIndexStatus(const std::string& messageId, bool junk);
    void RefreshListStatus();
    void DeleteSelectedOnServer(const std::vector<std::size_t>& selected);
    void DeleteAllJunkOnServer();
    void DeleteOnServer(const std::string& accountName, const std::string& messageId);
    // Adds the user's entry to a list and re-marks the rows whose sender
    // matches the suggestion made for the row at `row` (white, domain, black).
    void AddToList(ListKind kind, std::size_t row, const std::string& entry);

    StatisticsTexts UpdateStatistics();
    void NotifyNewMail(int goodCount, bool sound);
    // The periodic tick: a check when nothing is connected, and the purge
    // once a day.
    void OnCheckMailTimer();
    // The purge of old junk and the compaction; refused while busy or while
    // the viewer is open.
    bool Purge();

    // The text of the "Size" column for retrieved lines.
    static std::string SizeText(const Lines& lines);
    static std::string SenderDisplayName(const std::string& from);
    static std::string ShortDateText(DateTime value);

    Configuration config;
    JunkLists lists;
    TvxMailMessages index;
    std::vector<MessageRow> rows;
    EngineFlags flags;
    DateTime LastPurgeDate = 0;
    std::string LastStatusText;
    std::string CurrentAccountName, CurrentAccountAddress;
    std::string CAFile;  // trusted certificates besides the system's

    const std::filesystem::path& DataDir() const { return dataDir_; }
    const ArchivePaths& Archive() const { return archive_; }
    TclPop3& Pop3() { return pop3_; }
    TclMailMessage& MailMessage() { return mailMsg_; }
    bool CheckFailed() const { return checkFailed_; }

private:
    bool checkAccount(const TvxMailAccount& account);
    void fetchMessage(const TvxMailAccount& account, int i, int count);
    void storeMessage(MessageRow& row);
    void deleteRowsOnServer(const std::vector<std::uint64_t>& serials, const char* statusText);
    void removeRow(std::size_t i);
    void finishDeletion(bool failed);
    void status(const std::string& text);
    void saveIndex();
    ClassifierInput classifierInput() const;

    std::filesystem::path dataDir_;
    ArchivePaths archive_;
    EngineObserver& observer_;
    TclPop3 pop3_;
    TclMailMessage mailMsg_;
    bool verifyAccepted_ = false;
    bool checkFailed_ = false;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace brimwell
