/*
 * Reads and writes the update settings file in the data folder. Every call loads the file afresh
 * and each setter saves it at once, so keys it does not touch survive and nothing is held between
 * calls.
 */
#include "update/UpdateSettings.h"

#include "common/IniFile.h"

namespace brimwell {
namespace {

constexpr const char* kVersionSection = "Corvane";

struct Field {
    const char* name;
    std::optional<std::string> VersionValues::*value;
};
// Pairs each stored key name with the VersionValues member it fills, so Versions and SetVersions
// walk the same four fields in one loop.
constexpr Field kFields[] = {
    {"InstallDate", &VersionValues::InstallDate},
    {"InstallVersion", &VersionValues::InstallVersion},
    {"CheckedDate", &VersionValues::CheckedDate},
    {"CheckedVersion", &VersionValues::CheckedVersion},
};

}  // namespace

UpdateSettings::UpdateSettings(std::filesystem::path dataDir) : path_(std::move(dataDir) / kUpdateSettingsFileName) {}

std::string UpdateSettings::URLPath() const
{
    return IniFile::Load(path_).ReadString("General", "URLPath", "");
}

void UpdateSettings::SetURLPath(const std::string& path)
{
    IniFile ini = IniFile::Load(path_);
    ini.WriteString("General", "URLPath", path);
    ini.Save(path_);
}

VersionValues UpdateSettings::Versions(const std::string& key) const
{
    const IniFile ini = IniFile::Load(path_);
    VersionValues v;
    for (const auto& f : kFields)
        v.*f.value = ini.Read(kVersionSection, key + "\\" + f.name);
    return v;
}

void UpdateSettings::SetVersions(const std::string& key, const VersionValues& values)
{
    IniFile ini = IniFile::Load(path_);
    // Only values that are set are written; an unset one leaves what the file holds under that
    // name unchanged.
    for (const auto& f : kFields)
        if (values.*f.value)
            ini.WriteString(kVersionSection, key + "\\" + f.name, *(values.*f.value));
    ini.Save(path_);
}

}  // namespace brimwell
