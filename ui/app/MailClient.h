#pragma once

#include <QString>
#include <QStringList>

namespace brimwell::ui {

// The desktop's default mail program, as its desktop entry describes it.
struct MailClient {
    QString name;       // shown as "Launch " + name
    QString program;    // the executable
    QStringList arguments;
    bool Available() const;  // the executable exists
};

// The desktop entry that handles mailto: links ("xdg-mime query default
// x-scheme-handler/mailto"), or empty.
QString DefaultMailtoHandler();
// Reads a desktop entry (found in the applications folders of the XDG data
// directories) into a client; empty when there is no such entry.
MailClient ReadMailClient(const QString& desktopId);
MailClient FindMailClient();
bool LaunchMailClient(const MailClient& client);

}  // namespace brimwell::ui
