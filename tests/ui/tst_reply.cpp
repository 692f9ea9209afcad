// Replies and forwards from the viewer, sent through a real aiosmtpd and
// read back there with Python's own mail package.

#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include "compose/TfrmWrite.h"
#include "controls/TvxEdit.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <fstream>

using namespace brimwell;
using namespace brimwell::ui;

namespace {

// An HTML-only message with no plain part. The reply test expects its quote to turn &nbsp; into a
// space, the div and <br> into line breaks, the bare link target into a line of its own, and
// &copy; into "(c)". It also expects no tags to reach the sent body.
const std::string kHtmlOnly =
    "From: Shop <news@shop.example>\r\nTo: me@example.org\r\nSubject: Spring sale\r\n"
    "Date: Tue, 3 Mar 2026 10:20:30 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
    "<html><head><title>T</title></head><body><p>Hello&nbsp;there</p><div>Line two<br>Line three</div>\r\n"
    "<a href=page.html>Click</a> &copy; 2007</body></html>\r\n";

// A plain body and two base64 parts. Only the first is marked as an attachment with a filename;
// the second carries just a name in its Content-Type. The forward test still expects both in the
// attachment list and in the received mail, with their base64 text unchanged.
const std::string kWithAttachments =
    "From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Papers\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nThe papers are attached.\r\n"
    "--b1\r\nContent-Type: application/pdf; name=\"terms.pdf\"\r\nContent-Disposition: attachment; filename=\"terms.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJeLjz9MK\r\n"
    "--b1\r\nContent-Type: image/gif; name=\"logo.gif\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\r\n"
    "--b1--\r\n";

// The SMTP server first, so the settings can name its port.
struct SmtpPart {
    // Declared before smtp, so the directory exists when the server is built from its path, and is
    // removed only after the server is destroyed.
    test::TempDir smtpDir;
    std::unique_ptr<test::SmtpServer> smtp =
        std::make_unique<test::SmtpServer>(smtpDir.path(), std::vector<std::string>{});
};

// Bases are constructed in the order they are listed, so SmtpPart's server exists before
// ViewerFixture is built. Whenever the configuration lambda runs, smtp->port() therefore reads a
// running server.
struct Fixture : SmtpPart, test::ViewerFixture {
    Fixture()
        : test::ViewerFixture({}, [this](Configuration& c) {
              // Reply-all is expected to leave this Address out of its recipients, so it must
              // equal the To address of the stored messages.
              c.accounts.Name = "Me";
              c.accounts.Address = "me@example.org";
              c.accounts.Server = "127.0.0.1";
              c.accounts.Port = smtp->port();
          })
    {
    }

    // Dereferences window and frmWrite with no check, so it is called only after a reply, forward
    // or compose has opened the form.
    TfrmWrite& write() { return *window->frmWrite; }

    // What Python's mail package reads in a received message: the subject,
    // the plain body, and each attachment as name=base64.
    QStringList received(int n) const
    {
        // The script joins its fields with NUL characters, so a body holding newlines stays one
        // field. Index 0 is the subject, 1 the plain body, then one "filename=base64" entry per
        // attachment, in the message's order. Message n is read from n.eml in the server's output
        // directory; the first message sent is 1.
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, base64, email, email.policy\n"
                                 "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                                 "out = [str(m['subject']), m.get_body(('plain',)).get_content()]\n"
                                 "for a in m.iter_attachments():\n"
                                 "    out.append(a.get_filename() + '=' + base64.b64encode(a.get_content()).decode())\n"
                                 "sys.stdout.buffer.write('\\x00'.join(out).encode('utf-8'))\n"),
                  QString::fromStdString((smtp->outdir() / (std::to_string(n) + ".eml")).string())});
        py.waitForFinished(10000);
        // If the script fails or prints nothing, splitting an empty string gives a list of one
        // empty string, so the size checks in the tests fail instead of indexing past the end.
        return QString::fromUtf8(py.readAllStandardOutput()).split(QChar(0));
    }
    // What tests/integration/decode_mail.py, Python's mail package, reads
    // in a received message.
    QJsonObject decoded(int n) const
    {
        QProcess py;
        // decode_mail.py is given the same n.eml path and prints JSON.
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(BRIMWELL_INTEGRATION_DIR "/decode_mail.py"),
                  QString::fromStdString((smtp->outdir() / (std::to_string(n) + ".eml")).string())});
        py.waitForFinished(10000);
        // Output that is not valid JSON gives an empty object, whose keys then read as empty
        // strings and arrays.
        return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    }
    std::string envelope(int n) const
    {
        // n.json is the server's record of the envelope for message n. The iterator pair reads the
        // whole file, and a file that cannot be opened yields an empty string.
        std::ifstream json(smtp->outdir() / (std::to_string(n) + ".json"));
        return std::string((std::istreambuf_iterator<char>(json)), {});
    }
};

}  // namespace

