/*
 * Reads and writes the header lines of a message, held as strings without line ends.
 * GetHeaderFieldList builds a HeaderFieldIndex that maps lower-cased field names to absolute line
 * numbers. The value, lookup and removal functions find lines through that index, so an index
 * holds only until its lines change. Writing goes through AddTextStr, which cuts a value at its
 * line breaks, and AddHeaderField, which turns each further piece into a TAB-led continuation line
 * that the index then skips.
 */
#include "mail/HeaderLines.h"

#include "common/Text.h"

#include <algorithm>

namespace brimwell {
namespace {

// Caps a first line's value, and a parameter's text, at 1000 characters, just over the
// 998-character line limit.
constexpr std::size_t kMaxFirstLineValue = 1000;

bool isContinuation(const std::string& line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

std::string trimLeft(std::string_view s)
{
    std::size_t b = 0;
    // Every byte up to the blank counts, control characters included; without the cast, bytes from
    // 128 up would be negative where char is signed and would be trimmed too.
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    return std::string(s.substr(b));
}

}  // namespace

bool AddTextStr(Lines& lines, std::string_view text, bool continueLast)
{
    if (text.empty())
        return false;
    std::size_t start = 0;
    bool first = true;
    auto put = [&](std::string_view piece) {
        // Only the first piece may extend the last line; with an empty list it starts a new line
        // instead.
        if (first && continueLast && !lines.empty())
            lines.back().append(piece);
        else
            lines.emplace_back(piece);
        first = false;
    };
    while (start < text.size()) {
        const std::size_t end = FindLineBreak(text, start);
        if (end == std::string_view::npos) {
            put(text.substr(start));
            return true;
        }
        put(text.substr(start, end - start));
        start = end + 1;
        // A CR directly followed by LF is one break: "a\r\nb" gives "a" and "b", and the call
        // returns true because "b" has no break after it.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    // Reached only when the text ends exactly on a break: "a\n" adds just "a".
    return false;
}

void HeaderFieldIndex::clear()
{
    fields_.clear();
    first_.clear();
}

void HeaderFieldIndex::add(std::string name, std::size_t line)
{
    // emplace keeps an existing key, so a repeated field's first line wins; it must run before the
    // move below empties name.
    first_.emplace(name, line);
    fields_.push_back({std::move(name), line});
}

long HeaderFieldIndex::find(std::string_view lowerName) const
{
    auto it = first_.find(std::string(lowerName));
    return it == first_.end() ? -1 : static_cast<long>(it->second);
}

std::size_t GetHeaderFieldList(std::size_t start, const std::string* lines, std::size_t count,
                               HeaderFieldIndex& index)
{
    index.clear();
    std::size_t i = start;
    for (; i < count; ++i) {
        const std::string& line = lines[i];
        // The first empty line ends the header, and its number is returned.
        if (line.empty())
            break;
        if (isContinuation(line))
            continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            index.add(AnsiLowerCase(std::string_view(line).substr(0, colon)), i);
    }
    return i;
}

std::size_t GetHeaderFieldList(std::size_t start, const Lines& lines, HeaderFieldIndex& index)
{
    return GetHeaderFieldList(start, lines.data(), lines.size(), index);
}

std::string HeaderFieldValueAt(const std::string* lines, std::size_t count, std::size_t line)
{
    const std::string& first = lines[line];
    const auto colon = first.find(':');
    // The first line needs a colon, as every indexed line has. Only this first line is cut at 1000
    // characters; continuation lines are not.
    std::string value = trimLeft(std::string_view(first).substr(colon + 1, kMaxFirstLineValue));
    // RFC 5322: the fold's white space stays, as one blank; RFC 2047: none
    // between two encoded words.
    for (std::size_t i = line + 1; i < count && isContinuation(lines[i]); ++i) {
        const std::string more = Trim(lines[i]);
        if (more.empty())
            continue;
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        // "=?utf-8?Q?a?=" folded before "=?utf-8?Q?b?=" unfolds to "=?utf-8?Q?a?==?utf-8?Q?b?=",
        // while "a" folded before "b" becomes "a b".
        if (!value.empty() && !(value.ends_with("?=") && more.starts_with("=?")))
            value += ' ';
        value += more;
    }
    return value;
}

std::string GetHeaderFieldValue(const std::string* lines, std::size_t count,
                                const HeaderFieldIndex& index, std::string_view name)
{
    const long line = index.find(AnsiLowerCase(name));
    // A missing field and a field with an empty value both give an empty string.
    return line < 0 ? std::string() : HeaderFieldValueAt(lines, count, static_cast<std::size_t>(line));
}

std::string GetHeaderFieldValue(const Lines& lines, const HeaderFieldIndex& index,
                                std::string_view name)
{
    return GetHeaderFieldValue(lines.data(), lines.size(), index, name);
}

std::string GetHeaderFieldValueItem(std::string_view value, std::string_view itemName)
{
    std::string_view item = value;
    if (!itemName.empty()) {
        const auto at = AnsiLowerCase(value).find(AnsiLowerCase(itemName));
        if (at == std::string::npos)
            return {};
        // The first occurrence of the name counts, and item starts right after it, so the name is
        // passed with its "=".
        item = value.substr(at + itemName.size(), kMaxFirstLineValue);
    }
    // The first quote character met is the item's quote; each occurrence of
    // it toggles the quoted state.
    char quote = 0;
    bool quoted = false;
    std::size_t end = 0;
    for (; end < item.size(); ++end) {
        const char c = item[end];
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
            quoted = true;
        } else if (quote != 0 && c == quote) {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == ';')) {
            // For "\"a;b\"; x" the loop stops at the second ";", because the first lies between
            // quotes; trimming and unquoting then give a;b.
            break;
        }
    }
    std::string result = Trim(item.substr(0, end));
    auto isQuote = [](char c) { return c == '"' || c == '\''; };
    // Either quote kind is stripped at each end, and the two need not match.
    if (result.size() >= 2 && isQuote(result.front()) && isQuote(result.back()))
        result = result.substr(1, result.size() - 2);
    return result;
}

void AddHeaderField(Lines& lines, std::string_view name, std::string_view value)
{
    if (value.empty())
        return;
    Lines parts;
    AddTextStr(parts, value);
    if (parts.empty())
        return;
    lines.push_back(std::string(name) + ": " + parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i)
        lines.push_back("\t" + parts[i]);
}

void AddHeaderArrayField(Lines& lines, const std::vector<std::string>& items,
                         std::string_view separator, std::string_view name)
{
    std::string value;
    for (std::size_t i = 0; i < items.size(); ++i) {
        value += items[i];
        if (i + 1 < items.size()) {
            value += separator;
            // The CR LF makes AddHeaderField put each item on its own line: items "a" and "b" with
            // "," give "Name: a," and a TAB line "b". An empty item list writes nothing.
            value += "\r\n";
        }
    }
    AddHeaderField(lines, name, value);
}

void InsertHeaderFieldIfNeed(Lines& lines, std::string_view name, std::string_view value)
{
    HeaderFieldIndex index;
    const std::size_t end = GetHeaderFieldList(0, lines, index);
    if (index.find(AnsiLowerCase(name)) >= 0 || value.empty())
        return;
    Lines field;
    AddHeaderField(field, name, value);
    // The field goes just before the empty line that ends the header, or after the last line when
    // there is none.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), field.begin(), field.end());
}

void RemoveHeaderField(Lines& lines, const HeaderFieldIndex& index, std::string_view name)
{
    // Only the first field of that name is removed. The lines behind it move up, so the index must
    // be rebuilt before another removal.
    const long line = index.find(AnsiLowerCase(name));
    if (line < 0)
        return;
    auto first = static_cast<std::size_t>(line);
    std::size_t last = first + 1;
    while (last < lines.size() && isContinuation(lines[last]))
        ++last;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                lines.begin() + static_cast<std::ptrdiff_t>(last));
}

std::vector<std::string> MessageIds(std::string_view value)
{
    std::vector<std::string> ids;
    std::size_t at = value.find('<');
    while (at != std::string_view::npos) {
        const std::size_t end = value.find_first_of("<>", at + 1);
        if (end == std::string_view::npos)
            break;
        if (value[end] == '>') {
            const std::string_view id = value.substr(at, end - at + 1);
            const bool printable = std::all_of(id.begin() + 1, id.end() - 1, [](char c) { return c > ' ' && c < 127; });
            // size() > 2 refuses "<>". kMaxMessageIdLength is 998 - 14 = 984, since sizeof counts
            // the terminating NUL.
            if (id.size() > 2 && id.size() <= kMaxMessageIdLength && printable)
                ids.emplace_back(id);
        }
        // A "<" met before any ">" drops the open id and restarts from there: "<a <b@c>" yields
        // only "<b@c>".
        at = value[end] == '<' ? end : value.find('<', end + 1);
    }
    return ids;
}

}  // namespace brimwell
