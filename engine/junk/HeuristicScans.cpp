#include "junk/HeuristicScans.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace brimwell::HeuristicScans {
namespace {

// What each byte is to the scans, in one table, so a byte that starts no
// match costs one lookup. ASCII only: the patterns run without UTF, where
// a letter's other case is only its ASCII partner.
enum : std::uint8_t {
    kLetter = 1,
    kDigit = 2,
    kHex = 4,
    kLinkStart = 8,    // "<", "h", "w"
    kPlainStart = 16,  // "0", "f"
};

constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> t{};
    auto both = [&](char c, std::uint8_t kinds) {
        t[static_cast<unsigned char>(c)] |= kinds;
        if (c >= 'a' && c <= 'z')
            t[static_cast<unsigned char>(c - 32)] |= kinds;
    };
    for (char c = 'a'; c <= 'z'; ++c)
        both(c, kLetter);
    for (char c = '0'; c <= '9'; ++c)
        both(c, kDigit | kHex);
    for (char c = 'a'; c <= 'f'; ++c)
        both(c, kHex);
    for (char c : {'<', 'h', 'w'})
        both(c, kLinkStart);
    for (char c : {'0', 'f'})
        both(c, kPlainStart);
    return t;
}();

std::uint8_t kinds(char c)
{
    return kClasses[static_cast<unsigned char>(c)];
}

bool letter(char c)
{
    return (kinds(c) & kLetter) != 0;
}

bool digit(char c)
{
    return (kinds(c) & kDigit) != 0;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Whether `word` (lower case) stands at `at`, either case.
bool wordAt(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(text[at + k]) != word[k])
            return false;
    return true;
}

// The text without every match, leftmost first, of the pattern whose match
// length at a place `matchAt` gives (0 for none; its first test is the
// one that fails at most places).
template <typename MatchAt>
std::string without(std::string_view text, MatchAt matchAt)
{
    std::string out;
    out.reserve(text.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = matchAt(text, i)) {
            out.append(text.substr(kept, i - kept));
            i += n;
            kept = i;
        } else {
            ++i;
        }
    }
    out.append(text.substr(kept));
    return out;
}

}  // namespace

int Links(std::string_view text)
{
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(kinds(text[i]) & kLinkStart))
            continue;
        const char c = lower(text[i]);
        const std::size_t len = c == '<' && wordAt(text, i, "<a") ? 2
                                : c == 'h' && wordAt(text, i, "http") ? 4
                                : c == 'w' && wordAt(text, i, "www") ? 3
                                                                      : 0;
        if (len) {
            ++n;
            i += len - 1;
        }
    }
    return n;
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
    return without(text, [](std::string_view t, std::size_t i) -> std::size_t {
        if (!(kinds(t[i]) & kPlainStart))
            return 0;
        return wordAt(t, i, lower(t[i]) == '0' ? "000000" : "ffffff") ? 6 : 0;
    });
}

// Six hex digits in a row, with or without "#" before them: a run of L hex
// digits holds L / 6 matches whatever stands before it.
int ColourCodes(std::string_view text)
{
    int n = 0;
    int run = 0;
    for (char c : text) {
        run = (kinds(c) & kHex) ? run + 1 : 0;
        if (run == 6) {
            ++n;
            run = 0;
        }
    }
    return n;
}

// A letter, a digit, a letter, a blank or none, a digit, a letter, a digit.
// A blank is no digit, so only one of the two ways can match.
std::string WithoutPostCodes(std::string_view text)
{
    return without(text, [](std::string_view t, std::size_t i) -> std::size_t {
        // The digit first: most of a text is letters.
        if (i + 1 >= t.size() || !digit(t[i + 1]) || t.size() - i < 6 || !letter(t[i]) || !letter(t[i + 2]))
            return 0;
        const std::size_t j = t[i + 3] == ' ' ? i + 4 : i + 3;
        if (j + 3 > t.size() || !digit(t[j]) || !letter(t[j + 1]) || !digit(t[j + 2]))
            return 0;
        return j + 3 - i;
    });
}

// The kinds a byte after one of these kinds must have to make a pair.
std::uint8_t pairPartner(std::uint8_t kinds)
{
    return static_cast<std::uint8_t>(((kinds & kDigit) ? kLetter : 0) | ((kinds & kLetter) ? kDigit : 0));
}

int LetterDigitPairs(std::string_view text)
{
    int n = 0;
    std::uint8_t wanted = 0;  // what the next byte must be to end a pair
    for (char c : text) {
        const std::uint8_t k = kinds(c);
        if (k & wanted) {
            ++n;
            wanted = 0;  // the next pair starts after this one
        } else {
            wanted = pairPartner(k);
        }
    }
    return n;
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
            const auto c = static_cast<unsigned char>(text[i]);
            block += static_cast<std::uint8_t>((c == '^') | (c == '|') | (c == '~') | (c == 0xB5) | (c == 0xBF)
                                               | (c >= 0xC0));
        }
        n += block;
    }
    return n;
}

}  // namespace brimwell::HeuristicScans
