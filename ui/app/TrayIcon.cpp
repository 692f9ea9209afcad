#include "app/TrayIcon.h"

#include "app/Icons.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace brimwell::ui {

namespace {
constexpr int kCycleMs = 500;
// A desktop that does not answer at once has no StatusNotifier host worth
// waiting for; the question is asked once.
constexpr int kHostQuestionMs = 500;
std::optional<bool> assumedHost;
std::optional<bool> assumedDoubleClicks;

// Qt shows the icon through a StatusNotifier host when the session bus has
// one registered, as its own choice of tray asks; otherwise it embeds the
// icon in an X11 tray.
bool statusNotifierHostRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    // Block without running the event loop: nothing may re-enter the window.
    const QDBusMessage reply = bus.call(get, QDBus::Block, kHostQuestionMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toBool();
}

}  // namespace

bool TrayIcon::HostAvailable() { return assumedHost.value_or(QSystemTrayIcon::isSystemTrayAvailable()); }

void TrayIcon::AssumeHost(std::optional<bool> available) { assumedHost = available; }

void TrayIcon::AssumeDoubleClicks(std::optional<bool> sent) { assumedDoubleClicks = sent; }

bool TrayIcon::HostSendsDoubleClicks()
{
    if (assumedDoubleClicks)
        return *assumedDoubleClicks;
    static const bool sends = !statusNotifierHostRegistered();
    return sends;
}

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    icon_.setIcon(TrayPicture(0));
    icon_.setToolTip(QStringLiteral("Brimwell"));
    cycle_.setInterval(kCycleMs);
    connect(&cycle_, &QTimer::timeout, this, [this] {
        picture_ = 1 - picture_;
        icon_.setIcon(TrayPicture(picture_));
    });
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Where a click is all the host sends, it stands for the double click.
        if (reason == QSystemTrayIcon::DoubleClick
            || (reason == QSystemTrayIcon::Trigger && !HostSendsDoubleClicks()))
            emit DoubleClicked();
    });
}

void TrayIcon::SetMenu(QMenu* menu) { icon_.setContextMenu(menu); }

void TrayIcon::SetVisible(bool on)
{
    visible_ = on;
    icon_.setVisible(on);
    emit VisibleChanged(on);
}

void TrayIcon::SetPicture(int index)
{
    picture_ = index == 1 ? 1 : 0;
    icon_.setIcon(TrayPicture(picture_));
}

void TrayIcon::SetHint(const QString& text)
{
    hint_ = text;
    icon_.setToolTip(text);
}

void TrayIcon::StartCycling() { cycle_.start(); }

void TrayIcon::StopCycling() { cycle_.stop(); }

void TrayIcon::ShowBalloon(const QString& title, const QString& text, int milliseconds)
{
    lastBalloon_ = title + QLatin1Char('\n') + text;
    if (HostAvailable() && visible_)
        icon_.showMessage(title, text, QSystemTrayIcon::Information, milliseconds);
}

}  // namespace brimwell::ui
