#pragma once

#include "junk/JunkLists.h"
#include "check/LoadSettings.h"
#include "secrets/SecretStore.h"
#include "settings/Settings.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brimwell {

inline constexpr const char* kReadListsError = "Error reading the junk lists.";

// What a run loads before anything else, the same for the desktop program
// and every command of brimwell-cli: brimwell.dat (or the one-time import of
// brimwell.ini with the conversion of the old lists), then the four list
// files. Each failure is reported and loading goes on with what was read;
// returns whether everything loaded. With signin.conf come each account's
// sign-in settings, and with a keyring the secrets kept there; a secret the
// keyring cannot give is left empty and said in `keyringProblems`.
bool LoadStartUpData(const std::filesystem::path& dir, Configuration& config, JunkLists& lists,
                     const FileErrorReporter& report, SecretStore* keyring = nullptr,
                     std::vector<std::string>* keyringProblems = nullptr);

}  // namespace brimwell
