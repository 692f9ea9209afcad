/*
 * Checks SanitiseHtml, whose second argument blocks remote images and whose third removes scripts,
 * as the tests here use them. The loadsAnything regex, written apart from the sanitiser, judges
 * whether output could still fetch anything. Each kLoaders row must match it before sanitising and
 * not after, and must come back byte for byte when images are allowed. The remaining tests pin
 * down what stays: cid: pictures, anchors with a target, and attributes that only end like a
 * loader name.
 */
#include "view/Sanitise.h"

#include "support/RowName.h"

#include <gtest/gtest.h>
#include <regex>

namespace brimwell {
namespace {

// What a renderer would load from, written independently of the sanitiser:
// any of these left in the output means a request could leave the machine.
bool loadsAnything(const std::string& html)
{
    // A loader attribute name counts only when no word character or hyphen precedes it, so data-x
    // and metadata do not match; it must be followed by optional whitespace and '='. The regex
    // also catches url with an optional blank before '(', @import, and a link tag. icase covers
    // upper-case markup, and the static regex is compiled once.
    static const std::regex loader(
        R"((^|[^\w-])(src|srcset|lowsrc|dynsrc|background|poster|data)\s*=|url\s*\(|@import\b|<link[\s>/])",
        std::regex::icase);
    return std::regex_search(html, loader);
}

struct Hostile {
    const char* name;
    const char* html;
};

// Each row hides a request in another spelling: upper case, whitespace or line breaks around '=',
// other loading attributes, CSS url() or @import, link and script. The last two bury "cid:" inside
// a web address, which must not pass as a part reference.
const Hostile kLoaders[] = {
    {"image source", "<img src=http://t.example/a.gif>"},
    {"upper case", "<IMG SRC=\"http://t.example/a.gif\">"},
    {"blanks around equals", "<img src = \"http://t.example/a.gif\">"},
    {"line break around equals", "<img src\r\n=\r\n'http://t.example/a.gif'>"},
    {"tab before equals", "<img src\t='http://t.example/a.gif'>"},
    {"source set", "<img srcset=\"http://t.example/a.gif 2x\">"},
    {"low source", "<img lowsrc=http://t.example/a.gif>"},
    {"frame", "<iframe src=http://t.example/></iframe>"},
    {"body background", "<body background=\"http://t.example/bg.jpg\">"},
    {"table background with blanks", "<table BACKGROUND = http://t.example/bg.jpg>"},
    {"video poster", "<video poster=http://t.example/p.jpg>"},
    {"object data", "<object data=\"http://t.example/o.swf\"></object>"},
    {"inline style url", "<td style=\"background-image: url(http://t.example/x.png)\">"},
    {"style url with blank", "<div style=\"background:url (http://t.example/x.png)\">"},
    {"style sheet import", "<style>@import \"http://t.example/s.css\";</style>"},
    {"style sheet link", "<link rel=stylesheet href=http://t.example/s.css>"},
    {"script source", "<script src=http://t.example/s.js></script>"},
    {"part reference inside a web address", "<img src=\"http://t.example/cid:logo\">"},
    {"part reference after blanks in the address", "<img src=\"  http://t.example/x cid:logo\">"},
};

class BlockedImages : public testing::TestWithParam<Hostile> {};

TEST_P(BlockedImages, LeaveNothingToLoad)
{
    const std::string html = GetParam().html;
    // The ASSERT guards the table itself, since a row the detector misses would let the next check
    // pass for nothing.
    ASSERT_TRUE(loadsAnything(html));  // the row does show a loader
    EXPECT_FALSE(loadsAnything(SanitiseHtml(html, true, false))) << SanitiseHtml(html, true, false);
}

TEST_P(BlockedImages, AreLeftAloneWhenImagesAreAllowed)
{
    const std::string html = GetParam().html;
    // With images allowed and scripts kept, output equals input even for the script and iframe
    // rows.
    EXPECT_EQ(SanitiseHtml(html, false, false), html);
}

INSTANTIATE_TEST_SUITE_P(Loaders, BlockedImages, testing::ValuesIn(kLoaders), test::NameOfRow());

// A picture that is a part of the message itself ("cid:") reveals nothing
// to anyone: it stays while images are blocked.
TEST(Sanitise, TheMessagesOwnPicturesStayWhileImagesAreBlocked)
{
    // Quoting, case and blanks vary, and the attribute may be background. Each must come back
    // unchanged with images blocked.
    const char* const own[] = {
        "<img src=\"cid:logo@example.com\">",
        "<IMG SRC = 'CID:logo'>",
        "<img src=cid:logo>",
        "<td background=\"cid:bg\">",
    };
    for (const char* html : own)
        EXPECT_EQ(SanitiseHtml(html, true, false), html);
}

TEST(Sanitise, AnchorsOpenInANewWindowAndOtherATagsStayAsTheyAre)
{
    // Only a tag named exactly "a" gets target=_blank, written in lower case and followed by a
    // space and the original text, hence two blanks before href. Closing tags keep their case, and
    // abbr, area and address are left alone.
    EXPECT_EQ(SanitiseHtml("<a href=x>l</a><A>m</A><abbr>n</abbr><area href=y><address>", false, false),
              "<a target=_blank  href=x>l</a><a target=_blank >m</A><abbr>n</abbr><area href=y><address>");
}

TEST(Sanitise, ScriptsRemovedOnlyWhenBlocked)
{
    // Both script blocks go entirely, content included, despite mixed case and CRLF inside them.
    // The surrounding text is simply joined.
    const std::string html = "a<script type=x>alert(1)</script>b<SCRIPT>\r\nx()\r\n</Script>c";
    EXPECT_EQ(SanitiseHtml(html, false, true), "abc");
    EXPECT_EQ(SanitiseHtml(html, false, false), html);
}

TEST(Sanitise, WordsThatMerelyEndLikeAnAttributeAreKept)
{
    // A bare data= would load, but data-x and metadata must not be mistaken for it.
    EXPECT_EQ(SanitiseHtml("<p metadata=1 data-x=2>", true, false), "<p metadata=1 data-x=2>");
}

}  // namespace
}  // namespace brimwell
