/*
 * Checks header line handling, encoded words, addresses, file-name cleanup and mail dates. Header
 * text is first split into Lines by AddTextStr. GetHeaderFieldList then builds a HeaderFieldIndex
 * over those lines, and each lookup or removal is given the same lines with an index built from
 * them. Encoded words are decoded by DecodeField and built by EncodeField, which can switch to
 * UTF-8 words. The date tests set the process time zone in a fixture, so their results follow
 * fixed local offsets.
 */
#include "common/Text.h"
#include "mail/Addresses.h"
#include "mail/EncodedWords.h"
#include "mail/HeaderLines.h"
#include "mail/MailTime.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brimwell {
namespace {

TEST(HeaderLines, AddTextStrSplitsAtEveryBreak)
{
    Lines lines;
    // CRLF, a lone CR and a lone LF each end a line, so "\n\r" is two breaks that leave an empty
    // line between them. A final break adds no empty line.
    EXPECT_FALSE(AddTextStr(lines, "a\r\nb\rc\nd\n\re\r\n"));
    EXPECT_EQ(lines, (Lines{"a", "b", "c", "d", "", "e"}));
    Lines more{"start"};
    // With true, the first piece joins the last existing line, so "start" and "ed" become
    // "started". This call returns true, while the calls before and after it return false.
    EXPECT_TRUE(AddTextStr(more, "ed\r\ntail", true));
    EXPECT_EQ(more, (Lines{"started", "tail"}));
    Lines none;
    EXPECT_FALSE(AddTextStr(none, ""));
    EXPECT_TRUE(none.empty());
}

TEST(HeaderLines, FieldIndexValuesAndUnfolding)
{
    const Lines header = {"Subject: Hello", "  World", "X-Thing : spaced name", "Received: first",
                          "Received: second", "not a field", "To: a@b.c,", "\tc@d.e", "", "Body: no"};
    HeaderFieldIndex index;
    // The 8 matches the position of the blank line that ends the header, so "Body: no" after it is
    // never indexed.
    EXPECT_EQ(GetHeaderFieldList(0, header, index), 8u);
    // Lookups ignore case, and a continuation line is joined to its field with one blank.
    EXPECT_EQ(GetHeaderFieldValue(header, index, "subject"), "Hello World");
    EXPECT_EQ(GetHeaderFieldValue(header, index, "Received"), "first") << "the first wins";
    EXPECT_EQ(GetHeaderFieldValue(header, index, "x-thing "), "spaced name") << "names are not trimmed";
    EXPECT_EQ(GetHeaderFieldValue(header, index, "To"), "a@b.c, c@d.e");
    EXPECT_EQ(GetHeaderFieldValue(header, index, "Body"), "") << "past the header";
    EXPECT_EQ(GetHeaderFieldValue(header, index, "Missing"), "");
    struct Fold {
        Lines lines;
        std::string value;
    };
    // Blanks around a fold collapse to one, and a whitespace-only line adds nothing. Two encoded
    // words that meet at a fold join with no blank between them.
    const std::vector<Fold> folds = {
        {{"Subject: automated recovery", "\tfrom attacks"}, "automated recovery from attacks"},
        {{"Subject: trailing   ", "   lead", " ", "\tend"}, "trailing lead end"},
        {{"Subject: =?utf-8?Q?a?=", " =?utf-8?Q?b?="}, "=?utf-8?Q?a?==?utf-8?Q?b?="},
        {{"Subject: =?utf-8?Q?a?=", " plain"}, "=?utf-8?Q?a?= plain"},
        {{"Subject: plain", " =?utf-8?Q?b?="}, "plain =?utf-8?Q?b?="},
    };
    for (const auto& f : folds) {
        // The index is rebuilt for each set of lines, since an index only fits the lines it was
        // built from.
        GetHeaderFieldList(0, f.lines, index);
        EXPECT_EQ(GetHeaderFieldValue(f.lines, index, "Subject"), f.value);
    }
    const Lines longLine = {"Subject: " + std::string(1500, 'x')};
    GetHeaderFieldList(0, longLine, index);
    EXPECT_EQ(GetHeaderFieldValue(longLine, index, "Subject").size(), 999u) << "1000 characters, less the blank";
}

TEST(HeaderLines, ValueItems)
{
    struct Case {
        const char* value;
        const char* item;
        const char* result;
    };
    // An empty item returns the value before the first ";". Item names ignore case. Double quotes
    // are stripped, and any ";" or "," inside them is kept. Outer single quotes are stripped, but
    // doubled ones inside remain. A missing item gives an empty string.
    const Case cases[] = {
        {"text/plain; charset=\"iso-8859-1\"", "", "text/plain"},
        {"text/plain; charset=\"iso-8859-1\"", "charset=", "iso-8859-1"},
        {"text/plain; CHARSET=utf-8; format=flowed", "charset=", "utf-8"},
        {"multipart/mixed; boundary=\"a;b,c\"", "boundary=", "a;b,c"},
        {"attachment; filename='it''s.txt'", "filename=", "it''s.txt"},
        {"application/x; filename=\"f.txt\"; name=\"n.txt\"", "name=", "f.txt"},  // not anchored
        {"text/plain", "charset=", ""},
        {"\"text/plain\"", "", "text/plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHeaderFieldValueItem(c.value, c.item), c.result) << c.value << " / " << c.item;
}

TEST(HeaderLines, WritingFields)
{
    Lines lines;
    // A CRLF inside the value becomes a TAB continuation line, and the empty value on the next
    // line writes no field at all.
    AddHeaderField(lines, "To", "a@b.c,\r\nd@e.f");
    AddHeaderField(lines, "Empty", "");
    AddHeaderArrayField(lines, {"text/plain", "charset=\"x\""}, ";", "Content-Type");
    EXPECT_EQ(lines, (Lines{"To: a@b.c,", "\td@e.f", "Content-Type: text/plain;", "\tcharset=\"x\""}));
    lines.emplace_back();
    lines.push_back("body");
    // The new field goes before the blank line, at index 4 after the four header lines. "to"
    // matches the existing To field regardless of case, so the second call adds nothing.
    InsertHeaderFieldIfNeed(lines, "X-Mailer", "Brimwell");
    InsertHeaderFieldIfNeed(lines, "to", "ignored");
    EXPECT_EQ(lines[4], "X-Mailer: Brimwell");
    HeaderFieldIndex index;
    // The index is built after the inserts, because each insertion shifts the line positions an
    // index holds.
    GetHeaderFieldList(0, lines, index);
    // Removing To also removes its TAB continuation, which leaves Content-Type first.
    RemoveHeaderField(lines, index, "To");
    EXPECT_EQ(lines.front(), "Content-Type: text/plain;");
}

TEST(EncodedWords, Decoding)
{
    struct Case {
        const char* name;
        const char* text;
        const char* charSet;
        const char* decoded;
    };
    // Blanks between two encoded words vanish, but blanks before plain text stay. Each word's
    // bytes come out in its own charset, so a UTF-8 word and a Latin-1 word are not brought to one
    // charset. koi8-r becomes the same Windows-1251 bytes as in the CharSets test. A word with an
    // unknown letter stays literal and scanning goes on, while a broken "=?" ends the scan.
    const Case cases[] = {
        {"two Q words with a blank", "=?iso-8859-1?Q?Caf=E9?= =?iso-8859-1?Q?cr=E8me?= [tag]",
         "", "Caf\xe9 cr\xe8me [tag]"},
        {"adjacent words join", "=?iso-8859-1?Q?a?==?iso-8859-1?Q?b?=", "", "ab"},
        {"underscore is a blank", "=?iso-8859-1?q?a_b?=", "", "a b"},
        {"base64", "=?utf-8?B?w6k=?=", "", "\xc3\xa9"},
        {"utf-8 then a latin word stays raw", "=?utf-8?Q?=C3=A9?= =?iso-8859-1?Q?=E9?=", "",
         "\xc3\xa9 \xe9"},
        {"koi8-r translated", "=?koi8-r?B?0NLJ18XU?=", "", "\xef\xf0\xe8\xe2\xe5\xf2"},
        {"unknown letter: literal, scan goes on", "=?x?Z?y?= =?iso-8859-1?Q?ok?=", "", "=?x?Z?y?= ok"},
        {"not well-formed ends the scan", "=?iso-8859-1?Q?a?= and =?broken", "", "a and =?broken"},
        {"bad base64 stays literal", "=?utf-8?B?w 6k?= x", "", "=?utf-8?B?w 6k?= x"},
        {"no word: translated from the message charset", "\xd0\xd2", "koi8-r", "\xef\xf0"},
        {"plain", "Hello", "iso-8859-1", "Hello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeField(c.text, c.charSet), c.decoded) << c.name;
}

TEST(EncodedWords, Encoding)
{
    EXPECT_EQ(EncodeField("Hello", "iso-8859-1", cmNone, 76), "Hello");
    EXPECT_EQ(EncodeField("", "iso-8859-1", cmNone, 76), "");
    // Text with an 8-bit byte becomes one Q word with "_" for each blank, while a TAB alone makes
    // a B word.
    EXPECT_EQ(EncodeField("Caf\xe9 au lait", "iso-8859-1", cmNone, 76), "=?iso-8859-1?Q?Caf=E9_au_lait?=");
    EXPECT_EQ(EncodeField("a\tb", "iso-8859-1", cmNone, 76), "=?iso-8859-1?B?YQli?=");
    EXPECT_EQ(EncodeField("Caf\xe9", "", cmNone, 76), "Caf\xe9") << "no charset: unchanged";
    const std::string longAscii(80, 'a');
    // The 80 plain letters exceed the 76 given, yet they go into a single word of 97 characters
    // rather than being split.
    EXPECT_EQ(EncodeField(longAscii, "iso-8859-1", cmNone, 76), "=?iso-8859-1?Q?" + longAscii + "?=");
    // "?" and "_" are escaped, so that a "?" cannot end the word early and
    // readers do not take the "_" for a blank.
    EXPECT_EQ(EncodeField("Why? \xe9t\xe9_2", "iso-8859-1", cmNone, 76), "=?iso-8859-1?Q?Why=3F_=E9t=E9=5F2?=");
    // Decoding the encoded field gives back "?", "=" and the 8-bit byte exactly.
    EXPECT_EQ(DecodeField(EncodeField("Why?=\xe9", "iso-8859-1", cmNone, 76), ""), "Why?=\xe9");
}

// Text the default charset cannot hold goes as UTF-8 words that each stay
// within 75 characters and end between characters.
TEST(EncodedWords, TextLatin1CannotHoldGoesAsUtf8Words)
{
    // The 0x80 byte makes the whole field switch to UTF-8, where it becomes the three bytes shown.
    // The next line spells the charset in capitals with the same effect, and that shorter text,
    // mostly 8-bit after conversion, comes out as a B word.
    EXPECT_EQ(EncodeField("Preis \x80 5", "iso-8859-1", cmNone, 76), "=?utf-8?Q?Preis_=E2=82=AC_5?=");
    EXPECT_EQ(EncodeField("\x80 5", "ISO-8859-1", cmNone, 76), "=?utf-8?B?4oKsIDU=?=");
    // 40 two-byte characters make 80 bytes of UTF-8, too many for one word of 75 characters, so
    // the field has to split.
    std::string cyrillic;
    for (int i = 0; i < 40; ++i)
        cyrillic += "\u0416";
    // The second text mixes accented letters that Latin-1 lacks with the same Cyrillic run.
    for (const std::string& text : {cyrillic, "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144 " + cyrillic}) {
        const std::string encoded = EncodeField(text, "iso-8859-1", cmNone, 76);
        const Lines words = SplitLines(encoded);
        EXPECT_GT(words.size(), 1u);
        std::string joined;
        // Each word decodes alone to valid UTF-8, which shows that no word ends inside a
        // multi-byte character. The decoded pieces, joined, equal the input.
        for (const auto& w : words) {
            EXPECT_LE(w.size(), 75u) << w;
            const std::string one = DecodeField(w, "");
            EXPECT_TRUE(IsValidUtf8(one)) << w;
            joined += one;
        }
        EXPECT_EQ(joined, text);
    }
}

TEST(Addresses, Parts)
{
    struct Case {
        const char* source;
        bool found;
        const char* name;
        const char* email;
    };
    // The "(comment)" form puts the address in name and the comment in email. A bare address and
    // an unclosed "<" both return false, the latter leaving the whole source in email. Escaped
    // quotes inside a quoted name are unescaped.
    const Case cases[] = {
        {"John Smith <john@x.org>", true, "John Smith", "john@x.org"},
        {"\"Smith, John\" <john@x.org>", true, "Smith, John", "john@x.org"},
        {"'Ann' <a@x.org>", true, "Ann", "a@x.org"},
        {"a@x.org (Ann Other)", true, "a@x.org", "Ann Other"},
        {"plain@x.org", false, "plain@x.org", "plain@x.org"},
        {"Broken <a@x.org", false, "Broken", "Broken <a@x.org"},
        {"\"Es\\\"caped\" <e@x.org>", true, "Es\"caped", "e@x.org"},
    };
    for (const auto& c : cases) {
        std::string name, email;
        EXPECT_EQ(GetEmailAddressParts(c.source, name, email), c.found) << c.source;
        EXPECT_EQ(name, c.name) << c.source;
        EXPECT_EQ(email, c.email) << c.source;
    }
    // A name with a blank is quoted and a one-word name is not. A name equal to the address gives
    // the bare address.
    EXPECT_EQ(GetCompleteEmailAddress("John Smith", "j@x.org"), "\"John Smith\" <j@x.org>");
    EXPECT_EQ(GetCompleteEmailAddress("John", "j@x.org"), "John <j@x.org>");
    EXPECT_EQ(GetCompleteEmailAddress("j@x.org", "j@x.org"), "j@x.org");
    // GetNormName wraps the name in quotes and escapes the parentheses with backslashes.
    EXPECT_EQ(GetNormName("A (B)"), "\"A \\(B\\)\"");
    EXPECT_EQ(DecodeEmail("=?iso-8859-1?Q?J=E9r=F4me?= <j@x.org>", ""), "J\xe9r\xf4me <j@x.org>");
}

TEST(Addresses, Lists)
{
    // "," and ";" both split entries, and empty entries are dropped.
    EXPECT_EQ(StringToEmailList("a@x.org, b@y.org;c@z.org,,"),
              (std::vector<std::string>{"a@x.org", "b@y.org", "c@z.org"}));
    EXPECT_EQ(StringToEmailList("\"Smith, J\" <j@x.org>, k@y.org"),
              (std::vector<std::string>{"\"Smith, J\" <j@x.org>", "k@y.org"}));
    // One apostrophe in a name keeps the comma after it inside the entry.
    EXPECT_EQ(StringToEmailList("O'Brien, Pat <p@x.org>"),
              (std::vector<std::string>{"O'Brien, Pat <p@x.org>"}));
    EXPECT_EQ(EmailListToString({"a@x.org", "b@y.org"}), "a@x.org, b@y.org");
}

TEST(Addresses, NormalizeWin32Path)
{
    // Each of the nine listed signs becomes "_".
    EXPECT_EQ(NormalizeWin32Path("a/b\\c:d*e?f\"g<h>i|j", "_"), "a_b_c_d_e_f_g_h_i_j");
    // The trailing blank is trimmed, but the dot before it is kept.
    EXPECT_EQ(NormalizeWin32Path("report. ", "_"), "report.");
    // Empty, "." and ".." each become the replacement text.
    EXPECT_EQ(NormalizeWin32Path("", "_"), "_");
    EXPECT_EQ(NormalizeWin32Path(".", "_"), "_");
    EXPECT_EQ(NormalizeWin32Path("..", "_"), "_");
    // The slashes are replaced, so the result is one name with no folder parts.
    EXPECT_EQ(NormalizeWin32Path("../../etc/passwd", "_"), ".._.._etc_passwd");
}

// Sets TZ before each test and clears it afterwards through POSIX setenv and tzset, so local-time
// results do not depend on the machine's own zone.
class MailTimeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override
    {
        ::unsetenv("TZ");
        ::tzset();
    }
};

TEST_F(MailTimeTest, Parsing)
{
    struct Case {
        const char* text;
        DateTime local;  // in Berlin
    };
    // As a trace, 09:05 at -0500 is 14:05 UTC, and Berlin's winter offset adds one hour to give
    // 15:05. 10:00 GMT in summer gains two hours and becomes 12:00. 10:00 PM UTC is 22:00, which
    // is midnight of the next day in Berlin. The two-digit years 06 and 15 are read into different
    // centuries.
    const Case cases[] = {
        {"Tue, 7 Mar 06 09:05:00 -0500", EncodeDateTime(2006, 3, 7, 15, 5, 0)},
        {"7 Mar 15 09:05:00 +0000", EncodeDateTime(1915, 3, 7, 10, 5, 0)},
        {"Mon, 13 Jul 2026 10:00:00 +0200", EncodeDateTime(2026, 7, 13, 10, 0, 0)},
        {"13 Jul 2026 10:00:00 GMT", EncodeDateTime(2026, 7, 13, 12, 0, 0)},
        {"13 Jul 2026 10:00:00PM +0000", EncodeDateTime(2026, 7, 14, 0, 0, 0)},
        {"13 Jul 2026 12:30:00AM +0000", EncodeDateTime(2026, 7, 13, 2, 30, 0)},
        {"13 Jul 2026 10:00:00", EncodeDateTime(2026, 7, 13, 2, 0, 0)},  // no blank after the time: 00:00 UTC
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MailTimeToDateTime(c.text), c.local, 1e-6) << c.text;
    // A zero day does not throw; it returns 0.0.
    EXPECT_EQ(MailTimeToDateTime("0 Jan 2026 10:00:00 +0000"), 0.0) << "a zero day gives the zero date";
    // A non-digit day, a day the month lacks and hour 25 each throw EclDateError.
    EXPECT_THROW(MailTimeToDateTime("Tue, x Mar 2006 10:00:00 +0000"), EclDateError);
    EXPECT_THROW(MailTimeToDateTime("31 Feb 2006 10:00:00 +0000"), EclDateError);
    EXPECT_THROW(MailTimeToDateTime("1 Feb 2006 25:00:00 +0000"), EclDateError);
}

TEST_F(MailTimeTest, Writing)
{
    // The offset follows Berlin's winter and summer time, and the hour is not zero-padded.
    EXPECT_EQ(DateTimeToMailTime(EncodeDateTime(2026, 12, 13, 9, 5, 7)), "Sun, 13 Dec 2026 9:05:07 +0100");
    EXPECT_EQ(DateTimeToMailTime(EncodeDateTime(2026, 7, 1, 23, 0, 0)), "Wed, 1 Jul 2026 23:00:00 +0200");
    const DateTime t = EncodeDateTime(2026, 3, 9, 8, 7, 6);
    // Writing a time and reading it back gives the same moment.
    EXPECT_NEAR(MailTimeToDateTime(DateTimeToMailTime(t)), t, 1e-6);
}

}  // namespace
}  // namespace brimwell
