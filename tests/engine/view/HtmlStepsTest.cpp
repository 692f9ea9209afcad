// Each hand-written step of HtmlToText against the pattern it stands for, on
// tricky inputs and on every HTML part of the real corpus.
#include "view/HtmlSteps.h"

#include "common/Text.h"
#include "junk/Pattern.h"
#include "mail/MailMessage.h"
#include "support/Files.h"
#include "support/HtmlParts.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// Pairs a hand-written step with a function that applies the Pattern-based rule the step must
// reproduce; both take the text and return a changed copy.
struct Step {
    const char* name;
    std::function<std::string(std::string_view)> byHand;
    std::function<std::string(std::string_view)> byPattern;
};

// Builds the pattern side for the steps that replace every match with one fixed text.
std::function<std::string(std::string_view)> replacing(const char* pattern, const char* replacement)
{
    return [=](std::string_view text) { return Pattern::Replace(pattern, text, replacement); };
}

const std::vector<Step>& steps()
{
    // A function-local static, built on the first call and shared by both tests.
    static const std::vector<Step> all = {
        {"DropSourceLineBreaks", HtmlSteps::DropSourceLineBreaks, replacing("(=)?\r\n", "")},
        {"CollapseBlanks", HtmlSteps::CollapseBlanks, replacing(" ( )+", " ")},
        {"MailTagsToAddresses", HtmlSteps::MailTagsToAddresses,
         [](std::string_view text) {
             // Each tag that holds an address is replaced by capture group 1, the address, with a
             // blank on each side; the rest of the tag goes.
             return Pattern::ReplaceEach("<[^>]*?([A-Z0-9._%-]+@[A-Z0-9.-]+\\.[A-Z]{2,4})[^>]*?>", text,
                                         [](std::string& out, const Pattern::Match& m) {
                                             out += ' ';
                                             out += m.group(1);
                                             out += ' ';
                                         });
         }},
        {"BreakTagsToMarkers", HtmlSteps::BreakTagsToMarkers,
         [](std::string_view text) {
             // Two passes in a row: break tags first, then the closing li, td, dd and dt tags,
             // each replaced by the -r-n marker, so the hand-written step must match the result of
             // both passes.
             return Pattern::Replace("</( )*(li|td|dd|dt)( )*?>",
                                     Pattern::Replace("</?( )*br( )*[/]?>", text, "-r-n"), "-r-n");
         }},
        {"BlockTagsToMarkers", HtmlSteps::BlockTagsToMarkers, replacing("<( )*(div|tr|p|ul)[^>]*?>", "-r-n")},
        {"RemoveTags", HtmlSteps::RemoveTags, replacing("<[^>]*?>", "")},
        {"BlanksBetweenMarkers", HtmlSteps::BlanksBetweenMarkers, replacing("-n( )+-r", "-n-r")},
        {"BlanksBeforeMarkers", HtmlSteps::BlanksBeforeMarkers, replacing("( )+-r-n", "-r-n")},
        {"BlanksAfterMarkers", HtmlSteps::BlanksAfterMarkers, replacing("-r-n( )+", "-r-n")},
        {"DropLeadingMarkers", HtmlSteps::DropLeadingMarkers, replacing("^(-r-n)+", "")},
        {"DropTrailingMarkers", HtmlSteps::DropTrailingMarkers, replacing("(-r-n)+$", "")},
    };
    return all;
}

// Inputs that sit on the edges of the patterns: each step meets all of them.
const char* const kTricky[] = {
    "", "x", "=\r\n", "==\r\n\r\n", "a=\r\n=\r\nb", "\r\n\r", "\r\r\n", "=", "a  b   c    ", " ", "  ",
    "<a href=\"mailto:Joe.Bloggs@Mail.Example.COM\">x</a>", "<x a@b.cd>", "<x a@b.c>", "<x @b.cd>",
    "<x a@@b.cd a@b.cd>", "<x a@b.cdefg>", "<x a@b.c-d.ef>", "<x a@-.cd.>", "<x a@b..cd>", "< a@b.cd",
    "<<x a@b.cd>", "<x <y a@b.cd> z>", "<x a@b.cd", "a@b.cd>", "<x>a@b.cd<y>", "<x\r\na@b.cd\r\n>",
    "<x a%b_c@d-e.f.gh>", "<br>", "<BR>", "< br / >", "</br>", "<br//>", "<br x>", "<brr>", "</ li>", "</LI >",
    "<li>", "</td  >", "</dd>", "</dt>", "</ddx>", "<div>", "< div class=x>", "<p>", "<pre>", "<tr>", "<ul>",
    "<u>", "<P", "<p <br>", "<x <p>y>", "a < b", "<>", "<<>>", "-n -r", "-n  -r-n", "-N -R", "-n-r", "-n -n -r",
    "  -r-n", " -R-N", "a -r-n -r-n", "-r-n  ", "-r-n -r-n ", "-r-n", "-r-n-r-nx", "x-r-n-r-n", "x-r-n\nx",
    "-r-n\n-r-nx", "x\n-r-n", "-r--r-n", "-r-n-r-n-r-n", "\n-r-n\n", "-R-n-r-N",
};

TEST(HtmlSteps, EachStepGivesWhatItsPatternGivesOnTrickyInput)
{
    // Every step meets every input, and a failure names both the step and the input.
    for (const Step& step : steps())
        for (const char* input : kTricky)
            EXPECT_EQ(step.byHand(input), step.byPattern(input)) << step.name << " on \"" << input << "\"";
}


TEST(HtmlSteps, EachStepGivesWhatItsPatternGivesOnTheCorpus)
{
    // BRIMWELL_CORPUS_DIR is set at build time; when no folder exists there, the test is skipped
    // instead of failed.
    const fs::path corpus(BRIMWELL_CORPUS_DIR);
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> parts;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".eml")
            continue;
        TclMailMessage message;
        message.SetMessageSource(SplitLines(test::ReadFile(entry.path())));
        test::CollectHtmlParts(message.Bodies, parts);
    }
    // More than 100 HTML parts are required, so a corpus that is nearly empty fails here instead
    // of passing with little checked.
    ASSERT_GT(parts.size(), 100u);
    // The marker steps see text after the tag steps, which raw HTML has few
    // markers of: each part goes in as it is and with markers after its tags.
    const std::size_t count = parts.size();
    // Looping only to the original count keeps the copies from being copied again. Each ">" gains
    // a marker with a blank on each side, the kind of text the marker steps see once the tag steps
    // have run.
    for (std::size_t i = 0; i < count; ++i)
        parts.push_back(ReplaceNoCase(parts[i], ">", "> -r-n "));
    for (const Step& step : steps()) {
        // Differences are counted per step, so a step that is off shows one failure with a count
        // instead of one failure per part.
        std::size_t differ = 0;
        for (const auto& part : parts)
            differ += step.byHand(part) != step.byPattern(part);
        EXPECT_EQ(differ, 0u) << step.name;
    }
}

}  // namespace
}  // namespace brimwell
