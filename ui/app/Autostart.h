#pragma once

#include <QString>

namespace brimwell::ui {

// The desktop's autostart entry of a program: $XDG_CONFIG_HOME/autostart/
// <name in lower case>.desktop, written when enabled, removed when not (a
// missing entry is fine). False when the entry cannot be written or removed.
bool WriteAutostartEntry(const QString& valueName, const QString& command, bool enable);
QString AutostartEntryPath(const QString& valueName);

// As above, and when it fails says "Cannot set registry to autostart
// Brimwell." in a box captioned "Registry Error"; start-up goes on.
void SetAutostart(const QString& valueName, const QString& command, bool enable);

}  // namespace brimwell::ui
