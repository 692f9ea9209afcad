#pragma once

#include "junk/JunkLists.h"
#include "common/IniFile.h"

#include <filesystem>

namespace brimwell {

// The one-time conversion of the lists kept by the INI-based versions: the
// personal-information keys of brimwell.ini become keywords (PersonalInfo is
// rewritten as PersonalInfo1 in the INI file), the old white list is split
// into white, domain and keyword entries, the old black list is lower-cased,
// and the four list files are saved.
//
// Throws std::runtime_error when a file cannot be read or written.
void ConvertLegacyLists(IniFile& ini, const std::filesystem::path& iniPath,
                        const std::filesystem::path& dir, JunkLists& lists);

}  // namespace brimwell
