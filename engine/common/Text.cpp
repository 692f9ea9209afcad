/*
 * Converts between the engine's Windows-1252 bytes and UTF-8, maps case within that set, trims,
 * replaces literals case-insensitively and splits text into lines. The conversions rest on two
 * byte/code-point helpers that share one table, plus a strict UTF-8 decoder. DisplayText,
 * StoredText and TextToSend each first test for a byte at or above 0x80, so pure ASCII text goes
 * through as it is without any decoding. ReplaceNoCase and its in-place form share one replacement
 * pass driven by NoCaseFinder, and SplitLines walks the text with FindLineBreak.
 */
#include "common/Text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstdint>
#include <cstring>

namespace brimwell {
namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks the five undefined ones.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t cp1252CodePoint(unsigned char b)
{
    // Only bytes 0x80 to 0x9F with a nonzero table entry are remapped. Every other byte, including
    // the five undefined ones, is its own code point, which is what lets Cp1252ToUtf8 be undone
    // byte for byte.
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
        return kCp1252High[b - 0x80];
    return b;
}

// This is the inverse of cp1252CodePoint. It gives the byte for a code point, or -1 when no
// Windows-1252 byte produces it.
int cp1252Byte(char32_t cp)
{
    // Code points below 0x80 and from 0xA0 to 0xFF equal their byte.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    if (cp >= 0x80 && cp <= 0x9F && kCp1252High[cp - 0x80] == 0)
        return static_cast<int>(cp);  // an undefined byte, kept as its control character
    // Any other code point can only come from the table: finding it at index i gives byte 0x80 +
    // i.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return 0x80 + i;
    return -1;
}

// Writes cp as 1 to 4 bytes chosen by its range. For example, 0xE9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6) = 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 if invalid.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& cp)
{
    // The caller must keep i < text.size(); both loops that call this do.
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len;
    char32_t min;
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence and falls
    // through to return 0.
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid.
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, code points past 0x10FFFF and surrogates. For example, C0 80 decodes
    // to 0, which is below min 0x80, so it is rejected.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool hasHighBytes(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

}  // namespace

std::string AnsiLowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        // Folds ASCII letters, and 0xC0 to 0xDE except 0xD7, up by 0x20; folds three bytes in 0x80
        // to 0x8F up by 0x10; and maps 0x9F to 0xFF. For example, 0xC9 becomes 0xE9. Every other
        // byte is unchanged.
        if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
            c = static_cast<char>(b + 0x20);
        else if (b == 0x8A || b == 0x8C || b == 0x8E)
            c = static_cast<char>(b + 0x10);
        else if (b == 0x9F)
            c = static_cast<char>(0xFF);
    }
    return out;
}

