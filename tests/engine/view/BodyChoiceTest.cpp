/*
 * Builds small MIME messages from text helpers, parses them with TclMailMessage, and checks which
 * of the parsed bodies ChooseTextBody and ChooseHtmlBody pick. Each table row gives the raw
 * message, the trimmed text each view must show, and whether the Text view's choice is HTML.
 * Nesting comes from passing multipart output as a part of another multipart.
 */
#include "view/BodyChoice.h"

#include "common/Text.h"
#include "mail/MailMessage.h"

#include "support/RowName.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// One part: the Content-Type header, the blank line that ends the headers, then the text, with
// CRLF line ends throughout.
std::string part(const char* type, const char* text)
{
    return std::string("Content-Type: ") + type + "\r\n\r\n" + text + "\r\n";
}

// Each part is preceded by its --boundary line, and the whole is closed by --boundary--, so a
// nested multipart passed as a part brings its own boundary lines.
std::string multipart(const char* type, const char* boundary, const std::vector<std::string>& parts)
{
    std::string m = std::string("Content-Type: ") + type + "; boundary=" + boundary + "\r\n\r\n";
    for (const auto& p : parts)
        m += std::string("--") + boundary + "\r\n" + p;
    return m + "--" + boundary + "--\r\n";
}

std::string message(const std::string& body)
{
    return "From: a@example.com\r\nSubject: s\r\nMIME-Version: 1.0\r\n" + body;
}

struct Choice {
    const char* name;
    std::string raw;
    const char* textView;  // the text chosen for the Text view, trimmed
    bool textIsHtml;
    const char* htmlView;  // the HTML view's text, trimmed; "" when it has none
};

// A plain part and an HTML part as alternatives; used alone and also nested two levels deep inside
// a signed message.
const std::string kAlternative = multipart("multipart/alternative", "A",
                                           {part("text/plain", "plain"), part("text/html", "<b>html</b>")});

// The Text view takes the plain alternative in either order and falls back to HTML when there is
// no plain text. The HTML view has text only when some HTML part exists. An attachment as the
// first part of a mixed message gives no text, even though a plain part follows it.
const Choice kChoices[] = {
    {"plain and HTML alternative", message(kAlternative), "plain", false, "<b>html</b>"},
    {"HTML first, then plain", message(multipart("multipart/alternative", "A",
                                                  {part("text/html", "<i>h</i>"), part("text/plain", "p")})),
     "p", true, "<i>h</i>"},
    {"HTML only", message("Content-Type: text/html\r\n\r\n<p>only</p>\r\n"), "<p>only</p>", true, "<p>only</p>"},
    {"plain only", message("Content-Type: text/plain\r\n\r\njust text\r\n"), "just text", false, ""},
    {"attachment first gives no text",
     message(multipart("multipart/mixed", "M",
                       {"Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n\r\n"
                        "JVBERg==\r\n",
                        part("text/plain", "later")})),
     "", false, ""},
    // A list footer after the alternative, all inside a signed message: the
    // footer never replaces the alternative's choice in either view.
    {"signed alternative with a footer after it",
     message(multipart("multipart/signed", "S",
                       {multipart("multipart/mixed", "M", {kAlternative, part("text/plain", "footer")}),
                        part("application/pgp-signature", "sig")})),
     "plain", false, "<b>html</b>"},
    {"related HTML deep inside mixed",
     message(multipart("multipart/mixed", "M",
                       {multipart("multipart/related", "R",
                                  {part("text/html", "<p>deep</p>"),
                                   "Content-Type: image/gif\r\nContent-ID: <i1>\r\n\r\nR0lG\r\n"})})),
     "<p>deep</p>", true, "<p>deep</p>"},
};

class BodyChoiceTable : public testing::TestWithParam<Choice> {};

TEST_P(BodyChoiceTable, ChoosesTheBodyOfEachView)
{
    TclMailMessage m;
    m.SetMessageSource(SplitLines(GetParam().raw));
    const ChosenBody text = ChooseTextBody(m.Bodies);
    EXPECT_EQ(Trim(text.text), GetParam().textView);
    EXPECT_EQ(text.isHtml, GetParam().textIsHtml);
    const ChosenBody html = ChooseHtmlBody(m.Bodies);
    // An empty htmlView in the row stands for "no HTML body", so isHtml is compared with whether
    // that string has a first character, and the text is compared only when there is one.
    EXPECT_EQ(html.isHtml, *GetParam().htmlView != '\0');
    if (html.isHtml) {
        EXPECT_EQ(Trim(html.text), GetParam().htmlView);
    }
}

INSTANTIATE_TEST_SUITE_P(Messages, BodyChoiceTable, testing::ValuesIn(kChoices), test::NameOfRow());

}  // namespace
}  // namespace brimwell
