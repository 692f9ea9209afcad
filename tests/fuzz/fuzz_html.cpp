// The viewer's HTML conversions on any input: none may crash, and each step
// written out by hand must give exactly what its pattern gives.
#include "junk/Pattern.h"
#include "view/HtmlSteps.h"
#include "view/HtmlToText.h"
#include "view/Sanitise.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace brimwell;

// Aborts on any difference, so the fuzzer records the input as a crash.
void same(const std::string& byHand, const std::string& byPattern)
{
    if (byHand != byPattern)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    // The results are discarded: these calls only need to finish without crashing or hanging.
    HtmlToText(in);
    HtmlToText(in, TextSet::Utf8);
    SanitiseHtml(in, true, true);
    TidyViewText(in);

    using namespace HtmlSteps;
    // Each HtmlSteps function must equal its Pattern counterpart on every input. Here a CRLF is
    // removed together with an '=' just before it.
    same(DropSourceLineBreaks(in), Pattern::Replace("(=)?\r\n", in, ""));
    same(CollapseBlanks(in), Pattern::Replace(" ( )+", in, " "));
    // Each tag holding address-like text is replaced by group 1, the address, with one blank on
    // each side.
    same(MailTagsToAddresses(in),
         Pattern::ReplaceEach("<[^>]*?([A-Z0-9._%-]+@[A-Z0-9.-]+\\.[A-Z]{2,4})[^>]*?>", in,
                              [](std::string& out, const Pattern::Match& m) {
                                  out += ' ';
                                  out += m.group(1);
                                  out += ' ';
                              }));
    // The pattern side nests two replacements. First br tags, opening or closing, become -r-n;
    // then closing li, td, dd and dt tags do the same on that result.
    same(BreakTagsToMarkers(in), Pattern::Replace("</( )*(li|td|dd|dt)( )*?>",
                                                  Pattern::Replace("</?( )*br( )*[/]?>", in, "-r-n"), "-r-n"));
    same(BlockTagsToMarkers(in), Pattern::Replace("<( )*(div|tr|p|ul)[^>]*?>", in, "-r-n"));
    same(RemoveTags(in), Pattern::Replace("<[^>]*?>", in, ""));
    same(BlanksBetweenMarkers(in), Pattern::Replace("-n( )+-r", in, "-n-r"));
    same(BlanksBeforeMarkers(in), Pattern::Replace("( )+-r-n", in, "-r-n"));
    same(BlanksAfterMarkers(in), Pattern::Replace("-r-n( )+", in, "-r-n"));
    // Markers are dropped only at the very start or end, however many there are in a row.
    same(DropLeadingMarkers(in), Pattern::Replace("^(-r-n)+", in, ""));
    same(DropTrailingMarkers(in), Pattern::Replace("(-r-n)+$", in, ""));
    return 0;
}