std::string AnsiUpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        // The mirror of AnsiLowerCase on the same pairs, so lower-casing and then upper-casing a
        // letter gives it back.
        if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
            c = static_cast<char>(b - 0x20);
        else if (b == 0x9A || b == 0x9C || b == 0x9E)
            c = static_cast<char>(b - 0x10);
        else if (b == 0xFF)
            c = static_cast<char>(0x9F);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // Each input byte becomes 1 to 3 UTF-8 bytes. The extra quarter is only a first guess, and the
    // string grows as needed.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char c : bytes)
        appendUtf8(out, cp1252CodePoint(static_cast<unsigned char>(c)));
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    char32_t cp;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = decodeUtf8(bytes, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string DisplayText(std::string_view bytes)
{
    // Windows-1252 text that happens to be valid UTF-8 is shown as UTF-8. For example, the bytes
    // C3 A9 show as one character, not two.
    if (!hasHighBytes(bytes) || IsValidUtf8(bytes))
        return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}

std::string StoredText(std::string_view utf8)
{
    // ASCII text and text that is not valid UTF-8 are kept byte for byte.
    if (!hasHighBytes(utf8) || !IsValidUtf8(utf8))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    char32_t cp;
    for (std::size_t i = 0; i < utf8.size();) {
        // decodeUtf8 cannot return 0 here, because the whole text passed IsValidUtf8 above.
        i += decodeUtf8(utf8, i, cp);
        int b = cp1252Byte(cp);
        if (b < 0)
            return std::string(utf8);  // not representable: keep the UTF-8
        out.push_back(static_cast<char>(b));
    }
    return out;
}

CharSetText TextToSend(std::string_view text)
{
    if (!hasHighBytes(text))
        return {"iso-8859-1", std::string(text)};
    // Invalid UTF-8 is read as Windows-1252. If any byte maps above 0xFF, the whole text goes out
    // converted to UTF-8. Otherwise every byte, the undefined ones included, means the same in
    // ISO-8859-1 and is sent unchanged.
    if (!IsValidUtf8(text)) {
        for (char c : text)
            if (cp1252CodePoint(static_cast<unsigned char>(c)) > 0xFF)
                return {"utf-8", Cp1252ToUtf8(text)};
        return {"iso-8859-1", std::string(text)};
    }
    std::string latin1;
    latin1.reserve(text.size());
    char32_t cp;
    // Valid UTF-8 becomes one Latin-1 byte per code point. For example, "café" (63 61 66 C3 A9)
    // becomes 63 61 66 E9. The first code point above 0xFF sends the original UTF-8 instead.
    for (std::size_t i = 0; i < text.size();) {
        i += decodeUtf8(text, i, cp);
        if (cp > 0xFF)
            return {"utf-8", std::string(text)};
        latin1.push_back(static_cast<char>(cp));
    }
    return {"iso-8859-1", latin1};
}

std::string Trim(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    // Every byte up to 0x20 counts as blank, including tab, CR, LF and NUL. Bytes from 0x80 up are
    // never trimmed.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Finds a literal again and again, letters in either case. The next place
// of each case of the first letter is kept, so a text with many of one and
// none of the other is still read once.
class NoCaseFinder {
public:
    // literal.front() needs a non-empty literal; replaced() returns before building a finder for
    // an empty one.
    NoCaseFinder(std::string_view text, std::string_view literal) : text_(text), literal_(literal)
    {
        lower_ = asciiLower(literal.front());
        // Only an ASCII letter has two cases. For any other first byte, both cached positions are
        // the same search.
        upper_ = lower_ >= 'a' && lower_ <= 'z' ? static_cast<char>(lower_ - ('a' - 'A')) : lower_;
        nextLower_ = text.find(lower_);
        nextUpper_ = upper_ == lower_ ? nextLower_ : text.find(upper_);
    }

    // The next place at or after `from`; npos when there is none.
    std::size_t next(std::size_t from)
    {
        while (from + literal_.size() <= text_.size()) {
            // A cached position is searched again only once it has fallen behind `from`, so each
            // case's search only moves forward through the text.
            if (nextLower_ < from)
                nextLower_ = text_.find(lower_, from);
            if (nextUpper_ < from)
                nextUpper_ = upper_ == lower_ ? nextLower_ : text_.find(upper_, from);
            // npos is the largest size_t, so once one case is used up, min picks the other.
            const std::size_t at = std::min(nextLower_, nextUpper_);
            if (at == std::string_view::npos || at + literal_.size() > text_.size())
                return std::string_view::npos;
            std::size_t i = 1;
            // The first byte already matched through the search. The rest are compared with
            // ASCII-only folding, so Windows-1252 letters must match exactly.
            while (i < literal_.size() && asciiLower(text_[at + i]) == asciiLower(literal_[i]))
                ++i;
            if (i == literal_.size())
                return at;
            // On a mismatch the search resumes one byte later. The cached position that pointed at
            // `at` is now behind and is searched again.
            from = at + 1;
        }
        return std::string_view::npos;
    }

private:
    std::string_view text_, literal_;
    char lower_, upper_;
    std::size_t nextLower_, nextUpper_;  // npos: no more of that case
};

}  // namespace

namespace {

// The text with every occurrence replaced, or nothing when there is none.
std::optional<std::string> replaced(std::string_view text, std::string_view literal, std::string_view replacement)
{
    // An empty literal would match everywhere. It is treated as no match, and the caller keeps the
    // text.
    if (literal.empty())
        return std::nullopt;
    NoCaseFinder finder(text, literal);
    std::size_t at = finder.next(0);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (at != std::string_view::npos) {
        out.append(text.substr(pos, at - pos));
        out.append(replacement);
        // The search resumes after the matched literal, so matches never overlap and the
        // replacement itself is never searched. For example, "aaa" with "aa" replaced by "b" gives
        // "ba".
        pos = at + literal.size();
        at = finder.next(pos);
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

std::string ReplaceNoCase(std::string_view text, std::string_view literal, std::string_view replacement)
{
    auto out = replaced(text, literal, replacement);
    // With no match, the result is a copy of the text.
    return out ? std::move(*out) : std::string(text);
}

void ReplaceNoCaseInPlace(std::string& text, std::string_view literal, std::string_view replacement)
{
    // With no match, the text is left untouched.
    if (auto out = replaced(text, literal, replacement))
        text = std::move(*out);
}

std::size_t FindLineBreak(std::string_view text, std::size_t from)
{
    // Windows keep a text with only far-apart LFs (lines ended by CR alone)
    // from being searched to its LF again for every line.
    constexpr std::size_t kWindow = 512;
    // In each window LF is found first, then CR is searched only before it, so whichever comes
    // first wins. For example, "ab\r\ncd" gives 2. A window with neither moves on to the next
    // window. A `from` at or past the end gives npos.
    for (std::size_t at = from; at < text.size(); at += kWindow) {
        const std::size_t n = std::min(kWindow, text.size() - at);
        const char* p = text.data() + at;
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', n));
        const std::size_t upTo = lf ? static_cast<std::size_t>(lf - p) : n;
        if (const auto* cr = static_cast<const char*>(std::memchr(p, '\r', upTo)))
            return at + static_cast<std::size_t>(cr - p);
        if (lf)
            return at + upTo;
    }
    return std::string_view::npos;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = FindLineBreak(text, start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF is one line end, so the LF is skipped. For example,
        // "a\r\n\nb" gives "a", "", "b". A text ending in a line break adds no empty last line,
        // because the loop stops when start reaches the size.
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

}  // namespace brimwell
