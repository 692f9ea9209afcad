#pragma once

#include "common/Text.h"

#include <string>
#include <string_view>

namespace brimwell::cli {

// A stored text for a person on a terminal: as DisplayText gives it, with
// every control character shown as an escape ("\n", "\t", "\x1b", "\u009b"),
// so that no message can split a row, move the cursor or set the terminal's
// colours or title.
inline std::string Shown(std::string_view bytes)
{
    const std::string text = DisplayText(bytes);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, CSI (U+009B) among them.
            const auto low = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += hex[low >> 4];
            out += hex[low & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The columns a UTF-8 text takes on a terminal: combining marks and
// zero-width characters none, East Asian wide characters and emoji two,
// everything else one.
inline std::size_t DisplayWidth(std::string_view utf8)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        if ((cp >= 0x300 && cp <= 0x36F) || (cp >= 0x200B && cp <= 0x200F) || cp == 0xFE0F)
            continue;
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF)
                          || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF)
                          || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60)
                          || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF)
                          || (cp >= 0x20000 && cp <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

// A stored text as a column `width` terminal columns wide, followed by two
// blanks so that columns never run together: cut with "~" when too wide,
// padded with blanks when narrow (counted in columns, not bytes).
inline std::string Cell(std::string_view text, std::size_t width)
{
    const std::string shown = Shown(text);
    std::string out;
    std::size_t used = 0;
    if (DisplayWidth(shown) <= width) {
        out = shown;
        used = DisplayWidth(shown);
    } else {
        for (std::size_t i = 0; i < shown.size();) {
            std::size_t len = 1;
            while (i + len < shown.size() && (static_cast<unsigned char>(shown[i + len]) & 0xC0) == 0x80)
                ++len;
            const std::size_t w = DisplayWidth(std::string_view(shown).substr(i, len));
            if (used + w + 1 > width)
                break;
            out.append(shown, i, len);
            used += w;
            i += len;
        }
        out += "~";
        ++used;
    }
    return out + std::string(width - std::min(width, used) + 2, ' ');
}

}  // namespace brimwell::cli
