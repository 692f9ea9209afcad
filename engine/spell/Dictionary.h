#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brimwell {

// Where Debian's hunspell-* packages put their dictionaries.
inline constexpr const char* kSystemDictionaryDir = "/usr/share/hunspell";

// One installed dictionary: its affix and word files, and its name ("en_US").
struct DictionaryFiles {
    std::filesystem::path aff, dic;
    std::string name;
};

// The folder to look in: $BRIMWELL_DICTIONARY_DIR when set, else the
// system's folder.
std::filesystem::path DictionaryDir();

// The user's language as the environment gives it (LC_ALL, LC_MESSAGES,
// LANG, the first set), e.g. "de_AT.UTF-8"; empty when none is set.
std::string UserLocale();

// The dictionary in `dir` that suits `locale`: the one named for the locale
// ("de_AT" for "de_AT.UTF-8@euro"), else one of its language ("de", "de_DE"),
// else en_US. Only a .dic with its .aff beside it counts. Nothing when none
// fits and en_US is not installed either.
std::optional<DictionaryFiles> ChooseDictionary(const std::filesystem::path& dir, std::string_view locale);

}  // namespace brimwell
