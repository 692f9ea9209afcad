/*
 * Handles mail address text: splitting "Name <addr>" or "addr (Name)" into parts, rebuilding it
 * with the name quoted as needed, cutting address lists at commas and semicolons, and making a
 * file name usable on Windows. DecodeEmail and EncodeEmail chain GetEmailAddressParts, a
 * header-field codec and GetCompleteEmailAddress, and return the input unchanged when no address
 * is found.
 */
#include "mail/Addresses.h"

#include "common/Text.h"
#include "mail/EncodedWords.h"

namespace brimwell {

bool GetEmailAddressParts(std::string_view source, std::string& name, std::string& email)
{
    name.assign(source);
    email.assign(source);
    bool found = false;
    // Angle brackets take priority: parentheses are looked at only when there is no '<'. A '<'
    // without a later '>' returns false, with name already set to the trimmed text before '<' and
    // email still the whole source.
    if (const auto lt = source.find('<'); lt != std::string_view::npos) {
        name = Trim(source.substr(0, lt));
        const auto gt = source.find('>', lt + 1);
        if (gt != std::string_view::npos) {
            email = Trim(source.substr(lt + 1, gt - lt - 1));
            found = true;
        }
    } else if (const auto open = source.find('('); open != std::string_view::npos) {
        name = Trim(source.substr(0, open));
        const auto close = source.find(')', open + 1);
        if (close != std::string_view::npos) {
            email = Trim(source.substr(open + 1, close - open - 1));
            found = true;
        }
    }
    if (found) {
        name = Trim(GetDenormName(name));
        if (name.size() > 1 && name.front() == '\'' && name.back() == '\'')
            name = name.substr(1, name.size() - 2);
    }
    return found;
}

std::string GetNormName(std::string_view name)
{
    std::string out;
    bool escaped = false;
    for (char c : name) {
        // Each special character gets a backslash, and any escape makes the whole result quoted:
        // Ann (HR) becomes "Ann \(HR\)".
        if (c == '"' || c == '(' || c == ')' || c == '\\') {
            out += '\\';
            escaped = true;
        }
        out += c;
    }
    if (escaped)
        out = "\"" + out + "\"";
    // A name with a blank is quoted only when neither its first nor its last character is a double
    // quote.
    if (out.find(' ') != std::string::npos && out.front() != '"' && out.back() != '"')
        out = "\"" + out + "\"";
    return out;
}

std::string GetDenormName(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A backslash copies the next character as it is; a lone backslash at the end is kept.
        if (name[i] == '\\' && i + 1 < name.size())
            out += name[++i];
        else if (name[i] == '"')
            out += ' ';
        else
            out += name[i];
    }
    return out;
}

std::string GetCompleteEmailAddress(std::string_view name, std::string_view email)
{
    // An empty name, or one equal to the address, gives the bare address.
    if (name.empty() || name == email)
        return std::string(email);
    return GetNormName(name) + " <" + std::string(email) + ">";
}

std::vector<std::string> StringToEmailList(std::string_view text)
{
    std::vector<std::string> list;
    std::size_t start = 0;
    // Counts both kinds of quote. A separator cuts only when the count is not exactly 1: in
    // "\"Lee, Ann\" <a@x>, b@y" the first comma comes with count 1 and is kept, and the second
    // comes with count 2 and cuts.
    int quotes = 0;  // quote characters seen in the current entry
    auto cut = [&](std::size_t end) {
        std::string piece = Trim(text.substr(start, end - start));
        if (!piece.empty())
            list.push_back(std::move(piece));
        // The next piece starts after the separator; the final cut at text.size() takes the last
        // piece.
        start = end + 1;
        quotes = 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'')
            ++quotes;
        else if ((c == ',' || c == ';') && quotes != 1)
            cut(i);
    }
    cut(text.size());
    return list;
}

std::string EmailListToString(const std::vector<std::string>& list)
{
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += list[i];
    }
    return out;
}

std::string DecodeEmail(std::string_view text, std::string_view charSet)
{
    std::string name, email;
    if (!GetEmailAddressParts(text, name, email))
        return std::string(text);
    return GetCompleteEmailAddress(DecodeField(name, charSet), email);
}

std::string EncodeEmail(std::string_view text, std::string_view charSet, TclEncodeMethod method,
                        int charsPerLine)
{
    std::string name, email;
    if (!GetEmailAddressParts(text, name, email))
        return std::string(text);
    return GetCompleteEmailAddress(EncodeField(name, charSet, method, charsPerLine), email);
}

std::string NormalizeWin32Path(std::string_view name, std::string_view replacement)
{
    std::string out;
    for (char c : name) {
        switch (c) {
        case '\0': case '"': case '*': case '/': case ':':
        case '<': case '>': case '?': case '\\': case '|':
            out += replacement;
            break;
        default:
            out += c;
        }
    }
    // Only one trailing blank or full stop is removed, so "a.." becomes "a.".
    if (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    // "." and ".." would name a folder, not a file.
    if (out.empty() || out == "." || out == "..")
        out = "_";
    return out;
}

}  // namespace brimwell
