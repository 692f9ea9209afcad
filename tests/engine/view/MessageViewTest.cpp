/*
 * Checks MessageView, which loads a raw message as lines and gives a text view, an HTML view, a
 * raw view, and attachment records for the files it writes into a TempFolder. Each fixture makes a
 * fresh data folder with Temp/ inside it and gives that folder to the view, so the tests can
 * compare folder listings before and after Load. The cases cover attachment names that point
 * elsewhere, links already in Temp/, names alike, very long names, inline images in HTML, charset
 * conversion, and the header marks of the raw view.
 */
#include "view/MessageView.h"

#include "common/Text.h"
#include "mail/MailMessage.h"
#include "support/Files.h"
#include "support/RowName.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The names of a folder's direct entries, links included, as a sorted set so two listings compare
// with ==.
std::set<std::string> entries(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Members are built in declaration order: data, then tempPath from it, then the folder that
// creates Temp/, then the view that holds it. Reordering them would use a member before it exists.
class MessageViewTest : public testing::Test {
protected:
    TempDir data;
    fs::path tempPath = data / "Temp";
    TempFolder folder{tempPath};
    MessageView view{folder};

    // SplitLines turns the raw text into the list of lines that Load takes.
    void load(const std::string& raw) { view.Load(SplitLines(raw)); }
};

// Builds a mixed message with a plain text part followed by a base64 attachment whose naming
// headers come from the argument, which must end in CRLF itself. The tests expect the attachment
// to read back as "hello".
std::string withAttachment(const std::string& dispositionName)
{
    return "From: a@example.com\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
           "--B\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
           "--B\r\nContent-Type: application/octet-stream\r\n"
           + dispositionName
           + "Content-Transfer-Encoding: base64\r\n\r\naGVsbG8=\r\n--B--\r\n";
}

struct HostileName {
    const char* name;
    const char* headers;   // how the attachment is named
    const char* fileName;  // what it is written as in Temp/
};

// Separators, including the backslash, and the colon become '_'. Leading dots go, so "../x" ends
// as "_x". A bare "." or ".." becomes '_'. With no name, the Content-ID without its angle brackets
// is used, and with neither, unknown.dat.
const HostileName kHostileNames[] = {
    {"parent folder", "Content-Disposition: attachment; filename=\"../x\"\r\n", "_x"},
    {"deeper parent", "Content-Disposition: attachment; filename=\"../../etc/passwd\"\r\n", "_.._etc_passwd"},
    {"absolute path", "Content-Disposition: attachment; filename=\"/tmp/evil\"\r\n", "_tmp_evil"},
    {"separator", "Content-Disposition: attachment; filename=\"a/b\"\r\n", "a_b"},
    {"backslash separator", "Content-Disposition: attachment; filename=\"..\\x\"\r\n", "_x"},
    {"dot", "Content-Disposition: attachment; filename=\".\"\r\n", "_"},
    {"dot dot", "Content-Disposition: attachment; filename=\"..\"\r\n", "_"},
    {"device name with colon", "Content-Disposition: attachment; filename=\"con:\"\r\n", "con_"},
    {"no name and no content id", "", "unknown.dat"},
    {"content id when there is no name", "Content-ID: <part1@example.com>\r\n", "part1@example.com"},
};

class HostileNames : public MessageViewTest, public testing::WithParamInterface<HostileName> {};

TEST_P(HostileNames, StayInsideTheTemporaryFolder)
{
    // The data folder is listed before loading, so the last check can show nothing new appeared
    // beside Temp/.
    const auto before = entries(data.path());
    load(withAttachment(GetParam().headers));
    const auto records = view.Attachments();
    ASSERT_EQ(records.size(), 1u);
    // The record's path is always inside Temp/ under the cleaned name, whatever the header asked
    // for.
    EXPECT_EQ(records[0].FilePath, tempPath / GetParam().fileName);
    EXPECT_EQ(ReadFile(records[0].FilePath), "hello");
    // Temp/ must hold exactly this one file; a second copy or a nested path would show up here.
    EXPECT_EQ(entries(tempPath), std::set<std::string>{GetParam().fileName});
    EXPECT_EQ(entries(data.path()), before);  // nothing written beside Temp/
}

INSTANTIATE_TEST_SUITE_P(Attachments, HostileNames, testing::ValuesIn(kHostileNames), test::NameOfRow());

TEST_F(MessageViewTest, ALinkInTheFolderIsReplacedNotFollowed)
{
    const fs::path outside = data / "outside.txt";
    WriteFile(outside, "precious");
    // A link with the attachment's name, pointing at a file outside Temp/, is in place before the
    // message loads.
    fs::create_symlink(outside, tempPath / "report.txt");
    load(withAttachment("Content-Disposition: attachment; filename=\"report.txt\"\r\n"));
    ASSERT_EQ(view.Attachments().size(), 1u);
    EXPECT_EQ(ReadFile(outside), "precious");
    EXPECT_FALSE(fs::is_symlink(tempPath / "report.txt"));
    EXPECT_EQ(ReadFile(tempPath / "report.txt"), "hello");
    struct stat st {};
    ASSERT_EQ(::stat((tempPath / "report.txt").c_str(), &st), 0);
    // The entry that replaces the link is a plain file with owner read and write only; the 0777
    // mask drops the type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MessageViewTest, AttachmentsNamedAlikeKeepTheirOwnFiles)
{
    const std::string part = "--B\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Disposition: attachment; filename=\"report.txt\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n\r\n";
    // Both parts are named report.txt, and the tests expect their bodies to read back as "first"
    // and "second".
    load("From: a@example.com\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
         "--B\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
         + part + "Zmlyc3Q=\r\n" + part + "c2Vjb25k\r\n--B--\r\n");
    const auto records = view.Attachments();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Name, "report.txt");
    EXPECT_EQ(records[1].Name, "report.txt");
    EXPECT_EQ(records[0].FilePath, tempPath / "report.txt");
    // The records keep the given name, while the second file gets the (2) suffix before its
    // extension.
    EXPECT_EQ(records[1].FilePath, tempPath / "report (2).txt");
    EXPECT_EQ(ReadFile(records[0].FilePath), "first");
    EXPECT_EQ(ReadFile(records[1].FilePath), "second");

    // The next message starts afresh: its attachment takes the plain name.
    load(withAttachment("Content-Disposition: attachment; filename=\"report.txt\"\r\n"));
    ASSERT_EQ(view.Attachments().size(), 1u);
    EXPECT_EQ(view.Attachments()[0].FilePath, tempPath / "report.txt");
}

TEST_F(MessageViewTest, AVeryLongNameIsShortenedNotLost)
{
    const std::string name(300, 'n');
    load(withAttachment("Content-Disposition: attachment; filename=\"" + name + ".pdf\"\r\n"));
    const auto records = view.Attachments();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Name, name + ".pdf");
    // The record keeps the full given name, while the file is cut to the cap and keeps .pdf, as
    // AttachmentFileName does.
    EXPECT_EQ(records[0].FilePath, tempPath / (std::string(kMaxAttachmentNameBytes - 4, 'n') + ".pdf"));
    EXPECT_EQ(ReadFile(records[0].FilePath), "hello");
}

