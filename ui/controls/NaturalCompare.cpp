/*
 * Provides two string comparisons that return -1, 0 or 1. NaturalCompare walks both texts
 * together: digit runs compare as numbers, ASCII-range letters ignore case and other characters
 * compare by code unit. AsciiCaseCompare folds only A to Z and puts a shorter common prefix first.
 */
#include "controls/NaturalCompare.h"

#include <cstdint>
#include <limits>

namespace brimwell::ui {

namespace {

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
// The ASCII letters and the six characters between 'Z' and 'a'.
bool isLetter(QChar c) { return c.unicode() >= 65 && c.unicode() <= 122; }
char16_t lower(QChar c) { return (c.unicode() >= 'A' && c.unicode() <= 'Z') ? c.unicode() + 32 : c.unicode(); }

int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The value of the digit run at `pos`, saturated at the largest unsigned
// 32-bit number; `pos` moves past the run.
std::uint32_t readNumber(QStringView s, qsizetype& pos)
{
    // Accumulates in 64 bits and stops adding digits once past the 32-bit maximum, so a long run
    // cannot overflow; "99999999999" reads as 4294967295.
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    while (pos < s.size() && isDigit(s[pos])) {
        if (value <= kMax)
            value = value * 10 + (s[pos].unicode() - '0');
        ++pos;
    }
    return static_cast<std::uint32_t>(value > kMax ? kMax : value);
}

}  // namespace

int NaturalCompare(QStringView a, QStringView b)
{
    // An empty text sorts before a non-empty one, and two empty texts are equal.
    if (a.isEmpty() || b.isEmpty())
        return (a.isEmpty() ? 0 : 1) - (b.isEmpty() ? 0 : 1);
    // Only the first characters decide this. A text starting with a digit or letter sorts after
    // one that does not, so "(a)" comes before "a".
    const bool aWord = isDigit(a[0]) || isLetter(a[0]);
    const bool bWord = isDigit(b[0]) || isLetter(b[0]);
    if (aWord != bWord)
        return aWord ? 1 : -1;

    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a[i], cb = b[j];
        const bool da = isDigit(ca), db = isDigit(cb);
        // Equal numbers continue after both runs, so leading zeros make no difference and "a01"
        // equals "a1".
        if (da && db) {
            const std::uint32_t va = readNumber(a, i), vb = readNumber(b, j);
            if (va != vb)
                return va < vb ? -1 : 1;
            continue;
        }
        // A digit sorts before any non-digit at the same position.
        if (da != db)
            return da ? -1 : 1;
        // Letters compare with A to Z folded and other characters by code unit. A letter sorts
        // before a non-letter, so 'a' comes before '~'.
        const bool la = isLetter(ca), lb = isLetter(cb);
        int r = 0;
        if (la && lb)
            r = sign(static_cast<long long>(lower(ca)) - lower(cb));
        else if (!la && !lb)
            r = sign(static_cast<long long>(ca.unicode()) - cb.unicode());
        else
            r = la ? -1 : 1;
        if (r != 0)
            return r;
        ++i;
        ++j;
    }
    const bool aEnded = i >= a.size(), bEnded = j >= b.size();
    if (aEnded && bEnded)
        return 0;
    // The text that runs out first sorts first, so "Item" comes before "Item 2".
    return aEnded ? -1 : 1;
}

int AsciiCaseCompare(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k) {
        const int d = int(lower(a[k])) - int(lower(b[k]));
        if (d != 0)
            return sign(d);
    }
    return sign(static_cast<long long>(a.size()) - b.size());
}

}  // namespace brimwell::ui
