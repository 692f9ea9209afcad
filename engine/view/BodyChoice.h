#pragma once

#include <string>

namespace brimwell {

class TclMessageBodies;
class TclTextBody;

// The text a view shows and whether it is HTML.
struct ChosenBody {
    std::string text;                  // the body's lines, each ended by CR LF
    bool isHtml = false;               // set once any text body met was HTML
    const TclTextBody* body = nullptr; // the body the text came from
};

// The Text view's body: in a plain and HTML alternative, the plain one; in an
// HTML-only message, the HTML with isHtml set; when the first top-level body
// is not a text (an attachment), no text.
ChosenBody ChooseTextBody(const TclMessageBodies& bodies);

// The HTML view's body: the first HTML text body in order; isHtml is clear
// when there is none, and the Text view without stripping is shown instead.
ChosenBody ChooseHtmlBody(const TclMessageBodies& bodies);

}  // namespace brimwell
