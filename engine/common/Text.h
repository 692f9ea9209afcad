#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text inside the engine is bytes in Windows-1252, the program's 8-bit set.
// These helpers do the case mapping of that set and the one pair of
// conversions to and from the UTF-8 of screens and terminals.
namespace brimwell {

std::string AnsiLowerCase(std::string_view text);
std::string AnsiUpperCase(std::string_view text);

// Every byte read as a Windows-1252 character. The five bytes that set leaves
// undefined become the control characters U+0081, U+008D, U+008F, U+0090 and
// U+009D, so the original bytes can always be recovered.
std::string Cp1252ToUtf8(std::string_view bytes);

bool IsValidUtf8(std::string_view bytes);

// Bytes to screen: text that is valid UTF-8 and holds non-ASCII bytes is
// already UTF-8 (the parser keeps UTF-8 encoded words as they are); anything
// else is Windows-1252.
std::string DisplayText(std::string_view bytes);

// Screen to bytes: UTF-8 text that Windows-1252 can hold is stored in
// Windows-1252; other text is stored as UTF-8, so nothing typed is lost.
std::string StoredText(std::string_view utf8);

// Text in the form above as a message sends it: in ISO-8859-1 when that set
// holds every character, else in UTF-8 (Windows-1252 bytes converted), so
// no character goes out under a charset that reads it as another.
struct CharSetText {
    std::string charSet;  // "iso-8859-1" or "utf-8"
    std::string bytes;
};
CharSetText TextToSend(std::string_view text);

std::string Trim(std::string_view text);

// Every occurrence of `literal`, scanning from the start, replaced; ASCII
// letters match in either case, as in the program's case-insensitive
// replacements.
std::string ReplaceNoCase(std::string_view text, std::string_view literal, std::string_view replacement);
// The same on a text in place; a text without the literal is not copied.
void ReplaceNoCaseInPlace(std::string& text, std::string_view literal, std::string_view replacement);

// Where the next line ends: the first CR or LF at or after `from`, or npos.
// One quick byte search for each in windows, where find_first_of("\r\n")
// tests each byte of the text against both in turn.
std::size_t FindLineBreak(std::string_view text, std::size_t from = 0);

// Lines of a text: CR LF, a lone CR and a lone LF each end a line, and a last
// line without an end is still a line. An empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace brimwell
