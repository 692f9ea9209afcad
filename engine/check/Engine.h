#pragma once

#include "check/EngineObserver.h"
#include "check/MessageRow.h"
#include "check/OperationGate.h"
#include "check/Statistics.h"
#include "common/DateTime.h"
#include "junk/Classifier.h"
#include "junk/JunkLists.h"
#include "learn/FileTraining.h"
#include "learn/Learner.h"
#include "learn/SortedTraining.h"
#include "mail/MailMessage.h"
#include "mail/Pop3.h"
#include "oauth/TokenEndpoint.h"
#include "secrets/SecretStore.h"
#include "settings/Settings.h"
#include "store/Archive.h"
#include "store/MailMessages.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace brimwell {

inline constexpr const char* kErrorRetrieving = " Error Retreiving Messages!";
inline constexpr const char* kErrorDeleting = " Error Deleting Messages!";
inline constexpr const char* kNothingDeleted =
    "Nothing was deleted on the servers: messages of this check could not be stored.";
inline constexpr const char* kPasswordRequired = "A password is required to access your email account.";
inline constexpr const char* kSendCaption = "Send Message";
inline constexpr const char* kSmtpOpenError = "There was an error opening SMTP account.";
inline constexpr const char* kSendError = "Error sending the message: ";
inline constexpr const char* kSentOk = " Message sent successfully";
inline constexpr const char* kSentError = " Error sending message";

// What the engine's drivers are told about running work (BusyChanged,
// SendingChanged) and the windows it must know of. Which operations may run
// together is the gate's to say, not these flags'.
struct EngineFlags {
    bool Busy = false;           // a check, a deletion or a purge runs
    bool ViewerOpen = false;
    bool ArchiveOpen = false;
    bool Sending = false;
    bool ExitRequested = false;  // the program ends once nothing runs
};

// What a close request of the main window comes to.
enum class CloseAnswer {
    Refused,  // an operation runs: it stops after its current message
    Hide,     // MinimizeOnClose: the window goes to the tray
    Close,    // close: SaveAtClose, then end
};

// A message as the compose window holds it.
struct OutgoingMessage {
    std::string From;
    std::string To, Cc;  // addresses, split at commas and semicolons outside quotes
    std::string Subject;
    std::string Body;  // plain text
    std::vector<std::string> Attachments;  // file paths
    bool HighPriority = false;
    bool ReadReceipt = false;  // asks for a receipt to From
    // Each attachment's MIME type ("application/pdf"), in the same order;
    // one that is missing, empty or malformed goes as
    // application/octet-stream.
    std::vector<std::string> AttachmentTypes;
    // A reply's thread: the message it answers and the ones before it
    // ("<id>" each); empty for a new message or a forward.
    std::string InReplyTo;
    std::vector<std::string> References;
};

enum class SendResult {
    Sent,
    Refused,     // a check or another send runs: nothing was tried
    OpenFailed,  // "There was an error opening SMTP account." (or no password)
    SendFailed,  // "Error sending the message: " and the reply code
};

// What a sign-in came to.
struct SignInResult {
    bool signedIn = false;
    std::string refreshToken;  // the grant, for the account's settings
    std::string failure;       // why not, in words for the user
};

// Everything the program keeps for a run that is not a widget: the settings,
// accounts, lists, filters and archive, the POP3 client, the rows of the
// message list and the flags; and the operations on them. The main window
// and brimwell-cli both drive it and draw what it reports.
//
// The state is read through const accessors and changed only through the
// operations below, which report every change of the rows and keep the
// stored totals in step with the index. Rows are named by their Serial.
//
// Threads: the engine belongs to the thread that drives it (the desktop
// program's engine thread, the command-line tool's main thread); every
// member is called there, except Gate() and RequestStop(), which any thread
// may call. Each long operation holds the gate for its kind while it runs:
// it enters the gate itself, or runs with a ticket the caller took before
// handing it to the engine's thread, so a refusal comes back at once.
class Engine {
public:
    Engine(std::filesystem::path dataDir, EngineObserver& observer);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- Start and end of a run -------------------------------------------

