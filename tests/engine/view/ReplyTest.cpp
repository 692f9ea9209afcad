/*
 * Checks PrepareReply against parsed messages. Each test builds a TclMailMessage from CRLF text
 * through the parse helper, then reads one field of the returned ReplyDraft for a given ReplyMode,
 * list of own addresses and date text. The shared multipart/alternative message drives the
 * subject, recipient, Cc and quote tests. The threading test builds one message per table row and
 * expects Reply and ReplyAll to agree, while Forward must carry no threading fields at all.
 */
#include "view/Reply.h"

#include "mail/HeaderLines.h"
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Turns the CRLF text into Lines and hands them to the message as its source, so each test sees
// the message as the parser reads it.
void parse(TclMailMessage& m, const std::string& text)
{
    Lines lines;
    AddTextStr(lines, text);
    m.SetMessageSource(lines);
}

// Ann writes to me and bob, with carol and me in copy. The body offers a plain and an HTML
// alternative whose wording differs, so the quote shows which alternative PrepareReply picks.
const std::string kAlternative =
    "From: Ann <ann@example.org>\r\nTo: me@example.org, bob@example.org\r\nCC: carol@example.org, me@example.org\r\n"
    "Subject: Re: Plans\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=A\r\n\r\n"
    "--A\r\nContent-Type: text/plain\r\n\r\nthe plain one\r\n"
    "--A\r\nContent-Type: text/html\r\n\r\n<p>the <b>html</b> one</p>\r\n--A--\r\n";

TEST(Reply, SubjectPrefixIsAddedEvenWhenPresent)
{
    TclMailMessage m;
    parse(m, kAlternative);
    // The original subject already starts with "Re:", yet a second prefix is still added. The last
    // argument is only the date text used in the quote.
    EXPECT_EQ(PrepareReply(m, ReplyMode::Reply, {}, "d").Subject, "Re: Re: Plans");
    EXPECT_EQ(PrepareReply(m, ReplyMode::Forward, {}, "d").Subject, "Fw: Re: Plans");
    // A forward has no recipient yet, while a reply goes to the From line as written, display name
    // included.
    EXPECT_EQ(PrepareReply(m, ReplyMode::Forward, {}, "d").To, "");
    EXPECT_EQ(PrepareReply(m, ReplyMode::Reply, {}, "d").To, "Ann <ann@example.org>");
}

TEST(Reply, ReplyAllDropsEveryLineWithAnOwnAddress)
{
    TclMailMessage m;
    parse(m, kAlternative);
    const ReplyDraft draft = PrepareReply(m, ReplyMode::ReplyAll, {"other@example.net", "me@example.org"}, "d");
    EXPECT_EQ(draft.Cc, (std::vector<std::string>{"bob@example.org", "carol@example.org"}));
    // A plain Reply leaves Cc empty whatever the own addresses are.
    EXPECT_TRUE(PrepareReply(m, ReplyMode::Reply, {"me@example.org"}, "d").Cc.empty());
    // An account without an address drops nothing (it is in every line).
    EXPECT_EQ(PrepareReply(m, ReplyMode::ReplyAll, {""}, "d").Cc.size(), 4u);
}

TEST(Reply, QuotesTheStrippedHtmlAlternativeUnderTheOriginalsHeader)
{
    TclMailMessage m;
    parse(m, kAlternative);
    // The quote opens with a blank line and a banner, then repeats From, To, CC and Subject as
    // written and gives the date passed in. It ends with the HTML alternative stripped of its tags
    // and trailing line break, with lines ending in LF rather than CRLF.
    EXPECT_EQ(PrepareReply(m, ReplyMode::Reply, {}, "3/3/26 10:20").Quote,
              "\n-------------------------- Original Message --------------------------\n"
              "From: Ann <ann@example.org>\n"
              "To: me@example.org, bob@example.org\n"
              "CC: carol@example.org, me@example.org\n"
              "Subject: Re: Plans\n"
              "Date: 3/3/26 10:20\n"
              "\n"
              "the html one");
}

