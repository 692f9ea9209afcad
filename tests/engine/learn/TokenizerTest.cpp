/*
 * Tests Tokenize and TokenHashes on parsed messages. Collect records each token as "field:word",
 * or as the bare word when the field is empty, so a test can check tokens as strings. The table
 * gives, for each small message, tokens that must appear and tokens that must not. Other tests
 * check the limit on tokens per message, and that hashes come sorted and unique and tell a field
 * from the body.
 */
#include "junk/Classifier.h"
#include "learn/Tokenizer.h"
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace brimwell {
namespace {

class Collect : public TokenSink {
public:
    // An empty field marks body text, so the word is recorded alone.
    void Token(std::string_view field, std::string_view word) override
    {
        all.push_back(field.empty() ? std::string(word) : std::string(field) + ":" + std::string(word));
    }
    std::vector<std::string> all;
};

// Splits the raw text into lines and parses them as a message; ContentText gives the text that
// Tokenize reads.
std::vector<std::string> tokensOf(const std::string& raw)
{
    Lines lines;
    AddTextStr(lines, raw);
    TclMailMessage m;
    m.SetMessageSource(lines);
    Collect c;
    Tokenize(m, ContentText(m), c);
    return c.all;
}

struct Case {
    const char* name;
    std::string raw;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

TEST(Tokenizer, TableOfSmallMessages)
{
    // Ends the headers with a plain-text content type, so the cases differ only in the lines they
    // add.
    const std::string plain = "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
    const std::vector<Case> cases = {
        {"header fields are tagged, addresses kept whole with their domain",
         "From: Sam Spade <Sam@Example.NET>\r\nTo: ann@home.org\r\nSubject: Lunch Friday\r\n" + plain + "see you\r\n",
         {"from:sam", "from:spade", "from:sam@example.net", "from:example.net", "to:ann@home.org", "to:home.org",
          "subject:lunch", "subject:friday", "see", "you"},
         {"lunch", "subject:see"}},
        {"encoded words are decoded before splitting",
         "Subject: =?iso-8859-1?Q?Caf=E9_Offer?=\r\n" + plain + "x\r\n",
         {"subject:caf\xe9", "subject:offer"},
         {"subject:=?iso-8859-1?q?caf=e9_offer?="}},
        {"HTML tags and entities are left out, their words kept",
         "Subject: s\r\nContent-Type: text/html\r\n\r\n<p class=\"big\">Hello&nbsp;<b>World</b> &amp; friends</p>\r\n",
         {"hello", "world", "friends", "type:text/html"},
         {"class", "big", "nbsp", "amp"}},
        {"link hosts, from tags and text, lower-cased",
         "Subject: s\r\nContent-Type: text/html\r\n\r\n<a href=\"http://Shop.Example.COM/buy?x=1\">here</a> or "
         "https://secure.bank.test/login and www.cheap.biz!\r\n",
         {"url:shop.example.com", "url:secure.bank.test", "url:www.cheap.biz", "here"},
         {"href", "url:shop.example.com/buy"}},
        {"8-bit text keeps its bytes; only ASCII is lower-cased",
         "Subject: s\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nGR\xc3\x9c\xc3\x9f" "E and \xc4RGER\r\n",
         {"gr\xc3\x9c\xc3\x9f" "e", "\xc4rger", "and", "charset:utf-8"},
         {}},
        {"3 to 40 bytes; numbers alone are no words; trailing punctuation goes",
         "Subject: s\r\n" + plain + "ab abc 1234567 $100 it's-- " + std::string(40, 'w') + " " + std::string(41, 'z') +
             " end.\r\n",
         {"abc", "$100", "it's", std::string(40, 'w'), "end"},
         {"ab", "1234567", std::string(41, 'z'), "it's--", "end."}},
        {"Received host names, folded lines included, addresses of numbers left out",
         "Received: from mail.spam.biz ([10.1.2.3])\r\n\tby mx.Example.org with ESMTP\r\nSubject: s\r\n" + plain +
             "x\r\n",
         {"received:mail.spam.biz", "received:mx.example.org"},
         {"received:10.1.2.3", "received:esmtp"}},
        {"content types of the message and its parts",
         "Subject: s\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
         "plain words\r\n--b\r\nContent-Type: text/html\r\n\r\n<i>html words</i>\r\n--b--\r\n",
         {"type:multipart/alternative", "type:text/plain", "type:text/html", "plain", "html", "words"},
         {}},
    };
    // Tokens go into a set, so order and repeats do not affect these checks.
    for (const auto& c : cases) {
        const auto tokens = tokensOf(c.raw);
        const std::set<std::string> found(tokens.begin(), tokens.end());
        for (const auto& t : c.present)
            EXPECT_TRUE(found.count(t)) << c.name << ": missing " << t;
        for (const auto& t : c.absent)
            EXPECT_FALSE(found.count(t)) << c.name << ": unexpected " << t;
    }
}

TEST(Tokenizer, AHugeMessageGivesABoundedNumberOfTokens)
{
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "word" + std::to_string(i) + " ";
    const auto tokens = tokensOf("Subject: big\r\nContent-Type: text/plain\r\n\r\n" + body + "\r\n");
    // Twenty thousand distinct words give exactly kMaxTokens tokens, no more.
    EXPECT_EQ(tokens.size(), kMaxTokens);
}

TEST(Tokenizer, HashesAreSortedUniqueAndTellFieldsApart)
{
    Lines lines;
    AddTextStr(lines, "Subject: money money\r\nContent-Type: text/plain\r\n\r\nmoney money money\r\n");
    TclMailMessage m;
    m.SetMessageSource(lines);
    const auto hashes = TokenHashes(m, ContentText(m));
    EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
    // adjacent_find finding no equal neighbours in a sorted list shows there are no repeats.
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
    EXPECT_TRUE(std::binary_search(hashes.begin(), hashes.end(), TokenHash("subject", "money")));
    EXPECT_TRUE(std::binary_search(hashes.begin(), hashes.end(), TokenHash("", "money")));
    EXPECT_NE(TokenHash("subject", "money"), TokenHash("", "money"));
    // The field and the word are hashed apart, so moving the boundary between them changes the
    // hash.
    EXPECT_NE(TokenHash("subject", "money"), TokenHash("subjectm", "oney"));
}

}  // namespace
}  // namespace brimwell
