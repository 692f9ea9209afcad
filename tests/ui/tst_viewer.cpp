// The message viewer: opened from the main list (from the archive and from a
// real Dovecot), its navigation, deletion, list commands, the safe HTML view,
// the texts in their character sets, and the header panel's layout.

#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include "app/MessageListModel.h"
#include "archive/ArchiveWindow.h"
#include "compose/TfrmWrite.h"
#include "controls/TvxEdit.h"
#include "dialogs/TfrmTextEdit.h"
#include "view/HtmlBrowser.h"
#include "view/TvxMailPanel.h"

#include <QStatusBar>
#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeView>
#include <QLabel>
#include <QtTest>

#include <algorithm>

using namespace brimwell;
using namespace brimwell::ui;
using brimwell::test::AnswerNextModal;

namespace {

// An HTML message with an inline picture, an attachment and every way a
// page calls home.
const std::string kHtmlMessage =
    "From: Shop <news@shop.example>\r\n"
    "To: me@example.org, Other Person <other@example.org>\r\n"
    "CC: cc1@example.org\r\n"
    "Subject: Spring sale\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<html><head><link rel=stylesheet href=\"http://127.0.0.1:9/s.css\"></head><body>"
    "<p>Hello <b>there</b></p><img src=\"http://127.0.0.1:9/track.png\">"
    "<img src = \"https://127.0.0.1:9/spaced.png\"><table background=\"http://127.0.0.1:9/bg.png\"><tr><td>"
    "cell</td></tr></table><div style=\"background-image:url(http://127.0.0.1:9/css.png)\">x</div>"
    "<img src=\"cid:logo1\"><script>document.write('<img src=http://127.0.0.1:9/js.png>')</script>"
    "</body></html>\r\n"
    "--b1\r\n"
    "Content-Type: image/gif; name=\"logo.gif\"\r\n"
    "Content-ID: <logo1>\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\r\n"
    "--b1\r\n"
    "Content-Type: application/pdf; name=\"terms.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"terms.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--b1--\r\n";

using Fixture = test::ViewerFixture;
using test::PlainMessage;

// Registers a handler for the next modal window. The handler expects that window to be a
// QMessageBox, copies "title: text" into *seen so the test can compare it afterwards, and clicks
// the requested button, which is Ok unless given. It must be called before the action that opens
// the box.
void answerBox(QString* seen, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    AnswerNextModal([seen, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        *seen = box->windowTitle() + QStringLiteral(": ") + box->text();
        box->button(button)->click();
    });
}

// The runs of the text pane's own text set in bold, as "line:column:text"
// (a highlighter's marks are no part of it).
QStringList boldRuns(const QTextDocument& document)
{
    // Each entry is "block:column:text". For a header line "From: Ann", the bold fragment starts
    // at the block's own position, so the result is "0:0:From:".
    QStringList runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Any weight from Bold upwards counts, so ExtraBold and Black fragments are reported
            // too.
            if (fragment.charFormat().fontWeight() >= QFont::Bold)
                runs << QStringLiteral("%1:%2:%3")
                            .arg(block.blockNumber())
                            .arg(fragment.position() - block.position())
                            .arg(fragment.text());
        }
    return runs;
}

}  // namespace

