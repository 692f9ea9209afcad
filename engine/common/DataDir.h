#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brimwell {

// The folder that holds every data file (brimwell.dat, the lists, the
// archive, the address book). The first of: the --data-dir option,
// $BRIMWELL_HOME, $XDG_DATA_HOME/brimwell, ~/.local/share/brimwell.
std::filesystem::path ResolveDataDir(const std::optional<std::string>& commandLineDir);

// Creates the folder (and missing parents) when it does not exist; a folder
// this creates is readable by its owner only, since the files hold passwords.
// Throws std::runtime_error when it cannot be created.
void EnsureDataDir(const std::filesystem::path& dir);

// A warning when users other than the owner can read, enter or write the
// folder (it holds passwords); nothing when it is private.
std::optional<std::string> DataDirWarning(const std::filesystem::path& dir);

}  // namespace brimwell
