#include "app/TrayIcon.h"

#include "app/Icons.h"

namespace brimwell::ui {

namespace {
constexpr int kCycleMs = 500;
std::optional<bool> assumedHost;
}  // namespace

bool TrayIcon::HostAvailable() { return assumedHost.value_or(QSystemTrayIcon::isSystemTrayAvailable()); }

void TrayIcon::AssumeHost(std::optional<bool> available) { assumedHost = available; }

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
        if (reason == QSystemTrayIcon::DoubleClick)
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
