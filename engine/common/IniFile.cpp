/*
 * Keeps an INI file as its list of lines and reads and edits it in place, so untouched lines,
 * comments and the line-ending style survive a save. Every lookup scans the lines afresh:
 * findSection gives the first matching section's range up to the next header, findKey the first
 * key line inside it. Read, WriteString and DeleteKey all work through those two.
 */
#include "common/IniFile.h"

#include "common/FileIo.h"
#include "common/Numbers.h"
#include "common/Text.h"

#include <system_error>

namespace brimwell {
namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return AnsiLowerCase(Trim(a)) == AnsiLowerCase(Trim(b));
}

// The section name of a "[Section]" line, or nothing.
std::optional<std::string> sectionName(std::string_view line)
{
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    auto close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return t.substr(1, close - 1);
}

bool isComment(std::string_view line)
{
    std::string t = Trim(line);
    return t.empty() || t.front() == ';';
}

std::string unquote(std::string value)
{
    // Only matching quotes are removed: 'abc' gives abc, while "abc' is kept as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

IniFile IniFile::Parse(std::string_view text)
{
    IniFile ini;
    // LF is kept only when the text has LF and no CR LF anywhere; everything else, including text
    // without any line break, is written back with CR LF.
    if (text.find("\r\n") == std::string_view::npos && text.find('\n') != std::string_view::npos)
        ini.eol_ = "\n";
    ini.lines_ = SplitLines(text);
    return ini;
}

IniFile IniFile::Load(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return IniFile{};
    return Parse(ReadFileBytes(path));
}

std::optional<IniFile::Range> IniFile::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto name = sectionName(lines_[i]);
        if (!name || !sameName(*name, section))
            continue;
        std::size_t end = i + 1;
        // A later section with the same name is never reached, and this section ends at the next
        // header of any name.
        while (end < lines_.size() && !sectionName(lines_[end]))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::findKey(const Range& range, std::string_view key) const
{
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const std::string& line = lines_[i];
        if (isComment(line))
            continue;
        auto eq = line.find('=');
        // Lines without '=' are skipped; the key is the text before the first '=', trimmed and
        // compared without regard to case.
        if (eq != std::string::npos && sameName(std::string_view(line).substr(0, eq), key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const
{
    auto range = findSection(section);
    if (!range)
        return std::nullopt;
    auto line = findKey(*range, key);
    if (!line)
        return std::nullopt;
    const std::string& text = lines_[*line];
    // The value is everything after the first '=', so it may itself contain '='.
    return unquote(Trim(std::string_view(text).substr(text.find('=') + 1)));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const
{
    auto value = Read(section, key);
    return value ? *value : std::string(fallback);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const
{
    auto value = Read(section, key);
    return value ? ParseInt32Or(*value, fallback) : fallback;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const
{
    // The fallback goes in as 1 or 0; any parsed non-zero value, such as 2, is on, and an
    // unparsable value gives the fallback.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string line = std::string(key) + "=" + std::string(value);
    auto range = findSection(section);
    if (!range) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(line);
        return;
    }
    if (auto at = findKey(*range, key)) {
        lines_[*at] = line;
        return;
    }
    // After the section's last non-blank line, so a blank separator stays last.
    std::size_t insertAt = range->end;
    // With lines [A], x=1, a blank line and [B], the range is 0 to 3; the blank line at 2 moves
    // insertAt to 2, giving [A], x=1, y=2, blank, [B].
    while (insertAt > range->header + 1 && Trim(lines_[insertAt - 1]).empty())
        --insertAt;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
}

void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    auto range = findSection(section);
    if (!range)
        return;
    if (auto at = findKey(*range, key))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
}

std::string IniFile::Text() const
{
    std::string text;
    for (const auto& line : lines_)
        text += line + eol_;
    return text;
}

void IniFile::Save(const std::filesystem::path& path) const
{
    WriteFileAtomically(path, Text(), 0600);
}

}  // namespace brimwell