    // Loads the settings (or the one-time INI import), the lists and the
    // archive's index. Failures are shown and loading goes on; returns
    // whether everything loaded.
    bool StartUp();
    // Its two halves, for a tool that needs no archive: the settings and
    // lists, then the archive (finishing an interrupted compaction).
    bool LoadSettingsAndLists();
    bool OpenArchiveIndex();
    // The settings and lists again from their files (the configuration
    // dialog's Cancel), the stored totals apart: they are the engine's,
    // counted by the checks since the file was written.
    bool ReloadSettingsAndLists();
    // The learning stage's store and settings. A store that had to be set
    // aside, or that cannot be opened, is shown; without one the classifier
    // runs as if nothing was learnt.
    bool OpenLearner();
    // The main window's close request: asks a running operation to stop, and
    // says whether the window may close now.
    CloseAnswer RequestClose();
    // The program is to end (tray Exit, session end, a signal to the
    // command-line tool): a running operation stops after its current
    // message; once nothing runs the settings and the index are saved and
    // ExitReady is reported (at once when nothing runs).
    void RequestExit();
    // Ends the running operation: a check stops after its current message,
    // or at once while it waits on a server. Operations started later run
    // as usual. Any thread.
    void RequestStop() { stop_ = true; }
    bool StopRequested() const { return stop_; }
    // Writes the settings file and the index, unless an operation runs.
    void SaveAtClose();

    // --- Secrets ----------------------------------------------------------

    // The desktop's keyring, opened by LoadSettingsAndLists; nothing when
    // none is reachable, and the files keep the secrets as they always did.
    SecretStore* Keyring() { return keyring_.get(); }
    // Why there is no keyring ("there is no session bus ...").
    const std::string& NoKeyringReason() const { return noKeyringReason_; }
    // Another store than the desktop's (a test's), or none; before StartUp.
    void UseSecretStore(std::unique_ptr<SecretStore> store);
    // Moves the secrets brimwell.dat still holds into the keyring and writes
    // the files without them, for each one the keyring confirmed. Only for
    // whoever holds the data folder's lock. Returns whether any moved;
    // failures to write are shown.
    bool MoveSecretsToKeyring();
    // Writes brimwell.dat and signin.conf, the secrets in the keyring when
    // there is one. Throws FileError.
    void SaveConfiguration();

    // --- What the windows read --------------------------------------------

    const Configuration& config() const { return config_; }
    const JunkLists& lists() const { return lists_; }
    const TvxMailMessages& index() const { return index_; }
    const std::vector<MessageRow>& rows() const { return rows_; }
    const EngineFlags& flags() const { return flags_; }
    // Nothing when the store could not be opened.
    Learner* learner() { return learner_.get(); }
    // The row with this serial, or nothing when it is no longer listed.
    const MessageRow* Row(std::uint64_t serial) const;
    std::optional<std::size_t> RowPosition(std::uint64_t serial) const;

    const std::filesystem::path& DataDir() const { return dataDir_; }
    const ArchivePaths& Archive() const { return archive_; }
    const std::string& LastStatusText() const { return lastStatusText_; }
    DateTime LastPurgeDate() const { return lastPurgeDate_; }
    bool CheckFailed() const { return checkFailed_; }
    // The last deletion on the servers failed or was refused (the reasons
    // were reported).
    bool DeleteFailed() const { return deleteFailed_; }
    // The long operations' gate. Any thread.
    OperationGate& Gate() { return gate_; }

    // --- Changing the state -----------------------------------------------

    // The configuration dialog's result: settings, filters and accounts.
    // GoodTotal and JunkTotal stay the engine's: they follow the index.
    void ApplyConfiguration(const Configuration& config);
    // Tray menu "Auto Delete Junk".
    void SetAutoDelete(bool on) { config_.settings.AutoDelete = on; }
    void SetViewerOpen(bool open) { flags_.ViewerOpen = open; }
    void SetArchiveOpen(bool open) { flags_.ArchiveOpen = open; }
    // Trusted certificates besides the system's (private servers, tests).
    void SetCAFile(std::string path) { caFile_ = std::move(path); }
    const std::string& CAFile() const { return caFile_; }

