/*
 * Checks how TclMailMessage builds outgoing mail. BuildMessage sets up the bodies from text, HTML,
 * attachment paths and image paths, and header properties are then set on the message. Changed has
 * to be called so that MessageSource or HeaderSource reflects those properties, because the built
 * source is cached until the next Changed. Attachment files are read only when the source is made.
 * Several tests parse the built lines with a second message to check the round trip.
 */
#include "mail/MailMessage.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace brimwell {
namespace {

// Continuation lines begin with a TAB and are skipped. A line without ":" is kept whole, because
// find gives npos and substr then takes everything.
std::vector<std::string> fieldNames(const Lines& header)
{
    std::vector<std::string> names;
    for (const auto& line : header)
        if (!line.empty() && line[0] != '\t')
            names.push_back(line.substr(0, line.find(':')));
    return names;
}

// Changed comes last, so the next MessageSource rebuilds with these values.
void fillHeader(TclMailMessage& m)
{
    m.From = "Ann Smith <ann@example.org>";
    m.ReplyTo = "ann@example.org";
    m.ToList = {"bob@example.org"};
    m.Subject = "Hello";
    m.Changed();
}

TEST(MessageBuilder, TextOnlyHeaderOrder)
{
    TclMailMessage m;
    m.BuildMessage("Hi Bob,\r\nsee you.", "", {}, {});
    fillHeader(m);
    const Lines& source = m.MessageSource();
    const auto blank = std::find(source.begin(), source.end(), std::string());
    const Lines header(source.begin(), blank);
    // There are nine names but ten header lines, because Content-Type's charset sits on a TAB
    // continuation. That extra line shifts the later indexes by one.
    EXPECT_EQ(fieldNames(header),
              (std::vector<std::string>{"From", "Reply-To", "To", "Subject", "Date", "MIME-Version",
                                        "Content-Type", "Content-Transfer-Encoding", "X-Priority"}));
    // A name containing a blank is quoted when written.
    EXPECT_EQ(header[0], "From: \"Ann Smith\" <ann@example.org>");
    EXPECT_EQ(header[6], "Content-Type: text/plain;");
    EXPECT_EQ(header[7], "\tcharset=\"iso-8859-1\"");
    EXPECT_EQ(header[8], "Content-Transfer-Encoding: 7bit");
    EXPECT_EQ(header[9], "X-Priority: 3");
    EXPECT_EQ(Lines(blank + 1, source.end()), (Lines{"Hi Bob,", "see you."}));
}

TEST(MessageBuilder, RecipientsPriorityReceiptAndEncodedSubject)
{
    TclMailMessage m;
    m.BuildMessage("x", "", {}, {});
    m.From = "ann@example.org";
    m.ToList = {"bob@example.org", "Carol C <carol@example.org>"};
    m.Priority = mpHigh;
    m.ReadReceiptTo = "ann@example.org";
    m.Subject = "Caf\xe9 au lait";
    m.Changed();
    const Lines& h = m.HeaderSource();
    // rfind at position 0 only tests whether the line starts with prefix.
    auto at = [&](const std::string& prefix) {
        return std::find_if(h.begin(), h.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    ASSERT_NE(at("To: "), h.end());
    // The two recipients go on two lines, the first ending in a comma.
    EXPECT_EQ(*at("To: "), "To: bob@example.org,");
    EXPECT_EQ(*(at("To: ") + 1), "\t\"Carol C\" <carol@example.org>");
    EXPECT_EQ(*at("Subject: "), "Subject: =?iso-8859-1?Q?Caf=E9_au_lait?=");
    // mpHigh writes both "Importance: High" and "X-Priority: 1".
    EXPECT_EQ(*at("Importance: "), "Importance: High");
    EXPECT_EQ(*at("X-Priority: "), "X-Priority: 1");
    EXPECT_EQ(*at("Disposition-Notification-To: "), "Disposition-Notification-To: ann@example.org");
}

TEST(MessageBuilder, TextWithAttachment)
{
    test::TempDir dir;
    std::string binary;
    for (int i = 0; i < 1000; ++i)
        binary.push_back(static_cast<char>(i * 7));
    test::WriteFile(dir / "data.bin", binary);
    TclMailMessage m;
    // "\xdf" and "e" are separate literals, because "\xdfe" would be read as a single hex escape.
    m.BuildMessage("Gr\xfc\xdf" "e", "", {(dir / "data.bin").string()}, {});
    fillHeader(m);
    const Lines& source = m.MessageSource();
    // The lines are joined with "\n" so that one search can span several lines.
    const std::string all = [&] {
        std::string s;
        for (const auto& l : source)
            s += l + "\n";
        return s;
    }();
    EXPECT_NE(all.find("Content-Type: multipart/mixed;\n\tboundary=\"" + m.Boundary + "\""), std::string::npos) << all;
    EXPECT_NE(all.find("This is a multi-part message in MIME format.\n\n--" + m.Boundary), std::string::npos);
    // In a multipart message the 8-bit text goes out quoted-printable.
    EXPECT_NE(all.find("Content-Transfer-Encoding: quoted-printable\n\nGr=FC=DFe\n"), std::string::npos) << all;
    EXPECT_NE(all.find("Content-Type: application/octet-stream;\n\tname=\"data.bin\"\n"
                       "Content-Transfer-Encoding: base64\nContent-Disposition: attachment;\n\tfilename=\"data.bin\""),
              std::string::npos) << all;
    std::size_t longest = 0;
    bool inAttachment = false;
    // From the attachment's Content-Disposition line on, every non-boundary line counts, so the
    // longest line is a full Base64 line of 76.
    for (const auto& l : source) {
        if (l.rfind("Content-Disposition: attachment", 0) == 0)
            inAttachment = true;
        if (inAttachment && l.rfind("--", 0) != 0)
            longest = std::max(longest, l.size());
    }
    EXPECT_EQ(longest, 76u);
    // The closing boundary, with its trailing "--", is the last line.
    EXPECT_EQ(source.back(), "--" + m.Boundary + "--");
}

TEST(MessageBuilder, MessageSourceIsCachedUntilAChange)
{
    TclMailMessage m;
    m.BuildMessage("x", "", {}, {});
    // MessageSource returns a reference to the stored lines, so this edit changes the cache
    // itself.
    Lines& first = m.MessageSource();
    first.insert(first.begin(), "X-Mailer: test");
    Lines& second = m.MessageSource();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.front(), "X-Mailer: test");
    m.Subject = "changed";
    m.Changed();
    // After Changed, the edited cache is dropped and the lines are rebuilt from the properties.
    EXPECT_NE(m.MessageSource().front(), "X-Mailer: test");
}

// Builds, then parses what was built.
struct RoundTrip {
    TclMailMessage built;
    TclMailMessage parsed;
    // Holds the attachment data by file name, filled by the parsed message's stream callback.
    std::map<std::string, std::string> attachments;

    RoundTrip(const std::string& text, const std::vector<std::string>& files)
    {
        built.BuildMessage(text, "", files, {});
        fillHeader(built);
        built.CCList = {"Dee <dee@example.org>"};
        // The subject pairs an 8-bit letter with 90 more characters, which makes a long encoded
        // subject.
        built.Subject = "Caf\xe9 " + std::string(90, 's');
        built.Changed();
        // The callback captures this, so a RoundTrip has to stay where it was built; a copy would
        // still write into the original's map.
        parsed.OnGetDataStream = [this](TclMessageBody&, const std::string& name) {
            return std::make_unique<StringDataStream>(attachments[name]);
        };
        parsed.SetMessageSource(built.MessageSource());
    }
};

TEST(MessageBuilder, RoundTrips)
{
    test::TempDir dir;
    std::string binary;
    // (i * 131) % 256 spreads the bytes over many different values.
    for (int i = 0; i < 5000; ++i)
        binary.push_back(static_cast<char>((i * 131) % 256));
    test::WriteFile(dir / "photo.jpg", binary);
    test::WriteFile(dir / "notes.txt", "plain notes\r\nsecond line\r\n");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"text only", "Hello Bob,\r\nsee you at 5.", {}},
        {"8-bit text", "Gr\xfc\xdf" "e aus K\xf6ln\r\n\xe9t\xe9", {}},
        {"long lines", std::string(300, 'w') + "\r\n" + std::string(200, 'v'), {}},
        {"attachments", "See the files.\r\nCaf\xe9.", {(dir / "photo.jpg").string(), (dir / "notes.txt").string()}},
        {"long 8-bit lines and an attachment", std::string(200, '\xe9'), {(dir / "notes.txt").string()}},
    };
    for (const auto& c : cases) {
        RoundTrip r(c.text, c.files);
        // fillHeader always sets From, so the parsed From is the quoted form.
        EXPECT_EQ(r.parsed.From, r.built.From.empty() ? "" : "\"Ann Smith\" <ann@example.org>") << c.name;
        EXPECT_EQ(r.parsed.ToList, r.built.ToList) << c.name;
        EXPECT_EQ(r.parsed.CCList, r.built.CCList) << c.name;
        EXPECT_EQ(r.parsed.Subject, r.built.Subject) << c.name;
        EXPECT_NEAR(r.parsed.Date, r.built.Date, 1.0 / 86400) << c.name;
        ASSERT_GE(r.parsed.Bodies.Count(), 1) << c.name;
        auto* text = dynamic_cast<TclTextBody*>(r.parsed.Bodies.Items(0));
        ASSERT_NE(text, nullptr) << c.name;
        Lines expected;
        // The expected lines come from the same splitting that the parser applies to text.
        AddTextStr(expected, c.text);
        // A text-only message that would need encoding is still built with cmNone.
        if (c.files.empty() && TclEncoder::GetNeedEncoding(c.text) != cmNone) {
            // A single-part message goes out unencoded ("7bit"), long lines
            // and 8-bit bytes as they are, and reads back the same.
            EXPECT_EQ(r.built.Encoding, cmNone);
        }
        EXPECT_EQ(text->Strings, expected) << c.name;
        // The expected count is one text body plus one attachment body per file.
        ASSERT_EQ(r.parsed.Bodies.Count(), 1 + static_cast<int>(c.files.size())) << c.name;
        for (const auto& f : c.files) {
            const std::string name = std::filesystem::path(f).filename().string();
            EXPECT_EQ(r.attachments[name], test::ReadFile(f)) << c.name << " " << name;
        }
    }
}

