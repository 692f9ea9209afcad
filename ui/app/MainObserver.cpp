#include "app/MainObserver.h"

#include "app/MainStatusBar.h"
#include "app/MessageListModel.h"
#include "app/ScreenText.h"
#include "app/Sound.h"
#include "app/TrayIcon.h"
#include "dialogs/TfrmPassword.h"
#include "dialogs/VerifyServer.h"
#include "mail/Transport.h"

#include <QCoreApplication>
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

void MainObserver::ProcessEvents() { QCoreApplication::processEvents(); }

void MainObserver::SendProgress(const std::string& text, int step)
{
    if (parts_.sendProgress)
        parts_.sendProgress(text, step);
}

// Error boxes have no owner, so they show even while the window is hidden
// in the tray; the detail says what failed and where.
void MainObserver::ShowError(const std::string& text, const std::string& caption, const std::string& detail)
{
    QMessageBox box(QMessageBox::Critical, caption.empty() ? QStringLiteral("Brimwell") : ToScreen(caption),
                    ToScreen(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    if (!detail.empty())
        box.setDetailedText(ToScreen(detail));
    box.exec();
}

void MainObserver::AccountFailed(const std::string& account, const std::string& reason)
{
    if (parts_.statusBar)
        parts_.statusBar->setToolTip(ToScreen(account) + QStringLiteral(": ") + ToScreen(reason));
}

void MainObserver::BusyChanged(bool busy)
{
    if (parts_.busyChanged)
        parts_.busyChanged(busy);
}

void MainObserver::RowsAboutToBeCleared()
{
    if (parts_.checkStarted)
        parts_.checkStarted();
    if (parts_.model)
        parts_.model->AboutToClear();
}

void MainObserver::RowsCleared()
{
    if (parts_.model)
        parts_.model->Cleared();
}

void MainObserver::RowAboutToBeAdded(std::size_t position)
{
    if (parts_.model)
        parts_.model->AboutToAdd(int(position));
}

void MainObserver::RowAdded(std::size_t, const MessageRow&)
{
    if (parts_.model)
        parts_.model->Added();
}

void MainObserver::RowChanged(std::size_t position, const MessageRow&)
{
    if (parts_.model)
        parts_.model->Changed(int(position));
}

void MainObserver::RowAboutToBeRemoved(std::size_t position, const MessageRow&)
{
    if (parts_.model)
        parts_.model->AboutToRemove(int(position));
}

void MainObserver::RowRemoved(std::size_t, std::uint64_t)
{
    if (parts_.model)
        parts_.model->Removed();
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
    parts_.tray->SetHint(ToScreen(n.hint));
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
