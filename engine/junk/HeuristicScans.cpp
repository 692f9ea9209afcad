#include "junk/HeuristicScans.h"

#include <algorithm>
#include <cstdint>

namespace brimwell::HeuristicScans {
namespace {

// Every scan has the shape of a pattern search: from the start, the
// leftmost match, then on from its end. To keep that cheap, the text is
// taken in blocks, and a block where no match can start is passed over
// after one test of all its bytes that has no branches, so the compiler
// takes many bytes at a time. Most prose has no match in most blocks.
//
// The byte tests are ASCII only: the patterns run without UTF, where a
// letter's other case is only its ASCII partner.
// The tests give 0 or 1 as numbers, not bools, so they combine with & and
// | and no branch.
using Byte = unsigned char;
using Bit = std::uint8_t;

Bit isDigit(Byte c)
{
    return static_cast<Byte>(c - '0') < 10 ? 1 : 0;
}

Bit isLetter(Byte c)
{
    return static_cast<Byte>((c | 0x20) - 'a') < 26 ? 1 : 0;
}

Bit isHex(Byte c)
{
    return isDigit(c) | (static_cast<Byte>((c | 0x20) - 'a') < 6 ? 1 : 0);
}

// `c` is the lower-case letter `lower` in either case.
Bit is(Byte c, char lower)
{
    return (c | 0x20) == static_cast<Byte>(lower) ? 1 : 0;
}

constexpr std::size_t kBlock = 64;

// One pattern: `reach` bytes from a place are enough to tell a match there;
// `mayStart` says without branches whether one can start at a place with
// `reach` bytes after it; `lengthAt` gives a match's length at a place,
// or 0, looking only at bytes inside the text. Both are template arguments,
// so they are compiled into the loops.
template <Bit (*mayStart)(const Byte*), std::size_t (*lengthAt)(std::string_view, std::size_t)>
struct Scan {
    std::size_t reach;

    // Whether the block from `at` can be passed over: no match starts in it.
    bool passOver(std::string_view text, std::size_t at) const
    {
        if (at % kBlock != 0 || at + kBlock + reach > text.size())
            return false;  // near the end, looked at byte by byte
        const auto* p = reinterpret_cast<const Byte*>(text.data()) + at;
        Bit any = 0;
        for (std::size_t j = 0; j < kBlock; ++j)
            any |= mayStart(p + j);
        return !any;
    }

    // Calls `found(start, length)` for each match in order.
    template <typename Found>
    void each(std::string_view text, Found found) const
    {
        for (std::size_t i = 0; i < text.size();) {
            if (passOver(text, i)) {
                i += kBlock;
            } else if (const std::size_t n = lengthAt(text, i)) {
                found(i, n);
                i += n;
            } else {
                ++i;
            }
        }
    }

    int count(std::string_view text) const
    {
        int n = 0;
        each(text, [&](std::size_t, std::size_t) { ++n; });
        return n;
    }

