/*
 * Rewrites text for the HTML-to-text conversion, one function per replacement, each a single
 * left-to-right scan. Every function keeps `copied`, the end of the input already written out. At
 * each match it appends the text up to the match, then the replacement, and moves `copied` past
 * the match; whatever is left is appended at the end. Letters are compared through ASCII lowering
 * only, so bytes above 127 pass through unchanged. The marker "-r-n" is found in any case, so
 * "-R-N" counts too.
 */
#include "view/HtmlSteps.h"

namespace brimwell::HtmlSteps {
namespace {

// The line-break mark that the tag steps write and the marker steps tidy; it is always written
// lower case.
constexpr std::string_view kMarker = "-r-n";
constexpr auto npos = std::string_view::npos;

char lower(char c)
{
    // Only A to Z are lowered, so UTF-8 and Windows-1252 bytes above 127 compare as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isDomainChar(char c)  // [A-Z0-9.-], any case
{
    return isLetter(c) || isDigit(c) || c == '.' || c == '-';
}

bool isLocalChar(char c)  // [A-Z0-9._%-], any case
{
    return isDomainChar(c) || c == '_' || c == '%';
}

// `word` (lower case) at `at`, letters in either case.
bool at(std::string_view text, std::size_t pos, std::string_view word)
{
    // The length check comes first, so a word that would run past the end never matches.
    if (pos + word.size() > text.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[pos + i]) != word[i])
            return false;
    return true;
}

std::size_t skipBlanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos;
}

// The next marker at or after `from`, in any case.
std::size_t findMarker(std::string_view text, std::size_t from)
{
    // The scan jumps from one '-' to the next; "-R-N" and "-r-N" match as well.
    for (std::size_t p = text.find('-', from); p != npos; p = text.find('-', p + 1))
        if (at(text, p, kMarker))
            return p;
    return npos;
}

// Replaces the tags `matchAt` accepts: it is asked at each "<" and returns
// the end of the match there, or npos.
template <typename MatchAt>
std::string replaceTags(std::string_view text, std::string_view replacement, MatchAt matchAt)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t s = text.find('<'); s != npos; s = text.find('<', s + 1)) {
        const std::size_t end = matchAt(s);
        if (end == npos)
            continue;
        out.append(text.substr(copied, s - copied));
        out.append(replacement);
        copied = end;
        // Setting s to end - 1 makes the next search start at end, so no '<' inside a replaced tag
        // is asked. An unmatched '<' is passed over by one character.
        s = end - 1;
    }
    out.append(text.substr(copied));
    return out;
}

