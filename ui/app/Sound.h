#pragma once

#include <QString>

namespace brimwell::ui {

// Plays a sound file through the desktop's sound service. No service, or a
// file it cannot play, is no error: the notification goes on silently.
void PlaySoundFile(const QString& path);

}  // namespace brimwell::ui
