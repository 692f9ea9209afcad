#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// A Windows-style INI file ("[Section]" lines and "key=value" lines, CR LF or
// LF), read and written the way the legacy program's files were: section and
// key names compare without regard to case, the first of repeated keys wins,
// values are trimmed, and a value in matching quotes loses them. Writing keeps
// every other line as it was.
class IniFile {
public:
    // An empty file when it does not exist; throws std::runtime_error when it
    // exists but cannot be read.
    static IniFile Load(const std::filesystem::path& path);
    static IniFile Parse(std::string_view text);

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;
    // An integer, non-zero meaning on.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

    // Replaces the key's value, or adds the key at the end of its section, or
    // adds the section at the end of the file.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);

    std::string Text() const;
    // Throws std::runtime_error when the file cannot be written.
    void Save(const std::filesystem::path& path) const;

private:
    struct Range {
        std::size_t header;  // index of the "[Section]" line
        std::size_t end;     // one past the section's last line
    };
    std::optional<Range> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(const Range& range, std::string_view key) const;

    std::vector<std::string> lines_;
    std::string eol_ = "\r\n";
};

}  // namespace brimwell