    // The list editors: an entry typed by the user (stored lower-cased, not
    // twice; returns whether it was added), or a whole list replaced
    // (returns whether the files were written). The list files are written
    // either way; a failure to write them is shown. An entry that does not
    // compile is shown as an error and nothing is stored.
    bool AddListEntry(ListKind kind, const std::string& entry);
    bool SetList(ListKind kind, const JunkList& entries);

    // --- Long operations (the gate refuses what may not overlap) -----------

    // A ticket taken from Gate() for the operation, or nothing: the
    // operation then enters the gate itself. A refusal is reported through
    // OperationRefused, and the operation does nothing.
    using Ticket = std::optional<OperationGate::Ticket>;

    // The check cycle over every included account.
    void CheckMail(Ticket ticket = {});
    void DeleteSelectedOnServer(const std::vector<std::uint64_t>& serials, Ticket ticket = {});
    void DeleteAllJunkOnServer(Ticket ticket = {});
    // The viewer's message when the archive does not hold it: retrieved
    // from its account's server over a connection of its own (nothing when
    // that fails, silently).
    std::optional<Lines> FetchForViewer(const std::string& accountName, const std::string& messageId,
                                        Ticket ticket = {});
    // One message from the viewer or the command-line tool: the listed row
    // with the id, or, when no row lists it, the message the index records
    // as stored for that account. DeleteFailed() says whether it failed.
    void DeleteOnServer(const std::string& accountName, const std::string& messageId, Ticket ticket = {});
    // The purge of old junk and the compaction; refused while another
    // operation runs or while the viewer is open. Returns whether it
    // compacted.
    bool Purge(Ticket ticket = {});
    // Sends through the SMTP settings and stores a "_Sent" copy after every
    // attempt (in the mailbox too when ArchiveMessages is on), marked not
    // sent when the attempt failed, then saves the index. Failures are shown
    // in the program's words.
    SendResult Send(const OutgoingMessage& message, Ticket ticket = {});
    // A ready message file, as it is, to its To, Cc and Bcc recipients.
    SendResult SendFile(const Lines& lines, Ticket ticket = {});
    // The OAuth 2.0 sign-in for an account's (or the SMTP settings')
    // provider: the provider's page opened in the browser (SignInAddress
    // says where), the answer awaited on a loopback address, the code
    // exchanged for tokens. Holds the engine's thread until the user has
    // answered; RequestStop gives it up. The grant is returned, not stored:
    // it belongs to the settings being edited.
    // `cancel`, when given, gives it up too: set from another thread, it
    // holds also when set before the sign-in has started.
    SignInResult SignIn(const OAuthSettings& settings, const std::string& user, Ticket ticket = {},
                        std::shared_ptr<const std::atomic<bool>> cancel = {});
    // The archived copy of a failed send (the entry with that id marked not
    // sent, with its text in the mailbox), as it was stored, to its To, Cc
    // and Bcc recipients. Once it goes, the copy as sent is stored and the
    // unsent one marked "_Delete"; after another failure the unsent copy
    // stays as it is and nothing is added. Refused, trying nothing, for any
    // other entry.
    SendResult SendAgain(const std::string& messageId, Ticket ticket = {});
    // Learns the messages under `paths` (maildirs, folders, message and
    // mbox files) as `as`, in batches; `between` sees the progress after
    // each batch and stops the learning by returning false. Returns false
    // when refused or when there is no learning stage; a path that cannot
    // be read throws, what was learnt before it staying learnt.
    bool LearnFolders(const std::vector<std::filesystem::path>& paths, LearnedAs as,
                      const std::function<bool(const FileLearning&)>& between, FileLearning& result,
                      Ticket ticket = {});
    // Learns the sorted mail found in the user's mail programs (FindSortedMail),
    // at most the newest kNewestPerClass of each class, in batches; `between`
    // sees the progress after each and stops by returning false. Folders
    // that cannot be read are in the result's failures. Then the rows are
    // classified again. Returns false when refused or without a learning stage.
    bool LearnSorted(const std::vector<SortedFolder>& folders,
                     const std::function<bool(const SortedLearning&)>& between, SortedLearning& result,
                     Ticket ticket = {});
    // The desktop program offered to learn the sorted mail; it offers it by
    // itself only once. False when there is no learning stage.
    bool SortedMailOffered();
    void SetSortedMailOffered();
    // The learning stage decides: "Learn from my corrections" is on and
    // enough of each class was learnt.
    bool LearningStageActs();
    // The periodic tick: a check when nothing is connected, and the purge
    // once a day.
    void OnCheckMailTimer();

