#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// Fixed byte tables between twelve mail charsets and the program's local
// 8-bit set (Windows-1252 for Latin text, Windows-1251 positions for Cyrillic
// letters). A charset without a table, such as utf-8 or us-ascii, leaves the
// bytes as they are.
class TclCharSetTranslator {
public:
    // Charset to local set, and local set to charset. Names compare without
    // regard to case.
    static std::string TranslateFrom(std::string_view charSet, std::string_view text);
    static std::string TranslateTo(std::string_view charSet, std::string_view text);
    static std::vector<std::string> GetSupportedCharSets();
    // The code page text is in after TranslateFrom with this charset: the
    // Windows code page its table translates into (Windows-1251 for the
    // Cyrillic charsets), or the charset itself when it has no table.
    static std::string TranslatedCodePage(std::string_view charSet);
    // TranslateFrom on the text itself, for large bodies.
    static void TranslateFromInPlace(std::string_view charSet, std::string& text);
};

}  // namespace brimwell