TEST_F(MessageViewTest, AnAttachmentThatCannotBeCreatedIsNotListed)
{
    // A folder of that name cannot be replaced by a file.
    fs::create_directory(tempPath / "busy.bin");
    load(withAttachment("Content-Disposition: attachment; filename=\"busy.bin\"\r\n"));
    // Writing the file fails, so the part is left out of the list; the text view is not affected.
    EXPECT_TRUE(view.Attachments().empty());
    EXPECT_EQ(view.TextView(true), "see attached");
}

TEST(TempFolderTest, RefusesAFolderThatIsALink)
{
    TempDir data;
    fs::create_directory(data / "elsewhere");
    // Temp/ is a link to another folder, and the constructor is expected to throw instead of using
    // the link's target.
    fs::create_symlink(data / "elsewhere", data / "Temp");
    EXPECT_THROW(TempFolder(data / "Temp"), std::runtime_error);
}

TEST(TempFolderTest, EmptyRemovesEveryFileAndLinkButNoTarget)
{
    TempDir data;
    TempFolder folder(data / "Temp");
    WriteFile(data / "target", "kept");
    WriteFile(data / "Temp" / "a.txt", "x");
    fs::create_symlink(data / "target", data / "Temp" / "l");
    // Empty deletes the file and the link itself. The link's target outside stays, and the folder
    // is left with owner-only permissions, 0700.
    folder.Empty();
    EXPECT_TRUE(entries(data / "Temp").empty());
    EXPECT_EQ(ReadFile(data / "target"), "kept");
    EXPECT_EQ(fs::status(data / "Temp").permissions() & fs::perms::all, fs::perms::owner_all);
}

