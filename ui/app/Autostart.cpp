/*
 * Writes or removes the desktop autostart entry for a program, and reports a failure to the user
 * in a message box.
 */
#include "app/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>

namespace brimwell::ui {

namespace {

// A desktop entry's Exec argument, quoted as that format asks.
QString quotedArgument(const QString& text)
{
    // Puts a backslash before each double quote, backtick, dollar and backslash, then doubles
    // every percent sign and wraps the result in double quotes: a"b%c becomes "a\"b%%c".
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return QLatin1Char('"') + out.replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('"');
}

}  // namespace

QString AutostartEntryPath(const QString& valueName)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The name is lower-cased in the file name, so names that differ only in case share one entry.
    return config + QStringLiteral("/autostart/") + valueName.toLower() + QStringLiteral(".desktop");
}

bool WriteAutostartEntry(const QString& valueName, const QString& command, bool enable)
{
    const QString path = AutostartEntryPath(valueName);
    if (!enable)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes beside the target and replaces it only at commit, so a failed write leaves
    // any earlier entry in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Comment=Keeps junk mail out of your way\n"
                                         "Exec=%2\n"
                                         "Icon=brimwell\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(valueName, quotedArgument(command));
    file.write(entry.toUtf8());
    return file.commit();
}

void SetAutostart(const QString& valueName, const QString& command, bool enable)
{
    if (WriteAutostartEntry(valueName, command, enable))
        return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Registry Error"),
                    QStringLiteral("Cannot set registry to autostart Brimwell."), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("RegistryError"));
    box.exec();
}

}  // namespace brimwell::ui
