/*
 * Tests text helpers: Windows-1252 case mapping, conversion between stored Windows-1252 or UTF-8
 * text and UTF-8 for the screen, 32-bit integer parsing, choosing a character set for outgoing
 * text, line-break search, and resolving and creating the data folder. Most checks compare against
 * fixed expected values. FindLineBreak is checked against std::string::find_first_of at every
 * break.
 */
#include "common/DataDir.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brimwell {
namespace {

TEST(Text, AnsiCaseMappingOfWindows1252)
{
    // Bytes above 127 are mapped as well, not only ASCII letters.
    EXPECT_EQ(AnsiLowerCase("ABC xyz \xC0\xD6\xD7\xDE \x8A\x8C\x8E\x9F"),
              "abc xyz \xE0\xF6\xD7\xFE \x9A\x9C\x9E\xFF");
    EXPECT_EQ(AnsiUpperCase("abc \xE0\xF7\xFF"), "ABC \xC0\xF7\x9F");
}

TEST(Text, ConversionsAtTheScreen)
{
    EXPECT_EQ(Cp1252ToUtf8("caf\xe9 \x80 \x81"), "caf\xc3\xa9 \xe2\x82\xac \xc2\x81");
    EXPECT_EQ(DisplayText("caf\xc3\xa9"), "caf\xc3\xa9") << "valid UTF-8 is shown as it is";
    EXPECT_EQ(DisplayText("caf\xe9"), "caf\xc3\xa9");
    EXPECT_EQ(StoredText("caf\xc3\xa9 \xe2\x82\xac"), "caf\xe9 \x80");
    EXPECT_EQ(StoredText("\xe4\xb8\xad"), "\xe4\xb8\xad") << "beyond Windows-1252: kept as UTF-8";
    // Every single byte must survive the trip to UTF-8 and back, including bytes that Windows-1252
    // leaves undefined, such as the one checked above.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(StoredText(Cp1252ToUtf8(byte)), byte) << b;
    }
    EXPECT_FALSE(IsValidUtf8("\xc0\x80"));  // overlong
    EXPECT_FALSE(IsValidUtf8("\xed\xa0\x80"));  // surrogate
}

TEST(Text, ParseInt32)
{
    EXPECT_EQ(ParseInt32("42"), 42);
    EXPECT_EQ(ParseInt32(" -7"), -7);
    EXPECT_EQ(ParseInt32("$FF"), 255);
    EXPECT_EQ(ParseInt32("0x10"), 16);
    // A hex value with the top bit set wraps to a negative int32 instead of failing, unlike the
    // decimal 2147483648 further down.
    EXPECT_EQ(ParseInt32("$80000008"), static_cast<std::int32_t>(0x80000008u));
    EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(ParseInt32("-$80000000"), INT32_MIN);
    EXPECT_EQ(ParseInt32("-$1"), -1);
    // A minus sign before hex negates the wrapped 32-bit value, so $FFFFFFFF, which is -1, becomes
    // 1.
    EXPECT_EQ(ParseInt32("-$FFFFFFFF"), 1);
    EXPECT_FALSE(ParseInt32("2147483648"));
    // A trailing space fails, although a leading space is accepted.
    EXPECT_FALSE(ParseInt32("12 "));
    EXPECT_FALSE(ParseInt32(""));
    EXPECT_FALSE(ParseInt32("-"));
}

TEST(Text, TextToSendChoosesTheCharSetThatHoldsIt)
{
    struct Case {
        std::string stored, charSet, bytes;
    };
    const std::vector<Case> cases = {
        {"plain", "iso-8859-1", "plain"},
        {"caf\xe9", "iso-8859-1", "caf\xe9"},                       // Windows-1252 that Latin-1 holds
        {"\x80 5 \x84x\x93", "utf-8", "\u20ac 5 \u201ex\u201c"},    // only Windows-1252 holds these
        {"caf\u00e9 \u00fc", "iso-8859-1", "caf\xe9 \xfc"},          // UTF-8 that Latin-1 holds
        {"Za\u017c\u00f3\u0142\u0107", "utf-8", "Za\u017c\u00f3\u0142\u0107"},
        {"\U0001F642", "utf-8", "\U0001F642"},
        {"\x81", "iso-8859-1", "\x81"},  // undefined in Windows-1252: the control character of that number
    };
    for (const auto& c : cases) {
        const CharSetText sent = TextToSend(c.stored);
        EXPECT_EQ(sent.charSet, c.charSet) << c.stored;
        EXPECT_EQ(sent.bytes, c.bytes) << c.stored;
    }
}

// Every break found in order, next to find_first_of, around the search
// windows: a CR long before the next LF, breaks at and next to a window's
// edge, lines ended by CR alone over many windows, no break at all.
TEST(FindLineBreak, FindsWhatFindFirstOfFinds)
{
    std::vector<std::string> texts = {"", "abc", "\r", "\n", "a\r\nb", "a\nb\rc\r\r\nd",
                                      std::string(3000, 'x'), std::string(600, 'x') + "\r" + std::string(600, 'y') + "\n"};
    // These positions put a break at or beside an edge of a search window. Each is tried first as
    // LF alone and then as CRLF.
    for (std::size_t at : {510u, 511u, 512u, 513u, 1023u, 1024u}) {
        std::string t(1100, 'x');
        t[at] = '\n';
        texts.push_back(t);
        t[at - 1] = '\r';
        texts.push_back(t);
    }
    std::string crOnly;
    for (int i = 0; i < 400; ++i)
        crOnly += "a line ended by CR alone\r";
    texts.push_back(crOnly + "\n");
    for (const auto& text : texts) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t expected = text.find_first_of("\r\n", from);
            ASSERT_EQ(FindLineBreak(text, from), expected) << text.size() << " from " << from;
            if (expected == std::string::npos)
                break;
            from = expected + 1;
        }
        // Starting one past the end must return npos.
        EXPECT_EQ(FindLineBreak(text, text.size() + 1), std::string::npos);
    }
}

TEST(DataDir, ResolutionOrderAndPrivateCreation)
{
    test::TempDir tmp;
    ::setenv("BRIMWELL_HOME", (tmp / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    // An explicit folder wins over both variables. After it come BRIMWELL_HOME, then XDG_DATA_HOME
    // with brimwell appended, then .local/share/brimwell under HOME.
    EXPECT_EQ(ResolveDataDir(std::string((tmp / "cli").string())), tmp / "cli");
    EXPECT_EQ(ResolveDataDir(std::nullopt), tmp / "home");
    ::unsetenv("BRIMWELL_HOME");
    EXPECT_EQ(ResolveDataDir(std::nullopt), tmp / "xdg" / "brimwell");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", tmp.path().c_str(), 1);
    EXPECT_EQ(ResolveDataDir(std::nullopt), tmp / ".local/share/brimwell");

    const auto dir = tmp / "deep/down/brimwell";
    // EnsureDataDir creates the missing parents, and the final folder gets mode 0700.
    EnsureDataDir(dir);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace brimwell
