#pragma once

#include "check/EngineObserver.h"

#include <QMessageBox>
#include <QPointer>

#include <deque>
#include <functional>

class QWidget;

namespace brimwell::ui {

class MainStatusBar;
class MessageListModel;
class TfrmPassword;
class TrayIcon;

// The engine's reports drawn in the main window's parts, and its questions
// put to the user; on the window thread, as the engine's host hands them
// over. The window attaches its parts once they exist; until
// then reports go nowhere and questions are refused.
class MainObserver : public EngineObserver {
public:
    struct Parts {
        QWidget* owner = nullptr;
        MessageListModel* model = nullptr;
        MainStatusBar* statusBar = nullptr;
        TrayIcon* tray = nullptr;
        TfrmPassword* password = nullptr;
        std::function<void(bool)> busyChanged;
        std::function<void()> checkStarted;
        std::function<void()> exitReady;
        std::function<void(const std::string&, int)> sendProgress;
    };

    // An error box still showing goes with the observer.
    ~MainObserver() override;

    void Attach(Parts parts) { parts_ = std::move(parts); }

    void StatusText(const std::string& text) override;
    void OperationRefused(const std::string& reason) override;
    void ShowError(const std::string& text, const std::string& caption, const std::string& detail) override;
    void AccountFailed(const std::string& account, const std::string& reason) override;
    void MessageSkipped(const std::string& account, const std::string& reason) override;
    void FailureDetails(const std::string& details) override;
    // Said in a box like an error, with the provider's words and where to
    // sign in again.
    void SignInRequired(const std::string& what, const std::string& words) override;
    void BusyChanged(bool busy) override;
    void RowsAboutToBeCleared() override;
    void RowsCleared() override;
    void RowAdded(std::size_t position, const MessageRow& row) override;
    void RowChanged(std::size_t position, const MessageRow& row) override;
    void RowRemoved(std::size_t position, std::uint64_t serial) override;
    void Progress(int position, int maximum, bool visible) override;
    void SendProgress(const std::string& text, int step) override;
    void Statistics(const StatisticsCounts& counts) override;
    bool TrayVisible() const override;
    void Notify(const Notification& n) override;
    void ExitReady() override;
    std::optional<std::string> AskPassword(const std::string& what) override;
    bool ConfirmServer(const ServerCertificate& cert, const std::string& caption, const std::string& question) override;

private:
    struct ErrorReport {
        std::string text, caption, detail;
    };
    void showNextError();

    Parts parts_;
    QString notifyHint_;     // the tray's hint as the last notification left it
    QString statusTip_;      // status panel 0's own tool tip, while a failure's shows
    bool failureShown_ = false;
    std::deque<ErrorReport> errors_;
    bool errorShowing_ = false;
    QPointer<QMessageBox> errorBox_;
};

}  // namespace brimwell::ui
