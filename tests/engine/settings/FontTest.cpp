/*
 * Tests FontToString, which writes a FontSpec as a quoted name, a size, the style names run
 * together and a colour (a cl name when one exists, otherwise $ and eight hex digits), and
 * StringToFont, which reads such text leniently into an existing FontSpec and leaves unreadable
 * parts at fixed defaults or unchanged.
 */
#include "settings/Font.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(Font, ToString)
{
    struct Case {
        FontSpec font;
        const char* text;
    };
    const Case cases[] = {
        {FontSpec{}, "\"Tahoma\", 9, , clWindowText"},
        {FontSpec{"Arial", 12, true, true, false, false, 0x000080}, "\"Arial\", 12, BoldItalic, clMaroon"},
        {FontSpec{"Courier New", 10, true, true, true, true, 0x123456},
         "\"Courier New\", 10, BoldItalicUnderlineStrikeout, $00123456"},
        {FontSpec{"X", 8, false, false, true, false, kSystemColorBase | 5}, "\"X\", 8, Underline, clWindow"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontToString(c.font), c.text);
        // Every field starts different from each expected value, so a field the parser fails to
        // set makes the comparison fail.
        FontSpec back{"other", 1, false, false, false, false, 0};
        StringToFont(c.text, back);
        EXPECT_EQ(back, c.font) << c.text;
    }
}

TEST(Font, ReadingOddTexts)
{
    FontSpec f;
    StringToFont("\"Verdana\", big, ItalicBold, nocolour", f);
    EXPECT_EQ(f.Name, "Verdana");
    EXPECT_EQ(f.Size, 8) << "a size that is not an integer reads as 8";
    EXPECT_TRUE(f.Bold);
    EXPECT_TRUE(f.Italic) << "a style is on wherever its name occurs";
    EXPECT_EQ(f.Color, kClWindowText) << "an unknown colour keeps the current one";

    FontSpec g;
    // Written in hex, 0xFF still reads back, but it is written out again as its name.
    StringToFont("\"Mono\", 11, , $000000FF", g);
    EXPECT_EQ(g.Color, 0xFF);
    EXPECT_EQ(ColorToString(0xFF), "clRed");

    // Texts without the expected commas give what their pieces hold: the
    // name between the first quote and the comma, size 8 when unreadable,
    // no styles, the colour unchanged.
    struct Odd {
        const char* text;
        std::string name;
        int size;
    };
    // A size is read only when a comma follows it, so "\"A\", 9" gives 8 while "\"Mono\", 11,"
    // gives 11; without a quote and a comma the name is empty.
    const Odd odd[] = {
        {"", "", 8}, {"x", "", 8}, {",", "", 8}, {"\"", "", 8}, {"\"A\"", "", 8}, {",,,,", "", 8},
        {"\"A\", 9", "A", 8}, {"\"Mono\", 11,", "Mono", 11},
    };
    for (const auto& o : odd) {
        FontSpec h;
        // A colour set in advance shows that none of these texts changes it.
        h.Color = 0x123456;
        StringToFont(o.text, h);
        EXPECT_EQ(h.Name, o.name) << o.text;
        EXPECT_EQ(h.Size, o.size) << o.text;
        EXPECT_FALSE(h.Bold || h.Italic || h.Underline || h.StrikeOut) << o.text;
        EXPECT_EQ(h.Color, 0x123456) << o.text;
    }
}

}  // namespace
}  // namespace brimwell
