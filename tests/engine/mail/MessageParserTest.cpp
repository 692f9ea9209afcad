/*
 * Checks how SetMessageSource turns incoming lines into header properties and a tree of bodies.
 * Parsed can set an OnGetDataStream callback that gives each attachment a string stream keyed by
 * file name, so tests can compare the decoded data. Without that callback the bodies are still
 * made, but no data is delivered. The cases run from header fields and priorities through
 * uuencoded blocks, single-part decoding and charset translation, to a nested multipart message
 * and structures of extreme depth and count.
 */
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

#include <map>

namespace brimwell {
namespace {

// Parses lines, collecting attachment data by file name.
struct Parsed {
    TclMailMessage message;
    std::map<std::string, std::string> attachments;

    explicit Parsed(const Lines& lines, bool receiveAttachments = true)
    {
        // With receiveAttachments false the callback stays unset, which the receiver test depends
        // on.
        if (receiveAttachments)
            message.OnGetDataStream = [this](TclMessageBody&, const std::string& name) {
                return std::make_unique<StringDataStream>(attachments[name]);
            };
        message.SetMessageSource(lines);
    }
    TclMessageBody* body(int i) const { return message.Bodies.Items(i); }
    // dynamic_cast returns nullptr when the body is of another kind, which the tests check before
    // use.
    TclTextBody* text(int i) const { return dynamic_cast<TclTextBody*>(body(i)); }
    TclAttachmentBody* attachment(int i) const { return dynamic_cast<TclAttachmentBody*>(body(i)); }
};

TEST(MessageParser, HeaderProperties)
{
    Parsed p({
        "From: John Smith <john@example.org>",
        "To: a@x.org, b@y.org",
        "Cc: Ann <a@x.org>, \"Bob B\" <b@y.org>",
        "Subject: =?iso-8859-1?Q?Caf=E9?= =?iso-8859-1?Q?cr=E8me?= [list]",
        "Date: Tue, 7 Mar 06 09:05:00 -0500",
        "Message-ID: <abc@x.org>",
        "X-Priority: 1",
        "Reply-To: One <one@x.org>",
        "X-Custom: first",
        "X-Custom: second",
        "  folded",
        "MIME-Version: 1.0",
        "",
        "Body",
    });
    const TclMailMessage& m = p.message;
    EXPECT_EQ(m.From, "\"John Smith\" <john@example.org>");
    // A bare list is split at each comma, and each entry keeps the blank that followed the comma.
    EXPECT_EQ(m.ToList, (Lines{"a@x.org", " b@y.org"})) << "bare entries keep their blank";
    EXPECT_EQ(m.CCList, (Lines{"Ann <a@x.org>", "\"Bob B\" <b@y.org>"}));
    EXPECT_EQ(m.Subject, "Caf\xe9 cr\xe8me [list]");
    EXPECT_EQ(m.MessageID, "<abc@x.org>");
    EXPECT_EQ(m.Priority, mpHigh);
    EXPECT_EQ(m.ReplyTo, "One <one@x.org>");
    // The message has MIME-Version but no Content-Type field, and CharSet and ContentType are left
    // empty.
    EXPECT_EQ(m.MessageFormat, mfMIME);
    EXPECT_EQ(m.CharSet, "") << "no charset parameter replaces the default";
    EXPECT_EQ(m.ContentType, "") << "no Content-Type field";
    // Unknown fields go to ExtraFields in order with duplicates kept, and the fold is joined with
    // one blank.
    EXPECT_EQ(m.ExtraFields, (Lines{"X-Custom: first", "X-Custom: second folded"}));
    const DateTimeParts d = DecodeDateTime(m.Date);
    EXPECT_EQ(d.year, 2006);
    EXPECT_EQ(d.month, 3);
    // 12 counts every line before the blank one, the "  folded" continuation included.
    EXPECT_EQ(m.RawHeaderLines.size(), 12u);
}

TEST(MessageParser, FoldingPriorityAndOneWordNames)
{
    struct Case {
        Lines header;
        TclMessagePriority priority;
    };
    // "1 (Highest)", with its comment, is not read as high. Importance wins over a conflicting
    // X-Priority, and X-MSMail-Priority is matched regardless of case.
    const Case cases[] = {
        {{"X-Priority: 1 (Highest)"}, mpNormal},
        {{"X-Priority: 1"}, mpHigh},
        {{"Importance: low"}, mpLow},
        {{"Importance: High", "X-Priority: 5"}, mpHigh},
        {{"X-MSMail-Priority: LOW"}, mpLow},
    };
    for (const auto& c : cases) {
        Lines lines = c.header;
        // Each header gets a blank line and a one-line body.
        lines.insert(lines.end(), {"", "x"});
        EXPECT_EQ(Parsed(lines).message.Priority, c.priority) << c.header[0];
    }
    Parsed folded({"Subject: Hello", "  World", "From: John <j@x.org>", "", "x"});
    EXPECT_EQ(folded.message.Subject, "Hello World") << "the fold keeps one blank";
    EXPECT_EQ(folded.message.From, "John <j@x.org>");
}

TEST(MessageParser, UuencodedBlockInAPlainMessage)
{
    Parsed p({"From: a@x.org", "Subject: files", "", "Here it comes:", "begin 644 a.txt", "#0V%T", "`",
              "end", "Bye", "  END  "});
    // A begin line in a plain message switches the format to uuencode and splits off an
    // attachment.
    EXPECT_EQ(p.message.MessageFormat, mfUUencode);
    ASSERT_EQ(p.message.Bodies.Count(), 2);
    ASSERT_NE(p.text(0), nullptr);
    // The trailing "  END  " is dropped too, so blanks and upper case still make an end line.
    EXPECT_EQ(p.text(0)->Strings, (Lines{"Here it comes:", "Bye"})) << "an end line belongs to no body";
    ASSERT_NE(p.attachment(1), nullptr);
    EXPECT_EQ(p.attachment(1)->FileName, "a.txt");
    EXPECT_EQ(p.attachment(1)->Encoding, cmUUEncode);
    EXPECT_EQ(p.attachments["a.txt"], "Cat");
}

TEST(MessageParser, UnterminatedUuBlockLandsInTheText)
{
    // Without an end line the encoded line stays in the text and the attachment receives nothing,
    // although its body is still made.
    Parsed p({"Subject: x", "", "begin 600 b.bin", "#0V%T"});
    ASSERT_EQ(p.message.Bodies.Count(), 2);
    EXPECT_EQ(p.text(0)->Strings, Lines{"#0V%T"});
    EXPECT_EQ(p.attachments["b.bin"], "");
}

TEST(MessageParser, SinglePartDecodingAndCharset)
{
    Parsed qp({"Content-Type: text/plain; charset=koi8-r", "Content-Transfer-Encoding: quoted-printable", "",
               "=D0=D2=C9=D7=C5=D4 long=", "line"});
    ASSERT_EQ(qp.message.Bodies.Count(), 1);
    EXPECT_EQ(qp.text(0)->Strings, Lines{"\xef\xf0\xe8\xe2\xe5\xf2 longline"});

    Parsed badBase64({"Content-Type: text/plain", "Content-Transfer-Encoding: base64", "", "SGVs bG8="});
    EXPECT_EQ(badBase64.text(0)->Strings, Lines{"SGVs bG8="}) << "undecodable data keeps its raw text";

    // A body made only of blank lines leaves no body at all.
    Parsed blank({"Subject: nothing", "", "   ", ""});
    EXPECT_EQ(blank.message.Bodies.Count(), 0) << "a text body without text is removed";

    // The file name comes from the name= parameter, and the Base64 data decodes to four bytes.
    Parsed pdf({"Content-Type: application/pdf; name=\"r.pdf\"", "Content-Transfer-Encoding: base64", "",
                "JVBERg=="});
    ASSERT_NE(pdf.attachment(0), nullptr);
    EXPECT_EQ(pdf.attachment(0)->FileName, "r.pdf");
    EXPECT_EQ(pdf.attachments["r.pdf"], "%PDF");
}

// Six top-level parts: a nested alternative, a text part made an attachment by its disposition, a
// part with an empty header, an inline image, an embedded message and an octet-stream with only a
// description. The preamble and epilogue are discarded.
const Lines kMultipart = {
    "From: a@x.org",
    "Content-Type: multipart/mixed; boundary=\"XX\"",
    "",
    "preamble is dropped",
    "--XX",
    "Content-Type: multipart/alternative; boundary=YY",
    "",
    "--YY",
    "Content-Type: text/plain; charset=iso-8859-1",
    "Content-Transfer-Encoding: quoted-printable",
    "",
    "Caf=E9",
    "--YY",
    "Content-Type: text/html",
    "",
    "<p>Caf&eacute;</p>",
    "--YY--",
    "",
    "--XX",
    "Content-Type: text/plain",
    "Content-Disposition: attachment; filename=x.txt",
    "",
    "attached text",
    "--XX",
    "",
    "no content type",
    "--XX",
    "Content-Type: image/png",
    "Content-Disposition: inline; filename=pic.png",
    "Content-ID: <pic@x>",
    "Content-Transfer-Encoding: base64",
    "",
    "iVBORw==",
    "--XX",
    "Content-Type: message/rfc822",
    "",
    "Subject: Inner news",
    "",
    "inner body",
    "--XX",
    "Content-Type: application/octet-stream",
    "Content-Description: notes",
    "",
    "n",
    "--XX--",
    "epilogue is dropped",
};

TEST(MessageParser, MultipartTree)
{
    Parsed p(kMultipart);
    const TclMailMessage& m = p.message;
    EXPECT_EQ(m.Boundary, "XX");
    ASSERT_EQ(m.Bodies.Count(), 6);
    auto* alternative = dynamic_cast<TclMultipartBody*>(p.body(0));
    ASSERT_NE(alternative, nullptr);
    EXPECT_EQ(alternative->Boundary, "YY");
    ASSERT_EQ(alternative->Bodies.Count(), 2);
    auto* plain = dynamic_cast<TclTextBody*>(alternative->Bodies.Items(0));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Strings, Lines{"Caf\xe9"});
    auto* html = dynamic_cast<TclTextBody*>(alternative->Bodies.Items(1));
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->ContentType, "text/html");
    EXPECT_EQ(html->Strings, Lines{"<p>Caf&eacute;</p>"});

