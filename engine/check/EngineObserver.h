#pragma once

#include "check/MessageRow.h"
#include "check/Statistics.h"
#include "store/StoreReporter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace brimwell {

struct ServerCertificate;

// What a new-mail notification should do.
struct Notification {
    std::string hint;         // the tray icon's hint
    int icon = 0;             // 0 normal, 1 new mail
    std::string soundFile;    // to play (and wait for), empty for none
    bool balloon = false;
    std::string balloonTitle;
};

// How the engine reports to whoever drives it, and asks its questions: the
// main window draws and asks with dialogs, the command-line tool prints and
// answers from its options.
//
// Every notice comes on the engine's thread; a driver with windows carries
// each one to its window thread with the data it needs, and a question
// blocks the engine's thread (never the windows') until it is answered.
// Rows are named by their Serial, which never changes
// and is never reused in a run; a position given in a notice holds only
// during that call. Each change of the rows comes as a pair: the "about to"
// notice while the rows are still as they were, then the "after" notice once
// they have changed; nothing else happens between the two.
//
// The status texts, the heartbeat and the error boxes come from
// StoreReporter. Every method but the two questions has a do-nothing default.
class EngineObserver : public StoreReporter {
public:
    // Why one account of a check or deletion failed (the status bar only
    // says that some did).
    virtual void AccountFailed(const std::string& account, const std::string& reason)
    {
        (void)account, (void)reason;
    }
    // A message of an account's check, or a deletion, was passed over (the
    // account goes on): why.
    virtual void MessageSkipped(const std::string& account, const std::string& reason)
    {
        (void)account, (void)reason;
    }

    // An account that signs in with OAuth 2.0 has no grant any more (the
    // provider refused its refresh token: revoked, expired, the password
    // changed) or never had one: the user has to sign in again. `what`
    // names the account (or "SMTP Account."); `words` are the provider's.
    // Nothing else was sent in the token's place.
    virtual void SignInRequired(const std::string& what, const std::string& words) { (void)what, (void)words; }
    // A sign-in waits for the user: the address of the provider's page,
    // opened in a browser, or (`opened` false) for the user to open.
    virtual void SignInAddress(const std::string& url, bool opened) { (void)url, (void)opened; }

    // Comes just before the status text of a failed check or deletion
    // (" Error Retreiving Messages!"): what failed, a line for each account
    // and failure in the server's own words ("Home: POP3 logon failed: -ERR
    // [AUTH] Authentication failed.").
    virtual void FailureDetails(const std::string& details) { (void)details; }

    // A long operation was asked for while another ran that it may not
    // overlap (OperationGate): nothing was done; `reason` says why ("A check
    // is running.").
    virtual void OperationRefused(const std::string& reason) { (void)reason; }

    // The Busy flag (a check, a deletion or a purge running) and the Sending
    // flag changed: windows enable and disable Check, Stop, Delete, Send.
    // Always in pairs, true then false, also when the operation throws.
    virtual void BusyChanged(bool busy) { (void)busy; }
    virtual void SendingChanged(bool sending) { (void)sending; }

    // The message list. A check empties it, then adds rows at the end; the
    // deletions remove rows; the commands change them.
    virtual void RowsAboutToBeCleared() {}
    virtual void RowsCleared() {}
    virtual void RowAboutToBeAdded(std::size_t position) { (void)position; }
    virtual void RowAdded(std::size_t position, const MessageRow& row) { (void)position, (void)row; }
    virtual void RowChanged(std::size_t position, const MessageRow& row) { (void)position, (void)row; }
    virtual void RowAboutToBeRemoved(std::size_t position, const MessageRow& row) { (void)position, (void)row; }
    virtual void RowRemoved(std::size_t position, std::uint64_t serial) { (void)position, (void)serial; }
    // A command named a row that was no longer in the list when it ran: it
    // did nothing for that row.
    virtual void RowGone(std::uint64_t serial) { (void)serial; }

    // The progress bar: shown with a maximum, stepped, hidden.
    virtual void Progress(int position, int maximum, bool visible) { (void)position, (void)maximum, (void)visible; }
    // The compose window's status while a message is sent: a text and the
    // progress step (0 to 4; -1 hides the bar).
    virtual void SendProgress(const std::string& text, int step) { (void)text, (void)step; }

    // The status bar's numbers (FormatStatistics gives the panels' texts).
    virtual void Statistics(const StatisticsCounts& counts) { (void)counts; }
    // Whether the tray icon is showing: notifications go nowhere otherwise.
    virtual bool TrayVisible() const { return false; }
    virtual void Notify(const Notification& n) { (void)n; }

    // After RequestExit: the running operation has stopped and the settings
    // and the index are saved; the program may end now.
    virtual void ExitReady() {}

    // Questions. A password, asked as "Enter password for " + `what` (an
    // account's name, or "SMTP Account."); nothing when the user cancelled.
    virtual std::optional<std::string> AskPassword(const std::string& what) = 0;
    // Whether to trust a server whose certificate did not verify: the box's
    // caption and its question (the reason, then whether to go on).
    virtual bool ConfirmServer(const ServerCertificate& cert, const std::string& caption,
                               const std::string& question) = 0;
};

}  // namespace brimwell
