#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brimwell {

// The update's settings file in the data folder, in the INI form QSettings
// reads: the update source under [General], and per update information file
// the version values under [Corvane] ("update_01\InstallVersion"):
// InstallDate and InstallVersion, the version the program was built as, and
// CheckedDate and CheckedVersion, the version an update installed since.
inline constexpr const char* kUpdateSettingsFileName = "update.conf";

struct VersionValues {
    // Each with its own {}: a designated initialiser may then name only some
    // (GCC warns of a member left out that has none).
    std::optional<std::string> InstallDate{}, InstallVersion{}, CheckedDate{}, CheckedVersion{};
};

class UpdateSettings {
public:
    explicit UpdateSettings(std::filesystem::path dataDir);

    // Empty when none is configured: then nothing calls out.
    std::string URLPath() const;
    // Throws std::runtime_error naming the file when it cannot be written.
    void SetURLPath(const std::string& path);

    // `key` is the update information file's name up to its first ".".
    VersionValues Versions(const std::string& key) const;
    void SetVersions(const std::string& key, const VersionValues& values);

private:
    std::filesystem::path path_;
};

}  // namespace brimwell
