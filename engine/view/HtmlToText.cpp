// HTML to plain text as a fixed sequence of replacements. The order is the
// behaviour: line breaks of the source go first, block tags then become the
// marker "-r-n", the markers are tidied, and only then become line breaks.
// Literal steps are replaced directly; the others go through the shared
// pattern engine (case-insensitive, multi-line, no empty match).
#include "view/HtmlToText.h"

#include "common/Text.h"
#include "junk/Pattern.h"

namespace brimwell {
namespace {

struct Step {
    const char* pattern;
    const char* replacement;
};

// Before any tag is looked at: the quoted-printable left-overs and the
// source's own line breaks and runs of blanks go.
constexpr Step kSourceSteps[] = {
    {"(=)?\r\n", ""},  // a soft line break joins without a blank, as a hard one does
    {"\t", " "},
    {" ( )+", " "},
    {"<head[\\s\\S]*?</head>", ""},
    {"<style[\\s\\S]*?</style>", ""},
    {"<defang[\\s\\S]*?</defang>", ""},
    {"<script[\\s\\S]*?</script>", ""},
};

// After the links: block tags become markers, every other tag goes.
constexpr Step kTagSteps[] = {
    {"</?( )*br( )*[/]?>", "-r-n"},
    {"</( )*(li|td|dd|dt)( )*?>", "-r-n"},
    {"<( )*(div|tr|p|ul)[^>]*?>", "-r-n"},
    {"<[^>]*?>", ""},
};

// The markers tidied: no blanks around them, at most two in a row, none at
// either end.
constexpr Step kMarkerSteps[] = {
    {"-n( )+-r", "-n-r"},
    {"( )+-r-n", "-r-n"},
    {"-r-n( )+", "-r-n"},
    {"(-r-n){3,}", "-r-n-r-n"},
    {"^(-r-n)+", ""},
    {"(-r-n)+$", ""},
};

constexpr const char* kMailTag = "<[^>]*?([A-Z0-9._%-]+@[A-Z0-9.-]+\\.[A-Z]{2,4})[^>]*?>";
constexpr const char* kLinkTag = "<a +[\\s\\S]*?href=(3D)?['\"]?([^'\" >]+)['\"]?[^>]*?>";
constexpr const char* kAnyEntity = "&(.{2,6});";

std::string applySteps(std::string text, const auto& steps)
{
    for (const Step& step : steps)
        text = Pattern::Replace(step.pattern, text, step.replacement);
    return text;
}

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
    for (const Literal& l : literals)
        text = ReplaceNoCase(text, l.entity, l.text);
    return Pattern::Replace(kAnyEntity, text, "");
}

}  // namespace

std::string HtmlToText(std::string_view html, TextSet set)
{
    if (html.empty())
        return {};
    std::string text = ReplaceNoCase(html, "=20", " ");
    text = ReplaceNoCase(text, "=3D", "=");
    text = ReplaceNoCase(text, "=09", " ");
    text = applySteps(std::move(text), kSourceSteps);

    // A tag holding an address (a mail link) leaves the bare address between
    // blanks; an anchor leaves its target on a line of its own.
    text = Pattern::ReplaceEach(kMailTag, text, [](std::string& out, const Pattern::Match& m) {
        out += ' ';
        out += m.group(1);
        out += ' ';
    });
    text = Pattern::ReplaceEach(kLinkTag, text, [](std::string& out, const Pattern::Match& m) {
        out += "-r-n";
        out += m.group(2);
        out += "-r-n";
    });
    text = applySteps(std::move(text), kTagSteps);
    text = ReplaceNoCase(text, "&nbsp;", " ");
    text = applySteps(std::move(text), kMarkerSteps);
    text = ReplaceNoCase(text, "-r-n", "\r\n");
    return spellEntities(std::move(text), set);
}

std::string TidyViewText(std::string_view text)
{
    std::string tidy = Pattern::Replace("( \r\n|\r\n )", text, "\r\n");
    tidy = Pattern::Replace("(\r\n){3,}", tidy, "\r\n\r\n");
    return Trim(tidy);
}

}  // namespace brimwell
