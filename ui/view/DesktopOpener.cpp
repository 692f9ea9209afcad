#include "view/DesktopOpener.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace brimwell::ui {

namespace {

struct DesktopEntry {
    QString id, exec, tryExec;
    QStringList mimeTypes;
    bool application = false, hidden = false, terminal = false;
};

// The keys of an entry's [Desktop Entry] group that say what it opens and
// how; the rest (names, icons, translations) do not matter here.
std::optional<DesktopEntry> readEntry(const QString& id, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    QTextStream in(&f);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || line.startsWith(QLatin1Char('#')) || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Type"))
            entry.application = value == QLatin1String("Application");
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("TryExec"))
            entry.tryExec = value;
        else if (key == QLatin1String("MimeType"))
            entry.mimeTypes = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("Terminal"))
            entry.terminal = value == QLatin1String("true");
    }
    return entry;
}

// An Exec value's arguments: split at blanks outside double quotes; inside
// them a backslash keeps the next character.
QStringList execArguments(const QString& exec)
{
    QStringList parts;
    QString current;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            current += exec[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            if (any || !current.isEmpty())
                parts << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        parts << current;
    return parts;
}

bool executableExists(const QString& program)
{
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// A program that needs a terminal is left out: a mail attachment opened in
// a terminal the user did not ask for is more surprise than help.
bool usable(const DesktopEntry& entry)
{
    if (!entry.application || entry.hidden || entry.terminal || entry.exec.isEmpty())
        return false;
    if (!entry.tryExec.isEmpty() && !executableExists(entry.tryExec))
        return false;
    const QStringList parts = execArguments(entry.exec);
    return !parts.isEmpty() && executableExists(parts.front());
}

// The Exec line with the file put where its field code says (as a path
// for %f and %F, as a URL for %u and %U), the other codes dropped, and the
// file added at the end when the line names no place for it.
DesktopProgram programFor(const DesktopEntry& entry, const QString& path)
{
    QStringList parts = execArguments(entry.exec);
    DesktopProgram program{entry.id, parts.takeFirst(), {}};
    const QString url = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    bool placed = false;
    for (const QString& part : parts) {
        QString argument;
        bool dropped = false;
        for (qsizetype i = 0; i < part.size(); ++i) {
            if (part[i] != QLatin1Char('%') || i + 1 >= part.size()) {
                argument += part[i];
                continue;
            }
            const QChar code = part[++i];
            if (code == QLatin1Char('%')) {
                argument += code;
            } else if ((code == QLatin1Char('f') || code == QLatin1Char('F')) && !placed) {
                argument += path;
                placed = true;
            } else if ((code == QLatin1Char('u') || code == QLatin1Char('U')) && !placed) {
                argument += url;
                placed = true;
            } else if (part.size() == 2) {
                dropped = true;  // %i, %c, %k and the deprecated codes stand alone
            }
        }
        if (!dropped)
            program.arguments << argument;
    }
    if (!placed)
        program.arguments << path;
    return program;
}

// Every installed desktop entry, the folders in the order of precedence:
// an id found in an earlier folder hides the same id in a later one. A
// subfolder's entries have ids with "-" for the "/" ("kde4/a.desktop" is
// "kde4-a.desktop").
std::vector<DesktopEntry> installedEntries()
{
    std::vector<DesktopEntry> entries;
    QStringList seen;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString id = QDir(dir).relativeFilePath(file).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen << id;
            if (auto entry = readEntry(id, file))
                entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

// The ids a group of the mimeapps.list files gives a type, in the order of
// the files' precedence (the user's configuration first).
QStringList associated(const QString& group, const QString& type)
{
    QStringList files;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        files << dir + QStringLiteral("/mimeapps.list") << dir + QStringLiteral("/defaults.list");
    QStringList ids;
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        bool inGroup = false;
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('[')))
                inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            else if (inGroup && line.startsWith(type + QLatin1Char('=')))
                ids << line.mid(type.size() + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        }
    }
    return ids;
}

}  // namespace

std::optional<DesktopProgram> DesktopProgramFor(const QString& path)
{
    const QMimeDatabase mime;
    const QMimeType type = mime.mimeTypeForFile(path);
    if (!type.isValid())
        return std::nullopt;
    const std::vector<DesktopEntry> installed = installedEntries();
    const auto byId = [&installed](const QString& id) -> const DesktopEntry* {
        for (const DesktopEntry& entry : installed)
            if (entry.id == id)
                return &entry;
        return nullptr;
    };
    for (const QString& name : QStringList{type.name()} + type.allAncestors()) {
        for (const char* group : {"Default Applications", "Added Associations"})
            for (const QString& id : associated(QString::fromLatin1(group), name))
                if (const DesktopEntry* entry = byId(id); entry && usable(*entry))
                    return programFor(*entry, path);
        // An entry may name the type by one of its older names.
        const QStringList names = QStringList{name} + mime.mimeTypeForName(name).aliases();
        for (const DesktopEntry& entry : installed) {
            const bool declares = std::any_of(names.begin(), names.end(),
                                              [&entry](const QString& n) { return entry.mimeTypes.contains(n); });
            if (declares && usable(entry))
                return programFor(entry, path);
        }
    }
    return std::nullopt;
}

bool StartDesktopProgram(const DesktopProgram& program)
{
    return QProcess::startDetached(program.program, program.arguments);
}

}  // namespace brimwell::ui
