#pragma once

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <optional>

class QMenu;

namespace brimwell::ui {

// The notification-area icon. It keeps what the program asked of it (shown,
// picture, hint) even where no tray host is running, so the program's rules
// work the same everywhere; while checking it cycles between its two
// pictures every 500 ms.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);

    void SetMenu(QMenu* menu);
    bool Visible() const { return visible_; }
    void SetVisible(bool on);
    int Picture() const { return picture_; }
    void SetPicture(int index);  // 0 normal, 1 new mail
    QString Hint() const { return hint_; }
    void SetHint(const QString& text);
    bool Cycling() const { return cycle_.isActive(); }
    void StartCycling();
    void StopCycling();
    void ShowBalloon(const QString& title, const QString& text, int milliseconds);
    QString LastBalloon() const { return lastBalloon_; }

    // Whether a tray host shows the icon at all.
    static bool HostAvailable();
    // Tests decide whether a tray host is there (nothing: ask the desktop).
    static void AssumeHost(std::optional<bool> available);
    // Whether the tray host sends double clicks: an embedding tray does, a
    // StatusNotifier host (KDE, GNOME's extension) sends one activation
    // for a click and none. Asked of the desktop at the first activation.
    static bool HostSendsDoubleClicks();
    // Tests decide whether it does (nothing: ask the desktop).
    static void AssumeDoubleClicks(std::optional<bool> sent);
    QSystemTrayIcon& Native() { return icon_; }

signals:
    // A double click, or the single activation of a host that sends no
    // double clicks: the window is asked for.
    void DoubleClicked();
    void VisibleChanged(bool visible);

private:
    QSystemTrayIcon icon_;
    QTimer cycle_;
    bool visible_ = false;
    int picture_ = 0;
    QString hint_;
    QString lastBalloon_;
};

}  // namespace brimwell::ui
