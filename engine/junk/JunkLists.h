#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

enum class ListKind { White, Domain, Keyword, Black };

// The four kinds in the order they are loaded and saved.
inline constexpr std::array<ListKind, 4> kAllListKinds = {ListKind::White, ListKind::Domain,
                                                          ListKind::Keyword, ListKind::Black};

using JunkList = std::vector<std::string>;

// The user's four lists. Every entry is a regular expression; entries may
// repeat and may be empty (only an import makes those).
struct JunkLists {
    JunkList White;
    JunkList Domain;
    JunkList Keyword;
    JunkList Black;

    JunkList& Of(ListKind kind);
    const JunkList& Of(ListKind kind) const;

    bool operator==(const JunkLists&) const = default;
};

const char* ListFileName(ListKind kind);  // "whitelist.dat", ...
const char* ListName(ListKind kind);      // "white", "domain", "keyword", "black"

// The list file format, also used for import and export: one entry a line.
// CR LF, a lone CR and a lone LF all end a line, a last line without an end
// is still an entry, and a NUL byte ends the text. Written with CR LF after
// every entry.
JunkList ParseListText(std::string_view text);
std::string ListText(const JunkList& entries);

// Replaces entries with the file's when it exists; returns false and leaves
// them alone when it does not. Throws std::runtime_error when the file cannot
// be read, with entries unchanged.
bool LoadListFile(const std::filesystem::path& path, JunkList& entries);
// Throws std::runtime_error when the file cannot be written; the old file
// stays whole.
void SaveListFile(const std::filesystem::path& path, const JunkList& entries);

// All four files of the data folder, in the order white, domain, keyword,
// black. A missing file leaves its list as it is.
void LoadLists(const std::filesystem::path& dir, JunkLists& lists);
void SaveLists(const std::filesystem::path& dir, const JunkLists& lists);

bool ListContains(const JunkList& list, std::string_view text);

// An entry the user typed: stored lower-cased, and not at all when the same
// entry is already there. Returns whether it was added.
bool AddUserEntry(JunkList& list, std::string_view text);

// The sender the add commands work with for a message's full From value: the
// address (white and black) or the part after "@" (domain), lower-cased;
// nothing for the keyword list. Rows whose From holds it are re-marked.
std::string SuggestedSender(ListKind kind, std::string_view fullFrom);

// The entry offered for that sender: SuggestedSender with every character
// a pattern reads as syntax escaped except ".", so that the entry always
// matches the address it came from ("+" in "john+news@" is a quantifier).
std::string SuggestListEntry(ListKind kind, std::string_view fullFrom);
std::string EscapeEntry(std::string_view text);

// Throws PatternError unless the entry can be searched for as the classifier
// does (a keyword entry between "\b" and "\b"): an empty entry, or one that
// does not compile, with PCRE2's words and the offset in the entry itself.
void RequireValidListEntry(ListKind kind, std::string_view entry);

}  // namespace brimwell
