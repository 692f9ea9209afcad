#pragma once

// Helpers for the window tests: answering the modal boxes a command opens,
// and reading what a widget drew.

#include "app/EngineHost.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace brimwell::test {

// What every window test program does first: settings under a folder of its
// own, and no quitting when a test's last window closes.
inline void StartWindowTests(const QTemporaryDir& config)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The first start offers the mail the user's mail programs hold: the
    // machine's own system mailbox is none of a test's business.
    qputenv("MAIL", (config.path() + QStringLiteral("/no-system-mailbox")).toUtf8());
    QApplication::setQuitOnLastWindowClosed(false);
}

// No icon theme at all, as on a bare X server: every picture must come from
// the program's own drawings.
inline void WithoutIconTheme()
{
    QIcon::setThemeSearchPaths({});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
}

// Runs `answer` on the next modal window that opens (polling, so it also
// finds boxes opened from inside a nested event loop).
inline void AnswerNextModal(std::function<void(QWidget*)> answer, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, started, timeoutMs] {
        *started += 10;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
            // A failed check inside `answer` returns early: close the window
            // anyway, so the test fails instead of waiting for ever.
            if (modal->isVisible()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        } else if (*started > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Waits until everything handed to the engine's thread has run and its
// notices and results have arrived on the window thread (with the window's
// event loop running meanwhile, so questions can be answered).
inline bool Settle(ui::EngineHost& host, int timeoutMs = 60000)
{
    return QTest::qWaitFor([&host] { return host.Idle(); }, timeoutMs);
}

// Runs `change` on the engine on its own thread, as the windows' commands
// do, and waits for it and for what it reported.
template <typename Change>
bool OnEngine(ui::EngineHost& host, Change change)
{
    host.Post([change](Engine& e) mutable { change(e); });
    return Settle(host);
}

// Types `text` (ASCII) as the keyboard does: into the field's window, which
// Qt refuses while a modal window blocks it. QTest::keyClicks on the widget
// itself would reach it anyway.
inline void TypeAsUser(QWidget* field, const QString& text)
{
    field->setFocus();
    QWindow* window = field->window()->windowHandle();
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// How many pixels of `image` inside `area` are close to `colour`.
inline int CountPixels(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    }
    return n;
}

}  // namespace brimwell::test
