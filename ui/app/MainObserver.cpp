#include "app/MainObserver.h"

#include "app/MainStatusBar.h"
#include "app/MessageListModel.h"
#include "app/ScreenText.h"
#include "app/Sound.h"
#include "app/StatusPanel.h"
#include "app/TrayIcon.h"
#include "dialogs/TfrmPassword.h"
#include "dialogs/VerifyServer.h"
#include "mail/Transport.h"

#include <QLabel>
#include <QMessageBox>

namespace brimwell::ui {

namespace {
constexpr int kBalloonMs = 10000;
}  // namespace

void MainObserver::StatusText(const std::string& text)
{
    if (parts_.statusBar)
        parts_.statusBar->SetStatusText(ToScreen(text));
}

// A request the engine's gate turned away: said where the user looks.
void MainObserver::OperationRefused(const std::string& reason)
{
    if (parts_.statusBar) {
        parts_.statusBar->SetStatusText(QStringLiteral(" ") + ToScreen(reason));
        parts_.statusBar->setToolTip(ToScreen(reason));
    }
}

void MainObserver::SendProgress(const std::string& text, int step)
{
    if (parts_.sendProgress)
        parts_.sendProgress(text, step);
}

// Error boxes have no owner, so they show even while the window is hidden
// in the tray; the detail says what failed and where. They show one at a
// time, in the order the engine reported them, and nothing waits for them.
void MainObserver::ShowError(const std::string& text, const std::string& caption, const std::string& detail)
{
    errors_.push_back({text, caption, detail});
    if (!errorShowing_)
        showNextError();
}

void MainObserver::showNextError()
{
    errorBox_.clear();
    errorShowing_ = !errors_.empty();
    if (!errorShowing_)
        return;
    const ErrorReport e = errors_.front();
    errors_.pop_front();
    auto* box = new QMessageBox(QMessageBox::Critical, e.caption.empty() ? QStringLiteral("Brimwell") : ToScreen(e.caption),
                                ToScreen(e.text), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("ErrorBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    if (!e.detail.empty())
        box->setDetailedText(ToScreen(e.detail));
    QObject::connect(box, &QMessageBox::finished, box, [this] { showNextError(); });
    errorBox_ = box;
    box->show();
}

MainObserver::~MainObserver()
{
    errors_.clear();
    if (errorBox_) {
        errorBox_->disconnect();
        delete errorBox_.data();
    }
}

void MainObserver::SignInRequired(const std::string& what, const std::string& words)
{
    const bool smtp = what == "SMTP Account.";
    ShowError("Brimwell could not sign in to " + (smtp ? std::string("the SMTP server") : what) + ": " + words + "\n\n"
                  + (smtp ? "Sign in again with: brimwell-cli smtp --sign-in"
                          : "Sign in again: Configure, POP Servers, \"Sign in...\"."),
              "Sign In", {});
}

void MainObserver::AccountFailed(const std::string& account, const std::string& reason)
{
    if (parts_.statusBar)
        parts_.statusBar->setToolTip(ToScreen(account) + QStringLiteral(": ") + ToScreen(reason));
}

// A message a deletion (or a check) passed over: the status bar says which
// and why; the row's tool tip keeps it.
void MainObserver::MessageSkipped(const std::string& account, const std::string& reason)
{
    if (!parts_.statusBar)
        return;
    const QString text = ToScreen(account) + QStringLiteral(": ") + ToScreen(reason);
    parts_.statusBar->SetStatusText(QStringLiteral(" ") + text);
    parts_.statusBar->setToolTip(text);
}

// A failed check or deletion: status panel 0 keeps its text (" Error
// Retreiving Messages!"), its tool tip says which accounts failed and the
// servers' words, and the tray's hint says the same under the notification.
void MainObserver::FailureDetails(const std::string& details)
{
    const QString text = ToScreen(details);
    if (parts_.statusBar) {
        StatusPanel* panel = parts_.statusBar->Panel(0);
        if (!failureShown_)
            statusTip_ = panel->toolTip();
        panel->setToolTip(text);
        failureShown_ = true;
    }
    if (parts_.tray && !text.isEmpty())
        parts_.tray->SetHint(notifyHint_.isEmpty() ? text : notifyHint_ + QLatin1Char('\n') + text);
}

void MainObserver::BusyChanged(bool busy)
{
    // A new operation: the last one's failures are no longer the news.
    if (busy && failureShown_ && parts_.statusBar) {
        parts_.statusBar->Panel(0)->setToolTip(statusTip_);
        failureShown_ = false;
    }
    if (parts_.busyChanged)
        parts_.busyChanged(busy);
}

void MainObserver::RowsAboutToBeCleared()
{
    if (parts_.checkStarted)
        parts_.checkStarted();
}

void MainObserver::RowsCleared()
{
    if (parts_.model)
        parts_.model->Clear();
}

void MainObserver::RowAdded(std::size_t position, const MessageRow& row)
{
    if (parts_.model)
        parts_.model->Add(int(position), row);
}

void MainObserver::RowChanged(std::size_t position, const MessageRow& row)
{
    if (parts_.model)
        parts_.model->Change(int(position), row);
}

void MainObserver::RowRemoved(std::size_t position, std::uint64_t)
{
    if (parts_.model)
        parts_.model->Remove(int(position));
}

void MainObserver::Progress(int position, int maximum, bool visible)
{
    if (parts_.statusBar)
        parts_.statusBar->SetProgress(position, maximum, visible);
}

void MainObserver::Statistics(const StatisticsCounts& counts)
{
    if (parts_.statusBar)
        parts_.statusBar->SetStatistics(counts);
}

bool MainObserver::TrayVisible() const { return parts_.tray && parts_.tray->Visible(); }

void MainObserver::Notify(const Notification& n)
{
    if (!parts_.tray)
        return;
    notifyHint_ = ToScreen(n.hint);
    parts_.tray->SetHint(notifyHint_);
    parts_.tray->SetPicture(n.icon);
    if (!n.soundFile.empty())
        PlaySoundFile(QString::fromStdString(n.soundFile));
    if (n.balloon)
        parts_.tray->ShowBalloon(ToScreen(n.balloonTitle), ToScreen(n.hint), kBalloonMs);
}

void MainObserver::ExitReady()
{
    if (parts_.exitReady)
        parts_.exitReady();
}

std::optional<std::string> MainObserver::AskPassword(const std::string& what)
{
    if (!parts_.password)
        return std::nullopt;
    const auto entered = parts_.password->Ask(QStringLiteral("Enter password for ") + ToScreen(what));
    if (!entered)
        return std::nullopt;
    return FromScreen(*entered);
}

bool MainObserver::ConfirmServer(const ServerCertificate& cert, const std::string& caption, const std::string& question)
{
    const CertificateFacts facts{ToScreen(cert.subject), ToScreen(cert.issuer), ToScreen(cert.sha256),
                                 ToScreen(cert.statusText)};
    return AskVerifyServer(parts_.owner, facts, ToScreen(question), ToScreen(caption));
}

}  // namespace brimwell::ui