    ASSERT_NE(p.attachment(1), nullptr);
    // A text/plain part with an attachment disposition becomes an attachment, not text.
    EXPECT_STREQ(p.body(1)->ClassName(), "TclAttachmentBody");
    EXPECT_EQ(p.attachment(1)->FileName, "x.txt");
    EXPECT_EQ(p.attachments["x.txt"], "attached text");

    ASSERT_NE(p.attachment(2), nullptr);
    // A part with an empty header becomes an attachment with empty type and name.
    EXPECT_EQ(p.attachment(2)->ContentType, "");
    EXPECT_EQ(p.attachment(2)->FileName, "");

    EXPECT_STREQ(p.body(3)->ClassName(), "TclImageBody");
    EXPECT_EQ(p.attachment(3)->FileName, "") << "an image is named by its name= parameter only";
    // The angle brackets are stripped from the Content-ID.
    EXPECT_EQ(p.attachment(3)->ContentID, "pic@x");

    // The embedded message is named from its inner Subject plus ".eml". The octet-stream, which
    // has only a description, gets the description plus ".dat".
    EXPECT_EQ(p.attachment(4)->FileName, "Inner news.eml");
    EXPECT_EQ(p.attachment(5)->FileName, "notes.dat");
}

TEST(MessageParser, AttachmentDataGoesOnlyToAReceiver)
{
    Parsed p(kMultipart, false);
    // All six bodies are made even though no receiver is set.
    EXPECT_EQ(p.message.Bodies.Count(), 6);
    EXPECT_TRUE(p.attachments.empty());
}

