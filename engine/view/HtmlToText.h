#pragma once

#include <string>
#include <string_view>

namespace brimwell {

// Which set a text's bytes are in: the program's local 8-bit set
// (Windows-1252), or UTF-8 (the text the viewer puts on the screen). The
// conversions are byte-wise and ASCII-driven, so both sets go through them
// alike; only the characters they insert differ.
enum class TextSet { Local, Utf8 };

// Plain text from HTML, the way the program has always shown it: line breaks
// of the source are dropped, block tags and links become line breaks, every
// other tag and entity is removed or spelled out. An empty text stays empty.
std::string HtmlToText(std::string_view html, TextSet set = TextSet::Local);

// The last touches of the Text view: one blank beside a line break dropped,
// no more than one empty line in a row, leading and trailing blanks and
// control characters trimmed.
std::string TidyViewText(std::string_view text);

}  // namespace brimwell
