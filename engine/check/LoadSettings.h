#pragma once

#include "common/FileError.h"
#include "junk/JunkLists.h"
#include "settings/Settings.h"

#include <filesystem>
#include <functional>

namespace brimwell {

inline constexpr const char* kIniFileName = "brimwell.ini";
inline constexpr const char* kSignatureFileName = "signature.txt";
inline constexpr const char* kReadIniError = "Error reading initialization file.";

// Receives the file errors an operation reports before it goes on: the
// windows show each in a box, the command-line tool prints it.
using FileErrorReporter = std::function<void(const FileError&)>;

// The start-up load: brimwell.dat from the data folder when it exists,
// otherwise the one-time import of the legacy brimwell.ini, which converts
// the old lists and writes brimwell.dat. Errors are reported and loading
// goes on with what was read.
void LoadSettings(const std::filesystem::path& dir, Configuration& config, JunkLists& lists,
                  const FileErrorReporter& report);

// The legacy import: settings from brimwell.ini (every default when it is
// missing), the list conversion, signature.txt, then brimwell.dat is written.
void ImportIniSettings(const std::filesystem::path& dir, Configuration& config, JunkLists& lists,
                       const FileErrorReporter& report);

}  // namespace brimwell