TEST(Reply, PlainOnlyMessageIsQuotedUnchangedWithoutCcLine)
{
    TclMailMessage m;
    // There is no Content-Type, so the body is plain text: its markup must be quoted as typed.
    // With no CC header, no CC line appears.
    parse(m, "From: a@example.org\r\nTo: me@example.org\r\nSubject: s\r\n\r\nline one\r\n<b>not html</b>\r\n");
    const std::string quote = PrepareReply(m, ReplyMode::Reply, {}, "d").Quote;
    EXPECT_EQ(quote.find("CC: "), std::string::npos);
    EXPECT_NE(quote.find("\n\nline one\n<b>not html</b>"), std::string::npos) << quote;
}

TEST(Reply, TextInItsCharacterSetComesOutAsUtf8)
{
    TclMailMessage m;
    // The body bytes are in KOI8-R with 8bit transfer encoding. The quote must hold the same text
    // re-encoded as UTF-8, which is the byte string searched for below.
    parse(m, "From: a@example.org\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
             "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n");
    const std::string quote = PrepareReply(m, ReplyMode::Forward, {}, "d").Quote;
    EXPECT_NE(quote.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), std::string::npos) << quote;
}

// A reply names the message it answers and the thread before it (the
// original's References, else its single In-Reply-To, then its Message-ID),
// so the recipient's program can thread it. A forward starts a new thread.
TEST(Reply, RepliesNameTheMessageTheyAnswer)
{
    // Each row covers several cases: a folded Message-ID, a References comment in parentheses that
    // must be skipped, and In-Reply-To standing in for References only when it names one message.
    // An id without angle brackets, or with a blank inside them, yields nothing.
    struct Case {
        const char* name;
        const char* header;  // the original's threading fields
        const char* inReplyTo;
        std::vector<std::string> references;
    } cases[] = {
        {"first message of a thread", "Message-ID: <m1@example.org>\r\n", "<m1@example.org>", {"<m1@example.org>"}},
        {"references folded over lines, with a comment",
         "Message-ID:\r\n <m3@example.org>\r\nReferences: <m1@example.org> (first)\r\n\t<m2@example.org>\r\n",
         "<m3@example.org>",
         {"<m1@example.org>", "<m2@example.org>", "<m3@example.org>"}},
        {"In-Reply-To stands for missing References", "In-Reply-To: <m1@example.org>\r\nMessage-ID: <m2@example.org>\r\n",
         "<m2@example.org>", {"<m1@example.org>", "<m2@example.org>"}},
        {"In-Reply-To naming two messages is no thread",
         "In-Reply-To: <m1@example.org> <m0@example.org>\r\nMessage-ID: <m2@example.org>\r\n", "<m2@example.org>",
         {"<m2@example.org>"}},
        {"without a Message-ID the thread so far", "References: <m1@example.org>\r\n", "", {"<m1@example.org>"}},
        {"an id that is no id", "Message-ID: m1@example.org\r\n", "", {}},
        {"a blank inside the brackets", "Message-ID: <m1 @example.org>\r\n", "", {}},
    };
    for (const Case& c : cases) {
        TclMailMessage m;
        // Each case gets a fresh message whose header is the row's fields placed between
        // From/Subject and the blank line before the body.
        parse(m, std::string("From: a@example.org\r\nSubject: s\r\n") + c.header + "\r\nbody\r\n");
        for (const ReplyMode mode : {ReplyMode::Reply, ReplyMode::ReplyAll}) {
            const ReplyDraft draft = PrepareReply(m, mode, {}, "d");
            EXPECT_EQ(draft.InReplyTo, c.inReplyTo) << c.name;
            EXPECT_EQ(draft.References, c.references) << c.name;
        }
        // Whatever the original carries, a forward names no earlier message.
        const ReplyDraft forward = PrepareReply(m, ReplyMode::Forward, {}, "d");
        EXPECT_EQ(forward.InReplyTo, "") << c.name;
        EXPECT_TRUE(forward.References.empty()) << c.name;
    }
}

}  // namespace
}  // namespace brimwell
