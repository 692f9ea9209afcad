// The compose window end to end: written from the main window's "Write"
// button and sent through a real aiosmtpd; its questions, its attachments,
// and what a failed send leaves behind.

#include "UiTestSupport.h"
#include "ViewerFixture.h"
#include "integration/Servers.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "archive/ArchiveWindow.h"
#include "compose/TfrmWrite.h"
#include "contacts/TfrmAddContacts.h"
#include "controls/TvxEdit.h"
#include "dialogs/TfrmPassword.h"
#include "store/Mailbox.h"
#include "view/TfrmView.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QCursor>
#include <QtTest>

#include <fstream>

using namespace brimwell;
using namespace brimwell::ui;
using brimwell::test::AnswerNextModal;

namespace {

// Answers the next message box with `button`, recording its caption and text.
void Answer(QMessageBox::StandardButton button, QStringList* seen = nullptr)
{
    // AnswerNextModal runs this handler on the next modal widget that opens. A widget that is not
    // a message box fails the QVERIFY, which returns from the handler before any click, so that
    // widget is left unanswered.
    AnswerNextModal([button, seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        // `seen` is optional: with null, the box is only answered, and nothing is recorded.
        if (seen)
            *seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        box->button(button)->click();
    });
}

// Answers modal windows one after the other, each once the one before it
// was answered.
void AnswerInTurn(std::vector<std::function<void(QWidget*)>> answers, std::size_t i = 0)
{
    // Recursion ends past the last handler, so an empty vector registers nothing, and a vector of
    // n handlers registers exactly n answers, one at a time.
    if (i >= answers.size())
        return;
    // The vector is captured by value, so each pending handler owns its own copy and does not
    // depend on the caller's vector still existing when the modal opens.
    AnswerNextModal([answers, i](QWidget* w) {
        // The next answer is registered before this one acts, so it is already waiting when the
        // code under test, resumed by this answer, opens its following modal.
        AnswerInTurn(answers, i + 1);
        answers[i](w);
    });
}

// A message box's caption and text into `seen`, then `button`.
std::function<void(QWidget*)> Box(QStringList* seen, QMessageBox::StandardButton button = QMessageBox::Ok)
{
    // Unlike Answer, `seen` is dereferenced without a check, so callers must pass a list. The
    // result is meant to be queued through AnswerInTurn.
    return [seen, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // The failure names the widget's class, so an unexpected dialog, such as the password
        // prompt, is identified in the test log.
        QVERIFY2(box, qPrintable(QStringLiteral("not a message box: ") + w->metaObject()->className()));
        *seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        box->button(button)->click();
    };
}

// The server's options, TLS with the test's certificate, and changes to the
// account set a test needs.
struct Setup {
    // Option strings handed to the test SMTP server, for example "--refuse" followed by an
    // address, or "--auth-required".
    std::vector<std::string> server;
    // When set, the fixture creates certificates in the server's folder and appends the cert and
    // key options to `server` before the server starts.
    bool tls = false;
    // Runs on the configuration after every default below is set, so it can override any of them.
    std::function<void(Configuration&)> adjust;
};

// The server is started, a configuration naming its port is written through a short-lived Engine
// on the `data` folder, and then the main window is opened on that same folder. The order matters,
// because the port must be known before the configuration is written.
struct Fixture {

    test::TempDir serverDir, data;
    std::unique_ptr<test::TestCertificates> certs;
    std::unique_ptr<test::SmtpServer> server;
    std::unique_ptr<TForm1> window;

    // A plain server without TLS and without changes to the account.
    Fixture() : Fixture(Setup{}) {}
    explicit Fixture(Setup setup)
    {
        // Certificates come first because the server's arguments must name their files when the
        // server starts.
        if (setup.tls) {
            certs = std::make_unique<test::TestCertificates>(serverDir.path());
            setup.server.insert(setup.server.end(), {"--cert", certs->serverCert.string(), "--key",
                                                     certs->serverKey.string()});
        }
        // The server is started before the configuration, because `server->port()` is read into
        // the account below.
        server = std::make_unique<test::SmtpServer>(serverDir.path(), setup.server);
        QuietObserver quiet;
        // This engine exists only to write the settings. The window below is given just the data
        // folder and reads what was saved there.
        Engine engine(data.path(), quiet);
        engine.StartUp();
        Configuration c = engine.config();
        c.settings.CheckAtStartup = false;
        c.settings.CheckSpelling = false;
        c.accounts.Name = "Ann Smith";
        c.accounts.Address = "ann@example.org";
        c.accounts.Server = "127.0.0.1";
        // The sending account points at the test server, so every send in these tests reaches it.
        c.accounts.Port = server->port();
        c.accounts.Signature = "-- Ann";
        c.accounts.ResetWorking();  // a POP3 account, never reached, so start-up asks nothing
        c.accounts.Working.Name = "Home";
        c.accounts.Working.Server = "127.0.0.1";
        c.accounts.Working.Port = 9;
        c.accounts.AddWorking();
        // Applied last, so a test's adjustment wins over the defaults above.
        if (setup.adjust)
            setup.adjust(c);
        engine.ApplyConfiguration(c);
        engine.SaveAtClose();
        // The main window opens on the same data folder the engine just saved into.
        window = std::make_unique<TForm1>(data.path());
        // The start-up timer's handler is called directly, rather than waiting for the timer to
        // fire.
        window->OnTimerCheckStartup();
        // The test begins only after the work started at start-up has run.
        settle();
    }