// In a tag's inside [begin, end): the first address the pattern's lazy
// prefix reaches, as [from, to), or false. The local part runs back from an
// "@" as far as local characters go; the domain is the longest run that
// still ends in "." and two to four letters, of which it takes up to four.
bool findAddress(std::string_view text, std::size_t begin, std::size_t end, std::size_t& from, std::size_t& to)
{
    // Cut at the tag's '>' so that the '@' search never leaves the inside.
    const std::string_view inside = text.substr(0, end);
    for (std::size_t a = inside.find('@', begin); a != npos; a = inside.find('@', a + 1)) {
        std::size_t local = a;
        while (local > begin && isLocalChar(text[local - 1]))
            --local;
        // An '@' with no local character before it, as in "<@x.com>", is skipped and the next '@'
        // is tried.
        if (local == a)
            continue;
        std::size_t runEnd = a + 1;
        while (runEnd < end && isDomainChar(text[runEnd]))
            ++runEnd;
        for (std::size_t dot = runEnd; dot-- > a + 2;) {
            if (text[dot] != '.')
                continue;
            std::size_t letters = 0;
            while (letters < 4 && dot + 1 + letters < runEnd && isLetter(text[dot + 1 + letters]))
                ++letters;
            if (letters >= 2) {
                from = local;
                to = dot + 1 + letters;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::string DropSourceLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // "a=\r\nb\r\nc" gives "abc".
    for (std::size_t p = text.find("\r\n"); p != npos; p = text.find("\r\n", p + 2)) {
        // A "=" just before belongs to the match, unless an earlier match took it.
        const std::size_t start = p > copied && text[p - 1] == '=' ? p - 1 : p;
        out.append(text.substr(copied, start - copied));
        copied = p + 2;
    }
    out.append(text.substr(copied));
    return out;
}

std::string CollapseBlanks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t p = text.find("  "); p != npos; p = text.find("  ", p)) {
        const std::size_t end = skipBlanks(text, p);
        // The first blank of each run is kept and the scan resumes after the run, so "a   b" gives
        // "a b".
        out.append(text.substr(copied, p + 1 - copied));
        copied = end;
        p = end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string MailTagsToAddresses(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    std::size_t nextAt = text.find('@');
    // With no '@' anywhere, no tag can match, so the scan is skipped.
    std::size_t s = nextAt == npos ? npos : text.find('<');
    while (s != npos && nextAt != npos) {
        // The tag ends at the first ">"; without one, no "<" after this one
        // has an end either.
        const std::size_t e = text.find('>', s + 1);
        if (e == npos)
            break;
        // nextAt is kept as the first '@' at or after s, so a tag with no '@' before its '>' costs
        // no address search.
        if (nextAt < s)
            nextAt = text.find('@', s);
        std::size_t from, to;
        if (nextAt < e && findAddress(text, s + 1, e, from, to)) {
            out.append(text.substr(copied, s - copied));
            out += ' ';
            out.append(text.substr(from, to - from));
            out += ' ';
            copied = e + 1;
        }
        // A "<" inside this tag sees a part of the same inside: it finds an
        // address only where this one did.
        s = text.find('<', e + 1);
    }
    out.append(text.substr(copied));
    return out;
}

std::string BreakTagsToMarkers(std::string_view text)
{
    // "br" may open or close a tag, but li, td, dd and dt match only when closing: "</ td >" and
    // "<br/>" match, "<li>" and "<brx>" do not.
    return replaceTags(text, kMarker, [text](std::size_t s) {
        std::size_t p = s + 1;
        const bool closing = p < text.size() && text[p] == '/';
        if (closing)
            ++p;
        p = skipBlanks(text, p);
        if (at(text, p, "br")) {
            p = skipBlanks(text, p + 2);
            if (p < text.size() && text[p] == '/')
                ++p;
        } else if (closing && (at(text, p, "li") || at(text, p, "td") || at(text, p, "dd") || at(text, p, "dt"))) {
            p = skipBlanks(text, p + 2);
        } else {
            return npos;
        }
        return p < text.size() && text[p] == '>' ? p + 1 : npos;
    });
}

std::string BlockTagsToMarkers(std::string_view text)
{
    const std::size_t lastEnd = text.rfind('>');
    return replaceTags(text, kMarker, [text, lastEnd](std::size_t s) {
        // A '<' after the last '>' cannot close. Checking this once also ensures that the find at
        // the end succeeds.
        if (lastEnd == npos || s > lastEnd)
            return npos;  // no ">" follows: no tag from here on
        const std::size_t p = skipBlanks(text, s + 1);
        // The names are prefixes, so "<pre>" and "<track>" match too. A closing "</div>" does not
        // match and is left to RemoveTags.
        if (!at(text, p, "div") && !at(text, p, "tr") && !at(text, p, "p") && !at(text, p, "ul"))
            return npos;
        return text.find('>', p) + 1;
    });
}

std::string RemoveTags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t s = text.find('<'); s != npos; s = text.find('<', copied)) {
        const std::size_t e = text.find('>', s + 1);
        // A '<' without a later '>' ends the scan, so "a<b>c<d" gives "ac<d".
        if (e == npos)
            break;
        out.append(text.substr(copied, s - copied));
        copied = e + 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::string BlanksBetweenMarkers(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t p = text.find('-'); p != npos; p = text.find('-', p + 1)) {
        // The match is "-n", one or more blanks, then "-r", in any case; it is written out as
        // lower-case "-n-r".
        if (!at(text, p, "-n") || p + 2 >= text.size() || text[p + 2] != ' ')
            continue;
        const std::size_t end = skipBlanks(text, p + 2);
        if (!at(text, end, "-r"))
            continue;
        out.append(text.substr(copied, p - copied));
        out += "-n-r";
        copied = end + 2;
        // Resuming at end + 2 lets a "-n" right after the consumed "-r" start the next match.
        p = end + 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::string BlanksBeforeMarkers(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t m = findMarker(text, 0); m != npos; m = findMarker(text, m + kMarker.size())) {
        std::size_t start = m;
        // The walk back stops at `copied` so it never reaches text already written out. "a  -r-n"
        // gives "a-r-n".
        while (start > copied && text[start - 1] == ' ')
            --start;
        if (start == m)
            continue;
        out.append(text.substr(copied, start - copied));
        out.append(kMarker);
        copied = m + kMarker.size();
    }
    out.append(text.substr(copied));
    return out;
}

std::string BlanksAfterMarkers(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t m = findMarker(text, 0); m != npos; m = findMarker(text, m + kMarker.size())) {
        const std::size_t end = skipBlanks(text, m + kMarker.size());
        if (end == m + kMarker.size())
            continue;
        out.append(text.substr(copied, m - copied));
        out.append(kMarker);
        copied = end;
        // The next search starts at `end`, after the dropped blanks, so "-r-n  b" gives "-r-nb".
        m = end - kMarker.size();
    }
    out.append(text.substr(copied));
    return out;
}

std::string DropLeadingMarkers(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t line = 0; line < text.size();) {
        std::size_t end = line;
        while (at(text, end, kMarker))
            end += kMarker.size();
        if (end > line) {
            out.append(text.substr(copied, line - copied));
            copied = end;
        }
        const std::size_t lf = text.find('\n', end);
        // Line starts are position 0 and each position after a '\n'; npos ends the loop.
        // "-r-n-R-Nab" gives "ab", and "x\n-r-ny" gives "x\ny".
        line = lf == npos ? npos : lf + 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::string DropTrailingMarkers(std::string_view text)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t m = findMarker(text, 0); m != npos; m = findMarker(text, m)) {
        std::size_t end = m;
        while (at(text, end, kMarker))
            end += kMarker.size();
        // A run is dropped only when it reaches the end or a '\n'. "a-r-nb-r-n-r-n" gives
        // "a-r-nb".
        if (end == text.size() || text[end] == '\n') {
            out.append(text.substr(copied, m - copied));
            copied = end;
        }
        m = end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace brimwell::HtmlSteps

