#pragma once

#include "junk/JunkLists.h"
#include "check/LoadSettings.h"
#include "settings/Settings.h"

#include <filesystem>

namespace brimwell {

inline constexpr const char* kReadListsError = "Error reading the junk lists.";

// What a run loads before anything else, the same for the desktop program
// and every command of brimwell-cli: brimwell.dat (or the one-time import of
// brimwell.ini with the conversion of the old lists), then the four list
// files. Each failure is reported and loading goes on with what was read;
// returns whether everything loaded.
bool LoadStartUpData(const std::filesystem::path& dir, Configuration& config, JunkLists& lists,
                     const FileErrorReporter& report);

}  // namespace brimwell
