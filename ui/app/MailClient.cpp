/*
 * Finds and starts the desktop's default mail program. xdg-mime names the desktop entry that
 * handles mailto: links, and that entry is looked up in the XDG applications folders. Its [Desktop
 * Entry] section gives the Name and Exec lines, and Exec is split into a program and its arguments
 * with the launcher's field codes removed. Launching starts the program detached, and only when
 * the executable can be found.
 */
#include "app/MailClient.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace brimwell::ui {

namespace {

constexpr int kQueryTimeoutMs = 3000;

// The Exec line without the field codes a launcher fills in (%u, %f, ...).
QStringList execArguments(const QString& exec)
{
    QStringList parts;
    for (QString part : QProcess::splitCommand(exec)) {
        // Drops any two-character "%x" field code except "%%", which becomes "%". For example,
        // "mailer -compose %U a%%b" becomes ["mailer", "-compose", "a%b"].
        if (part.size() == 2 && part.startsWith(QLatin1Char('%')) && part != QStringLiteral("%%"))
            continue;
        parts.append(part.replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    return parts;
}

}  // namespace

bool MailClient::Available() const
{
    // A name containing a slash is checked as a path; any other name is searched for on PATH.
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString DefaultMailtoHandler()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/mailto")});
    // A missing xdg-mime, a run longer than 3 seconds or a non-zero exit all give an empty id.
    if (!query.waitForFinished(kQueryTimeoutMs) || query.exitCode() != 0)
        return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

MailClient ReadMailClient(const QString& desktopId)
{
    MailClient client;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
    QFile file(path);
    // Any of these gives a client with every field empty, which Available reports as false.
    if (desktopId.isEmpty() || path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return client;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // A section header sets whether the following keys count. Only keys under [Desktop Entry]
        // are read, and the first Name= and the first Exec= win.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.startsWith(QStringLiteral("Name=")) && client.name.isEmpty())
            client.name = line.mid(5);
        else if (inEntry && line.startsWith(QStringLiteral("Exec=")) && client.program.isEmpty()) {
            QStringList parts = execArguments(line.mid(5));
            // The first word is the executable and the remaining words are its arguments. An Exec
            // with no words leaves both empty.
            if (!parts.isEmpty())
                client.program = parts.takeFirst();
            client.arguments = parts;
        }
    }
    // Any name containing "netscape", in any letter case, is shown as "Netscape Mail".
    if (client.name.toLower().contains(QStringLiteral("netscape")))
        client.name = QStringLiteral("Netscape Mail");
    return client;
}

MailClient FindMailClient() { return ReadMailClient(DefaultMailtoHandler()); }

bool LaunchMailClient(const MailClient& client)
{
    // startDetached is tried only when Available finds the executable.
    return client.Available() && QProcess::startDetached(client.program, client.arguments);
}

}  // namespace brimwell::ui