// An HTML part that refers to its image by an upper-case CID, a remote image whose tag spans a
// source line, an abbr tag, a link and a script, followed by the image part named photo.JPG. The
// tests expect that part's base64 body to begin with GIF89a.
const std::string kRelated =
    "From: a@example.com\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=R\r\n\r\n"
    "--R\r\nContent-Type: text/html\r\n\r\n"
    "<p>Hi</p><IMG SRC=\"CID:pic1\"><img\r\n src = 'http://tracker.example/p.gif'><abbr>x</abbr>"
    "<a href=http://example.com/>go</a><script>alert(1)</script>\r\n"
    "--R\r\nContent-Type: image/jpeg; name=\"photo.JPG\"\r\nContent-ID: <pic1>\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nR0lGODlhAQABAAAAACw=\r\n--R--\r\n";

TEST_F(MessageViewTest, InlineGifNamedAsJpegIsShownThroughAGifCopy)
{
    load(kRelated);
    // With both flags false, the remote image and the script stay in the HTML as they were.
    const auto html = view.HtmlView(false, false);
    ASSERT_TRUE(html);
    // The picture is a GIF under a .JPG name, so a copy named photo.gif is written and the CID
    // reference points at that copy, while photo.JPG stays as well.
    const fs::path gif = tempPath / "photo.gif";
    EXPECT_NE(html->find("<IMG SRC=\"" + gif.string() + "\">"), std::string::npos) << *html;
    EXPECT_EQ(ReadFile(gif), ReadFile(tempPath / "photo.JPG"));
    EXPECT_EQ(ReadFile(gif).substr(0, 6), "GIF89a");
    // Images allowed: the remote image is left for the window to load.
    EXPECT_NE(html->find("src = 'http://tracker.example/p.gif'"), std::string::npos);
    EXPECT_NE(html->find("<script>"), std::string::npos);
}

TEST_F(MessageViewTest, BlockedImagesStillShowTheMessagesOwnPictures)
{
    load(kRelated);
    // With both flags true, the remote src is renamed srcx, the script is removed, and the link
    // gains target=_blank. The message's own CID picture still points at its local copy, and tags
    // such as abbr pass through.
    const auto html = view.HtmlView(true, true);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<IMG SRC=\"" + (tempPath / "photo.gif").string() + "\">"), std::string::npos) << *html;
    EXPECT_NE(html->find("<img\r\n srcx= 'http://tracker.example/p.gif'>"), std::string::npos) << *html;
    EXPECT_EQ(html->find("<script"), std::string::npos);
    EXPECT_NE(html->find("<abbr>x</abbr>"), std::string::npos);
    EXPECT_NE(html->find("<a target=_blank  href=http://example.com/>go</a>"), std::string::npos);
}

TEST_F(MessageViewTest, NoHtmlBodyGivesNoHtmlView)
{
    load("From: a@example.com\r\nContent-Type: text/plain\r\n\r\n<b>not html</b>\r\n");
    // A plain body gives no HTML view at all, and the Text view shows its text unchanged even with
    // stripping asked for.
    EXPECT_FALSE(view.HtmlView(true, true));
    EXPECT_EQ(view.TextView(true), "<b>not html</b>");
}

TEST_F(MessageViewTest, TextViewStripsHtmlOnlyWhenAsked)
{
    load("From: a@example.com\r\nContent-Type: text/html\r\n\r\n<p>One</p><p>Two &amp; more</p>\r\n");
    // TextView(false) returns the HTML body unchanged; TextView(true) runs it through the
    // HTML-to-text rules, which also decode &amp;.
    EXPECT_EQ(view.TextView(false), "<p>One</p><p>Two &amp; more</p>");
    EXPECT_EQ(view.TextView(true), "One\r\nTwo & more");
}