    // Everything handed to the engine has run, and what it reported arrived.
    void settle() const { QVERIFY(test::Settle(window->Host())); }
    // Settling first means the index returned reflects every send the test has triggered so far.
    const Engine& engine() const
    {
        settle();
        return window->Host().EngineForTests();
    }

    TfrmWrite& write()
    {
        // The compose window is opened the way a user would open it, through the main window's
        // action.
        window->Actions->TBCompose->trigger();
        // The pointer away from the tool bar: a button's hint would take the
        // status panel when a box closes under it.
        QCursor::setPos(window->frmWrite->mapToGlobal(QPoint(-1000, -1000)));
        return *window->frmWrite;
    }
    // The body replaces the whole memo, including the signature a new message starts with, so
    // callers include the signature in `body` when they want it.
    static void fill(TfrmWrite& w, const QString& to, const QString& subject, const QString& body)
    {
        w.edtTo->insertPlainText(to);
        w.edtSubject->setText(subject);
        w.PlusMemo1->setPlainText(body);
    }
    // What the server wrote down about the n-th message's envelope.
    std::string envelope(int n) const
    {
        // The server writes one .json and one .eml file per message, numbered from 1. A missing
        // file reads as an empty string, so a search in it finds nothing.
        std::ifstream json(server->outdir() / (std::to_string(n) + ".json"));
        return std::string((std::istreambuf_iterator<char>(json)), {});
    }
    // The mailbox entry of the archive's n-th index entry.
    std::string storedCopy(std::size_t n) const
    {
        // `n` counts the engine's index entries from 0, in index order.
        const TvxMailMessages& index = engine().index();
        // Out of range or not marked sent yields an empty string, so a caller's `find` fails
        // instead of reading past the index.
        if (n >= index.size() || index[n].Status != kStatusSent)
            return {};
        // The entry is read from the archive's mailbox file by its offset and length in the index.
        return ReadEntry(window->Host().Archive().mailbox, {index[n].Offset, index[n].Length});
    }
    // The message the server stored, decoded by Python's own mail package:
    // subject, then the text of the first text part.
    QStringList decoded(int n) const
    {
        // Python prints the subject, the text part's charset and its content, joined by NUL
        // characters and encoded as UTF-8, so a successful run splits into exactly three parts.
        const auto file = server->outdir() / (std::to_string(n) + ".eml");
        QProcess py;
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, email, email.policy\n"
                                 "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                                 "p = m.get_body(('plain',))\n"
                                 "sys.stdout.buffer.write((str(m['subject']) + '\\x00' + p.get_content_charset() + "
                                 "'\\x00' + p.get_content()).encode('utf-8'))\n"),
                  QString::fromStdString(file.string())});
        // The exit status is not checked; if Python fails or times out after 10 s, the output
        // splits into fewer than three parts, and callers comparing the size catch it.
        py.waitForFinished(10000);
        return QString::fromUtf8(py.readAllStandardOutput()).split(QChar(0));
    }
};

// The window on an engine that reaches no server, for what needs none.
struct TvxEngineless {
    // Members are built in declaration order: the folder and observer exist before the EngineHost
    // that uses them, and the host exists before the window built on it.
    test::TempDir data;
    QuietObserver quiet;
    EngineHost engine{data.path(), quiet};
    TfrmWrite window{engine};
};

}  // namespace

