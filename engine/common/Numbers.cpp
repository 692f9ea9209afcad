/*
 * Parses legacy integer text into a signed 32-bit value by hand, accepting only the syntax
 * described with ParseInt32 and reporting anything else as no value.
 */
#include "common/Numbers.h"

namespace brimwell {

std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits, or empty text, gives nothing; so does any trailing blank,
    // since every remaining character must be a digit.
    if (i >= text.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checking after each digit keeps value within 64 bits, since at most 0xFFFFFFFF times 16
        // plus 15 is ever computed.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal spells the 32 bits, as colours are written ("$80000008").
        // Negated in unsigned arithmetic: "-$80000000" is INT32_MIN again,
        // where negating the signed value would overflow.
        auto bits = static_cast<std::uint32_t>(value);
        // "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1.
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    if (negative) {
        // Decimal allows one more magnitude below zero: "-2147483648" is accepted, "2147483648" is
        // not.
        if (value > 0x80000000ull)
            return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > 0x7FFFFFFFull)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace brimwell