class TestViewer : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        // Points XDG_CONFIG_HOME at a temporary directory that lives as long as the test object,
        // so configuration written under that variable goes there for every test in this class.
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        test::WithoutIconTheme();
    }

    void junkMarkAndAttachmentHavePicturesWithoutATheme()
    {
        Fixture f;
        f.store("a", PlainMessage("Ann <ann@example.org>", "One", "first body"));
        // The third argument 1 stores the message as junk. kHtmlMessage carries attachments, so
        // both status pictures should change for this message.
        f.store("b", kHtmlMessage, 1);  // junk, with an attachment
        // Status panel 4 holds the junk or clean mark and panel 5 the attachment mark. A null
        // image means the panel shows no picture.
        auto picture = [&f](int panel) {
            const QLabel* label = f.viewer().findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(panel));
            return label->pixmap().toImage();
        };
        f.read("a");
        // The test runs without an icon theme, so these pictures must come from the application
        // itself. The clean message's mark is kept to compare with the junk one.
        const QImage clean = picture(4);
        QVERIFY(!clean.isNull());
        QVERIFY(picture(5).isNull());  // no attachment
        f.viewer().close();
        f.read("b");
        const QImage junk = picture(4);
        QVERIFY(!junk.isNull());
        QVERIFY(junk != clean);
        QVERIFY(!picture(5).isNull());
        f.viewer().close();
    }

    void opensTheStoredMessageAndMarksItRead()
    {
        Fixture f;
        f.store("a", PlainMessage("Ann <ann@example.org>", "One", "first body"));
        f.store("b", PlainMessage("Bob <bob@example.org>", "Two", "second body"), 1);
        f.read("b");
        TfrmView& v = f.viewer();
        QVERIFY(v.isVisible());
        // "2 of 2" is the row's place in the main list and the row count.
        QCOMPARE(v.windowTitle(), QStringLiteral("Viewing Message 2 of 2"));
        QCOMPARE(f.text(), QStringLiteral("second body"));
        // Panel 6 names where the message came from, panel 3 the view mode and panel 2 the junk
        // mark.
        QCOMPARE(v.PanelText(6), QStringLiteral("Local"));
        QCOMPARE(v.PanelText(3), QStringLiteral("Text"));
        QCOMPARE(v.PanelText(2), QStringLiteral("Junk"));
        // The status code combines junk and read: 0 is clean and unread, 1 is junk and unread, 2
        // is clean and read, 3 is junk and read. Opening "b" turns 1 into 3, and the unopened "a"
        // stays at 0.
        QCOMPARE(f.statusOf("b"), 3);  // read, still junk
        QCOMPARE(f.statusOf("a"), 0);
        QVERIFY(f.engine().index().Find("b")->IsRead);
        // The engine's ViewerOpen flag follows the window. It is set while the viewer shows and
        // cleared by close().
        QVERIFY(f.engine().flags().ViewerOpen);
        v.close();
        QVERIFY(!f.engine().flags().ViewerOpen);
    }

    // The viewer's status bar says what made the message junk, as the row's
    // tool tip does.
    void statusBarSaysWhatDecidedAJunkMessage()
    {
        Fixture f;
        f.store("b", PlainMessage("Bob <bob@example.org>", "Two", "cheap porn here"), 1);
        // The rows are classified again on the engine's thread so the junk reason, here a spam
        // word, is set on the row before the viewer opens.
        QVERIFY(test::OnEngine(f.window->Host(), [](Engine& e) { e.ClassifyRowsAgain(); }));
        const QString why = f.list().index(f.rowOf("b"), 1).data(Qt::ToolTipRole).toString();
        QVERIFY2(why.startsWith(QStringLiteral("Junk: spam-word")), qPrintable(why));
        QVERIFY2(why.contains(QStringLiteral("found \"porn\"")), qPrintable(why));
        f.read("b");
        TfrmView& v = f.viewer();
        QCOMPARE(v.PanelText(2), QStringLiteral("Junk"));
        // Panel 0 repeats the row's tool tip after a single leading space, and the whole status
        // bar carries the same text as its tool tip.
        QCOMPARE(v.PanelText(0), QStringLiteral(" ") + why);
        QCOMPARE(v.statusBar()->toolTip(), why);
    }

    void navigationStopsAtBothEnds()
    {
        Fixture f;
        for (const char* id : {"m1", "m2", "m3"})
            f.store(id, PlainMessage("x@example.org", id, std::string("body of ") + id));
        f.read("m1");
        TfrmView& v = f.viewer();
        // Previous on the first row and Next on the last row are expected to do nothing. settle()
        // lets any queued work finish before the id is checked.
        v.TBPreviousClick();  // the first row: nothing changes
        f.settle();
        QCOMPARE(v.MessageId(), std::string("m1"));
        v.TBNextClick();
        f.settle();
        QCOMPARE(v.MessageId(), std::string("m2"));
        QCOMPARE(f.text(), QStringLiteral("body of m2"));
        QCOMPARE(v.windowTitle(), QStringLiteral("Viewing Message 2 of 3"));
        v.TBNextClick();
        f.settle();
        v.TBNextClick();  // the last row: nothing changes
        f.settle();
        QCOMPARE(v.MessageId(), std::string("m3"));
        // Moving in the viewer also moves the main list's current row, which is what the next step
        // depends on.
        QCOMPARE(f.main().vxListView1->currentIndex().row(), f.rowOf("m3"));
        v.TBPreviousClick();
        f.settle();
        QCOMPARE(v.MessageId(), std::string("m2"));

        // Without a selection the command says so.
        f.main().vxListView1->clearSelection();
        QString seen;
        answerBox(&seen);
        v.TBNextClick();
        f.settle();
        QCOMPARE(seen, QStringLiteral("View Message: No message is selected!"));
        QCOMPARE(v.MessageId(), std::string("m2"));
    }

    void opensFromTheArchiveAndClosesWithIt()
    {
        Fixture f;
        f.store("a1", PlainMessage("ann@example.org", "One", "first body"));
        f.store("a2", PlainMessage("bob@example.org", "Two", "second body"), 1);
        TfrmArchive* archive = f.main().frmArchive;
        f.main().TBArchiveClick();
        {
            // The archive fills its rows from the engine's thread, so they exist only after
            // settle().
            f.settle();  // the rows come from the engine's thread
            QVERIFY(archive->isVisible());
            auto& list = archive->List();
            int row = -1;
            // Rows are matched by the MessageId column rather than assumed positions, because the
            // archive's order is not fixed here.
            for (int r = 0; r < list.model()->rowCount(); ++r)
                if (list.model()->index(r, ArchiveModel::MessageId).data().toString() == QStringLiteral("a2"))
                    row = r;
            QVERIFY(row >= 0);
            list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            archive->TBReadClick();
            f.settle();
            TfrmView& v = f.viewer();
            QVERIFY(v.isVisible());
            QVERIFY(v.Source()->IsArchive());
            QCOMPARE(v.MessageId(), std::string("a2"));
            QCOMPARE(f.text(), QStringLiteral("second body"));
            QCOMPARE(v.PanelText(2), QStringLiteral("Junk"));
            // Closing the archive with reject() is expected to close a viewer opened from it and
            // to clear ViewerOpen.
            archive->reject();
        }
        QVERIFY(!f.viewer().isVisible());
        QVERIFY(!f.engine().flags().ViewerOpen);
    }

    // Read from the archive, a message is read in the archive's list too,
    // its junk mark unchanged.
    void readingFromTheArchiveMarksItsRowRead()
    {
        Fixture f;
        f.store("clean", PlainMessage("ann@example.org", "One", "first body"), 0);
        f.store("junk", PlainMessage("bob@example.org", "Two", "second body"), 1);
        TfrmArchive* archive = f.main().frmArchive;
        f.main().TBArchiveClick();
        f.settle();
        auto& list = archive->List();
        // Looked up again after the read, because the row's position in the archive may change
        // once its status changes.
        const auto rowOf = [&list](const char* id) {
            for (int r = 0; r < list.model()->rowCount(); ++r)
                if (list.model()->index(r, ArchiveModel::MessageId).data().toString() == QLatin1String(id))
                    return r;
            return -1;
        };
        // Each pair gives the id and the status expected after reading. "clean" goes from 0 to 2
        // and "junk" from 1 to 3; read - 2 is the unread code checked first.
        for (const auto& [id, read] : {std::pair{"clean", 2}, std::pair{"junk", 3}}) {
            const int row = rowOf(id);
            QVERIFY(row >= 0);
            QCOMPARE(list.model()->index(row, 0).data(ArchiveModel::StatusCodeRole).toInt(), read - 2);
            // Unread rows show their subject in bold, and the bold goes once the row is read.
            QVERIFY(list.model()->index(row, ArchiveModel::Subject).data(Qt::FontRole).value<QFont>().bold());
            list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            archive->TBReadClick();
            f.settle();
            QCOMPARE(f.viewer().MessageId(), std::string(id));
            const int after = rowOf(id);
            QCOMPARE(list.model()->index(after, 0).data(ArchiveModel::StatusCodeRole).toInt(), read);
            QVERIFY(!list.model()->index(after, ArchiveModel::Subject).data(Qt::FontRole).value<QFont>().bold());
            // The engine's index must agree with the archive list's status code.
            QCOMPARE(f.engine().index().Find(id)->StatusCode, read);
        }
        archive->reject();
    }

    void textsReadInTheirCharacterSets_data()
    {
        // Each row gives a declared charset, raw body bytes in that charset, and the text the
        // viewer must show.
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("koi8-r") << QByteArray("koi8-r") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4") << QStringLiteral("Привет");
        QTest::newRow("iso-8859-2") << QByteArray("iso-8859-2") << QByteArray("\xA3\xF3\x64\xBC") << QStringLiteral("Łódź");
        QTest::newRow("shift_jis") << QByteArray("shift_jis") << QByteArray("\x93\xFA\x96\x7B") << QStringLiteral("日本");
        QTest::newRow("utf-8") << QByteArray("utf-8") << QByteArray("Gr\xC3\xBC\xC3\x9F\x65") << QStringLiteral("Grüße");
        // An empty charset leaves the Content-Type without a charset parameter. The row name says
        // such bytes are read as windows-1252.
        QTest::newRow("windows-1252 undeclared") << QByteArray("") << QByteArray("caf\xE9") << QStringLiteral("café");
    }
    void textsReadInTheirCharacterSets()
    {
        QFETCH(QByteArray, charset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        Fixture f;
        // std::string's operator+ accepts the string literal on the left here, so the declared
        // type becomes "text/plain; charset=<name>".
        const std::string type = charset.isEmpty() ? "text/plain" : "text/plain; charset=" + charset.toStdString();
        // 8bit transfer encoding passes the bytes through unchanged, so only the charset decides
        // how they are decoded.
        f.store("c", "From: a@example.org\r\nSubject: s\r\nMIME-Version: 1.0\r\nContent-Type: " + type
                         + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + bytes.toStdString() + "\r\n");
        f.read("c");
        QCOMPARE(f.text(), shown);
    }

    // What remote pictures do is tested against a web server in
    // tst_remoteimages; here the page itself and the local files.
    void htmlViewRunsNoScriptAndReadsOnlyTheMessage()
    {
        Fixture f;
        f.store("h", kHtmlMessage);
        f.read("h");
        TfrmView& v = f.viewer();
        // Remote pictures are blocked by default. This test relies on that setting for its zero
        // count of remote loads.
        QVERIFY(f.engine().config().settings.BlockImages);
        v.TBHtml->trigger();
        f.settle();
        QCOMPARE(v.PanelText(3), QStringLiteral("HTML"));
        QVERIFY(v.WebBrowser1->isVisible());
        // The page's text is shown but the script's source text is not, so document.write never
        // ran and was not printed either.
        QVERIFY(v.WebBrowser1->toPlainText().contains(QStringLiteral("Hello there")));
        QVERIFY(!v.WebBrowser1->toPlainText().contains(QStringLiteral("document.write")));
        QCOMPARE(v.WebBrowser1->contextMenuPolicy(), Qt::NoContextMenu);
        v.resize(800, 600);
        // grab() lays out and paints the page, so every image, background and stylesheet it refers
        // to has been requested before the count below is read.
        v.WebBrowser1->viewport()->grab();  // laid out and painted: every resource it wants is asked for now
        QCOMPARE(v.WebBrowser1->RemoteImagesLoading(), 0);
        // An address given directly is refused too, as is a file outside the message.
        QVERIFY(!v.WebBrowser1->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("http://127.0.0.1:9/x.png"))).isValid());
        QVERIFY(!v.WebBrowser1->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(QStringLiteral("/etc/passwd"))).isValid());
        QCOMPARE(v.WebBrowser1->RemoteImagesLoading(), 0);

        // The inline picture is the message's own extracted part.
        bool inlineServed = false;
        // Only the part with a Content-ID is the inline picture. Its extracted file must be
        // served, and its bytes must start with the GIF signature.
        for (const AttachmentRecord& r : v.Attachments())
            if (!r.ContentID.empty())
                inlineServed = v.WebBrowser1->loadResource(QTextDocument::ImageResource,
                                                           QUrl::fromLocalFile(QString::fromStdString(r.FilePath.string())))
                                   .toByteArray()
                                   .startsWith("GIF89a");
        QVERIFY(inlineServed);
    }

    void headerPanelListsTheMessage()
    {
        Fixture f;
        f.store("h", kHtmlMessage);
        // A second message whose only recipients besides To are in BCC. It is read into the same
        // viewer afterwards.
        f.store("bcc", "From: a@example.org\r\nTo: me@example.org\r\nBCC: one@example.org, two@example.org\r\n"
                       "Subject: hidden\r\n\r\nbody\r\n");
        f.read("h");
        TvxMailPanel* panel = f.viewer().vxMailPanel1;
        QStringList entries;
        // The Kind numbers in the expected list are 0 for the sender, 2 for To, 3 for CC, 4 for
        // BCC and 5 for attachments. The display name with a space is expected back in quotes.
        for (const TAddrItem& item : panel->Items)
            entries << QString::number(item.Kind) + QLatin1Char(' ') + item.Text;
        QCOMPARE(entries, (QStringList{"0 Shop <news@shop.example>", "2 me@example.org",
                                       "2 \"Other Person\" <other@example.org>", "3 cc1@example.org", "5 logo.gif",
                                       "5 terms.pdf"}));
        QCOMPARE(panel->SubjectText, QStringLiteral("Spring sale"));
        // Both the inline picture and the PDF count as attachments, and both appear as kind-5
        // entries.
        QCOMPARE(f.viewer().Attachments().size(), std::size_t(2));
        // Reading another message replaces the panel's entries rather than adding to them, so the
        // list is rebuilt from scratch.
        f.read("bcc");
        entries.clear();
        for (const TAddrItem& item : panel->Items)
            entries << QString::number(item.Kind) + QLatin1Char(' ') + item.Text;
        QCOMPARE(entries, (QStringList{"0 a@example.org", "2 me@example.org", "4 one@example.org", "4 two@example.org"}));
    }

    void messageNeitherStoredNorOnServerIsNotAvailable()
    {
        Fixture f;  // the account's server does not answer
        // listRow adds a row to the main list without storing the message, so the viewer has to
        // ask a server that never answers.
        f.listRow("gone");
        QString seen;
        answerBox(&seen);
        f.read("gone");
        QCOMPARE(seen, QStringLiteral("Retreive Message: Message is not available for viewing."));
        TvxMailPanel* panel = f.viewer().vxMailPanel1;
        // What is left is a single To entry holding one space, an empty subject and an empty text.
        QCOMPARE(panel->Items.size(), std::size_t(1));
        QCOMPARE(panel->Items[0].Kind, int(TAddrItem::To));
        QCOMPARE(panel->Items[0].Text, QStringLiteral(" "));
        QVERIFY(panel->SubjectText.isEmpty());
        QVERIFY(f.text().isEmpty());
    }

    // After a message that could not be shown, nothing of the one shown
    // before is left for Reply or Forward to act on.
    void unavailableMessageLeavesNothingOfThePreviousOne_data()
    {
        QTest::addColumn<QString>("command");
        // The row's value is the object name of the viewer's QAction, looked up with findChild
        // below.
        QTest::newRow("Reply") << "TBReply";
        QTest::newRow("Reply All") << "TBReplyAll";
        QTest::newRow("Forward") << "TBForward";
    }
    void unavailableMessageLeavesNothingOfThePreviousOne()
    {
        QFETCH(QString, command);
        Fixture f;
        f.store("h", kHtmlMessage);
        f.listRow("gone");
        // A message with attachments is read first, so there is something left over that a later
        // failure must clear.
        f.read("h");
        QCOMPARE(f.viewer().Attachments().size(), std::size_t(2));
        QString seen;
        answerBox(&seen);
        f.read("gone");
        QCOMPARE(seen, QStringLiteral("Retreive Message: Message is not available for viewing."));
        TfrmView& v = f.viewer();
        // Both the attachment list and the message source must be empty, or Reply and Forward
        // would act on the earlier message.
        QVERIFY(v.Attachments().empty());
        QVERIFY(v.View()->Source().empty());
        v.findChild<QAction*>(command)->trigger();
        f.settle();
        // With nothing to answer, the command neither opens the compose window nor carries any
        // attachment paths over.
        QVERIFY(!f.main().frmWrite->isVisible());
        QVERIFY(f.main().frmWrite->AttachmentPaths().isEmpty());

        // The next message that shows can be answered again.
        f.read("h");
        v.findChild<QAction*>(command)->trigger();
        QVERIFY(f.main().frmWrite->isVisible());
        // Only the last 11 characters are compared, which is the length of "Spring sale", because
        // Reply and Forward put different prefixes before the subject.
        QCOMPARE(f.main().frmWrite->edtSubject->text().right(11), QStringLiteral("Spring sale"));
    }

    // The names of the header's fields are bold, on every line, and
    // nothing else; the views shown after the raw one are plain again.
    void rawViewBoldsTheHeaderNamesOnly()
    {
        Fixture f;
        // The fourth header line is folded: its continuation starts with a space and has no name
        // of its own. The body line only looks like a header.
        f.store("r", "From: Ann <ann@example.org>\r\nTo: me@example.org\r\nSubject: Raw\r\n"
                     "X-A-Rather-Long-Name: v\r\n folded: no name\r\nReceived: from x\r\n\r\nBody: no name\r\n");
        f.store("p", PlainMessage("bob@example.org", "Plain", "plain body"));
        f.read("r");
        TfrmView& v = f.viewer();
        v.TBRaw->trigger();
        QCOMPARE(v.PanelText(3), QStringLiteral("Raw"));
        QCOMPARE(v.memoView->document()->firstBlock().text(), QStringLiteral("From: Ann <ann@example.org>"));
        // Blocks 0 to 3 and 5 are bold from column 0. Block 4, the folded continuation, and the
        // body line after the blank line have no bold run.
        QCOMPARE(boldRuns(*v.memoView->document()),
                 (QStringList{"0:0:From:", "1:0:To:", "2:0:Subject:", "3:0:X-A-Rather-Long-Name:", "5:0:Received:"}));
        v.TBText->trigger();
        // Switching back to Text, reading another message, and closing and reopening the viewer
        // must each leave no bold behind from the raw view.
        QCOMPARE(boldRuns(*v.memoView->document()), QStringList());
        f.read("p");
        QCOMPARE(f.text(), QStringLiteral("plain body"));
        QCOMPARE(boldRuns(*v.memoView->document()), QStringList());
        v.close();
        f.read("p");
        QCOMPARE(boldRuns(*v.memoView->document()), QStringList());
    }

    void addToWhiteListRemarksOnlyTheShownMessage()
    {
        Fixture f;
        // Both messages have the same sender and are stored as junk, so the test can check that
        // only the one shown is marked again.
        const std::string text = PlainMessage("Pills <offers@pills.example>", "Great offer", "buy now");
        f.store("j1", text, 1);
        f.store("j2", text, 1);
        f.read("j1");
        TfrmView& v = f.viewer();
        // As if the sender's entry had been clicked in the header panel. The list commands act on
        // this text.
        v.SetClickedText(QStringLiteral("Pills <offers@pills.example>"));
        QString suggested, confirmed;
        // The first modal is the edit dialog. The message box handler is registered from inside
        // it, so it answers the confirmation that follows Save.
        AnswerNextModal([&](QWidget* w) {
            auto* dialog = qobject_cast<TfrmTextEdit*>(w);
            QVERIFY(dialog);
            suggested = dialog->edtText->text();
            answerBox(&confirmed);
            dialog->btnSave->click();
        });
        v.AddToListClick(int(ListKind::White));
        f.settle();
        // The dialog suggests the bare address, without the display name or angle brackets.
        QCOMPARE(suggested, QStringLiteral("offers@pills.example"));
        QCOMPARE(confirmed, QStringLiteral("Add to White List: Address added to White List successfully."));
        // j1 moves from junk to clean and is read (2). j2 stays junk and unread (1).
        QCOMPARE(f.statusOf("j1"), 2);  // clean, read
        QCOMPARE(f.statusOf("j2"), 1);  // the sender's other message is left as it was
        QCOMPARE(f.engine().index().Find("j1")->Status, std::string("_Clean"));
        QCOMPARE(f.engine().index().Find("j2")->Status, std::string("_Junk"));
        QCOMPARE(v.PanelText(2), QStringLiteral("Clean"));

        // The same entry again is not new: no change, no confirmation.
        f.read("j2");
        v.SetClickedText(QStringLiteral("Pills <offers@pills.example>"));
        confirmed.clear();
        // The second time the dialog is saved again, but nothing is expected to follow.
        AnswerNextModal([&](QWidget* w) { qobject_cast<TfrmTextEdit*>(w)->btnSave->click(); });
        v.AddToListClick(int(ListKind::White));
        f.settle();
        // A short wait gives a late confirmation box the chance to appear, so that an empty value
        // really means none was shown.
        QTest::qWait(50);
        QVERIFY(confirmed.isEmpty());
        // 3 means read and still junk: adding an address that is already listed does not mark j2
        // again.
        QCOMPARE(f.statusOf("j2"), 3);
    }

    void opensFromTheServerWhenNotStored()
    {
        // With archiving off, fetched mail is not stored, so the viewer has to load the message
        // from the server. Panel 6 then reads "Server".
        Fixture f({{"home", "pw1", {PlainMessage("Ann <ann@example.org>", "Lunch", "see you at noon")}}},
                  [](Configuration& c) { c.settings.ArchiveMessages = false; });
        f.main().TBGetMailClick();
        f.settle();
        QCOMPARE(f.list().rowCount(), 1);
        const std::string id = f.list().index(0, MessageListModel::MessageID).data().toString().toStdString();
        f.read(id);
        QCOMPARE(f.viewer().PanelText(6), QStringLiteral("Server"));
        QCOMPARE(f.text(), QStringLiteral("see you at noon"));
        // The viewer's fetch must have ended and left the engine's gate with nothing running.
        QVERIFY(f.engine().Gate().Idle());
    }

    // The main window's Delete pressed while the viewer still waits on the
    // server for its message: the viewer gets its message over its own
    // connection, then the deletion runs over another and deletes the row
    // that was selected, and nothing else.
    void deleteWhileTheViewerFetchesDeletesTheSelectedRowOnly()
    {
        using Step = test::ScriptedServer::Step;
        const auto reply = test::ScriptedServer::Reply;
        // The listing on the first connection is held back 1500 ms, which keeps the viewer's fetch
        // running while the selection changes and Delete is pressed.
        Step slowList = reply("+OK\r\n1 m1\r\n2 m2\r\n.\r\n");
        slowList.delayMs = 1500;
        const std::string text = PlainMessage("Bob <bob@example.org>", "Two", "second body");
        // Each inner vector is the replies for one connection, in order. The first serves the
        // viewer's fetch and the second the deletion. In both listings m1 is message 1 and m2 is
        // message 2.
        test::ScriptedServer server(std::vector<std::vector<Step>>{
            {reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), slowList, reply("+OK\r\n" + text + ".\r\n"),
             reply("+OK bye\r\n")},
            {reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), reply("+OK\r\n1 m1\r\n2 m2\r\n.\r\n"),
             reply("+OK 1 m1\r\n"), reply("+OK deleted\r\n"), reply("+OK bye\r\n")}});
        // The account is pointed at the scripted server's port. Archiving is off, so neither row
        // is stored.
        Fixture f({}, [&server](Configuration& c) {
            c.settings.ArchiveMessages = false;
            c.accounts.SelectAccount(0);
            c.accounts.Working.Port = server.port();
            c.accounts.UpdateAccount(0);
        });
        f.listRow("m1");
        f.listRow("m2");
        auto* list = f.main().vxListView1;
        list->selectionModel()->setCurrentIndex(f.list().index(f.rowOf("m2"), 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        f.main().TBReadClick();
        // Not stored: the viewer asks the server, which takes its time.
        QTRY_VERIFY(f.main().Host().Gate().Running(Operation::ViewerFetch));
        list->selectionModel()->setCurrentIndex(f.list().index(f.rowOf("m1"), 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        f.main().TBDeleteClick();
        f.settle();
        QCOMPARE(f.viewer().PanelText(6), QStringLiteral("Server"));
        QCOMPARE(f.text(), QStringLiteral("second body"));
        QCOMPARE(f.list().rowCount(), 1);
        QCOMPARE(f.rowOf("m2"), 0);
        const auto fetched = server.ReceivedIn(0);
        const auto deleted = server.ReceivedIn(1);
        // RETR 2 fetches m2, the message the viewer opened, and the viewer's connection sends no
        // deletion.
        QVERIFY(std::find(fetched.begin(), fetched.end(), "RETR 2") != fetched.end());
        QVERIFY(std::none_of(fetched.begin(), fetched.end(), [](const std::string& l) { return l.rfind("DELE", 0) == 0; }));
        // DELE 1 removes m1, the row selected when Delete was pressed, and it is the only deletion
        // on that connection.
        QVERIFY(std::find(deleted.begin(), deleted.end(), "DELE 1") != deleted.end());
        QCOMPARE(std::count_if(deleted.begin(), deleted.end(), [](const std::string& l) { return l.rfind("DELE", 0) == 0; }),
                 std::ptrdiff_t(1));
    }

    void deletingTheOnlyRowClosesTheViewer()
    {
        // Default archiving stays on here, so the message is also in the index, where its status
        // is checked after the deletion.
        Fixture f({{"home", "pw1", {PlainMessage("Ann <ann@example.org>", "Lunch", "see you")}}});
        f.main().TBGetMailClick();
        f.settle();
        QCOMPARE(f.list().rowCount(), 1);
        const std::string id = f.list().index(0, MessageListModel::MessageID).data().toString().toStdString();
        f.read(id);
        QVERIFY(f.viewer().isVisible());
        f.viewer().TBDeleteClick();
        f.settle();
        // Deleting the only row leaves nothing to show, so the viewer closes. The message is gone
        // from the server and marked "_Delete" in the index.
        QVERIFY(!f.viewer().isVisible());
        QCOMPARE(f.list().rowCount(), 0);
        QCOMPARE(f.server->MessageCount("home"), std::size_t(0));
        QCOMPARE(f.engine().index().Find(id)->Status, std::string("_Delete"));
        QVERIFY(!f.engine().flags().ViewerOpen);
    }

    void panelLaysOutAndHitTests()
    {
        TvxMailPanel panel;
        // At 600 by 40 pixels neither the subject nor all 13 entries fit on a line, so the subject
        // gets a hint rectangle and the later entries are cut.
        panel.resize(600, 40);
        panel.SubjectText = QStringLiteral("A subject long enough to be cut when the panel is narrow, and longer still "
                                           "than any panel of six hundred pixels could show on one line of text");
        panel.AddItem(TAddrItem::From, QStringLiteral("Ann <ann@example.org>"));
        for (int i = 0; i < 12; ++i)
            panel.AddItem(TAddrItem::To, QStringLiteral("person%1@example.org").arg(i));
        panel.show();
        panel.UpdatePanel();
        const int collapsedHeight = panel.height();
        QVERIFY(!panel.SubjectHintRect().isEmpty());
        const QRect from = panel.Items[0].Bounds;
        QVERIFY(!from.isEmpty());
        QCOMPARE(panel.ItemAt(from.center()), 0);
        QVERIFY(!panel.Items[1].Bounds.isEmpty());
        // Items[12] is the last of the 12 To entries, after the From entry at index 0. It lies
        // past the "..." and has empty bounds.
        QVERIFY(panel.Items[12].Bounds.isEmpty());  // cut off after "..."
        QVERIFY(!panel.LineIconRect(TAddrItem::To).isEmpty());
        // A point in the top-left corner is on no entry, so ItemAt gives -1.
        QCOMPARE(panel.ItemAt(QPoint(1, 1)), -1);

        // The line's switch wraps every address onto more lines.
        QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.LineIconRect(TAddrItem::To).center());
        QVERIFY(!panel.ToCollapsed);
        for (std::size_t i = 1; i < panel.Items.size(); ++i)
            QVERIFY2(!panel.Items[i].Bounds.isEmpty(), qPrintable(panel.Items[i].Text));
        QVERIFY(panel.height() > collapsedHeight);
        const int wrappedHeight = panel.height();

        panel.AddItem(TAddrItem::CC, QStringLiteral("cc@example.org"));
        panel.UpdatePanel();
        // A new CC line adds exactly one line spacing to the wrapped height.
        QCOMPARE(panel.height(), wrappedHeight + panel.LineSpacing());

        // The pointer over an entry makes it the hot one; off it, none.
        QTest::mouseMove(&panel, panel.Items[2].Bounds.center());
        // Hover state follows mouse move events, so the checks retry until it is updated. The
        // bottom-right corner is on no entry, which gives -1.
        QTRY_VERIFY(panel.Hovering());
        QCOMPARE(panel.HotIndex(), 2);
        QTest::mouseMove(&panel, QPoint(panel.width() - 2, panel.height() - 2));
        QTRY_VERIFY(!panel.Hovering());
        QCOMPARE(panel.HotIndex(), -1);

        // One line: the From entry only, the fixed height.
        QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.LayoutIconRect().center());
        QVERIFY(!panel.Expanded);
        QCOMPARE(panel.height(), panel.ClosedHeight);
        QVERIFY(!panel.Items[0].Bounds.isEmpty());
        QVERIFY(panel.Items[1].Bounds.isEmpty());

        // An empty caption is expected to leave the default "CC" in place.
        panel.SetCaption(&TvxCaptions::CC, QString());
        QCOMPARE(panel.Captions().CC, QStringLiteral("CC"));
    }
};

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