    std::string remove(std::string_view text) const
    {
        std::string out;
        out.reserve(text.size());
        std::size_t kept = 0;
        each(text, [&](std::size_t start, std::size_t length) {
            out.append(text.substr(kept, start - kept));
            kept = start + length;
        });
        out.append(text.substr(kept));
        return out;
    }
};

// Whether `word` (lower case, without other letters' cases to fold than
// ASCII) stands at `at`, either case.
bool wordAt(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        const auto c = static_cast<Byte>(text[at + k]);
        if (isLetter(c) ? !is(c, word[k]) : c != static_cast<Byte>(word[k]))
            return false;
    }
    return true;
}

// Each pattern's bytes: where one may start, and its length at a place.
Bit mayStartLink(const Byte* p)
{
    return (p[0] == '<' ? is(p[1], 'a') : 0) | (is(p[0], 'h') & is(p[1], 't') & is(p[2], 't') & is(p[3], 'p'))
           | (is(p[0], 'w') & is(p[1], 'w') & is(p[2], 'w'));
}

std::size_t linkAt(std::string_view t, std::size_t i)
{
    return wordAt(t, i, "<a") ? 2 : wordAt(t, i, "http") ? 4 : wordAt(t, i, "www") ? 3 : 0;
}

Bit mayStartPlainColour(const Byte* p)
{
    const auto zero = [](Byte c) -> Bit { return c == '0' ? 1 : 0; };
    return (zero(p[0]) & zero(p[1]) & zero(p[2]) & zero(p[3]) & zero(p[4]) & zero(p[5]))
           | (is(p[0], 'f') & is(p[1], 'f') & is(p[2], 'f') & is(p[3], 'f') & is(p[4], 'f') & is(p[5], 'f'));
}

std::size_t plainColourAt(std::string_view t, std::size_t i)
{
    return wordAt(t, i, "000000") || wordAt(t, i, "ffffff") ? 6 : 0;
}

Bit sixHex(const Byte* p)
{
    return isHex(p[0]) & isHex(p[1]) & isHex(p[2]) & isHex(p[3]) & isHex(p[4]) & isHex(p[5]);
}

// Both ways ("#" and six hex digits, or six hex digits) have a hex digit
// or "#" first and hex digits one to five places on.
Bit mayStartColourCode(const Byte* p)
{
    return (isHex(p[0]) | (p[0] == '#' ? 1 : 0)) & isHex(p[1]) & isHex(p[2]) & isHex(p[3]) & isHex(p[4]) & isHex(p[5]);
}

// "#?" takes the "#" when six hex digits follow it; a "#" is no hex digit,
// so without them nothing matches there.
std::size_t colourCodeAt(std::string_view t, std::size_t i)
{
    const auto* p = reinterpret_cast<const Byte*>(t.data());
    const std::size_t left = t.size() - i;
    if (left >= 7 && p[i] == '#' && sixHex(p + i + 1))
        return 7;
    return left >= 6 && sixHex(p + i) ? 6 : 0;
}

Bit mayStartPair(const Byte* p)
{
    return (isDigit(p[0]) & isLetter(p[1])) | (isLetter(p[0]) & isDigit(p[1]));
}

std::size_t pairAt(std::string_view t, std::size_t i)
{
    return i + 1 < t.size() && mayStartPair(reinterpret_cast<const Byte*>(t.data()) + i) != 0 ? 2 : 0;
}

// A letter, a digit, a letter, a blank or none, a digit, a letter, a
// digit. A blank is no digit, so only one of the two ways can match.
Bit mayStartPostCode(const Byte* p)
{
    return isLetter(p[0]) & isDigit(p[1]);
}

std::size_t postCodeAt(std::string_view t, std::size_t i)
{
    const auto c = [&](std::size_t k) { return static_cast<Byte>(t[k]); };
    if (t.size() - i < 6 || !isLetter(c(i)) || !isDigit(c(i + 1)) || !isLetter(c(i + 2)))
        return 0;
    const std::size_t j = c(i + 3) == ' ' ? i + 4 : i + 3;
    if (j + 3 > t.size() || !isDigit(c(j)) || !isLetter(c(j + 1)) || !isDigit(c(j + 2)))
        return 0;
    return j + 3 - i;
}

// Three line breaks, each CR LF or LF. A CR without its LF is no break, so
// each break can be read only one way.
Bit isBreakByte(Byte c)
{
    return (c == '\r' ? 1 : 0) | (c == '\n' ? 1 : 0);
}

Bit mayStartLineBreakRun(const Byte* p)
{
    return isBreakByte(p[0]) & isBreakByte(p[1]) & isBreakByte(p[2]);
}

std::size_t lineBreakRunAt(std::string_view t, std::size_t i)
{
    std::size_t j = i;
    for (int k = 0; k < 3; ++k) {
        if (j < t.size() && t[j] == '\n')
            j += 1;
        else if (j + 1 < t.size() && t[j] == '\r' && t[j + 1] == '\n')
            j += 2;
        else
            return 0;
    }
    return j - i;
}

}  // namespace

int Links(std::string_view text)
{
    return Scan<mayStartLink, linkAt>{4}.count(text);
}

int Images(std::string_view text)
{
    int n = 0;
    for (std::size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1))
        if (wordAt(text, i, "<img") || wordAt(text, i, "<map"))
            ++n;  // a match holds no other "<", so the next one starts after it anyway
    return n;
}

std::string WithoutPlainColours(std::string_view text)
{
    return Scan<mayStartPlainColour, plainColourAt>{6}.remove(text);
}

int ColourCodes(std::string_view text)
{
    return Scan<mayStartColourCode, colourCodeAt>{7}.count(text);
}

std::string WithoutPostCodes(std::string_view text)
{
    return Scan<mayStartPostCode, postCodeAt>{2}.remove(text);
}

int LetterDigitPairs(std::string_view text)
{
    return Scan<mayStartPair, pairAt>{2}.count(text);
}

int LineBreakRuns(std::string_view text)
{
    return Scan<mayStartLineBreakRun, lineBreakRunAt>{3}.count(text);
}

std::size_t WesternSpecials(std::string_view text)
{
    // Counted in blocks that a byte-wide count cannot overflow, without
    // branches, so the compiler takes many bytes at a time.
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at += 255) {
        const std::size_t end = std::min(text.size(), at + 255);
        std::uint8_t block = 0;
        for (std::size_t i = at; i < end; ++i) {
            const auto c = static_cast<Byte>(text[i]);
            block += static_cast<std::uint8_t>((c == '^') | (c == '|') | (c == '~') | (c == 0xB5) | (c == 0xBF)
                                               | (c >= 0xC0));
        }
        n += block;
    }
    return n;
}

}  // namespace brimwell::HeuristicScans
