#pragma once

#include <string>
#include <string_view>

namespace brimwell {

// The UTF-8 a window shows for a body's text, given the charset the message
// declared for it. The parser leaves the text in the code page its charset
// translates into (Windows-1251 for KOI8-R, Windows-1250 for ISO-8859-2), or
// untouched when the charset has no table (UTF-8, Shift_JIS). So: text that
// is valid UTF-8 is shown as UTF-8; otherwise it is converted from that code
// page; and what cannot be converted (no charset, an unknown one, bytes the
// charset does not define) is read as Windows-1252, byte for byte.
std::string ScreenText(std::string_view bytes, std::string_view charSet);

}  // namespace brimwell