class TestReply : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    // config_ is a member, so the directory handed over here lasts as long as the test object,
    // across every test.
    void initTestCase() { test::StartWindowTests(config_); }

    // The reply must open unmodified and lay out its quote in order: three empty lines, the
    // separator, the From, To, Subject and Date headers, a blank line, then the text as plain
    // lines. The cursor sits at position 0, above the quote.
    void replyToAnHtmlOnlyMessageQuotesItsText()
    {
        Fixture f;
        f.store("h", kHtmlOnly);
        f.read("h");
        f.viewer().TBReply->trigger();
        f.settle();
        TfrmWrite& w = f.write();
        QVERIFY(w.isVisible());
        QCOMPARE(w.edtSubject->text(), QStringLiteral("Re: Spring sale"));
        QCOMPARE(w.edtTo->toPlainText(), QStringLiteral("Shop <news@shop.example>"));
        QVERIFY(w.edtCC->toPlainText().isEmpty());
        QCOMPARE(w.StatusText(), QStringLiteral(" Reply message"));
        QVERIFY(!w.Modified());
        const QStringList lines = w.PlusMemo1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 5), (QStringList{"", "", "", "-------------------------- Original Message --------------------------",
                                               "From: Shop <news@shop.example>"}));
        QCOMPARE(lines.mid(5, 2), (QStringList{"To: me@example.org", "Subject: Spring sale"}));
        QVERIFY(lines[7].startsWith(QStringLiteral("Date: ")));
        QCOMPARE(lines.mid(8), (QStringList{"", "Hello there", "Line two", "Line three", "page.html", "Click (c) 2007"}));
        QCOMPARE(w.PlusMemo1->textCursor().position(), 0);

        w.TBSend->trigger();
        f.settle();
        QVERIFY(!w.isVisible());
        const QStringList got = f.received(1);
        QVERIFY(got.size() >= 2);
        QCOMPARE(got[0], QStringLiteral("Re: Spring sale"));
        // Either line ending is accepted, so the check does not depend on how the decoded body
        // ends its lines.
        QVERIFY(got[1].contains(QStringLiteral("Hello there\nLine two")) || got[1].contains(QStringLiteral("Hello there\r\nLine two")));
        QVERIFY(!got[1].contains(QStringLiteral("<p>")));
    }

    // To holds only the sender. CC holds the remaining To and CC addresses, one per line, minus
    // the user's own address. The quoted header still shows the original lists unchanged.
    void replyAllDropsTheUsersOwnAddress()
    {
        Fixture f;
        f.store("r", "From: Ann <ann@example.org>\r\nTo: me@example.org, bob@example.org\r\nCC: carol@example.org\r\n"
                     "Subject: Plans\r\n\r\nShall we?\r\n");
        f.read("r");
        f.viewer().TBReplyAll->trigger();
        f.settle();
        TfrmWrite& w = f.write();
        QCOMPARE(w.edtTo->toPlainText(), QStringLiteral("Ann <ann@example.org>"));
        QCOMPARE(w.edtCC->toPlainText(), QStringLiteral("bob@example.org\ncarol@example.org"));
        QVERIFY(w.PlusMemo1->toPlainText().contains(QStringLiteral("\nTo: me@example.org, bob@example.org\nCC: carol@example.org\n")));
        w.TBSend->trigger();
        f.settle();
        QVERIFY(!w.isVisible());
        const std::string all = f.envelope(1);
        const std::string envelope = all.substr(all.find("\"rcpt_tos\""));  // the recipients, not the sender
        for (const char* to : {"ann@example.org", "bob@example.org", "carol@example.org"})
            QVERIFY2(envelope.find(to) != std::string::npos, to);
        // Searching with the quotes matches the address only as a whole JSON string, not inside a
        // longer address.
        QVERIFY(envelope.find("\"me@example.org\"") == std::string::npos);
    }

    // A forward opens with an empty To and an "Fw:" subject. It lists both original parts as
    // attachments and ends the body with a blank line and the original text. The received mail has
    // four fields: subject, body, then the two attachments in their original order.
    void forwardCarriesTheAttachments()
    {
        Fixture f;
        f.store("a", kWithAttachments);
        f.read("a");
        f.viewer().TBForward->trigger();
        f.settle();
        TfrmWrite& w = f.write();
        QCOMPARE(w.edtSubject->text(), QStringLiteral("Fw: Papers"));
        QVERIFY(w.edtTo->toPlainText().isEmpty());
        QCOMPARE(w.StatusText(), QStringLiteral(" Forward message"));
        QCOMPARE(w.lvAttachments->topLevelItemCount(), 2);
        QVERIFY(!w.lvAttachments->isHidden());
        // trimmed() drops the trailing newline, so endsWith compares only the last text.
        QVERIFY(w.PlusMemo1->toPlainText().trimmed().endsWith(QStringLiteral("\n\nThe papers are attached.")));
        w.edtTo->setPlainText(QStringLiteral("dave@example.org"));
        w.TBSend->trigger();
        f.settle();
        QVERIFY(!w.isVisible());
        const QStringList got = f.received(1);
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[0], QStringLiteral("Fw: Papers"));
        QCOMPARE(got[2], QStringLiteral("terms.pdf=JVBERi0xLjQKJeLjz9MK"));
        QCOMPARE(got[3], QStringLiteral("logo.gif=R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"));
    }

    // A reply and a forward of a message with a PDF and a text file: each
    // attachment goes out with the type its content and name say, and the
    // reply names the message it answers, so the recipient's program can
    // thread it; a forward starts a thread of its own.
    void repliesThreadAndAttachmentsKeepTheirTypes_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("inReplyTo");
        QTest::addColumn<QString>("references");
        // Replies expect In-Reply-To to be the original Message-ID. References must be the
        // original References list followed by that ID: <m1> and <m2> from the header, then <m3>.
        QTest::newRow("Reply") << "TBReply" << "<m3@example.org>" << "<m1@example.org> <m2@example.org> <m3@example.org>";
        QTest::newRow("Reply All") << "TBReplyAll" << "<m3@example.org>"
                                   << "<m1@example.org> <m2@example.org> <m3@example.org>";
        // A forward carries neither header, so both expected values are empty.
        QTest::newRow("Forward") << "TBForward" << "" << "";
    }
    void repliesThreadAndAttachmentsKeepTheirTypes()
    {
        QFETCH(QString, command);
        QFETCH(QString, inReplyTo);
        QFETCH(QString, references);
        Fixture f;
        // The References header is folded onto a second line, CRLF then a space, so the reply must
        // read both IDs from it.
        f.store("t", "From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Terms\r\n"
                     "Message-ID: <m3@example.org>\r\nReferences: <m1@example.org>\r\n <m2@example.org>\r\n"
                     "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                     "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee the terms.\r\n"
                     // Sent by a program that calls everything a stream of bytes.
                     "--b1\r\nContent-Type: application/octet-stream; name=\"terms.pdf\"\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJeLjz9MKMSAwIG9iago8PD4+CmVuZG9iagp0cmFpbGVyCjw8Pj4KJSVFT0YK\r\n"
                     "--b1\r\nContent-Type: application/octet-stream; name=\"notes.txt\"\r\n\r\n"
                     "Bring the signed copy.\r\n--b1--\r\n");
        f.read("t");
        // The command column names the viewer's QAction by its object name.
        f.viewer().findChild<QAction*>(command)->trigger();
        TfrmWrite& w = f.write();
        QVERIFY(w.isVisible());
        QCOMPARE(w.lvAttachments->topLevelItemCount(), 2);
        // Only the forward leaves To empty; the replies already address the sender.
        if (w.edtTo->toPlainText().isEmpty())
            w.edtTo->setPlainText(QStringLiteral("dave@example.org"));
        w.TBSend->trigger();
        f.settle();
        QVERIFY(!w.isVisible());
        const QJsonObject got = f.decoded(1);
        // Python must report no defects in the sent message; if it does, the whole decoded JSON is
        // printed as the failure message.
        QVERIFY2(got[QStringLiteral("defects")].toArray().isEmpty(),
                 qPrintable(QJsonDocument(got).toJson(QJsonDocument::Compact)));
        QStringList types;
        for (const QJsonValue part : got[QStringLiteral("parts")].toArray())
            types << part[QStringLiteral("filename")].toString() + QLatin1Char(' ') + part[QStringLiteral("type")].toString();
        // The body part has no filename, so its entry begins with a space. Both attachments were
        // stored as application/octet-stream, yet they must go out as application/pdf and
        // text/plain.
        QCOMPARE(types, (QStringList{" text/plain", "terms.pdf application/pdf", "notes.txt text/plain"}));
        QCOMPARE(got[QStringLiteral("in_reply_to")].toString(), inReplyTo);
        QCOMPARE(got[QStringLiteral("references")].toString(), references);
        QVERIFY(got[QStringLiteral("message_id")].toString().startsWith(QLatin1Char('<')));

        // A new message after a reply names nothing.
        f.main().TBComposeClick();
        // w still refers to the compose form, which the compose command opens again. The new
        // message must carry no In-Reply-To or References left over from the reply.
        w.edtTo->setPlainText(QStringLiteral("dave@example.org"));
        w.edtSubject->setText(QStringLiteral("Later"));
        w.TBSend->trigger();
        f.settle();
        QVERIFY(!w.isVisible());
        // decoded(2) reads the second message received. A missing key also reads as an empty
        // string here.
        QCOMPARE(f.decoded(2)[QStringLiteral("in_reply_to")].toString(), QString());
        QCOMPARE(f.decoded(2)[QStringLiteral("references")].toString(), QString());
    }
};

QTEST_MAIN(TestReply)
#include "tst_reply.moc"
