#pragma once

#include "settings/Settings.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace brimwell {

inline constexpr const char* kSettingsFileName = "brimwell.dat";
inline constexpr const char* kSettingsProductTag = "Brimwell";
inline constexpr const char* kSettingsVersion = "2.18";
// The one older layout: it lacks the MinimizeOnClose byte.
inline constexpr const char* kSettingsVersionWithoutMinimizeOnClose = "2.13";

inline constexpr const char* kReadSettingsError = "Error reading configuration data.";
inline constexpr const char* kSaveSettingsError = "Error saving configuration data.";

// Reads brimwell.dat's bytes into config, field by field. The filter and
// account lists are emptied before they are read; a filter, an account or
// the SMTP block that the data cuts short is not taken, and other fields the
// data does not reach keep their current values. Throws DamagedData, with
// everything read so far kept, at the first field that claims more than the
// data holds, when the data ends inside a field or has bytes after the last
// one, and when it is empty or all zero bytes.
void ReadSettingsBytes(std::string_view data, Configuration& config);

// The bytes of brimwell.dat for config.
std::string SettingsBytes(const Configuration& config);

// The file versions of the two above. Both throw FileError with the user's
// message (kReadSettingsError, kSaveSettingsError) and a detail naming the
// file, the offset and the reason. A failed write leaves the old file whole.
// A damaged file is first copied to DamagedCopyPath(path).
std::filesystem::path DamagedCopyPath(const std::filesystem::path& path);
void ReadSettingsFile(const std::filesystem::path& path, Configuration& config);
void WriteSettingsFile(const std::filesystem::path& path, const Configuration& config);

}  // namespace brimwell
