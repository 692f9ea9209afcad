/*
 * Checks HtmlToText one rule per table row, along with its UTF-8 variant and TidyViewText. The
 * rows show source lines being joined, block and break tags becoming CRLF, other tags being
 * dropped, quoted-printable escapes and entities being decoded, and link and mail targets being
 * put into the text.
 */
#include "view/HtmlToText.h"

#include "support/RowName.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// One row: name labels the case, html is the input, and text is the exact output expected.
struct Conversion {
    const char* name;
    const char* html;
    const char* text;
};

// Each row shows one rule of the conversion; the names say which.
const Conversion kConversions[] = {
    {"three source lines to five lines",
     "<html><head><title>T</title></head>\r\n"
     "<body><p>Hello&nbsp;there</p><div>Line two<br>Line three</div>\r\n"
     "<a href=page.html>Click</a> &copy; 2007</body></html>\r\n",
     "Hello there\r\nLine two\r\nLine three\r\npage.html\r\nClick (c) 2007"},
    {"empty stays empty", "", ""},
    {"two paragraphs on consecutive lines", "<p>One</p><p>Two</p>", "One\r\nTwo"},
    {"four breaks give one empty line", "a<br><br><br><br>b", "a\r\n\r\nb"},
    {"words across a source line break are joined", "one\r\ntwo", "onetwo"},
    {"quoted-printable soft break joins", "fo=\r\no =3D=20x=09y", "foo = x y"},
    {"lower-case quoted-printable escapes too", "a=3db", "a=b"},
    {"tabs and runs of blanks become one blank", "a\t\t  b", "a b"},
    {"style, script and defang vanish with their content",
     "x<style>p{}</style><SCRIPT>alert(1)</SCRIPT><defang>d</defang>y", "xy"},
    {"mail link shows the bare address between blanks", "Write<a href=\"mailto:Joe@Example.com\">me</a>!",
     "Write Joe@Example.com me!"},
    {"address tag keeps the longest domain", "<x a.b@c.d.example.info.>", " a.b@c.d.example.info "},
    {"anchor target on its own line before the link text", "see <a  class=x href='http://h/p?q'>here</a> now",
     "see\r\nhttp://h/p?q\r\nhere now"},
    {"quoted-printable 3D before a link target", "<a href=3D\"http://h/\">x</a>", "http://h/\r\nx"},
    {"closing list and cell tags break lines", "<ul><li>a</li><li>b</li></ul><td>c</td >d",
     "a\r\nb\r\nc\r\nd"},
    {"self-closing and spaced break tags", "a< br />b</br>c", "a\r\nb\r\nc"},
    {"blanks around markers are dropped", "a <br> b", "a\r\nb"},
    {"no marker at the start or the end", "<div><p>x</p></div><br><br>", "x"},
    {"entities spelled out",
     "&quot;q&quot; &apos;a&apos; &gt;&rsaquo; &lt;&lsaquo; &#169; &trade; &frasl; &reg;",
     "\"q\" 'a' >> << (c) (tm) / (r)"},
    {"ampersand spelled out before the last rule removes what it opens", "x&amp;lt;y", "xy"},
    {"entities in any letter case", "&NBSP;&COPY;", " (c)"},
    {"bullet is the Windows-1252 bullet and a blank", "&bull;x", "\x95 x"},
    {"entities no step names disappear", "a&hellip;b&#8230;c&x;d", "abc&x;d"},
    {"marker letters typed in the text become breaks too", "A-R-Nb", "A\r\nb"},
};

class HtmlToTextTable : public testing::TestWithParam<Conversion> {};

TEST_P(HtmlToTextTable, Converts)
{
    // With the single-argument call, the bullet row expects the single byte 0x95, where the UTF-8
    // call below gives three bytes.
    EXPECT_EQ(HtmlToText(GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rules, HtmlToTextTable, testing::ValuesIn(kConversions), test::NameOfRow());

TEST(HtmlToText, BulletInUtf8TextIsTheUnicodeBullet)
{
    // With TextSet::Utf8 the entity becomes the three-byte UTF-8 bullet, and the é, already UTF-8,
    // passes through unchanged.
    EXPECT_EQ(HtmlToText("&bull;caf\xC3\xA9", TextSet::Utf8), "\xE2\x80\xA2 caf\xC3\xA9");
}

TEST(HtmlToText, TagWithoutEndSwallowsNothing)
{
    // An unclosed "<" is no tag: the text after it stays.
    EXPECT_EQ(HtmlToText("a < b and c"), "a < b and c");
}

TEST(TidyViewText, DropsBlankBesideBreakAndExtraEmptyLines)
{
    // Blanks at the start and end of lines and of the whole text go, a trailing break goes, and
    // four breaks in a row shrink to one empty line.
    EXPECT_EQ(TidyViewText("  a \r\nb\r\n c\r\n\r\n\r\n\r\nd\r\n\t"), "a\r\nb\r\nc\r\n\r\nd");
    // One blank only: the rule takes the blank before a break or the one after.
    EXPECT_EQ(TidyViewText("a \r\n b"), "a\r\n b");
}

}  // namespace
}  // namespace brimwell
