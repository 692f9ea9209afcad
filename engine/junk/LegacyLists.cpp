#include "junk/LegacyLists.h"

#include "common/Text.h"

namespace brimwell {
namespace {

constexpr const char* kJunkSettings = "Junk Settings";

void convertPersonalInfo(IniFile& ini, const std::filesystem::path& iniPath, JunkList& keywords)
{
    if (auto old = ini.Read(kJunkSettings, "PersonalInfo")) {
        ini.WriteString(kJunkSettings, "PersonalInfo1", *old);
        ini.DeleteKey(kJunkSettings, "PersonalInfo");
        ini.Save(iniPath);
    }
    for (const char* key : {"PersonalInfo1", "PersonalInfo2"}) {
        std::string value = ini.ReadString(kJunkSettings, key, "");
        if (!value.empty())
            keywords.push_back(AnsiLowerCase(value));
    }
}

// Visited from the last entry to the first, so the entries that move arrive
// in their new lists in reverse order, as the old program left them.
void splitWhiteList(JunkLists& lists)
{
    JunkList& white = lists.White;
    for (std::size_t i = white.size(); i-- > 0;) {
        white[i] = AnsiLowerCase(white[i]);
        const std::size_t at = white[i].find('@');
        if (at == 0) {
            lists.Domain.push_back(white[i].substr(1));
            white.erase(white.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (at == std::string::npos) {
            lists.Keyword.push_back(white[i]);
            white.erase(white.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

}  // namespace

void ConvertLegacyLists(IniFile& ini, const std::filesystem::path& iniPath,
                        const std::filesystem::path& dir, JunkLists& lists)
{
    // Domain and keyword files the user may already have are kept: the
    // converted entries are added to them rather than replacing them.
    LoadListFile(dir / ListFileName(ListKind::Domain), lists.Domain);
    LoadListFile(dir / ListFileName(ListKind::Keyword), lists.Keyword);

    convertPersonalInfo(ini, iniPath, lists.Keyword);
    if (LoadListFile(dir / ListFileName(ListKind::White), lists.White))
        splitWhiteList(lists);
    if (LoadListFile(dir / ListFileName(ListKind::Black), lists.Black))
        for (auto& entry : lists.Black)
            entry = AnsiLowerCase(entry);
    SaveLists(dir, lists);
}

}  // namespace brimwell