class TestCompose : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    // The shared window-test setup is given this object's temporary folder, which lives as long as
    // the test object.
    void initTestCase() { test::StartWindowTests(config_); }

    // A fresh message takes its sender from the account's name and address, starts with an empty
    // line above the signature, with the cursor at 0 so typing lands above the signature, and
    // counts as unmodified.
    void writeButtonStartsANewMessage()
    {
        Fixture f;
        TfrmWrite& w = f.write();
        QVERIFY(w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("Write"));
        QCOMPARE(w.edtFrom->text(), QStringLiteral("\"Ann Smith\" <ann@example.org>"));
        QCOMPARE(w.PlusMemo1->toPlainText(), QStringLiteral("\n-- Ann"));
        QCOMPARE(w.PlusMemo1->textCursor().position(), 0);
        QCOMPARE(w.StatusText(), QStringLiteral(" New message"));
        QVERIFY(!w.Modified());
        QVERIFY(w.lvAttachments->isHidden());
        QStringList order;
        for (QAction* a : w.ToolBar->actions())
            order << a->text();
        // The tool bar's action texts in order; " Spelling " keeps its surrounding blanks exactly.
        QCOMPARE(order, (QStringList{"Send", "Address", "Cut", "Copy", "Paste", " Spelling ", "Attach", "Priority",
                                     "Receipt", "Close"}));
    }

    void newMessageArrivesAndWindowCloses()
    {
        Fixture f;
        TfrmWrite& w = f.write();
        // Recipients are separated both by "; " and by a line break; the envelope check below
        // expects all three.
        Fixture::fill(w, QStringLiteral("bob@example.org; carol@example.org\ndave@example.org"),
                      QStringLiteral("Lunch"), QStringLiteral("See you at noon.\n-- Ann"));
        // The Priority toggle shows up as the "X-Priority: 1" header checked below.
        w.TBPriority->setChecked(true);
        w.TBSend->trigger();
        // The send runs on the engine's side, so the window's state is checked only after
        // settling.
        f.settle();
        QVERIFY(!w.isVisible());
        QVERIFY(!w.Modified());
        QCOMPARE(w.StatusText(), QStringLiteral(" Message sent successfully"));
        QVERIFY(w.ProgressBar1->isHidden());
        const auto messages = f.server->Messages();
        QCOMPARE(messages.size(), std::size_t(1));
        const QString text = QString::fromStdString(messages[0]);
        QVERIFY(text.contains(QStringLiteral("Subject: Lunch")));
        // The body's line break travels as CRLF on the wire.
        QVERIFY(text.contains(QStringLiteral("See you at noon.\r\n-- Ann")));
        QVERIFY(text.contains(QStringLiteral("X-Priority: 1")));
        // The envelope file for message 1, read directly; it is the same file that envelope(1)
        // reads.
        std::ifstream json(f.server->outdir() / "1.json");
        const std::string envelope((std::istreambuf_iterator<char>(json)), {});
        for (const char* to : {"bob@example.org", "carol@example.org", "dave@example.org"})
            QVERIFY2(envelope.find(to) != std::string::npos, to);
        // The sent copy is in the archive as the server got it.
        const TvxMailMessages& index = f.engine().index();
        QCOMPARE(index.size(), std::size_t(1));
        QCOMPARE(index[0].Status, kStatusSent);
        const std::string stored = ReadEntry(f.window->Host().Archive().mailbox, {index[0].Offset, index[0].Length});
        QVERIFY(stored.find("Subject: Lunch") != std::string::npos);

        // The toggles stay for the next message; the fields do not.
        TfrmWrite& again = f.write();
        QVERIFY(again.TBPriority->isChecked());
        QVERIFY(again.edtTo->toPlainText().isEmpty());
        QVERIFY(again.edtSubject->text().isEmpty());
    }

    void textNeedingUtf8ArrivesDecodable()
    {
        Fixture f;
        TfrmWrite& w = f.write();
        // Greek, Cyrillic and an emoji need UTF-8 in both the header and the body.
        const QString subject = QStringLiteral("Καλημέρα Привет 😀");
        const QString body = QStringLiteral("Ελληνικά, русский текст и 😀 emoji.\n-- Ann");
        Fixture::fill(w, QStringLiteral("bob@example.org"), subject, body);
        w.TBSend->trigger();
        f.settle();
        QVERIFY(!w.isVisible());
        // The message is decoded by Python's email package, so the test checks what a standard
        // reader recovers, not what this program wrote.
        const QStringList parts = f.decoded(1);
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0], subject);
        QCOMPARE(parts[1], QStringLiteral("utf-8"));
        // Trailing line ends are trimmed and CRLF is mapped back to "\n" before comparing with
        // what was typed.
        QCOMPARE(parts[2].trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")), body);
    }

    void failedSendKeepsTheWindowAndStoresACopy()
    {
        Fixture f;
        TfrmWrite& w = f.write();
        Fixture::fill(w, QStringLiteral("bob@example.org"), QStringLiteral("Gone"), QStringLiteral("Still here."));
        // With the server destroyed, nothing listens on the configured port, so opening the SMTP
        // connection fails.
        f.server.reset();  // the server is gone
        QStringList seen;
        // The answer is registered before the send, so it is waiting when the error box opens
        // during the send.
        Answer(QMessageBox::Ok, &seen);
        w.TBSend->trigger();
        f.settle();
        QCOMPARE(seen, QStringList{QStringLiteral("Send Message: There was an error opening SMTP account.")});
        QVERIFY(w.isVisible());
        // On failure, the body is left exactly as it was typed.
        QCOMPARE(w.PlusMemo1->toPlainText(), QStringLiteral("Still here."));
        QCOMPARE(w.edtSubject->text(), QStringLiteral("Gone"));
        QVERIFY(w.Modified());
        QCOMPARE(w.StatusText(), QStringLiteral(" Error sending message"));
        const TvxMailMessages& index = f.engine().index();
        QCOMPARE(index.size(), std::size_t(1));
        QCOMPARE(index[0].Status, kStatusSent);
        QVERIFY(ReadEntry(f.window->Host().Archive().mailbox, {index[0].Offset, index[0].Length}).find("Still here.")
                != std::string::npos);
        // Closing now asks; No keeps the message.
        Answer(QMessageBox::No);
        w.close();
        QVERIFY(w.isVisible());
    }

    // A failed send leaves a copy marked "Not sent" in the archive, not a
    // second "Sent" one; the archive sends it again, and then it is sent.
    void failedSendIsSentAgainFromTheArchive()
    {
        Fixture f;
        // The real server's port is kept so that it can be restored before the retry.
        const int port = f.server->port();
        // The port is changed on the engine's own side through OnEngine, and the new configuration
        // is applied there.
        const auto usePort = [&](int p) {
            QVERIFY(test::OnEngine(f.window->Host(), [p](Engine& e) {
                Configuration c = e.config();
                c.accounts.Port = p;
                e.ApplyConfiguration(c);
            }));
        };
        // The first send is pointed at a free port, while the server itself keeps running for the
        // retry.
        usePort(test::FreePort());  // nothing listens there
        TfrmWrite& w = f.write();
        Fixture::fill(w, QStringLiteral("bob@example.org"), QStringLiteral("Retry me"), QStringLiteral("Worth keeping."));
        QStringList seen;
        Answer(QMessageBox::Ok, &seen);
        w.TBSend->trigger();
        f.settle();
        QCOMPARE(seen, QStringList{QStringLiteral("Send Message: There was an error opening SMTP account.")});
        // Yes to the close question discards the window, leaving only the archive's copy.
        Answer(QMessageBox::Yes);
        w.close();

        TfrmArchive& archive = *f.window->frmArchive;
        // The archive's rows are filled from the engine, hence the settle before they are counted.
        f.window->TBArchiveClick();
        f.settle();
        QCOMPARE(archive.Model().rowCount(), 1);
        QCOMPARE(archive.Model().Row(0).status, QStringLiteral("Not sent"));
        // StatusPanel4 counts the sent messages in the archive.
        QCOMPARE(archive.findChild<QLabel*>(QStringLiteral("StatusPanel4"))->text(), QStringLiteral("Sent: 0"));
        QAction* sendAgain = archive.findChild<QAction*>(QStringLiteral("TBSendAgain"));
        QVERIFY(sendAgain);
        auto& list = archive.List();
        // "Send again" is enabled by selecting the row.
        list.selectionModel()->setCurrentIndex(list.model()->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(sendAgain->isEnabled());

        // The real port is restored, so the retry reaches the server.
        usePort(port);
        sendAgain->trigger();
        f.settle();
        // One message arrives, and the archive still holds one row, now marked "Sent", rather than
        // gaining a second row.
        QCOMPARE(f.server->Messages().size(), std::size_t(1));
        QVERIFY(f.server->Messages()[0].find("Worth keeping.") != std::string::npos);
        QCOMPARE(archive.Model().rowCount(), 1);
        QCOMPARE(archive.Model().Row(0).status, QStringLiteral("Sent"));
        QCOMPARE(archive.findChild<QLabel*>(QStringLiteral("StatusPanel4"))->text(), QStringLiteral("Sent: 1"));
        QCOMPARE(archive.findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(),
                 QStringLiteral(" Message sent successfully"));
        // A sent copy is not sent twice.
        list.selectionModel()->setCurrentIndex(list.model()->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(!sendAgain->isEnabled());
        // Closes the archive window.
        archive.reject();
    }

    void validationQuestions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        // "Yes" and "No" map to those buttons; any other text, such as "Ok", clicks Ok.
        QTest::addColumn<QStringList>("answers");  // Yes or No to each question, in order
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("accepted");
        const QString subjectQ = QStringLiteral("Send Message: The subject line is empty.\r\nMessage may be tagged "
                                                "as spam by recipient's computer.\r\nAre you sure you want to send "
                                                "this message?");
        // The body question is the subject question with its first words replaced.
        QString bodyQ = subjectQ;
        bodyQ.replace(QStringLiteral("The subject line"), QStringLiteral("The message body"));
        // With both addresses empty, only the recipient question appears, so the recipient is
        // checked before the sender.
        QTest::newRow("both addresses empty") << "" << "" << "s" << "b" << QStringList{"Ok"}
                                              << QStringList{"Send Message: Recipient's address cannot be empty."}
                                              << false;
        QTest::newRow("from empty") << "" << "x@y.org" << "s" << "b" << QStringList{"Ok"}
                                    << QStringList{"Send Message: Sender's address cannot be empty."} << false;
        QTest::newRow("subject empty, no") << "a@b.org" << "x@y.org" << "" << "b" << QStringList{"No"}
                                           << QStringList{subjectQ} << false;
        // After Yes to the subject question, the body question follows; No to it still rejects the
        // message.
        QTest::newRow("both empty, yes then no") << "a@b.org" << "x@y.org" << "" << "" << QStringList{"Yes", "No"}
                                                 << QStringList{subjectQ, bodyQ} << false;
        QTest::newRow("both empty, yes twice") << "a@b.org" << "x@y.org" << "" << "" << QStringList{"Yes", "Yes"}
                                               << QStringList{subjectQ, bodyQ} << true;
        // A subject of blanks counts as not empty, so no question is asked and the message is
        // accepted.
        QTest::newRow("blank subject is not empty") << "a@b.org" << "x@y.org" << "  " << "b" << QStringList{}
                                                    << QStringList{} << true;
    }

    void validationQuestions()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, texts);
        QFETCH(bool, accepted);
        // Validation is called directly on a window without a server; nothing is sent.
        TvxEngineless e;
        TfrmWrite& w = e.window;
        w.edtFrom->setText(from);
        w.edtTo->setPlainText(to);
        w.edtSubject->setText(subject);
        w.PlusMemo1->setPlainText(body);
        QStringList seen;
        // Each answer is queued once the box before it was answered.
        std::function<void(int)> queue = [&](int i) {
            if (i >= answers.size())
                return;
            AnswerNextModal([&, i](QWidget* m) {
                auto* box = qobject_cast<QMessageBox*>(m);
                QVERIFY(box);
                seen << box->windowTitle() + QStringLiteral(": ") + box->text();
                // The next answer is queued before the click, so it waits for the question that
                // the click lets the code under test ask.
                queue(i + 1);
                box->button(answers[i] == QLatin1String("Yes")  ? QMessageBox::Yes
                            : answers[i] == QLatin1String("No") ? QMessageBox::No
                                                                : QMessageBox::Ok)
                    ->click();
            });
        };
        queue(0);
        // If fewer questions are asked than expected, `seen` is shorter and the comparison below
        // fails.
        QCOMPARE(w.ValidateMessage(), accepted);
        QCOMPARE(seen, texts);
    }

    void attachmentsByDropAndDelete()
    {
        TvxEngineless e;
        TfrmWrite& w = e.window;
        // NewMessage resets the window to an unmodified, empty message.
        w.NewMessage();
        QVERIFY(!w.Modified());
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("report.pdf")), b = dir.filePath(QStringLiteral("notes.txt"));
        for (const QString& p : {a, b}) {
            QFile file(p);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        QMimeData mime;
        // Two files and their folder are dropped together.
        mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(dir.path())});
        // The drag is accepted on enter before the drop is delivered, as in a real drag and drop.
        QDragEnterEvent enter(QPoint(50, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        // Only regular files are attached, in drop order; the folder is left out.
        QCOMPARE(w.AttachmentPaths(), (QStringList{a, b}));  // the folder is not attached
        QVERIFY(!w.lvAttachments->isHidden());
        QVERIFY(w.Modified());
        QCOMPARE(w.lvAttachments->topLevelItem(0)->text(0), QStringLiteral("report.pdf"));
        QVERIFY(!w.lvAttachments->topLevelItem(0)->icon(0).isNull());
        // PrepareMessage carries the attachment paths in the same order as the list.
        QCOMPARE(w.PrepareMessage().Attachments, (std::vector<std::string>{a.toStdString(), b.toStdString()}));

        // Deleting removes only the selected item; once the list is empty, it is hidden again.
        w.lvAttachments->topLevelItem(0)->setSelected(true);
        w.DeleteAttachment1Click();
        QCOMPARE(w.AttachmentPaths(), QStringList{b});
        w.lvAttachments->selectAll();
        w.DeleteAttachment1Click();
        QVERIFY(w.lvAttachments->isHidden());
    }

    // Each attachment is sent as what its content and name say it is.
    void attachmentTypesFromContentAndName_data()
    {
        // Each row gives a file name, its content and the type expected. Rows with the same
        // content and different names show when the name matters: empty content is "text/plain"
        // with ".txt" and "application/octet-stream" without a name extension.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        const QByteArray pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
        QTest::newRow("PDF") << "terms.pdf" << pdf << "application/pdf";
        QTest::newRow("text") << "notes.txt" << QByteArray("Bring the signed copy.\n") << "text/plain";
        QTest::newRow("PDF without a name for it") << "scan" << pdf << "application/pdf";
        QTest::newRow("picture") << "logo.png" << QByteArray("\x89PNG\r\n\x1a\n", 8) << "image/png";
        QTest::newRow("empty, no name for it") << "empty" << QByteArray() << "application/octet-stream";
        QTest::newRow("empty text") << "empty.txt" << QByteArray() << "text/plain";
        // The explicit length is needed because the data begins with a NUL byte; without it, the
        // constructor would stop at that byte and give an empty array.
        QTest::newRow("bytes") << "data" << QByteArray("\x00\x01\x02\xff", 4) << "application/octet-stream";
    }
    void attachmentTypesFromContentAndName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        TvxEngineless e;
        TfrmWrite& w = e.window;
        w.NewMessage();
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The types are taken when the message is prepared, from the file as it is on disk at that
        // moment.
        w.AddAttachments({path});
        const OutgoingMessage m = w.PrepareMessage();
        QCOMPARE(m.Attachments, std::vector<std::string>{path.toStdString()});
        QCOMPARE(m.AttachmentTypes, std::vector<std::string>{type.toStdString()});
    }

    void closeAsksOnlyAfterAnEdit()
    {
        TvxEngineless e;
        TfrmWrite& w = e.window;
        w.NewMessage();
        // A window that was never edited closes without asking.
        w.close();  // a box here would never be answered and fail the test by hanging
        QVERIFY(!w.isVisible());
        w.NewMessage();
        // A key typed into the body is enough to count as an edit.
        QTest::keyClick(w.PlusMemo1, Qt::Key_A);
        QVERIFY(w.Modified());
        Answer(QMessageBox::Yes);
        w.close();
        QVERIFY(!w.isVisible());
    }

    // Starting another message over a draft asks first, as closing does;
    // No keeps every field of the draft.
    void newMessageOverADraftAsks_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Write on the main window") << "main Write";
        QTest::newRow("Write on the viewer") << "viewer Write";
        QTest::newRow("Send New Message To... on the viewer") << "viewer Send New Message To";
        QTest::newRow("Reply on the viewer") << "viewer Reply";
    }
    void newMessageOverADraftAsks()
    {
        QFETCH(QString, command);
        test::ViewerFixture f;
        // A message is stored and then read, so that the viewer is open for the viewer commands.
        f.store("a1", test::PlainMessage("Bob <bob@example.org>", "One", "first body"));
        f.read("a1");
        TfrmWrite& w = *f.main().frmWrite;
        TfrmView& v = f.viewer();
        // The clicked text is what "Send New Message To" puts into the address field.
        v.SetClickedText(QStringLiteral("Carol <carol@example.org>"));
        // Any command not matched above falls through to "Send New Message To".
        const auto start = [&] {
            if (command == QLatin1String("main Write"))
                f.main().TBComposeClick();
            else if (command == QLatin1String("viewer Write"))
                v.TBWrite->trigger();
            else if (command == QLatin1String("viewer Reply"))
                v.TBReply->trigger();
            else
                v.SendNewMessageToClick();
        };
        // The draft is started from the main window, whatever the command under test is.
        f.main().TBComposeClick();
        QVERIFY(w.isVisible());
        // The text is typed the way a user types it, so the window counts as modified.
        test::TypeAsUser(w.PlusMemo1, QStringLiteral("draft"));
        w.edtTo->setPlainText(QStringLiteral("dave@example.org"));
        QVERIFY(w.Modified());

        QStringList seen;
        Answer(QMessageBox::No, &seen);
        start();
        QCOMPARE(seen, QStringList{QStringLiteral("New Message: Are you sure you want to cancel sending this message?")});
        // `startsWith` is used because the signature follows the typed draft.
        QVERIFY(w.PlusMemo1->toPlainText().startsWith(QStringLiteral("draft")));
        QCOMPARE(w.edtTo->toPlainText(), QStringLiteral("dave@example.org"));
        QVERIFY(w.Modified());

        // Yes discards the draft, and the command starts its new message in the same window.
        Answer(QMessageBox::Yes);
        start();
        QVERIFY(!w.PlusMemo1->toPlainText().contains(QStringLiteral("draft")));
        QVERIFY(w.edtTo->toPlainText() != QStringLiteral("dave@example.org"));
        QVERIFY(!w.Modified());
        // Only "Send New Message To" fills in the address, from the clicked text.
        if (command == QLatin1String("viewer Send New Message To"))
            QCOMPARE(w.edtTo->toPlainText(), QStringLiteral("Carol <carol@example.org>"));

        // An untouched message is replaced without a question (a box would
        // never be answered and the test would hang).
        start();
        QVERIFY(w.isVisible());
    }

    // Tab walks the fields a message is written in; the "To:" and "CC:"
    // buttons have keys of their own, so a blank typed after Tab lands in
    // the text instead of pressing a button.
    void tabWalksTheFieldsOnly()
    {
        TvxEngineless e;
        TfrmWrite& w = e.window;
        w.NewMessage();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QList<QWidget*> order{w.edtFrom};
        w.edtFrom->setFocus();
        // Four Tabs from the sender field should visit each of the five writing fields once.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order, (QList<QWidget*>{w.edtFrom, w.edtTo, w.edtCC, w.edtSubject, w.PlusMemo1}));

        w.edtSubject->setFocus();
        QTest::keyClick(w.edtSubject, Qt::Key_Tab);
        // A blank typed right after Tab lands in the body instead of clicking a button.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Hello"));
        QVERIFY(w.PlusMemo1->toPlainText().startsWith(QStringLiteral(" Hello")));
        QVERIFY(!w.frmAddContacts->isVisible());

        // A button pressed by its key clicks a moment later, as a click shows.
        QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(w.frmAddContacts->isVisible());
        w.frmAddContacts->hide();
        // The window is activated again because the contacts window took the activation.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_C, Qt::AltModifier);
        QTRY_VERIFY(w.frmAddContacts->isVisible());
        w.frmAddContacts->hide();
    }

    void statusHintsFollowThePointer()
    {
        TvxEngineless e;
        TfrmWrite& w = e.window;
        w.NewMessage();
        QWidget* send = w.ToolBar->widgetForAction(w.TBSend);
        QWidget* receipt = w.ToolBar->widgetForAction(w.TBReceipt);
        // The enter event goes straight to the tool button, so no real pointer movement is needed.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(send, &enter);
        QCOMPARE(w.StatusText(), QStringLiteral(" Send message"));
        QApplication::sendEvent(receipt, &enter);
        QCOMPARE(w.StatusText(), QStringLiteral(" Ask for return receipt"));
        // Leaving a button brings back the window's own status text.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(receipt, &leave);
        QCOMPARE(w.StatusText(), QStringLiteral(" New message"));
    }
    void sendWithLogin_data()
    {
        QTest::addColumn<QString>("stored");  // the password in the settings
        QTest::addColumn<QString>("typed");   // into the prompt; empty: no prompt; "-": Cancel
        QTest::addColumn<QStringList>("boxes");
        const QString openError = QStringLiteral("Send Message: There was an error opening SMTP account.");
        QTest::newRow("stored password") << "secret" << "" << QStringList{};
        QTest::newRow("asked for") << "" << "secret" << QStringList{};
        // Cancelling the prompt gives two boxes: first "password required", then the open error.
        QTest::newRow("prompt cancelled")
            << "" << "-" << QStringList{"Brimwell: A password is required to access your email account.", openError};
        // A wrong stored password is used without a prompt, and the server refuses it.
        QTest::newRow("wrong password") << "wrong" << "" << QStringList{openError};
    }

    void sendWithLogin()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QStringList, boxes);
        // The server demands a login, there is no TLS, and the account logs in as "ann" with the
        // stored password from the row.
        Fixture f({{"--auth-required"}, false, [&](Configuration& c) {
                       c.accounts.Authentication = true;
                       c.accounts.UseSame = true;
                       c.accounts.Username = "ann";
                       c.accounts.Password = stored.toStdString();
                   }});
        TfrmWrite& w = f.write();
        Fixture::fill(w, QStringLiteral("bob@example.org"), QStringLiteral("Login"), QStringLiteral("Text."));
        QStringList seen;
        std::vector<std::function<void(QWidget*)>> answers;
        // A prompt answer is queued only when the row types something; it is answered before any
        // error box.
        if (!typed.isEmpty()) {
            answers.push_back([&](QWidget* m) {
                auto* prompt = qobject_cast<TfrmPassword*>(m);
                QVERIFY(prompt);
                QCOMPARE(prompt->Label1->text(), QStringLiteral("Enter password for SMTP Account."));
                // "-" cancels the prompt instead of typing into it.
                if (typed == QLatin1String("-")) {
                    prompt->reject();
                    return;
                }
                QTest::keyClicks(prompt->MaskEdit1, typed);
                prompt->accept();
            });
        }
        // One Ok answer is queued for each expected error box, in order.
        for (int i = 0; i < boxes.size(); ++i)
            answers.push_back(Box(&seen));
        AnswerInTurn(answers);
        w.TBSend->trigger();
        f.settle();
        // The boxes open one after another, so the comparison is retried until they all have
        // appeared.
        QTRY_COMPARE(seen, boxes);  // the error boxes come one after the other
        // A row without boxes is a successful send: the window closes and the server has one
        // message.
        const bool sent = boxes.isEmpty();
        QCOMPARE(w.isVisible(), !sent);
        QCOMPARE(f.server->Messages().size(), std::size_t(sent ? 1 : 0));
        if (sent)
            QVERIFY2(f.envelope(1).find("\"auth\": true") != std::string::npos, f.envelope(1).c_str());
        // A typed password is for this attempt only.
        QCOMPARE(f.window->Host().config().accounts.Password, stored.toStdString());
        // A stored copy exists whether the send succeeded or failed.
        QVERIFY(f.storedCopy(0).find("Subject: Login") != std::string::npos);
    }

    void refusedRecipientShowsTheServersCode()
    {
        // The server refuses this one recipient, answering with code 550.
        Fixture f({{"--refuse", "nobody@example.org"}, false, {}});
        TfrmWrite& w = f.write();
        Fixture::fill(w, QStringLiteral("nobody@example.org"), QStringLiteral("Refused"), QStringLiteral("Kept."));
        QStringList seen;
        AnswerInTurn({Box(&seen)});
        w.TBSend->trigger();
        f.settle();
        // The error box shows the server's reply code.
        QCOMPARE(seen, QStringList{QStringLiteral("Send Message: Error sending the message: 550")});
        QVERIFY(w.isVisible());
        QCOMPARE(w.PlusMemo1->toPlainText(), QStringLiteral("Kept."));
        QCOMPARE(w.StatusText(), QStringLiteral(" Error sending message"));
        QVERIFY(w.ProgressBar1->isHidden());
        QVERIFY(f.server->Messages().empty());
        QVERIFY(f.storedCopy(0).find("Kept.") != std::string::npos);

        // Sending again after mending the address leaves one copy per attempt.
        w.edtTo->setPlainText(QStringLiteral("bob@example.org"));
        w.TBSend->trigger();
        f.settle();
        QVERIFY(!w.isVisible());
        QCOMPARE(f.server->Messages().size(), std::size_t(1));
        // Two index entries: one copy stored for each attempt, the failed one included.
        QCOMPARE(f.engine().index().size(), std::size_t(2));
    }

    void sentCopyIsWhatTheServerGot()
    {
        Fixture f;
        TfrmWrite& w = f.write();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("data.bin"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // sizeof counts the literal's closing NUL, so 1 is subtracted; the length is given
            // explicitly because the data contains a NUL byte.
            static const char bytes[] = "\x00\xff\r\n.\r\nFrom here\r\n";
            out.write(bytes, sizeof bytes - 1);
        }
        // Lines a mailbox or SMTP could mangle: a leading "From ", a lone dot, dots.
        Fixture::fill(w, QStringLiteral("bob@example.org"), QStringLiteral("Bytes Ελληνικά"),
                      QStringLiteral("From the start\n.\n..two dots\nΠривет 😀\n-- Ann"));
        w.AddAttachments({file});
        w.TBSend->trigger();
        f.settle();
        QVERIFY(!w.isVisible());
        const auto received = f.server->Messages();
        QCOMPARE(received.size(), std::size_t(1));
        // The archive copy of the same message, the first entry in the index.
        const std::string entry = f.storedCopy(0);
        // The entry: its "From " separator line, the message as sent, one empty line.
        const auto firstLineEnd = entry.find("\r\n");
        QVERIFY(entry.starts_with("From ann@example.org "));
        // The stored message must equal the received bytes plus one CRLF, so none of the lines at
        // risk were changed.
        QCOMPARE(QByteArray::fromStdString(entry.substr(firstLineEnd + 2)),
                 QByteArray::fromStdString(received[0] + "\r\n"));
    }

    void composeOpenedFromTheArchiveTakesTyping_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Write on the archive") << "TBWrite";
        QTest::newRow("Reply in a viewer opened from the archive") << "TBReply";
        QTest::newRow("Reply All in a viewer opened from the archive") << "TBReplyAll";
        QTest::newRow("Forward in a viewer opened from the archive") << "TBForward";
    }
    void composeOpenedFromTheArchiveTakesTyping()
    {
        QFETCH(QString, command);
        test::ViewerFixture f;
        f.store("a1", test::PlainMessage("ann@example.org", "One", "first body"));
        TfrmArchive& archive = *f.main().frmArchive;
        TfrmWrite& write = *f.main().frmWrite;
        f.main().TBArchiveClick();
        f.settle();  // the archive's rows come from the engine's thread
        QVERIFY(archive.isVisible());
        // Write is triggered on the archive itself; the other commands first open a viewer on the
        // selected row.
        if (command == QLatin1String("TBWrite")) {
            archive.findChild<QAction*>(command)->trigger();
        } else {
            auto& list = archive.List();
            list.selectionModel()->setCurrentIndex(list.model()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The viewer is opened for the selected row, and the engine's reading is waited on.
            archive.TBReadClick();
            f.settle();
            QVERIFY(f.viewer().isVisible());
            f.viewer().findChild<QAction*>(command)->trigger();
        }
        QVERIFY(write.isVisible());
        test::TypeAsUser(write.PlusMemo1, QStringLiteral("typed here"));
        const QString typed = write.PlusMemo1->toPlainText();
        // The archive stays open while the compose window takes the typing.
        QVERIFY(archive.isVisible());
        QVERIFY2(typed.contains(QStringLiteral("typed here")), qPrintable(typed));
        archive.reject();
    }

    void certificateQuestion_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::newRow("trusted for this attempt") << true;
        QTest::newRow("refused") << false;
    }

    void certificateQuestion()
    {
        QFETCH(bool, trust);
        // The server speaks TLS from the first byte, with the test's certificate, and the account
        // is set to use TLS.
        Fixture f({{"--implicit-tls"}, true, [](Configuration& c) { c.accounts.UseTLS = true; }});
        TfrmWrite& w = f.write();
        Fixture::fill(w, QStringLiteral("bob@example.org"), QStringLiteral("Over TLS"), QStringLiteral("Text."));
        QStringList seen;
        // The first box is the certificate question. Yes lets the send go on; No is followed by
        // the open error, answered with Ok.
        std::vector<std::function<void(QWidget*)>> answers{Box(&seen, trust ? QMessageBox::Yes : QMessageBox::No)};
        if (!trust)
            answers.push_back(Box(&seen));
        AnswerInTurn(answers);
        w.TBSend->trigger();
        f.settle();
        QCOMPARE(seen.size(), trust ? 1 : 2);
        QVERIFY2(seen[0].startsWith(QStringLiteral("Send Message: ")), qPrintable(seen[0]));
        // Only the start and the end of the question are fixed; the middle text is not checked.
        QVERIFY2(seen[0].endsWith(QStringLiteral("\r\nDo you want to continue?")), qPrintable(seen[0]));
        QCOMPARE(w.isVisible(), !trust);
        QCOMPARE(f.server->Messages().size(), std::size_t(trust ? 1 : 0));
        // After refusing the certificate, the send fails with the open error, and the window stays
        // open.
        if (!trust)
            QCOMPARE(seen[1], QStringLiteral("Send Message: There was an error opening SMTP account."));
    }
};

QTEST_MAIN(TestCompose)
#include "tst_compose.moc"
