/*
 * Converts colours and the message font to and from the text form the settings keep. Both colour
 * directions search one table of named colours: ColorToString falls back to "$" and eight hex
 * digits, and StringToColor falls back to ParseInt32. FontToString writes the quoted name, the
 * size, the joined style words and the colour, separated by ", ". StringToFont takes that text
 * apart again with 1-based pos, copy and remove helpers.
 */
#include "settings/Font.h"

#include "common/Numbers.h"
#include "common/Text.h"

#include <array>
#include <cstdio>

namespace brimwell {
namespace {

// ORs the index into kSystemColorBase, so sys(8) equals kClWindowText.
constexpr ColorValue sys(int index)
{
    return kSystemColorBase | index;
}

// The toolkit's colour names the settings may hold.
constexpr std::array<NamedColor, 52> kNamedColors = {{
    {"clBlack", 0x000000},          {"clMaroon", 0x000080},
    {"clGreen", 0x008000},          {"clOlive", 0x008080},
    {"clNavy", 0x800000},           {"clPurple", 0x800080},
    {"clTeal", 0x808000},           {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},         {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},           {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},           {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},           {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},     {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},          {"clMedGray", 0xA4A0A0},
    {"clScrollBar", sys(0)},        {"clBackground", sys(1)},
    {"clActiveCaption", sys(2)},    {"clInactiveCaption", sys(3)},
    {"clMenu", sys(4)},             {"clWindow", sys(5)},
    {"clWindowFrame", sys(6)},      {"clMenuText", sys(7)},
    {"clWindowText", sys(8)},       {"clCaptionText", sys(9)},
    {"clActiveBorder", sys(10)},    {"clInactiveBorder", sys(11)},
    {"clAppWorkSpace", sys(12)},    {"clHighlight", sys(13)},
    {"clHighlightText", sys(14)},   {"clBtnFace", sys(15)},
    {"clBtnShadow", sys(16)},       {"clGrayText", sys(17)},
    {"clBtnText", sys(18)},         {"clInactiveCaptionText", sys(19)},
    {"clBtnHighlight", sys(20)},    {"cl3DDkShadow", sys(21)},
    {"cl3DLight", sys(22)},         {"clInfoText", sys(23)},
    {"clInfoBk", sys(24)},          {"clHotLight", sys(26)},
    {"clGradientActiveCaption", sys(27)}, {"clGradientInactiveCaption", sys(28)},
    {"clMenuHighlight", sys(29)},   {"clMenuBar", sys(30)},
    {"clNone", 0x1FFFFFFF},         {"clDefault", 0x20000000},
}};

// Delphi-style helpers on 1-based positions keep the reading rules of the
// stored text exact, including for text that lacks a comma.
std::size_t pos(std::string_view s, char c)
{
    auto p = s.find(c);
    // Returns a 1-based position, or 0 when the character is absent.
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string copy(std::string_view s, std::size_t from1, long count)
{
    // A count of zero or less, or a start past the end, gives an empty string. substr shortens a
    // count that runs past the end.
    if (count <= 0 || from1 > s.size())
        return {};
    return std::string(s.substr(from1 - 1, static_cast<std::size_t>(count)));
}

void remove(std::string& s, std::size_t count)
{
    // The count is clamped, so removing more than the string holds leaves it empty.
    s.erase(0, std::min(count, s.size()));
}

}  // namespace

std::span<const NamedColor> NamedColors()
{
    return kNamedColors;
}

std::string ColorToString(ColorValue color)
{
    // The first entry with a matching value gives the name.
    for (const auto& c : kNamedColors)
        if (c.value == color)
            return c.name;
    char buf[16];
    // A colour with no name, such as 0x00123456, becomes "$00123456".
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(color));
    return buf;
}

std::optional<ColorValue> StringToColor(std::string_view text)
{
    for (const auto& c : kNamedColors)
        if (AnsiLowerCase(c.name) == AnsiLowerCase(text))
            return c.value;
    return ParseInt32(text);
}

std::string FontToString(const FontSpec& font)
{
    // Style words are joined with no separator, as in "BoldItalic", so this field never holds a
    // comma. The default font gives "\"Tahoma\", 9, , clWindowText".
    std::string styles;
    if (font.Bold)
        styles += "Bold";
    if (font.Italic)
        styles += "Italic";
    if (font.Underline)
        styles += "Underline";
    if (font.StrikeOut)
        styles += "Strikeout";
    return "\"" + font.Name + "\", " + std::to_string(font.Size) + ", " + styles + ", "
           + ColorToString(font.Color);
}

void StringToFont(std::string_view text, FontSpec& font)
{
    std::string s(text);
    // For "\"Tahoma\", 9, Bold, clRed" the first comma is at 9, so copy(s, 2, 6) gives "Tahoma".
    // With no comma the count is negative and the name is empty.
    font.Name = copy(s, 2, static_cast<long>(pos(s, ',')) - 3);
    // Drops the comma and the blank after it, leaving "9, Bold, clRed". Without a comma only one
    // character goes.
    remove(s, pos(s, ',') + 1);
    // "9" is read from before the comma. An empty or unreadable size becomes 8.
    font.Size = ParseInt32Or(copy(s, 1, static_cast<long>(pos(s, ',')) - 1), 8);
    remove(s, pos(s, ',') + 1);
    const std::string styles = copy(s, 1, static_cast<long>(pos(s, ',')) - 1);
    remove(s, pos(s, ',') + 1);
    // Each word is found by substring search, so the order of the words does not matter.
    font.Bold = styles.find("Bold") != std::string::npos;
    font.Italic = styles.find("Italic") != std::string::npos;
    font.Underline = styles.find("Underline") != std::string::npos;
    font.StrikeOut = styles.find("Strikeout") != std::string::npos;
    // The trimmed rest is the colour. A colour that cannot be read keeps font.Color.
    if (auto color = StringToColor(Trim(s)))
        font.Color = *color;
}

}  // namespace brimwell