TEST(MessageBuilder, HtmlWithImagesAndAttachmentsMakesTheNestedStructure)
{
    test::TempDir dir;
    test::WriteFile(dir / "logo.png", std::string("\x89PNG\r\n\x1a\n", 8));
    test::WriteFile(dir / "a.txt", "a");
    const std::string logo = (dir / "logo.png").string();
    TclMailMessage m;
    // The arguments are empty plain text, HTML whose img points at the image path, one attachment,
    // and the same path again as an inline image.
    m.BuildMessage("", "<img src=\"" + logo + "\">", {(dir / "a.txt").string()}, {logo});
    EXPECT_EQ(m.ContentType, "multipart/mixed");
    // The expected tree is mixed holding related and the attachment. related holds alternative and
    // the image, and alternative holds the plain part and then the HTML.
    ASSERT_EQ(m.Bodies.Count(), 2);
    auto* related = dynamic_cast<TclMultipartBody*>(m.Bodies.Items(0));
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(related->ContentType, "multipart/related");
    ASSERT_EQ(related->Bodies.Count(), 2);
    auto* alternative = dynamic_cast<TclMultipartBody*>(related->Bodies.Items(0));
    ASSERT_NE(alternative, nullptr);
    EXPECT_EQ(alternative->ContentType, "multipart/alternative") << "a blank plain part is added";
    auto* image = dynamic_cast<TclImageBody*>(related->Bodies.Items(1));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ContentType, "image/png");
    auto* html = dynamic_cast<TclTextBody*>(alternative->Bodies.Items(1));
    ASSERT_NE(html, nullptr);
    // The image path in the HTML is replaced by a cid: reference to the image's Content-ID.
    EXPECT_EQ(html->Strings[0], "<img src=\"cid:" + image->ContentID + "\">");

    TclMailMessage parsed;
    parsed.SetMessageSource(m.MessageSource());
    ASSERT_EQ(parsed.Bodies.Count(), 2);
    auto* parsedRelated = dynamic_cast<TclMultipartBody*>(parsed.Bodies.Items(0));
    ASSERT_NE(parsedRelated, nullptr);
    EXPECT_EQ(parsedRelated->Bodies.Count(), 2);
}

TEST(MessageBuilder, MissingAttachmentFileFailsWhenTheSourceIsRead)
{
    TclMailMessage m;
    // BuildMessage accepts a path that does not exist; the file is read, and the error thrown,
    // only when the source is made.
    m.BuildMessage("x", "", {"/nonexistent/file.bin"}, {});
    EXPECT_THROW(m.MessageSource(), std::runtime_error);
}

}  // namespace
}  // namespace brimwell
