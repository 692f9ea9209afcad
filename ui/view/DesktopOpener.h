#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace brimwell::ui {

// A program of the desktop, from its desktop entry, ready to open one file.
struct DesktopProgram {
    QString desktopId;      // "org.gnome.Evince.desktop"
    QString program;        // the executable
    QStringList arguments;  // the file among them
};

// The program the desktop opens a file with, found by the file's type (its
// content and name) as the freedesktop.org rules for MIME applications
// say: the type first, then each type it is a kind of; for each, the
// default applications of the mimeapps.list files, then their added
// associations, then any installed application that declares the type.
// Programs that need a terminal, or whose executable is missing, do not
// count. None when no program on this computer opens the file.
//
// Looked up here rather than left to QDesktopServices: the launcher behind
// it (xdg-open) reports a type nothing opens only on standard error, too
// late and too far away for the window to say so.
std::optional<DesktopProgram> DesktopProgramFor(const QString& path);

// Starts the program on its own, not waiting for it; false when it cannot
// be started.
bool StartDesktopProgram(const DesktopProgram& program);

}  // namespace brimwell::ui
