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

}  // namespace brimwell
