/*
 * Compares two version strings part by part. Parts splits each into four dot-separated pieces, and
 * each pair is compared as integers when both are integers, else as lower-case text, with the
 * first unequal pair deciding.
 */
#include "update/Version.h"

#include "common/Text.h"

#include <array>
#include <charconv>
#include <string>

namespace brimwell {
namespace {

// Missing pieces stay "0", and anything after the fourth dot is dropped: "2.1" gives 2, 1, 0, 0,
// and "1.2.3.4.5" gives 1, 2, 3, 4.
std::array<std::string, 4> Parts(std::string_view version)
{
    std::array<std::string, 4> parts = {"0", "0", "0", "0"};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto dot = version.find('.');
        parts[i] = std::string(version.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        version.remove_prefix(dot + 1);
    }
    return parts;
}

// A whole part that is a decimal integer; huge ones still compare correctly
// by length once leading zeros are gone.
bool IsInteger(std::string_view s)
{
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

int CompareIntegers(std::string_view a, std::string_view b)
{
    long long x = 0, y = 0;
    // from_chars accepts no plus sign, so a leading '+' is skipped; "007" and "+7" both give 7 and
    // compare equal.
    const auto ra = std::from_chars(a.data() + (a[0] == '+'), a.data() + a.size(), x);
    const auto rb = std::from_chars(b.data() + (b[0] == '+'), b.data() + b.size(), y);
    if (ra.ec == std::errc() && rb.ec == std::errc())
        return x > y ? 1 : x < y ? -1 : 0;
    // Out of range: compare the digits without leading zeros (non-negative only).
    auto digits = [](std::string_view s) {
        s.remove_prefix(s[0] == '+');
        while (s.size() > 1 && s[0] == '0')
            s.remove_prefix(1);
        return s;
    };
    // Past the range of long long, the longer digit string is the larger; strings of equal length
    // compare character by character, which matches numeric order.
    const auto da = digits(a), db = digits(b);
    if (da.size() != db.size())
        return da.size() > db.size() ? 1 : -1;
    return da > db ? 1 : da < db ? -1 : 0;
}

}  // namespace

int VersionCheck(std::string_view offered, std::string_view installed)
{
    const auto a = Parts(offered), b = Parts(installed);
    for (std::size_t i = 0; i < a.size(); ++i) {
        int c;
        // A part that is not wholly a number falls back to text: "1a" against "10" gives "1a" >
        // "10", so the offered version counts as newer.
        if (IsInteger(a[i]) && IsInteger(b[i])) {
            c = CompareIntegers(a[i], b[i]);
        } else {
            const std::string x = AnsiLowerCase(a[i]), y = AnsiLowerCase(b[i]);
            c = x > y ? 1 : x < y ? -1 : 0;
        }
        if (c != 0)
            return c;
    }
    return 0;
}

}  // namespace brimwell
