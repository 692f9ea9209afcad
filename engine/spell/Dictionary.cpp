/*
 * Picks the installed Hunspell dictionary to use. DictionaryDir takes the folder from the
 * environment or the system default, and UserLocale reads the locale variables. ChooseDictionary
 * lists the complete .dic/.aff pairs in that folder, then tries the locale's exact name, then its
 * language, then en_US.
 */
#include "spell/Dictionary.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace brimwell {

namespace fs = std::filesystem;

namespace {

// The installed dictionaries' names, sorted so the choice does not depend
// on the order the folder lists them in.
std::vector<std::string> installedNames(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // An error opening or stepping through the folder ends the listing. A missing folder gives an
    // empty list, so ChooseDictionary returns nothing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".dic")
            continue;
        fs::path aff = p;
        aff.replace_extension(".aff");
        std::error_code fileEc;
        // An error while checking either file counts as not a file.
        if (fs::is_regular_file(p, fileEc) && fs::is_regular_file(aff, fileEc))
            names.push_back(p.stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "de_AT.UTF-8@euro" -> "de_AT"; "C" and "POSIX" name no language.
std::string localeName(std::string_view locale)
{
    // With neither '.' nor '@' present, find_first_of gives npos and the whole string is kept, so
    // "en_GB" stays "en_GB".
    std::string name(locale.substr(0, locale.find_first_of(".@")));
    if (name == "C" || name == "POSIX")
        return {};
    return name;
}

}  // namespace

fs::path DictionaryDir()
{
    const char* dir = std::getenv("BRIMWELL_DICTIONARY_DIR");
    return dir && *dir ? fs::path(dir) : fs::path(kSystemDictionaryDir);
}

std::string UserLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

std::optional<DictionaryFiles> ChooseDictionary(const fs::path& dir, std::string_view locale)
{
    const std::vector<std::string> names = installedNames(dir);
    auto found = [&](auto&& fits) -> std::optional<DictionaryFiles> {
        const auto it = std::find_if(names.begin(), names.end(), fits);
        if (it == names.end())
            return std::nullopt;
        return DictionaryFiles{dir / (*it + ".aff"), dir / (*it + ".dic"), *it};
    };
    const std::string name = localeName(locale);
    if (!name.empty()) {
        if (auto exact = found([&](const std::string& n) { return n == name; }))
            return exact;
        // "de_AT" gives "de". A name without '_' is its own language, because find returns npos.
        const std::string language = name.substr(0, name.find('_'));
        // Matches "de" or "de_CH" but not "del". Since names are sorted, "de" wins over "de_CH".
        if (auto same = found([&](const std::string& n) { return n == language || n.starts_with(language + "_"); }))
            return same;
    }
    // An empty locale, "C" and "POSIX" come straight here.
    return found([](const std::string& n) { return n == "en_US"; });
}

}  // namespace brimwell