TEST_F(MessageViewTest, RawViewDropsTheMailboxSeparatorAndMarksHeaderNames)
{
    // The first line is a mailbox "From " separator, which the raw text drops. Header names are
    // marked only before the blank line, and a folded line or a line with no colon gets no mark.
    // Every line, the last included, ends in CRLF.
    view.Load({"From a@example.com Mon Jan 01 00:00:00 2024", "Subject: hi: there", " folded: line",
               "X-Odd:", "no colon here", "", "Body: not a header"});
    const RawView raw = view.Raw();
    EXPECT_EQ(raw.text, "Subject: hi: there\r\n folded: line\r\nX-Odd:\r\nno colon here\r\n\r\n"
                        "Body: not a header\r\n");
    std::vector<std::string> bold;
    for (const TextSpan& s : raw.boldNames)
        bold.push_back(raw.text.substr(s.offset, s.length));
    EXPECT_EQ(bold, (std::vector<std::string>{"Subject:", "X-Odd:"}));
}

TEST_F(MessageViewTest, RawViewOfAServerMessageKeepsItsFirstLine)
{
    // A first line that is already a header is kept, so the text still starts with it.
    view.Load({"Return-Path: <a@example.com>", "Subject: s", "", "body"});
    EXPECT_EQ(view.Raw().text.substr(0, 12), "Return-Path:");
}

struct Charset {
    const char* name;
    const char* header;
    const char* bytes;  // the body as sent
    const char* shown;  // UTF-8
};

// Each row sends a body in the named charset and expects its UTF-8 form on screen. The last row is
// HTML, so it is also stripped and its bullet given in UTF-8.
const Charset kCharsets[] = {
    {"KOI8_R", "text/plain; charset=koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4\x2C\x20\xCD\xC9\xD2",
     "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440"},
    {"ISO_8859_2", "text/plain; charset=\"ISO-8859-2\"",
     "\x5A\x61\xBF\xF3\xB3\xE6\x20\x67\xEA\xB6\x6C\xB1\x20\x6A\x61\xBC\xF1",
     "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144"},
    {"Shift_JIS", "text/plain; charset=Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67",
     "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"},
    {"UTF_8", "text/plain; charset=utf-8", "\x47\x72\xC3\xBC\xC3\x9F\x65\x2C\x20\x63\x61\x66\xC3\xA9",
     "Gr\u00fc\u00dfe, caf\u00e9"},
    {"Latin_1", "text/plain; charset=iso-8859-1", "caf\xE9 \x80", "caf\u00e9 \u20ac"},
    {"KOI8_R_HTML_stripped", "text/html; charset=koi8-r", "<p>\xF0\xD2\xC9\xD7\xC5\xD4&bull;</p>",
     "\u041f\u0440\u0438\u0432\u0435\u0442\u2022"},
};

class CharsetText : public MessageViewTest, public testing::WithParamInterface<Charset> {};

TEST_P(CharsetText, ReadsCorrectlyOnScreen)
{
    // With Content-Transfer-Encoding 8bit the bytes arrive as sent, so only the charset in the
    // Content-Type decides how they are read.
    load(std::string("From: a@example.com\r\nMIME-Version: 1.0\r\nContent-Type: ") + GetParam().header
         + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + GetParam().bytes + "\r\n");
    EXPECT_EQ(view.TextView(true), GetParam().shown);
}

// Each case is named by its name field; gtest test names may hold only letters, digits and
// underscores, which is why the row names are written that way.
INSTANTIATE_TEST_SUITE_P(Charsets, CharsetText, testing::ValuesIn(kCharsets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageViewTest, ShiftJisMessageOfTheCorpusReads)
{
    const fs::path file = fs::path(BRIMWELL_CORPUS_DIR) / "mime/ruby-mail/multi_charset/japanese_shift_jis.eml";
    if (!fs::exists(file))
        GTEST_SKIP() << "no corpus at " << file;
    load(ReadFile(file));
    const std::string text = view.TextView(true);
    // Each of these five characters takes three bytes in UTF-8, so substr(0, 15) covers exactly
    // the first five.
    EXPECT_EQ(text.substr(0, 15), "\u3042\u3044\u3046\u3048\u304a");
    EXPECT_TRUE(IsValidUtf8(text));
}

}  // namespace
}  // namespace brimwell
