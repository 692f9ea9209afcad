/*
 * Checks the encoder's choice of transfer encoding, its line-length rules, its Base64,
 * quoted-printable and uuencode output and the matching decoders, then the charset tables.
 * Encoding goes through a TclEncoder instance, whose CharsPerLine and SuppressCrlf fields shape
 * the output. Decoding uses free functions that throw EclEncoderError on bad input. Several tests
 * feed encoder output straight back into the decoder to prove the round trip.
 */
#include "mail/CharSets.h"
#include "mail/Encoder.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(Encoder, GetNeedEncoding)
{
    struct Case {
        const char* name;
        std::string data;
        TclEncodeMethod need;
    };
    // The boundaries are tight: a 76-character line needs nothing, but 77 needs quoted-printable.
    // Three 8-bit bytes of four tip the choice to Base64, while two of four stay quoted-printable.
    // A single TAB or NUL is enough for Base64.
    const Case cases[] = {
        {"plain short lines", "Hello\r\nWorld\r\n", cmNone},
        {"one TAB", "a\tb", cmMIMEBase64},
        {"76-character line", std::string(76, 'a'), cmNone},
        {"77-character line", std::string(77, 'a'), cmMIMEQuotedPrintable},
        {"77 characters then a break", std::string(77, 'a') + "\r\nx", cmMIMEQuotedPrintable},
        {"three 8-bit of four", "a\xe9\xe9\xe9", cmMIMEBase64},
        {"two 8-bit of four", "aa\xe9\xe9", cmMIMEQuotedPrintable},
        {"empty", "", cmNone},
        {"NUL", std::string("a\0b", 3), cmMIMEBase64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TclEncoder::GetNeedEncoding(c.data), c.need) << c.name;
}

TEST(Encoder, FitsSevenBit)
{
    const std::string line998(998, 'a');
    struct Case {
        std::string data;
        bool fits;
    };
    // A line may hold 998 characters before its CRLF, and one more fails. Bare CR or LF, a CR as
    // the last byte, 8-bit bytes and NUL also fail, while TAB and other control bytes pass.
    const std::vector<Case> cases = {
        {"", true},
        {"ASCII\r\nlines\r\n", true},
        {"tab\tand controls \x01", true},
        {line998 + "\r\n" + line998, true},
        {line998 + "a", false},
        {line998 + "a\r\n", false},
        {"lone LF\n", false},
        {"lone CR\rx", false},
        {"CR at the end\r", false},
        {"8-bit \xe9", false},
        {std::string("NUL \0", 5), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitsSevenBit(c.data), c.fits) << c.data.substr(0, 40);
}

TEST(Encoder, CorrectCharsPerLine)
{
    TclEncoder e;
    // Requested Base64 widths come back as multiples of four and never below 76. For example, 77
    // and 79 give 80, 81 also gives 80, and 82 gives 84.
    const std::pair<int, int> base64[] = {{10, 76}, {76, 76}, {77, 80}, {79, 80}, {81, 80}, {82, 84}};
    for (auto [n, expected] : base64) {
        e.CharsPerLine = n;
        EXPECT_EQ(e.GetCorrectCharsPerLine(cmMIMEBase64), expected) << n;
    }
    // Quoted-printable widths are held between 4 and 132. Uuencode asked for 1 gives 3, and no
    // encoding with 0 falls back to 76.
    e.CharsPerLine = 200;
    EXPECT_EQ(e.GetCorrectCharsPerLine(cmMIMEQuotedPrintable), 132);
    e.CharsPerLine = 1;
    EXPECT_EQ(e.GetCorrectCharsPerLine(cmMIMEQuotedPrintable), 4);
    EXPECT_EQ(e.GetCorrectCharsPerLine(cmUUEncode), 3);
    e.CharsPerLine = 0;
    EXPECT_EQ(e.GetCorrectCharsPerLine(cmNone), 76);
}

TEST(Encoder, Base64LinesAndPadding)
{
    TclEncoder e;
    // 57 bytes are 19 groups of three, giving 19 × 4 = 76 characters, which is exactly one line
    // with no break.
    const std::string line57 = e.Encode(std::string(57, 'x'), cmMIMEBase64);
    EXPECT_EQ(line57.size(), 76u);
    EXPECT_EQ(line57.find("\r\n"), std::string::npos);
    // The 58th byte starts a second line, where one leftover byte gives two characters plus two
    // padding signs.
    const std::string line58 = e.Encode(std::string(58, 'x'), cmMIMEBase64);
    EXPECT_EQ(line58.substr(76), "\r\neA==");
    EXPECT_EQ(e.Encode("", cmMIMEBase64), "");
    EXPECT_EQ(e.Encode("ab", cmMIMEBase64), "YWI=");
    // With SuppressCrlf set, 200 bytes become ceil(200 / 3) × 4 = 268 characters on a single line.
    e.SuppressCrlf = true;
    EXPECT_EQ(e.Encode(std::string(200, 'x'), cmMIMEBase64).find("\r\n"), std::string::npos);
}

TEST(Encoder, Base64Decoding)
{
    EXPECT_EQ(DecodeBase64("SGVsbG8="), "Hello");
    EXPECT_EQ(DecodeBase64("SGVs\r\nbG8="), "Hello");
    // A group split across lines is not joined: "SGVsb" gives "Hel" and one
    // more byte from the two values left, then "G8" one byte.
    EXPECT_EQ(DecodeBase64("SGVsbA\r\nbw"), "Hell" "o");
    EXPECT_EQ(DecodeBase64("YQ==YWJj"), "a") << "the first = ends the data";
    EXPECT_EQ(DecodeBase64("Y"), "") << "one value alone makes no byte";
    // A blank inside the data is an error rather than being skipped, and the error text is
    // compared exactly.
    try {
        DecodeBase64("SGVs bG8=");
        FAIL() << "a blank was accepted";
    } catch (const EclEncoderError& e) {
        EXPECT_STREQ(e.what(), "Wrong symbols in source stream.");
    }
    // Every one of the 256 byte values goes through Encode and comes back unchanged from
    // DecodeBase64.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    TclEncoder enc;
    EXPECT_EQ(DecodeBase64(enc.Encode(all, cmMIMEBase64)), all);
}

TEST(Encoder, QuotedPrintableEncoding)
{
    TclEncoder e;
    const std::string letters(100, 'a');
    // 100 letters break into 71 and 29, the first line ending in "=" as a soft break.
    // EncodeString, checked next, keeps them on one line.
    EXPECT_EQ(e.Encode(letters, cmMIMEQuotedPrintable), std::string(71, 'a') + "=\r\n" + std::string(29, 'a'));
    EXPECT_EQ(e.EncodeString(letters, cmMIMEQuotedPrintable), letters) << "string mode: one line";
    struct Case {
        const char* name;
        std::string in, out;
    };
    // "=" and bytes above 127 become "=XX" hex. A CRLF passes as a real break, but a lone CR, a
    // lone LF and a TAB are escaped. A CR at the very end is dropped, and a trailing blank stays
    // as it is.
    const Case cases[] = {
        {"equals and 8-bit", "a=b\xe9", "a=3Db=E9"},
        {"line break kept", "a\r\nb", "a\r\nb"},
        {"lone CR escaped", "a\rb", "a=0Db"},
        {"last CR dropped", "ab\r", "ab"},
        {"lone LF escaped", "a\nb", "a=0Ab"},
        {"TAB escaped", "a\tb", "a=09b"},
        {"trailing blank kept", "a ", "a "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.Encode(c.in, cmMIMEQuotedPrintable), c.out) << c.name;
    // No line longer than 74 characters, soft break included.
    std::string mixed;
    // Every seventh character is 8-bit, so three-character escapes fall at varied places near each
    // line's end.
    for (int i = 0; i < 500; ++i)
        mixed += (i % 7 == 0) ? '\xe9' : 'x';
    std::size_t start = 0;
    const std::string encoded = e.Encode(mixed, cmMIMEQuotedPrintable);
    while (start < encoded.size()) {
        // find returns npos after the last break, and min turns that into the string's end. start
        // then moves past the size, which ends the loop.
        auto end = std::min(encoded.find("\r\n", start), encoded.size());
        EXPECT_LE(end - start, 74u);
        start = end + 2;
    }
    // The soft breaks added while encoding vanish while decoding, giving back the exact input.
    EXPECT_EQ(DecodeQuotedPrintable(encoded), mixed);
}

TEST(Encoder, QuotedPrintableDecoding)
{
    struct Case {
        const char* name;
        std::string in, out;
    };
    // An "=" followed by two non-hex characters stays with them, while "=4Z" drops the digit and
    // gives "=Z". A final "=" writes nothing, and a lone LF becomes CRLF. A soft break takes only
    // the CRLF right after it.
    const Case cases[] = {
        {"soft break joins", "=41=\r\nB", "AB"},
        {"lower-case hex", "=e9", "\xe9"},
        {"not hex: both stay", "=XY", "=XY"},
        {"digit then not: digit dropped", "=4Z", "=Z"},
        {"final = writes nothing", "ab=", "ab"},
        {"breaks kept", "a\r\n\r\nb", "a\r\n\r\nb"},
        {"lone LF is a break", "a\nb", "a\r\nb"},
        {"soft break drops one of two", "a=\r\n\r\nb", "a\r\nb"},
        {"trailing break", "a\r\n", "a\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeQuotedPrintable(c.in), c.out) << c.name;
}

TEST(Encoder, UuencodeRoundTripAndFormat)
{
    TclEncoder e;
    // A uuencoded line's first character is 32 plus its byte count, so "#" marks three bytes. The
    // backtick line carries zero bytes and ends the data.
    const std::string encoded = e.Encode("Cat", cmUUEncode);
    EXPECT_EQ(encoded, "#0V%T\r\n`\r\n");
    std::string data;
    // i * 31 wraps through many different byte values when cast to char.
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>(i * 31));
    const std::string lines = e.Encode(data, cmUUEncode);
    // "Y" is 32 + 57, which shows that full lines carry 57 bytes.
    EXPECT_EQ(lines.substr(0, 1), "Y") << "57 bytes a line";
    EXPECT_EQ(DecodeUU(lines), data);
    // DecodeUU passes over the begin and end lines around the data.
    EXPECT_EQ(DecodeUU("begin 644 cat.txt\r\n#0V%T\r\n`\r\nend\r\n"), "Cat");
    try {
        // 9 is cast into the enum only to reach the encoder's rejection of a method it does not
        // know.
        e.Encode("x", static_cast<TclEncodeMethod>(9));
        FAIL();
    } catch (const EclEncoderError& err) {
        EXPECT_STREQ(err.what(), "Unsupported format.");
    }
}

TEST(CharSets, Tables)
{
    EXPECT_EQ(TclCharSetTranslator::GetSupportedCharSets().size(), 12u);
    // KOI8-R "привет" to Windows-1251, in any spelling of the name.
    const std::string koi8 = "\xd0\xd2\xc9\xd7\xc5\xd4";
    const std::string win = "\xef\xf0\xe8\xe2\xe5\xf2";
    EXPECT_EQ(TclCharSetTranslator::TranslateFrom("KOI8-R", koi8), win);
    EXPECT_EQ(TclCharSetTranslator::TranslateTo("koi8-r", win), koi8);
    EXPECT_EQ(TclCharSetTranslator::TranslateFrom("ibm866", "\x8f\xe0\xa8"), "\xcf\xf0\xe8");  // При
    EXPECT_EQ(TclCharSetTranslator::TranslateFrom("ISO-8859-5", "\xbf\xe0"), "\xcf\xf0");
    EXPECT_EQ(TclCharSetTranslator::TranslateFrom("iso-8859-2", "\xa1\xb6"), "\xa5\x9c");
    EXPECT_EQ(TclCharSetTranslator::TranslateFrom("utf-8", "\xc3\xa9"), "\xc3\xa9") << "no table: unchanged";
    EXPECT_EQ(TclCharSetTranslator::TranslateFrom("x-mac-cyrillic", "\x80\xdf"), "\xc0\xff");
    // Only bytes that a table changes are checked, since unchanged bytes say nothing about the
    // reverse map.
    for (const auto& name : TclCharSetTranslator::GetSupportedCharSets()) {
        for (int i = 0; i < 256; ++i) {
            const std::string byte(1, static_cast<char>(i));
            const std::string moved = TclCharSetTranslator::TranslateFrom(name, byte);
            if (moved != byte) {  // what a table moves, its "to" map moves back
                EXPECT_EQ(TclCharSetTranslator::TranslateTo(name, moved), byte) << name << " " << i;
            }
        }
    }
}

}  // namespace
}  // namespace brimwell