    // --- Commands on rows and index entries -------------------------------

    // Toggles the junk status of the rows, in the list and in the index.
    // With "Learn from my corrections" on, each archived message is learnt
    // as its new class (and unlearnt as the old one).
    void ToggleJunk(const std::vector<std::uint64_t>& serials);
    // Adds the user's entry to a list and re-marks the rows whose sender
    // matches the suggestion made for that row (white, domain, black); those
    // rows' messages are learnt as that list's class. An entry that does not
    // compile is refused as by AddListEntry, and no row changes.
    void AddToList(ListKind kind, std::uint64_t serial, const std::string& entry);
    // Every index entry with the id becomes junk or clean (the viewer and the
    // archive use it), and the message is learnt so.
    void SetIndexStatus(const std::string& messageId, bool junk);
    // The viewer showed the message: the first index entry and the first row
    // with the id are marked read.
    void MarkRead(const std::string& messageId);
    // Rows take their status from the index again.
    void RefreshListStatus();
    // Classifies the listed messages again (those the archive holds), as
    // after learning: a row whose status is the classifier's takes the new
    // verdict, in the index too; a status the user set stays. The status
    // text says how many changed; returns that number.
    std::size_t ClassifyRowsAgain();
    // The archive window's deletions: the entries are marked "_Delete" and
    // leave the mailbox at the next compaction. Every entry with one of the
    // ids; every "_Junk" entry, listed or not (returns how many).
    void MarkArchiveDeleted(const std::vector<std::string>& messageIds);
    std::size_t MarkAllJunkDeleted();
    // "Reset Junk Mail Stats": both stored totals back to zero.
    void ResetStatistics();

    StatisticsCounts UpdateStatistics();
    void NotifyNewMail(int goodCount, bool sound);

    // The texts of the "Size", "From" and "Date" columns.
    static std::string SizeText(const Lines& lines);
    static std::string SenderDisplayName(const std::string& from);
    static std::string ShortDateText(DateTime value);

private:
    friend class EngineTestAccess;
    class FlagScope;

