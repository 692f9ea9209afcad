#pragma once

namespace brimwell::ui {

// The names the program gives itself: the organisation and application its
// window layouts are stored under ("Velstrom", "Brimwell") and the desktop
// entry its windows belong to. No display name: X11 would add it to every
// window's title ("Configure — Brimwell v2.21"), and each window has its
// caption already (the main window's is the name and version).
void IdentifyApplication();

}  // namespace brimwell::ui
