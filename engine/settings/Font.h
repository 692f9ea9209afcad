#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brimwell {

// A colour as the settings store it: 0x00BBGGRR for a plain colour, or a
// system colour (kSystemColorBase + the system colour's index).
using ColorValue = std::int32_t;
inline constexpr ColorValue kSystemColorBase = static_cast<ColorValue>(0xFF000000u);
inline constexpr ColorValue kClWindowText = kSystemColorBase | 8;

struct NamedColor {
    const char* name;  // "clMaroon"
    ColorValue value;
};
// Every colour with a name: the standard, the extended and the system ones,
// then "clNone" and "clDefault".
std::span<const NamedColor> NamedColors();

// The colour's name ("clMaroon", "clWindowText"), or "$" and eight
// hexadecimal digits for a colour without one.
std::string ColorToString(ColorValue color);
// A colour name or a number; nothing when the text is neither.
std::optional<ColorValue> StringToColor(std::string_view text);

// The message font: the settings keep it as text, the windows apply it.
struct FontSpec {
    std::string Name = "Tahoma";
    std::int32_t Size = 9;  // points; the lists' designed 12 pixels at 96 dots per inch
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    ColorValue Color = kClWindowText;

    bool operator==(const FontSpec&) const = default;
};

// "\"Tahoma\", 9, BoldItalic, clWindowText"
std::string FontToString(const FontSpec& font);

// Reads the text form back into font. The parts it cannot read keep a
// fallback (size 8) or the font's current value (colour).
void StringToFont(std::string_view text, FontSpec& font);

}  // namespace brimwell