    bool admit(Operation op, Ticket& ticket);
    // Connects and logs on; false (the reason reported) when it cannot. A
    // password given is the one this operation already used (asked for
    // once, not again for a second session).
    bool connectAccount(TclPop3& client, const TvxMailAccount& account, const std::string* password = nullptr);
    // A new POP3 client for the operation starting now: no operation ever
    // uses another's connection.
    TclPop3& newPop3Session(bool stopInWaits);
    void deleteAllJunk();
    void runDeletion(const std::vector<std::uint64_t>& serials, const char* statusText);
    bool checkAccount(const TvxMailAccount& account);
    // False when the account's check cannot go on (the reason reported).
    bool fetchMessage(const TvxMailAccount& account, int i, int count);
    void storeMessage(MessageRow& row);
    std::optional<std::size_t> knownEntry(const std::string& id);
    bool mayDelete(MessageRow& row, const std::string& accountName);
    void keptOnServer(MessageRow& row, const std::string& accountName, const std::string& why);
    void archiveKnown(std::size_t known);
    void deleteRowsOnServer(const std::vector<std::uint64_t>& serials, const char* statusText);
    bool deleteListed(const std::vector<TclPop3::UniqueId>& ids, const std::function<bool(const MessageRow&)>& wanted,
                      const std::string& accountName, std::vector<std::uint64_t>& accepted);
    void settleDeletesAhead(const std::vector<std::pair<std::uint64_t, int>>& confirmed,
                            std::vector<std::uint64_t>& accepted, const std::string& accountName);
    std::optional<std::string> endDeletionSession(const std::vector<std::uint64_t>& accepted,
                                                  const std::string& accountName);
    bool deleteArchived(const std::vector<TclPop3::UniqueId>& ids, const std::string& accountName,
                        const std::string& messageId);
    bool refusedAfterStorageError();
    void finishDeletion(bool failed);
    void appendRow(MessageRow row);
    void removeRow(std::size_t position);
    void clearRows();
    void changed(std::size_t position);
    MessageRow* findRow(std::uint64_t serial);
    bool saveList(ListKind kind);
    void status(const std::string& text);
    // What failed for an account, reported at once and kept for the
    // operation's closing FailureDetails.
    void accountFailed(const std::string& account, const std::string& reason);
    void messageSkipped(const std::string& account, const std::string& reason);
    // Ends a failed check or deletion: what failed, then the status text.
    void reportFailure(const char* statusText);
    bool saveIndex();
    void finishExitIfRequested();
    bool askPassword(const std::string& what, std::string& password);
    // Sets a client up to log on with an access token of this grant: the
    // one in hand while it lasts (unless `fresh`), else one got with the
    // refresh token. False, with `failure` saying why, when none can be
    // had; a refused grant is also reported as SignInRequired. `owner`
    // names the account whose settings keep the grant (empty for the SMTP
    // settings), for a refresh token the provider replaces.
    bool useAccessToken(TclTcpCommandClient& client, const std::string& what, const std::string& owner,
                        const OAuthSettings& oauth, bool fresh, std::string& failure);
    void keepRefreshToken(const std::string& owner, const std::string& old, const std::string& replacement);
    void reportSecretProblems(const std::vector<std::string>& problems);
    // `unsentCopy`, when given, names the archived copy of a failed send
    // that this attempt sends again.
    SendResult sendPrepared(TclMailMessage& message, const Lines* fileLines, bool hasAttachments,
                            const std::string* unsentCopy = nullptr);
    void storeSentCopy(const TclMailMessage& message, const Lines& lines, bool hasAttachments, bool sent);
    ClassifierInput classifierInput() const;
    void setIndexStatus(const std::string& messageId, bool junk);
    // Learns the archived messages the user gave a status: message id and
    // junk, one write transaction for all.
    // Returns whether anything was learnt.
    bool learnStatuses(const std::vector<std::pair<std::string, bool>>& statuses);
    // After learning, when the learning stage acts: ClassifyRowsAgain.
    void classifyAgainAfterLearning();
    // The classifier's verdict on a row: its status, score, step and why.
    void takeVerdict(MessageRow& row, const Verdict& verdict);

    std::filesystem::path dataDir_;
    ArchivePaths archive_;
    EngineObserver& observer_;
    Configuration config_;
    JunkLists lists_;
    TvxMailMessages index_;
    std::vector<MessageRow> rows_;
    EngineFlags flags_;
    OperationGate gate_;
    std::atomic<bool> stop_ = false;
    DateTime lastPurgeDate_ = 0;
    std::string lastStatusText_;
    std::string currentAccountName_, currentAccountAddress_;
    std::string caFile_;
    std::unique_ptr<TclPop3> pop3_;
    TclMailMessage mailMsg_;
    std::unique_ptr<Learner> learner_;
    std::unique_ptr<SecretStore> keyring_;
    bool keyringChosen_ = false;  // by UseSecretStore, or opened once
    bool keyringRefusalShown_ = false;
    std::string noKeyringReason_;
    // Access tokens in hand, by the refresh token they were got with: they
    // live for the run only and are never stored.
    std::map<std::string, OAuthGrant> accessTokens_;
    bool checkFailed_ = false;
    bool deleteFailed_ = false;
    // A message is deleted on its server only when this run stored it (or
    // found it stored) and saved the index that records it; after any
    // storage error in a check, nothing is deleted until the next check.
    bool storageFailed_ = false;
    std::unordered_set<std::uint64_t> stored_;
    // What failed in the running check or deletion, one line each
    // ("Home: POP3 logon failed: -ERR ...").
    std::vector<std::string> failures_;
    bool exitDone_ = false;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace brimwell
