// HTML to plain text as a fixed sequence of replacements. The order is the
// behaviour: line breaks of the source go first, block tags then become the
// marker "-r-n", the markers are tidied, and only then become line breaks.
// Literal steps and the busiest patterns are replaced by hand (HtmlSteps); the
// others go through the shared pattern engine (case-insensitive, multi-line,
// no empty match).
#include "view/HtmlToText.h"

#include "common/Text.h"
#include "junk/Pattern.h"
#include "view/HtmlSteps.h"

namespace brimwell {
namespace {

constexpr const char* kLinkTag = "<a +[\\s\\S]*?href=(3D)?['\"]?([^'\" >]+)['\"]?[^>]*?>";
constexpr const char* kAnyEntity = "&(.{2,6});";

// The named entities the conversion spells out, in their order; every other
// entity is then removed.
std::string spellEntities(std::string text, TextSet set)
{
    struct Literal {
        const char* entity;
        const char* text;
    };
    // The bullet is 0x95 in Windows-1252, U+2022 in UTF-8.
    const char* bullet = set == TextSet::Local ? "\x95 " : "\xE2\x80\xA2 ";
    const Literal literals[] = {
        {"&quot;", "\""},   {"&apos;", "'"},   {"&gt;", ">"},       {"&rsaquo;", ">"},
        {"&lt;", "<"},      {"&lsaquo;", "<"}, {"&amp;", "&"},      {"&#169;", "(c)"},
        {"&copy;", "(c)"},  {"&bull;", bullet}, {"&trade;", "(tm)"}, {"&frasl;", "/"},
        {"&reg;", "(r)"},
    };
    if (text.find('&') == std::string::npos)
        return text;
    for (const Literal& l : literals)
        ReplaceNoCaseInPlace(text, l.entity, l.text);
    return Pattern::Replace(kAnyEntity, text, "");
}

}  // namespace

std::string HtmlToText(std::string_view html, TextSet set)
{
    using namespace HtmlSteps;
    if (html.empty())
        return {};
    // The quoted-printable left-overs, then the source's own line breaks and
    // runs of blanks.
    std::string text = ReplaceNoCase(html, "=20", " ");
    ReplaceNoCaseInPlace(text, "=3D", "=");
    ReplaceNoCaseInPlace(text, "=09", " ");
    text = DropSourceLineBreaks(text);  // a soft break joins without a blank, as a hard one does
    ReplaceNoCaseInPlace(text, "\t", " ");
    text = CollapseBlanks(text);
    for (const char* element : {"<head[\\s\\S]*?</head>", "<style[\\s\\S]*?</style>",
                                "<defang[\\s\\S]*?</defang>", "<script[\\s\\S]*?</script>"})
        text = Pattern::Replace(element, text, "");

    // A tag holding an address (a mail link) leaves the bare address between
    // blanks; an anchor leaves its target on a line of its own.
    text = MailTagsToAddresses(text);
    text = Pattern::ReplaceEach(kLinkTag, text, [](std::string& out, const Pattern::Match& m) {
        out += "-r-n";
        out += m.group(2);
        out += "-r-n";
    });

    // Block tags become markers; every other tag goes.
    text = BreakTagsToMarkers(text);  // line breaks, and the ends of items and cells
    text = BlockTagsToMarkers(text);
    text = RemoveTags(text);
    ReplaceNoCaseInPlace(text, "&nbsp;", " ");

    // The markers tidied: no blanks around them, at most two in a row, none
    // at either end; then they become line breaks.
    text = BlanksBetweenMarkers(text);
    text = BlanksBeforeMarkers(text);
    text = BlanksAfterMarkers(text);
    text = Pattern::Replace("(-r-n){3,}", text, "-r-n-r-n");
    text = DropLeadingMarkers(text);
    text = DropTrailingMarkers(text);
    ReplaceNoCaseInPlace(text, "-r-n", "\r\n");
    return spellEntities(std::move(text), set);
}

std::string TidyViewText(std::string_view text)
{
    std::string tidy = Pattern::Replace("( \r\n|\r\n )", text, "\r\n");
    tidy = Pattern::Replace("(\r\n){3,}", tidy, "\r\n\r\n");
    return Trim(tidy);
}

}  // namespace brimwell
