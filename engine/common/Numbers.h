#pragma once

#include <cstdint>
#include <optional>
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

}  // namespace brimwell
