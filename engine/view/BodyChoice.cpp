// Both views walk the bodies the same way: each text body met replaces the
// candidate, and an HTML one sets the mark for good. They differ in what ends
// the walk: the Text view stops at a text body while the mark is clear, the
// HTML view once it is set.
#include "view/BodyChoice.h"

#include "common/Text.h"
#include "mail/MailMessage.h"

namespace brimwell {
namespace {

void take(const TclTextBody& body, ChosenBody& chosen)
{
    chosen.text.clear();
    for (const auto& line : body.Strings) {
        chosen.text += line;
        chosen.text += "\r\n";
    }
    chosen.body = &body;
    if (AnsiLowerCase(body.ContentType).find("html") != std::string::npos)
        chosen.isHtml = true;
}

// One body; true when the walk ends here. A stop inside a nested multipart
// ends the walk of every multipart around it too, so the footer after an
// alternative never replaces the alternative's choice.
bool process(const TclMessageBody& body, ChosenBody& chosen, bool wantHtml)
{
    if (const auto* text = dynamic_cast<const TclTextBody*>(&body)) {
        take(*text, chosen);
        return chosen.isHtml == wantHtml;
    }
    if (const auto* multipart = dynamic_cast<const TclMultipartBody*>(&body)) {
        for (const auto& part : multipart->Bodies)
            if (process(*part, chosen, wantHtml))
                return true;
    }
    return false;
}

}  // namespace

ChosenBody ChooseTextBody(const TclMessageBodies& bodies)
{
    ChosenBody chosen;
    for (const auto& body : bodies) {
        process(*body, chosen, false);
        if (!chosen.isHtml)
            break;
    }
    return chosen;
}

ChosenBody ChooseHtmlBody(const TclMessageBodies& bodies)
{
    ChosenBody chosen;
    for (const auto& body : bodies) {
        process(*body, chosen, true);
        if (chosen.isHtml)
            break;
    }
    return chosen;
}

}  // namespace brimwell
