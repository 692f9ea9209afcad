// One user's round trip against a real Dovecot: an account configured and
// tested in the configuration dialog, a check, and the message found again
// in the archive with its search box and read.
#include "UiTestSupport.h"
#include "ModalAnswer.h"
#include "Servers.h"

#include "archive/ArchiveWindow.h"
#include "check/Engine.h"
#include "config/AccountPage.h"
#include "config/ConfigDialog.h"
#include "controls/TvxListView.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace brimwell;
using namespace brimwell::ui;
using brimwell::test::AnswerBox;
using brimwell::test::BoxSeen;

namespace {

// A plain-text message addressed to the mailbox's owner, with no Date or Message-ID header, used
// to fill the Dovecot mailbox.
std::string message(const std::string& from, const std::string& subject, const std::string& body)
{
    return "From: " + from + "\r\nTo: ann@example.org\r\nSubject: " + subject
           + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + body + "\r\n";
}

// Types into one of the dialog's own fields.
void type(TfrmConfig& dialog, const char* name, const QString& text)
{
    // findChildren searches every descendant. The window() check keeps only fields shown in the
    // dialog itself, not those in another top-level window it owns.
    for (QLineEdit* e : dialog.findChildren<QLineEdit*>(QString::fromLatin1(name)))
        if (e->window() == &dialog) {
            e->clear();
            // keyClicks sends real key events, so the dialog sees typing as from a user rather
            // than a setText.
            QTest::keyClicks(e, text);
        }
}

}  // namespace

class TestRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so the run does not touch the user's
        // real settings.
        QStandardPaths::setTestModeEnabled(true);
        if (::geteuid() != 0 || !std::filesystem::exists("/usr/sbin/dovecot"))
            QSKIP("Dovecot runs as root only");
    }

    void configureTestCheckFindAndRead()
    {
        test::TempDir serverDir, dataDir;
        // A single user "ann" with password "s3cret" and three messages waiting.
        test::Dovecot dovecot(serverDir.path(),
                              {{"ann", "s3cret",
                                {message("Bob Stone <bob@example.net>", "Minutes of Tuesday", "The minutes are attached."),
                                 message("Carol <carol@example.com>", "Lunch on Friday", "Meet at the bakery at noon."),
                                 message("Deals <deals@pills.example>", "Great offer", "viagra for you")}}});
        QuietObserver observer;
        EngineHost host(dataDir.path(), observer);
        QVERIFY(test::OnEngine(host, [](Engine& e) { e.StartUp(); }));
        TfrmConfig dialog(host, [](const QString&, const QString&) { return std::optional<QString>(); });
        dialog.show();

        AccountPage& page = dialog.Accounts();
        page.ToolButton1->trigger();
        page.cbPOPAccount->lineEdit()->clear();
        QTest::keyClicks(page.cbPOPAccount->lineEdit(), "Loopback");
        type(dialog, "edtPOPName", QStringLiteral("Ann"));
        type(dialog, "edtPOPAddress", QStringLiteral("ann@example.org"));
        type(dialog, "edtPOPServer", QStringLiteral("127.0.0.1"));
        type(dialog, "edtPOPUsername", QStringLiteral("ann"));
        type(dialog, "edtPOPPassword", QStringLiteral("s3cret"));
        type(dialog, "edtPOPPort", QString::number(dovecot.port()));

        // tested collects the caption, text and icon of the box the account test shows; QTRY waits
        // for shown before any of them is read.
        BoxSeen tested;
        AnswerBox(tested);
        page.ToolButton3->trigger();
        QTRY_VERIFY(tested.shown);
        QCOMPARE(tested.caption, QStringLiteral("Loopback"));
        QCOMPARE(tested.text, QStringLiteral("Account configured properly.\nThe connection is not encrypted."));
        QCOMPARE(tested.icon, QMessageBox::Information);
        QVERIFY(test::Settle(host));
        QCOMPARE(host.config().accounts.Count(), 0);  // a test stores nothing

        dialog.findChild<QPushButton*>("btnOK")->click();
        QVERIFY(test::Settle(host));
        // Only OK stores the account, and it keeps the port typed above.
        QCOMPARE(host.config().accounts.Count(), 1);
        QCOMPARE(host.config().accounts.At(0).Port, dovecot.port());

        QVERIFY(test::OnEngine(host, [](Engine& e) { e.CheckMail(); }));
        // All three messages, including the one that reads like spam, are fetched and indexed.
        QCOMPARE(host.EngineForTests().rows().size(), std::size_t(3));
        QCOMPARE(host.EngineForTests().index().size(), std::size_t(3));

        TfrmArchive archive(host);
        archive.show();
        QVERIFY(test::Settle(host));
        QCOMPARE(archive.List().model()->rowCount(), 3);
        QTest::keyClicks(archive.findChild<QLineEdit*>("edtSearch"), "carol");
        // Compared with no wait, so the list is filtered while the keys are typed.
        QCOMPARE(archive.List().model()->rowCount(), 1);
        const QModelIndex found = archive.List().model()->index(0, ArchiveModel::Subject);
        QCOMPARE(found.data().toString(), QStringLiteral("Lunch on Friday"));
        // TBRead acts on the current row, so the found row is made current and selected.
        archive.List().selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect
                                                                    | QItemSelectionModel::Rows);
        archive.findChild<QAction*>("TBRead")->trigger();
        QVERIFY(test::Settle(host));
        auto* reader = archive.findChild<QDialog*>("frmStoredText");
        QVERIFY(reader && reader->isVisible());
        const QString text = reader->findChild<QPlainTextEdit*>("StoredText")->toPlainText();
        // The text is read before reject(), while the reader dialog is still open.
        reader->reject();
        QVERIFY2(text.contains("Meet at the bakery at noon."), qPrintable(text));
        QVERIFY(text.contains("Subject: Lunch on Friday"));

        // A wrong password, last: Dovecot slows later logins from this address.
        dialog.show();
        // Only the password is changed; the other fields still hold the values typed earlier.
        type(dialog, "edtPOPPassword", QStringLiteral("wrong"));
        BoxSeen refused;
        AnswerBox(refused);
        page.ToolButton3->trigger();
        QTRY_VERIFY(refused.shown);
        QCOMPARE(refused.icon, QMessageBox::Critical);
        QVERIFY2(refused.text.startsWith(QStringLiteral("Account is not configured properly.\n")),
                 qPrintable(refused.text));
        // Something must follow the prefix: the reason the login was refused.
        QVERIFY(refused.text.size() > QStringLiteral("Account is not configured properly.\n").size());
    }
};

QTEST_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
