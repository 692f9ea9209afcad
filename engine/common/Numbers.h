#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimwell {

// Reads a whole text as a signed 32-bit integer the way the legacy files were
// written: leading blanks, an optional sign, decimal digits or "$" / "0x"
// followed by hexadecimal digits. Anything else, or a value out of range,
// gives nothing.
std::optional<std::int32_t> ParseInt32(std::string_view text);

inline std::int32_t ParseInt32Or(std::string_view text, std::int32_t fallback)
{
    return ParseInt32(text).value_or(fallback);
}

// The error of a text that must be an integer and is not, in the words the
// program has always used: "'12a' is not a valid integer value".
inline std::string InvalidIntegerText(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

// The value of one hexadecimal digit (either case), or -1.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace brimwell
