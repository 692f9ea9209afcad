/*
 * Holds the user's four junk lists and everything done to them as data: naming each kind and its
 * file, turning list text into entries and back, loading and saving the four files of a folder,
 * adding a typed entry, and proposing and checking an entry. The add commands take a message's
 * From value through SuggestedSender and EscapeEntry to get the offered entry, and
 * RequireValidListEntry is the check an entry must pass before it is kept.
 */
#include "junk/JunkLists.h"

#include "junk/EntryCheck.h"
#include "junk/Pattern.h"

#include "common/FileIo.h"
#include "common/Text.h"

#include <algorithm>
#include <system_error>

namespace brimwell {

JunkList& JunkLists::Of(ListKind kind)
{
    switch (kind) {
    case ListKind::White: return White;
    case ListKind::Domain: return Domain;
    case ListKind::Keyword: return Keyword;
    case ListKind::Black: return Black;
    }
    // Reached only for a value outside the four kinds; White is then the fallback.
    return White;
}

const JunkList& JunkLists::Of(ListKind kind) const
{
    // Reuses the non-const lookup, which changes nothing.
    return const_cast<JunkLists*>(this)->Of(kind);
}

const char* ListFileName(ListKind kind)
{
    switch (kind) {
    case ListKind::White: return "whitelist.dat";
    case ListKind::Domain: return "domainlist.dat";
    case ListKind::Keyword: return "keywordlist.dat";
    case ListKind::Black: return "blacklist.dat";
    }
    return "";
}

const char* ListName(ListKind kind)
{
    switch (kind) {
    case ListKind::White: return "white";
    case ListKind::Domain: return "domain";
    case ListKind::Keyword: return "keyword";
    case ListKind::Black: return "black";
    }
    return "";
}

JunkList ParseListText(std::string_view text)
{
    // With no NUL, find gives npos and substr keeps the whole text.
    return SplitLines(text.substr(0, text.find('\0')));
}

std::string ListText(const JunkList& entries)
{
    std::string text;
    for (const auto& e : entries) {
        text += e;
        text += "\r\n";
    }
    return text;
}

bool LoadListFile(const std::filesystem::path& path, JunkList& entries)
{
    std::error_code ec;
    // An error while checking counts as a missing file: false is returned and the entries are left
    // untouched.
    if (!std::filesystem::exists(path, ec))
        return false;
    entries = ParseListText(ReadFileBytes(path));
    return true;
}

void SaveListFile(const std::filesystem::path& path, const JunkList& entries)
{
    WriteFileAtomically(path, ListText(entries), 0600);
}

void LoadLists(const std::filesystem::path& dir, JunkLists& lists)
{
    // The result is ignored, so a missing file keeps that list as it was.
    for (ListKind kind : kAllListKinds)
        LoadListFile(dir / ListFileName(kind), lists.Of(kind));
}

void SaveLists(const std::filesystem::path& dir, const JunkLists& lists)
{
    for (ListKind kind : kAllListKinds)
        SaveListFile(dir / ListFileName(kind), lists.Of(kind));
}

bool ListContains(const JunkList& list, std::string_view text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool AddUserEntry(JunkList& list, std::string_view text)
{
    std::string entry = AnsiLowerCase(text);
    // The lowered text is compared exactly, so only an identical stored entry blocks the add.
    if (ListContains(list, entry))
        return false;
    list.push_back(std::move(entry));
    return true;
}

std::string SuggestedSender(ListKind kind, std::string_view fullFrom)
{
    if (kind == ListKind::Keyword)
        return {};
    const char start = kind == ListKind::Domain ? '@' : '<';
    std::string_view text = fullFrom;
    if (auto at = text.find(start); at != std::string_view::npos)
        text.remove_prefix(at + 1);
    // The closing bracket: dropped whenever the value holds one anywhere.
    if (fullFrom.find('>') != std::string_view::npos && !text.empty())
        text.remove_suffix(1);
    return AnsiLowerCase(text);
}

std::string EscapeEntry(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (std::string_view("\\^$|?*+()[]{}").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

std::string SuggestListEntry(ListKind kind, std::string_view fullFrom)
{
    return EscapeEntry(SuggestedSender(kind, fullFrom));
}

void RequireValidListEntry(ListKind kind, std::string_view entry)
{
    if (const auto problem = CheckListEntry(kind, entry))
        throw PatternError(std::string(entry), problem->reason, problem->offset,
                           std::string(ListName(kind)) + " list entry");
}

}  // namespace brimwell
