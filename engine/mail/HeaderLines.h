#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brimwell {

using Lines = std::vector<std::string>;

// Appends text cut at every CR, LF or CR LF (LF CR is two breaks); text
// after the last break is added when not empty. With continueLast the first
// piece extends the current last line. Returns whether the text ended inside
// a line (without a break).
bool AddTextStr(Lines& lines, std::string_view text, bool continueLast = false);

// The fields of a header: each field line's name lower-cased (not trimmed)
// with its line number, in order; a repeated field's first line wins a lookup.
class HeaderFieldIndex {
public:
    struct Field {
        std::string name;  // lower-cased
        std::size_t line;
    };

    void clear();
    void add(std::string name, std::size_t line);
    // The line of the first field of that (lower-case) name, or -1.
    long find(std::string_view lowerName) const;
    const std::vector<Field>& fields() const { return fields_; }

private:
    std::vector<Field> fields_;
    std::unordered_map<std::string, std::size_t> first_;
};

// Indexes the header that starts at line `start`: continuation lines (a
// blank or TAB first) are skipped, other lines with a ":" are fields. Returns
// the line where the header ends: the first empty line, or the line count.
std::size_t GetHeaderFieldList(std::size_t start, const Lines& lines, HeaderFieldIndex& index);
std::size_t GetHeaderFieldList(std::size_t start, const std::string* lines, std::size_t count,
                               HeaderFieldIndex& index);

// A field's value, unfolded: the first line's text after the colon (at most
// 1000 characters, leading blanks removed), then each continuation line
// trimmed and appended after one blank (nothing between two encoded words).
// Empty when there is no such field.
std::string GetHeaderFieldValue(const Lines& lines, const HeaderFieldIndex& index,
                                std::string_view name);
std::string GetHeaderFieldValue(const std::string* lines, std::size_t count,
                                const HeaderFieldIndex& index, std::string_view name);
// The same for the field on a given line.
std::string HeaderFieldValueAt(const std::string* lines, std::size_t count, std::size_t line);

// A parameter of a field value: with an empty item name the first item,
// otherwise the text after the item name ("charset=", searched anywhere in
// the lower-cased value), up to a "," or ";" outside quotes, trimmed, with
// surrounding quotes removed.
std::string GetHeaderFieldValueItem(std::string_view value, std::string_view itemName);

// Writing fields. A value with line breaks is folded: each further line
// starts with a TAB. Nothing is written for an empty value.
void AddHeaderField(Lines& lines, std::string_view name, std::string_view value);
// "Name: first;" then each further item on its own TAB-led line, every line
// but the last ending with the separator.
void AddHeaderArrayField(Lines& lines, const std::vector<std::string>& items,
                         std::string_view separator, std::string_view name);
// Adds the field when the header does not have it yet.
void InsertHeaderFieldIfNeed(Lines& lines, std::string_view name, std::string_view value);
// Removes a field with its continuation lines.
void RemoveHeaderField(Lines& lines, const HeaderFieldIndex& index, std::string_view name);

// A message identifier longer than this would not fit on a header line of
// 998 characters beside the name of the field that carries it.
inline constexpr std::size_t kMaxMessageIdLength = 998 - sizeof("In-Reply-To: ");

// The message identifiers ("<left@right>") in a field's value (Message-ID,
// In-Reply-To, References), in order: printable characters without blanks
// between "<" and ">". Anything else (blanks, comments, words, broken ids,
// ids too long for a line) is passed over.
std::vector<std::string> MessageIds(std::string_view value);

}  // namespace brimwell
