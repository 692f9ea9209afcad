#include "view/Reply.h"

#include "mail/HeaderLines.h"
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

void parse(TclMailMessage& m, const std::string& text)
{
    Lines lines;
    AddTextStr(lines, text);
    m.SetMessageSource(lines);
}

const std::string kAlternative =
    "From: Ann <ann@example.org>\r\nTo: me@example.org, bob@example.org\r\nCC: carol@example.org, me@example.org\r\n"
    "Subject: Re: Plans\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=A\r\n\r\n"
    "--A\r\nContent-Type: text/plain\r\n\r\nthe plain one\r\n"
    "--A\r\nContent-Type: text/html\r\n\r\n<p>the <b>html</b> one</p>\r\n--A--\r\n";

TEST(Reply, SubjectPrefixIsAddedEvenWhenPresent)
{
    TclMailMessage m;
    parse(m, kAlternative);
    EXPECT_EQ(PrepareReply(m, ReplyMode::Reply, {}, "d").Subject, "Re: Re: Plans");
    EXPECT_EQ(PrepareReply(m, ReplyMode::Forward, {}, "d").Subject, "Fw: Re: Plans");
    EXPECT_EQ(PrepareReply(m, ReplyMode::Forward, {}, "d").To, "");
    EXPECT_EQ(PrepareReply(m, ReplyMode::Reply, {}, "d").To, "Ann <ann@example.org>");
}

TEST(Reply, ReplyAllDropsEveryLineWithAnOwnAddress)
{
    TclMailMessage m;
    parse(m, kAlternative);
    const ReplyDraft draft = PrepareReply(m, ReplyMode::ReplyAll, {"other@example.net", "me@example.org"}, "d");
    EXPECT_EQ(draft.Cc, (std::vector<std::string>{"bob@example.org", "carol@example.org"}));
    EXPECT_TRUE(PrepareReply(m, ReplyMode::Reply, {"me@example.org"}, "d").Cc.empty());
    // An account without an address drops nothing (it is in every line).
    EXPECT_EQ(PrepareReply(m, ReplyMode::ReplyAll, {""}, "d").Cc.size(), 4u);
}

TEST(Reply, QuotesTheStrippedHtmlAlternativeUnderTheOriginalsHeader)
{
    TclMailMessage m;
    parse(m, kAlternative);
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
    parse(m, "From: a@example.org\r\nTo: me@example.org\r\nSubject: s\r\n\r\nline one\r\n<b>not html</b>\r\n");
    const std::string quote = PrepareReply(m, ReplyMode::Reply, {}, "d").Quote;
    EXPECT_EQ(quote.find("CC: "), std::string::npos);
    EXPECT_NE(quote.find("\n\nline one\n<b>not html</b>"), std::string::npos) << quote;
}

TEST(Reply, TextInItsCharacterSetComesOutAsUtf8)
{
    TclMailMessage m;
    parse(m, "From: a@example.org\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
             "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: 8bit\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n");
    const std::string quote = PrepareReply(m, ReplyMode::Forward, {}, "d").Quote;
    EXPECT_NE(quote.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), std::string::npos) << quote;
}

}  // namespace
}  // namespace brimwell