TEST(MessageParser, BoundaryThatNeverOccursGivesOneTextBody)
{
    // When the boundary line never appears, every body line goes into one text body.
    Parsed p({"Content-Type: multipart/mixed; boundary=\"nowhere\"", "", "just text", "more"});
    ASSERT_EQ(p.message.Bodies.Count(), 1);
    EXPECT_EQ(p.text(0)->Strings, (Lines{"just text", "more"}));
}

TEST(MessageParser, HostileStructuresStayBounded)
{
    // Nesting far deeper than any real message: kept as text past the limit.
    // (Boundaries end in "z" so that none is the start of another.)
    Lines deep = {"Content-Type: multipart/mixed; boundary=b0z", ""};
    // 200 levels is far above kMaxMimeDepth.
    const int levels = 200;
    for (int i = 0; i < levels; ++i) {
        deep.push_back("--b" + std::to_string(i) + "z");
        deep.push_back("Content-Type: multipart/mixed; boundary=b" + std::to_string(i + 1) + "z");
        deep.push_back("");
    }
    deep.push_back("--b" + std::to_string(levels) + "z");
    deep.push_back("Content-Type: text/plain");
    deep.push_back("");
    deep.push_back("the innermost text");
    Parsed nested(deep);
    int depth = 0;
    const TclMessageBodies* bodies = &nested.message.Bodies;
    // Follows single multipart children down until the tree stops nesting.
    while (bodies->Count() == 1 && dynamic_cast<TclMultipartBody*>(bodies->Items(0))) {
        bodies = &static_cast<TclMultipartBody*>(bodies->Items(0))->Bodies;
        ++depth;
    }
    // The walk stops exactly at the limit, and the lines below it form one text body.
    EXPECT_EQ(depth, TclMailMessage::kMaxMimeDepth);
    ASSERT_EQ(bodies->Count(), 1);
    auto* rest = dynamic_cast<TclTextBody*>(bodies->Items(0));
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->Strings.back(), "the innermost text") << "nothing is lost past the limit";

    // Ten thousand parts that never close.
    Lines flat = {"Content-Type: multipart/mixed; boundary=z", ""};
    for (int i = 0; i < 10000; ++i) {
        flat.push_back("--z");
        flat.push_back("Content-Type: text/plain");
        flat.push_back("");
        flat.push_back("part " + std::to_string(i));
    }
    // Each of the 10000 parts becomes a body, although none of them is closed.
    EXPECT_EQ(Parsed(flat).message.Bodies.Count(), 10000);

    // Headers and parts with no blank line at all.
    Lines headless = {"Content-Type: multipart/mixed; boundary=h", ""};
    for (int i = 0; i < 1000; ++i)
        headless.push_back("--h");
    // 1000 bare boundary lines, with no headers or data, still give 1000 bodies.
    EXPECT_EQ(Parsed(headless).message.Bodies.Count(), 1000);
}

}  // namespace
}  // namespace brimwell
