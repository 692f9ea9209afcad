#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace brimwell {

struct MessageRow;
struct ServerCertificate;

// The status bar's texts: panel 0 (status), 2 and 3 (good and junk rows),
// 4 to 7 (the shares in this list and overall).
struct StatisticsTexts {
    std::string status;  // empty while busy: panel 0 keeps what it shows
    std::string good, junk;
    std::string goodShare, junkShare, overallGoodShare, overallJunkShare;
};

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
// answers from its options. Every method has a do-nothing default.
class EngineObserver {
public:
    virtual ~EngineObserver() = default;

    // The text of the first status panel (texts begin with one blank).
    virtual void StatusText(const std::string& text) { (void)text; }
    // Lets the message loop run once between steps of a long operation.
    virtual void ProcessEvents() {}
    // A failure to show in a box: the program's words and caption, plus a
    // detail saying what failed and where.
    virtual void ShowError(const std::string& text, const std::string& caption, const std::string& detail)
    {
        (void)text, (void)caption, (void)detail;
    }
    // Why one account of a check or deletion failed (the status bar only
    // says that some did).
    virtual void AccountFailed(const std::string& account, const std::string& reason)
    {
        (void)account, (void)reason;
    }

    // The message list.
    virtual void RowsCleared() {}
    virtual void RowAdded(const MessageRow& row) { (void)row; }
    virtual void RowChanged(std::size_t index) { (void)index; }
    virtual void RowRemoved(std::size_t index) { (void)index; }
    // The progress bar: shown with a maximum, stepped, hidden.
    virtual void Progress(int position, int maximum, bool visible) { (void)position, (void)maximum, (void)visible; }

    virtual void Statistics(const StatisticsTexts& texts) { (void)texts; }
    // Whether the tray icon is showing: notifications go nowhere otherwise.
    virtual bool TrayVisible() const { return false; }
    virtual void Notify(const Notification& n) { (void)n; }

    // Questions. A password for an account without a stored one (nothing:
    // the user cancelled); whether to trust a server whose certificate did
    // not verify.
    virtual std::optional<std::string> AskPassword(const std::string& accountName)
    {
        (void)accountName;
        return std::nullopt;
    }
    virtual bool ConfirmServer(const ServerCertificate& cert, const std::string& question)
    {
        (void)cert, (void)question;
        return false;
    }
};

}  // namespace brimwell
