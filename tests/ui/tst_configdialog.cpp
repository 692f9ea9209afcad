/*
 * Drives the configuration dialog through Qt Test, one test per private slot. Each test builds a
 * Fixture. The Fixture writes a settings file with two accounts and one filter, plus a white list,
 * into a temporary data folder, starts an engine on that folder, and shows the dialog over the
 * engine. Tests find controls by object name and arm WhenModal or AnswerBox before the click that
 * raises a box. They call settle() before comparing the engine's config or the re-read settings
 * file, so that posted work has finished. Some tests start scripted or real POP3 servers, a token
 * server or a browser command, to cover account tests, certificates and sign-in running beside the
 * dialog.
 */
#include "ModalAnswer.h"
#include "UiTestSupport.h"
#include "integration/Servers.h"

#include "check/AcceptedCertificates.h"
#include "check/Engine.h"
#include "config/AccountPage.h"
#include "config/ConfigDialog.h"
#include "config/EsmtpLoginDialog.h"
#include "config/GeneralPage.h"
#include "config/JunkPage.h"
#include "config/LearnGroup.h"
#include "config/SignInProviderDialog.h"
#include "config/SmtpPage.h"
#include "controls/TvxCheckBox.h"
#include "controls/TvxListView.h"
#include "junk/FiltersDialog.h"
#include "learn/FileTraining.h"
#include "learn/LearnSettings.h"
#include "settings/SettingsFile.h"
#include "settings/SignInFile.h"
#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include <deque>
#include <future>
#include <memory>

using namespace brimwell;
using namespace brimwell::ui;
using brimwell::test::AnswerBox;
using brimwell::test::BoxSeen;
using brimwell::test::WhenModal;

namespace {

// Builds an account with only a name, a server and a user name made from the name. For example,
// "Home" gives the user name "Home-user", which testAccountRunsBesideTheDialog expects to see in
// the first command the server receives.
TvxMailAccount account(const std::string& name, const std::string& server)
{
    TvxMailAccount a;
    a.Name = name;
    a.Server = server;
    a.UserName = name + "-user";
    return a;
}

// A data folder with two accounts, a filter and a white list, an engine
// started on it, and the dialog over that engine with a scripted entry prompt.
struct Fixture {
    // The order of steps matters. The settings and white list files are written before StartUp, so
    // the engine reads them as it starts. The dialog is built only after the engine has started,
    // so it fills its pages from that engine's state.
    Fixture()
    {
        Configuration c;
        // Each account goes through Working and then AddWorking, so the stored list holds Home at
        // index 0 and Work at index 1. Tests rely on that order through At(0), At(1) and the
        // combo's current text "Home".
        for (const auto& a : {account("Home", "pop.home.example"), account("Work", "pop.work.example")}) {
            c.accounts.Working = a;
            c.accounts.AddWorking();
        }
        // This is the one filter the fixture stores. filtersEditThenCloseKeepsTheFilter expects to
        // find its pattern in the filters dialog, with kFilterIsJunk shown there as "Is Junk".
        c.filters.Add({"pills", "v[i1]agra", kFilterIsJunk});
        WriteSettingsFile(dir.path() / kSettingsFileName, c);
        // The escaped dot and the CRLF ending are exact bytes.
        // okWithoutChangesSavesEverythingAndAppliesOnce compares the rewritten file against this
        // same text, and several tests compare the list item "ann@example\\.org" against it.
        test::WriteFile(dir.path() / "whitelist.dat", "ann@example\\.org\r\n");
        // StartUp runs through the host, and the check fails the test when OnEngine reports that
        // the call did not go through.
        QVERIFY(test::OnEngine(host, [](Engine& e) { e.StartUp(); }));
        // The second argument answers the dialog's text-entry prompt. Each call records
        // "caption|text" in prompts and hands back the next scripted answer, front first. So every
        // test that clicks Add or Edit on a list fills answers first, with one entry per prompt
        // and in order. A std::nullopt answer adds nothing, as
        // listEntriesLowerCasedOnceAndBrokenOnesRefused shows.
        dialog = std::make_unique<TfrmConfig>(host, [this](const QString& caption, const QString& text) {
            prompts.push_back(caption + "|" + text);
            std::optional<QString> a = answers.front();
            answers.pop_front();
            return a;
        });
        // Showing the dialog and then settling makes sure the dialog's first fill from the engine
        // has arrived before any test reads a control.
        dialog->show();
        settle();
    }
    // Everything handed to the engine has run, and what it reported arrived.
    void settle() { QVERIFY(test::Settle(host)); }
    // Settles before returning the engine, so anything the dialog posted, such as an Apply, is
    // already visible in the engine's state.
    Engine& engine()
    {
        settle();
        return host.EngineForTests();
    }
    // Re-reads the settings file after settling, so the result shows what Apply or OK actually
    // wrote. Comparing it with engine().config() checks that the file and the engine agree.
    Configuration stored()
    {
        settle();
        Configuration c;
        ReadSettingsFile(dir.path() / kSettingsFileName, c);
        return c;
    }
    // Returns the first control of that name whose top-level window is the dialog itself. qFatal
    // ends the whole test run when no such control exists, so a renamed control stops every test
    // instead of handing back a null pointer.
    template <typename T>
    T* find(const char* name) const
    {
        // The dialog's own control, not one of the same name on a dialog it owns.
        for (T* w : dialog->findChildren<T*>(QString::fromLatin1(name)))
            if (w->window() == dialog.get())
                return w;
        qFatal("no control %s", name);
    }
    // Clears the field and then types it key by key, so the line edit's edit signals fire as they
    // would for a user. Those signals are what enable Apply; setText alone would not be the same
    // input.
    void type(const char* name, const QString& text)
    {
        auto* e = find<QLineEdit>(name);
        e->clear();
        QTest::keyClicks(e, text);
    }

    // Members initialise in declaration order: host is built from dir.path() and observer, so both
    // must come before it. They are destroyed in reverse order, so the dialog goes before the host
    // and the host goes before the folder.
    test::TempDir dir;
    QuietObserver observer;
    EngineHost host{dir.path(), observer};
    std::unique_ptr<TfrmConfig> dialog;
    // Consumed front first by the prompt callback given to the dialog in the constructor.
    std::deque<std::optional<QString>> answers;
    QStringList prompts;
};

// Clean messages in the archive, as a check stores them: one from each sender.
void archiveClean(Engine& engine, const std::filesystem::path& dataDir, const std::vector<std::string>& senders)
{
    // Stores each sender's message in the archive mailbox and adds a matching index entry with
    // Clean status, so the junk level preview has archived clean mail to count. The caller passes
    // f.engine(), which is already settled, and this runs on the test's thread.
    const ArchivePaths paths(dataDir);
    TvxMailMessages& index = EngineTestAccess::Index(engine);
    for (const std::string& from : senders) {
        index.ResetWorkingMessage();
        index.Working.MessageID = from;
        index.Working.Status = kStatusClean;
        // The sender doubles as the MessageID, which keeps every entry distinct. AppendEntry
        // returns where the entry landed in the mailbox, and the index stores that offset and
        // length to find the message again.
        const MailboxSpan span = AppendEntry(paths.mailbox, from, {"From: " + from, "Subject: hi", "", "Hello."}, 0);
        index.Working.Offset = span.Offset;
        index.Working.Length = span.Length;
        index.AddWorkingMessage();
    }
}

// A folder of `count` distinct messages.
void writeMessages(const std::filesystem::path& folder, int count)
{
    // Each file gets its own subject, its own body and a Message-ID built from the folder name and
    // its index, so the learner sees count different messages. For example, folder "junkmail" with
    // n = 3 gives m3.eml with Message-ID <junkmail3@t> and subject s3.
    std::filesystem::create_directories(folder);
    for (int n = 0; n < count; ++n)
        test::WriteFile(folder / ("m" + std::to_string(n) + ".eml"),
                        "From: a@b.test\r\nSubject: s" + std::to_string(n) + "\r\nMessage-ID: <" + folder.filename().string()
                            + std::to_string(n) + "@t>\r\n\r\nbody words " + std::to_string(n) + "\r\n");
}

LearnTotals learnt(Engine& engine)
{
    // Reads the clean and junk totals from the learner's token store, so tests can check what a
    // folder learn or a forget left behind.
    return TokenStore::Reader(engine.learner()->Store()).Totals();
}

// Picks `folder` in the folder dialog, then `kind` in the question, and
// keeps the result box's text in `result`.
void answerLearnFolder(const std::filesystem::path& folder, const QString& kind, BoxSeen& result,
                       bool cancelProgress = false)
{
    // The two handlers are nested, so the question handler is armed only once the folder dialog is
    // up. The answer then flows on from the folder choice to the Clean/Junk question, and
    // optionally to the progress dialog.
    WhenModal<QFileDialog>([=, &result](QFileDialog* d) {
        d->selectFile(QString::fromStdString(folder.string()));
        WhenModal<QMessageBox>([=, &result](QMessageBox* box) {
            // The question must name the chosen folder. This shows the path from the file dialog
            // reached the question.
            QVERIFY(box->text().contains(QString::fromStdString(folder.string())));
            // When cancelProgress is set, the progress dialog is armed before the kind is clicked,
            // because the progress dialog appears as soon as learning starts.
            if (cancelProgress)
                WhenModal<QProgressDialog>([](QProgressDialog* p) { p->cancel(); });
            // AnswerBox is queued on a zero timer, so it is armed only after the click below has
            // run, for the result box that follows rather than for the question box that is open
            // now.
            QTimer::singleShot(0, [&result] { AnswerBox(result); });
            // Clicks the button whose text equals kind, either "Junk" or "Clean".
            for (QAbstractButton* b : box->buttons())
                if (b->text() == kind)
                    b->click();
        });
        static_cast<QDialog*>(d)->accept();
    });
}

// The name a screen reader gives a field. A drop-down's own name is its
// value on this desktop; what names it is the label that labels it.
QString spokenName(QWidget* field)
{
    // For a combo box, returns the name of its first Label relation, or an empty string when
    // nothing labels it. Any other widget gives its own accessible Name.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
    if (!qobject_cast<QComboBox*>(field))
        return node->text(QAccessible::Name);
    const auto labels = node->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
}

// Returns the texts of all rows, from first to last, so whole lists can be compared in a single
// QCOMPARE.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

}  // namespace

class TestConfigDialog : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test. ownPicturesWithoutAnIconTheme depends on this to prove that the
    // dialog's own pictures are used.
    void initTestCase() { test::WithoutIconTheme(); }

    // Both files are deleted before OK. Finding them again afterwards proves that OK writes the
    // settings and every list even when nothing was edited, and emits ApplySettings exactly once.
    void okWithoutChangesSavesEverythingAndAppliesOnce()
    {
        Fixture f;
        std::filesystem::remove(f.dir.path() / kSettingsFileName);
        std::filesystem::remove(f.dir.path() / "whitelist.dat");
        QSignalSpy applied(f.dialog.get(), &TfrmConfig::ApplySettings);
        // Apply starts disabled. The OK path below is therefore not the same as an Apply the user
        // had enabled.
        QVERIFY(!f.find<QPushButton>("btnApply")->isEnabled());
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        QCOMPARE(applied.count(), 1);
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.stored(), f.engine().config());
        QCOMPARE(f.stored().accounts.Count(), 2);
        QCOMPARE(test::ReadFile(f.dir.path() / "whitelist.dat"), std::string("ann@example\\.org\r\n"));
        // The fixture never wrote blacklist.dat, so its existence shows that OK writes a list file
        // even for an empty list.
        QVERIFY(std::filesystem::exists(f.dir.path() / "blacklist.dat"));
    }

    // A new account gets its name and defaults from the page. Typing only a server is enough to
    // add it, and it is appended after the fixture's two accounts.
    void newAccountWithOnlyAServerIsAddedAsNewAccount()
    {
        Fixture f;
        // TabSheet index 1 is the accounts page. ToolButton1 is the action that starts a new
        // account.
        f.dialog->findChild<QTabWidget*>("TabSheet")->setCurrentIndex(1);
        f.dialog->Accounts().ToolButton1->trigger();
        // Starting a new account alone leaves Apply disabled. Only the typed server enables it.
        QVERIFY(!f.find<QPushButton>("btnApply")->isEnabled());
        f.type("edtPOPServer", "pop.new.example");
        QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());
        f.find<QPushButton>("btnApply")->click();
        f.settle();
        QCOMPARE(f.engine().config().accounts.Count(), 3);
        const TvxMailAccount added = f.engine().config().accounts.At(2);
        // Expected defaults: the name "New Account", port 110, Include and Remember on, TLS off.
        // The account lands at index 2, after Home and Work.
        QCOMPARE(added.Name, std::string("New Account"));
        QCOMPARE(added.Server, std::string("pop.new.example"));
        QCOMPARE(added.Port, 110);
        QVERIFY(added.Include && added.Remember && !added.UseTLS);
        QCOMPARE(f.stored().accounts.Count(), 3);
    }

    // The account being typed is kept when "New Account" starts another,
    // as OK would keep it; a "New Account" left untouched is not stored.
    void newAccountKeepsTheAccountBeingTyped()
    {
        Fixture f;
        f.dialog->findChild<QTabWidget*>("TabSheet")->setCurrentIndex(1);
        AccountPage& page = f.dialog->Accounts();
        auto* combo = f.find<QComboBox>("cbPOPAccount");
        // Each call starts another account and types its name and server. Starting the next
        // account must therefore keep the one typed before it.
        const auto typeAccount = [&](const char* name, const char* server) {
            page.ToolButton1->trigger();
            combo->lineEdit()->clear();
            QTest::keyClicks(combo->lineEdit(), name);
            f.type("edtPOPServer", server);
        };
        // This first new account gets nothing typed. Finding four accounts in the end, not five,
        // proves the untouched one was not stored.
        page.ToolButton1->trigger();  // nothing typed: nothing to keep
        typeAccount("Alpha", "pop.alpha.example");
        typeAccount("Beta", "pop.beta.example");
        // Beta is still only on screen here. OK must keep it, just as the New Account action kept
        // Alpha.
        QCOMPARE(f.find<QLineEdit>("edtPOPServer")->text(), QStringLiteral("pop.beta.example"));
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        std::vector<std::string> names;
        for (const auto& a : f.stored().accounts.Snapshot())
            names.push_back(a.Name + " " + a.Server);
        // The fixture's accounts come first, followed by the typed ones in the order they were
        // typed.
        QCOMPARE(names, (std::vector<std::string>{"Home pop.home.example", "Work pop.work.example",
                                                  "Alpha pop.alpha.example", "Beta pop.beta.example"}));
    }

    void replaceQuestion_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Yes replaces the account of that name") << true;
        QTest::newRow("No keeps it and still applies the other pages") << false;
    }
    // Typing the existing name "Work" over the shown Home account makes Apply ask whether to
    // replace Work. Both answers keep two accounts and leave Home's server as it was. Only Yes
    // moves pop.replaced.example into Work at index 1.
    void replaceQuestion()
    {
        QFETCH(bool, replace);
        Fixture f;
        auto* combo = f.find<QComboBox>("cbPOPAccount");
        QCOMPARE(combo->currentText(), QStringLiteral("Home"));
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), "Work");
        f.type("edtPOPServer", "pop.replaced.example");
        // This unchecks ArchiveMessages, which starts checked. The asserts further down show the
        // other pages are applied whatever the replace answer was.
        f.find<QCheckBox>("cbSaveJunk")->click();  // another page's change
        BoxSeen box;
        // The answer must be armed before the click, because the box is modal and the click
        // returns only after it closes.
        AnswerBox(box, replace ? QMessageBox::Yes : QMessageBox::No);
        f.find<QPushButton>("btnApply")->click();
        f.settle();
        QVERIFY(box.shown);
        QCOMPARE(box.caption, QStringLiteral("Work"));
        QCOMPARE(box.text, QStringLiteral("Account already exists. Do you want to replace it?"));
        QCOMPARE(f.engine().config().accounts.Count(), 2);
        QCOMPARE(f.engine().config().accounts.At(1).Server,
                 std::string(replace ? "pop.replaced.example" : "pop.work.example"));
        QCOMPARE(f.engine().config().accounts.At(0).Server, std::string("pop.home.example"));
        QVERIFY(!f.engine().config().settings.ArchiveMessages);
        QVERIFY(!f.stored().settings.ArchiveMessages);
        // After No, the page goes back to showing the Home account it was editing.
        if (!replace)
            QCOMPARE(f.find<QLineEdit>("edtPOPServer")->text(), QStringLiteral("pop.home.example"));
    }

    void otherAccountChosenDropsEditsWithoutAQuestion()
    {
        Fixture f;
        f.type("edtPOPServer", "typo.example");
        auto* combo = f.find<QComboBox>("cbPOPAccount");
        combo->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which is the signal for a user's pick, so the
        // test emits it by hand. The pick drops the typed server without asking anything.
        emit combo->activated(1);
        QCOMPARE(f.find<QLineEdit>("edtPOPServer")->text(), QStringLiteral("pop.work.example"));
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        // Home keeps its original server after OK, so the dropped edit never reached the engine.
        QCOMPARE(f.engine().config().accounts.At(0).Server, std::string("pop.home.example"));
    }

    void lettersInANumberStopApplyWithNothingChanged_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("page");
        // The page column is the TabSheet index each field lives on: 0 for these two fields, 2 for
        // the SMTP port, 1 for the account's port.
        QTest::newRow("ignore size") << "edtIgnoreSize" << 0;
        QTest::newRow("delete days") << "edtDeleteDays" << 0;
        QTest::newRow("smtp port") << "edtSMTPPort" << 2;
        QTest::newRow("pop3 port of an edited account") << "edtPOPPort" << 1;
    }
    // A field that cannot be read as an integer stops OK altogether. A message box names the
    // value, the dialog stays open with Apply still enabled, the tab switches to the bad field's
    // page, and neither the engine nor the file changes.
    void lettersInANumberStopApplyWithNothingChanged()
    {
        QFETCH(QString, field);
        QFETCH(int, page);
        Fixture f;
        // The snapshot is taken before any edit so that the final comparisons prove nothing was
        // applied.
        const auto before = f.stored();
        // These are two valid edits on other fields. They show that one bad number holds back
        // every page, not only its own.
        f.find<QCheckBox>("cbSaveJunk")->click();
        f.type("edtPOPName", "Changed Name");
        f.type(field.toLatin1().constData(), "12a");
        BoxSeen box;
        AnswerBox(box);
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        QVERIFY(box.shown);
        QCOMPARE(box.caption, QStringLiteral("Brimwell"));
        QCOMPARE(box.text, QStringLiteral("'12a' is not a valid integer value"));
        QVERIFY(f.dialog->isVisible());
        QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());
        QCOMPARE(f.dialog->findChild<QTabWidget*>("TabSheet")->currentIndex(), page);
        QCOMPARE(f.engine().config(), before);
        QCOMPARE(f.stored(), before);
        // The pending account edit survives the refused OK, so fixing the number and pressing OK
        // again would still store it.
        QVERIFY(f.dialog->Accounts().AccountModified());  // the account edit is not lost
    }

    void listEntriesLowerCasedOnceAndBrokenOnesRefused()
    {
        Fixture f;
        auto& page = f.dialog->List(ListKind::Black);
        auto* list = f.find<QListWidget>("lbBlackList");
        // The four prompts cover each path. The mixed-case entry is stored lower-cased, the same
        // address again is not added a second time, "(draft" is a broken pattern that is refused
        // with a box, and the nullopt answer adds nothing.
        f.answers = {QStringLiteral("Spam@Example.COM"), QStringLiteral("spam@example.com"), QStringLiteral("(draft"),
                     std::nullopt};
        for (int i = 0; i < 4; ++i) {
            // Apply is reset before each click, so the check below sees that each Add enables it
            // afresh.
            f.find<QPushButton>("btnApply")->setEnabled(false);
            BoxSeen box;
            // A box is armed only for the third answer, the broken pattern. Any other box would
            // leave the test waiting.
            if (i == 2)
                AnswerBox(box);
            page.btnAdd->click();
            QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());  // also when nothing was added
            if (i == 2) {
                QVERIFY(box.shown);
                QCOMPARE(box.caption, QStringLiteral("Black List"));
                // The refusal carries the pattern error and its position. "(draft" has six
                // characters, so offset 6 is its end.
                QVERIFY2(box.text.contains("missing closing parenthesis") && box.text.contains("at offset 6"),
                         qPrintable(box.text));
            }
        }
        // The Add prompt shows the list's caption with empty text, since nothing is being edited.
        QCOMPARE(f.prompts.front(), QStringLiteral("Black List|"));
        QCOMPARE(items(list), QStringList{"spam@example.com"});
        // Adding selects the entry that was added.
        QCOMPARE(list->currentRow(), 0);
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        // The engine's list and the file both hold only the lower-cased entry after OK, and the
        // file ends the entry with CRLF.
        QCOMPARE(f.engine().lists().Black, JunkList{"spam@example.com"});
        QCOMPARE(test::ReadFile(f.dir.path() / "blacklist.dat"), std::string("spam@example.com\r\n"));
    }

    void editReplacesInPlaceWithTheEditCaption()
    {
        Fixture f;
        auto& page = f.dialog->List(ListKind::White);
        auto* list = f.find<QListWidget>("lbWhiteList");
        f.answers = {QStringLiteral("zed@example.org"), QStringLiteral("a@example.org")};
        page.btnAdd->click();
        list->setCurrentRow(1);
        page.btnEdit->click();
        // The Edit prompt uses its own caption and starts from the row's current text.
        QCOMPARE(f.prompts.last(), QStringLiteral("Whitelist|zed@example.org"));
        // Kept where it was, even out of order.
        QCOMPARE(items(list), (QStringList{"ann@example\\.org", "a@example.org"}));
    }

    void removingTheLastOfThreeSelectsTheFirst()
    {
        Fixture f;
        auto& page = f.dialog->List(ListKind::Keyword);
        auto* list = f.find<QListWidget>("lbKeywords");
        // The three Add clicks consume the three answers in order.
        f.answers = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
        for (int i = 0; i < 3; ++i)
            page.btnAdd->click();
        list->setCurrentRow(2);
        BoxSeen box;
        // The removal asks first, and the answer is armed before the click.
        AnswerBox(box, QMessageBox::Yes);
        page.btnRemove->click();
        QCOMPARE(box.caption, QStringLiteral("Keyword List"));
        QCOMPARE(box.text, QStringLiteral("Are you sure you want to delete this item from the list?"));
        QCOMPARE(items(list), (QStringList{"alpha", "beta"}));
        // Removing the last of three rows selects row 0, not the new last row.
        QCOMPARE(list->currentRow(), 0);
        list->setCurrentRow(0);
        AnswerBox(box, QMessageBox::Yes);
        page.btnRemove->click();
        // Removing row 0 of the remaining two leaves "beta" as the current item.
        QCOMPARE(list->currentItem()->text(), QStringLiteral("beta"));
    }

    void importTakesLinesUnchangedAndExportWritesCrLf()
    {
        Fixture f;
        auto& page = f.dialog->List(ListKind::Domain);
        auto* list = f.find<QListWidget>("lbDomains");
        const auto in = f.dir.path() / "in.txt";
        // Blank lines are no entries: skipped, neither added nor refused.
        test::WriteFile(in, "Example.COM\nexample.com\r\n\r\nExample.COM\nbad(\r\n  \r\nzeta.org");
        // The handler is registered before the click that opens the file dialog, and it checks the
        // dialog's title for this list.
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Import Domain List"));
            d->selectFile(QString::fromStdString(in.string()));
            static_cast<QDialog*>(d)->accept();
        });
        BoxSeen refused;
        // The box answer is queued on a zero timer and QTRY waits for it, because the import goes
        // on past the click.
        QTimer::singleShot(0, [&] { AnswerBox(refused); });
        page.btnImport->click();
        QTRY_VERIFY(refused.shown);
        QVERIFY(refused.text.contains("bad("));
        // Blank lines raise no refusal of their own; only the broken entry is reported.
        QVERIFY(!refused.text.contains("empty"));
        // Import keeps lines exactly as written, including case and duplicates, unlike Add, which
        // lower-cases and drops repeats.
        QCOMPARE(items(list), (QStringList{"Example.COM", "example.com", "Example.COM", "zeta.org"}));
        QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());

        const auto out = f.dir.path() / "out.txt";
        WhenModal<QFileDialog>([&](QFileDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Export Domains"));
            d->selectFile(QString::fromStdString(out.string()));
            static_cast<QDialog*>(d)->accept();
        });
        BoxSeen done;
        QTimer::singleShot(0, [&] { AnswerBox(done); });
        page.btnExport->click();
        QTRY_VERIFY(done.shown);
        QCOMPARE(done.caption, QStringLiteral("Export Domains"));
        QCOMPARE(done.text, QStringLiteral("Domain list exported successfully"));
        // Each entry is written with CRLF, including the last one, whatever line ends the imported
        // file had.
        QCOMPARE(test::ReadFile(out), std::string("Example.COM\r\nexample.com\r\nExample.COM\r\nzeta.org\r\n"));
        // Importing changes only the page, so the engine's domain list is still empty.
        QVERIFY(f.engine().lists().Domain.empty());  // only Apply reaches the lists
    }

    // The totals are the engine's, counted by every check since the last
    // save: Cancel's reload of the settings file must not take them back.
    void cancelKeepsTheTotalsCountedSinceTheLastSave()
    {
        Fixture f;
        // The totals are set in the engine's config only, never in the file. A Cancel that took
        // them from the reloaded file would therefore bring back the stored values.
        QVERIFY(test::OnEngine(f.host, [](Engine& e) {
            EngineTestAccess::Config(e).settings.GoodTotal = 5;
            EngineTestAccess::Config(e).settings.JunkTotal = 2;
        }));
        f.find<QPushButton>("btnCancel")->click();
        f.settle();
        QCOMPARE(f.engine().config().settings.GoodTotal, 5);
        QCOMPARE(f.engine().config().settings.JunkTotal, 2);
    }

    void cancelReloadsTheFiles()
    {
        Fixture f;
        BoxSeen box;
        AnswerBox(box, QMessageBox::Yes);
        // ToolButton2 deletes the shown account once Yes is answered. The question's caption is
        // the account's name.
        f.dialog->Accounts().ToolButton2->trigger();
        QCOMPARE(box.text, QStringLiteral("Delete this email account?"));
        QCOMPARE(box.caption, QStringLiteral("Home"));
        QCOMPARE(f.find<QComboBox>("cbPOPAccount")->count(), 1);
        f.answers = {QStringLiteral("bob@example.org")};
        // A White List entry is added through the scripted prompt, so Cancel has a list edit to
        // drop as well as the account deletion.
        f.dialog->List(ListKind::White).btnAdd->click();
        f.find<QPushButton>("btnCancel")->click();
        f.settle();
        QVERIFY(!f.dialog->isVisible());
        // The engine still has both accounts, so the deletion stayed inside the dialog.
        QCOMPARE(f.engine().config().accounts.Count(), 2);
        // Showing the dialog again fills it from the reloaded files. Both the account and the
        // white list come back as stored.
        f.dialog->show();
        QCOMPARE(f.find<QComboBox>("cbPOPAccount")->count(), 2);
        QCOMPARE(items(f.find<QListWidget>("lbWhiteList")), QStringList{"ann@example\\.org"});
    }

    void minimizeOnCloseWarnsOnlyWhenTheUserChecksIt()
    {
        Fixture f;
        auto* box = f.find<QCheckBox>("cbMinimizeClose");
        BoxSeen seen;
        // The warning is armed before the click that checks the box.
        AnswerBox(seen);
        box->click();
        QVERIFY(seen.shown);
        QCOMPARE(seen.caption, QStringLiteral("Minimize On Close"));
        QCOMPARE(seen.text,
                 QStringLiteral("If using this feature, the only way to close Brimwell is by using the tray icon popup menu."));
        seen = {};
        box->click();  // unchecked: nothing to say
        // Waits long enough for any box that would appear to show before checking that none did.
        QTest::qWait(50);
        QVERIFY(!seen.shown);
        // The setting is changed in the engine directly. hide and show then refill the dialog,
        // which checks the box without the user and so must not warn.
        QVERIFY(test::OnEngine(f.host, [](Engine& e) { EngineTestAccess::Config(e).settings.MinimizeOnClose = true; }));
        f.dialog->hide();
        f.dialog->show();  // filling the dialog says nothing either
        QTest::qWait(50);
        QVERIFY(box->isChecked());
        QVERIFY(!seen.shown);
        // No modal window is left open.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void esmtpLoginEnablesItsFieldsAndIsStoredOnApply()
    {
        Fixture f;
        auto& smtp = f.dialog->Smtp();
        // The SMTP settings button stays disabled until authentication is checked.
        QVERIFY(!smtp.btnSMTPSettings->isEnabled());
        smtp.cbAuthentication->click();
        QVERIFY(smtp.btnSMTPSettings->isEnabled());
        // In the login dialog, the user name and Remember stay disabled until the "log on using"
        // choice is picked.
        WhenModal<TfrmESMTPLogin>([](TfrmESMTPLogin* d) {
            auto* user = d->findChild<QLineEdit*>("edtESMPTUsername");
            QVERIFY(!user->isEnabled());
            QVERIFY(!d->findChild<QCheckBox*>("cbRemember")->isEnabled());
            d->findChild<QRadioButton*>("rbLogOnUsing")->click();
            QVERIFY(user->isEnabled());
            QTest::keyClicks(user, "relay-user");
            d->accept();
        });
        smtp.btnSMTPSettings->click();
        // UseSame is still set in the engine, so the login dialog's choice waits for Apply like
        // any other page.
        QVERIFY(f.engine().config().accounts.UseSame);  // not before Apply
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        QVERIFY(!f.engine().config().accounts.UseSame);
        QVERIFY(f.engine().config().accounts.Authentication);
        // The user name typed in the login dialog is stored as AuthAcctName.
        QCOMPARE(f.stored().accounts.AuthAcctName, std::string("relay-user"));
    }

    void filtersEditThenCloseKeepsTheFilter_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Edit and Close asks nothing and keeps it") << "edit" << 0 << QStringList{"v[i1]agra"};
        // Edit loads the row into the fields, and Add puts it back at the end. With one filter the
        // list looks the same, but it changed, so the save question is asked.
        QTest::newRow("Edit and Add moves it to the end") << "edit,add" << int(QMessageBox::Yes) << QStringList{"v[i1]agra"};
        QTest::newRow("Add, then No keeps the old filters") << "new" << int(QMessageBox::No) << QStringList{"v[i1]agra"};
        QTest::newRow("Add, then Yes saves") << "new" << int(QMessageBox::Yes) << QStringList{"v[i1]agra", "fr[e3]{2}"};
        // An answer of 0 in these rows means no question is expected and none is armed.
        QTest::newRow("Remove, then Yes saves") << "remove" << int(QMessageBox::Yes) << QStringList{};
    }
    void filtersEditThenCloseKeepsTheFilter()
    {
        QFETCH(QString, steps);
        QFETCH(int, answer);
        QFETCH(QStringList, expected);
        Fixture f;
        BoxSeen question;
        // This handler runs while the filters dialog is modal, opened by the btnAdvanced click
        // below.
        WhenModal<TfrmFilters>([&](TfrmFilters* d) {
            auto* list = d->findChild<TvxListView*>("lvFilters");
            QCOMPARE(list->model()->rowCount(), 1);
            // Edit and Remove work on the selected row, so row 0 is selected first. The "new" step
            // types a description and a pattern and adds them.
            for (const QString& step : steps.split(',')) {
                if (step == "edit" || step == "remove")
                    list->selectRow(0);
                if (step == "edit") {
                    d->findChild<QPushButton*>("btnEdit")->click();
                    QCOMPARE(d->findChild<QLineEdit*>("edtFilter")->text(), QStringLiteral("v[i1]agra"));
                    QCOMPARE(d->findChild<QComboBox*>("edtResult")->currentText(), QStringLiteral("Is Junk"));
                } else if (step == "add") {
                    d->findChild<QPushButton*>("btnAdd")->click();
                } else if (step == "remove") {
                    d->findChild<QPushButton*>("btnRemove")->click();
                } else {
                    QTest::keyClicks(d->findChild<QLineEdit*>("edtDesc"), "free");
                    QTest::keyClicks(d->findChild<QLineEdit*>("edtFilter"), "fr[e3]{2}");
                    d->findChild<QPushButton*>("btnAdd")->click();
                }
            }
            // The answer is armed only when the save question is expected.
            if (answer)
                AnswerBox(question, QMessageBox::StandardButton(answer));
            d->findChild<QPushButton*>("btnClose")->click();
        });
        f.dialog->Junk().btnAdvanced->click();
        // The question appears only when the filter list changed. Edit followed by Close therefore
        // asks nothing.
        QCOMPARE(question.shown, answer != 0);
        if (question.shown)
            QCOMPARE(question.text, QStringLiteral("Do you want to save changes?"));
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        QStringList stored;
        for (const auto& filter : f.stored().filters)
            stored << QString::fromStdString(filter.Filter);
        // The stored patterns show whether the filters dialog's answer reached the settings file
        // through OK.
        QCOMPARE(stored, expected);
    }

    void filtersRefuseEmptyAndBrokenPatterns()
    {
        // The filters dialog is used on its own here, editing an empty filter collection with no
        // config dialog.
        TfrmFilters d;
        TvxJunkFilters filters;
        BoxSeen empty, broken;
        WhenModal<TfrmFilters>([&](TfrmFilters* dlg) {
            // Add with both fields empty is refused with a box first.
            AnswerBox(empty);
            dlg->findChild<QPushButton*>("btnAdd")->click();
            QTest::keyClicks(dlg->findChild<QLineEdit*>("edtDesc"), "group");
            QTest::keyClicks(dlg->findChild<QLineEdit*>("edtFilter"), "(cheap");
            // "(cheap" is a broken pattern of six characters, so its error reports offset 6, its
            // end.
            AnswerBox(broken);
            dlg->findChild<QPushButton*>("btnAdd")->click();
            QCOMPARE(dlg->findChild<TvxListView*>("lvFilters")->model()->rowCount(), 0);
            dlg->findChild<QPushButton*>("btnClose")->click();
        }, nullptr);
        d.Edit(filters);
        QCOMPARE(empty.text, QStringLiteral("Description and filter cannot be empty."));
        QCOMPARE(empty.caption, QStringLiteral("Advanced Junk Filters"));
        QVERIFY2(broken.text.contains("at offset 6"), qPrintable(broken.text));
        // Neither refused entry reached the collection passed to Edit.
        QCOMPARE(filters.Count(), 0);
    }

    void junkLevelPreviewCountsTheArchivedCleanMail()
    {
        Fixture f;
        // Three clean messages go into the archive and the index on the engine's thread, so the
        // preview has known mail to count.
        QVERIFY(test::OnEngine(f.host, [](Engine& e) {
            TvxMailMessages& index = EngineTestAccess::Index(e);
            for (const char* from : {"ann@example.org", "bob@example.net", "cid@example.com"}) {
                index.ResetWorkingMessage();
                index.Working.MessageID = from;
                index.Working.Status = kStatusClean;
                const MailboxSpan span = AppendEntry(e.Archive().mailbox, from,
                                                     {std::string("From: ") + from, "Subject: hi", "", "Hello."}, 0);
                index.Working.Offset = span.Offset;
                index.Working.Length = span.Length;
                index.AddWorkingMessage();
            }
        }));
        auto& junk = f.dialog->Junk();
        f.dialog->findChild<QTabWidget*>("TabSheet")->setCurrentWidget(&junk);
        // At the level chosen when the dialog opens, none of the three would be junk.
        QTRY_COMPARE(junk.lblLevelPreview->text(),
                     QStringLiteral("at this level: 0 of 3 archived clean messages would be junk"));
        // Two choices in a row: the first count is given up, the last one shown.
        junk.rbJunk[0]->click();
        // At level 4, two of the three count as junk.
        junk.rbJunk[4]->click();
        QTRY_COMPARE(junk.lblLevelPreview->text(),
                     QStringLiteral("at this level: 2 of 3 archived clean messages would be junk"));
        // No preview count is left running once the last one has been shown.
        QVERIFY(!junk.PreviewRunning());
        QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());
    }

    void levelPreviewCountsBesideTheWindow_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("the dialog destroyed while it counts") << true;
        QTest::newRow("another level chosen while it counts") << false;
    }
    void levelPreviewCountsBesideTheWindow()
    {
        QFETCH(bool, destroy);
        Fixture f;
        std::vector<std::string> senders;
        // A thousand messages make the count last long enough for the window thread to go idle
        // while it is still running.
        for (int i = 0; i < 1000; ++i)
            senders.push_back("sender" + std::to_string(i) + "@example.net");
        archiveClean(f.engine(), f.dir.path(), senders);
        auto& junk = f.dialog->Junk();
        QVERIFY(junk.rbJunk[2]->isChecked());
        // The window thread has nothing to do while the count runs: its loop
        // waits for events. Then the user acts, the count still under way.
        // (A loop of the test's own: QTRY's waits never let the loop wait.)
        bool seen = false;
        QString shownMeanwhile;
        QEventLoop loop;
        // aboutToBlock fires each time the window's event loop is about to wait. The first time it
        // fires with a preview running, the label is recorded and the user's action is queued.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (seen || !junk.PreviewRunning())
                return;
            seen = true;
            shownMeanwhile = junk.lblLevelPreview->text();
            // The action is queued instead of being done inside the dispatcher's signal, so it
            // runs as an ordinary event of the loop, as a user's click would.
            QTimer::singleShot(0, &loop, [&] {
                if (destroy)
                    f.dialog.reset();
                else
                    junk.rbJunk[4]->click();
                loop.quit();
            });
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a bound, should the window never wait
        // Switching to the junk tab starts the preview.
        f.dialog->findChild<QTabWidget*>("TabSheet")->setCurrentWidget(&junk);
        loop.exec();
        QVERIFY(seen);
        // While counting, the label says so instead of keeping an older count.
        QCOMPARE(shownMeanwhile, QStringLiteral("at this level: counting..."));
        // After the dialog has been destroyed, nothing of it is left to read. The point is that
        // the count finishing later does no harm.
        if (destroy)
            return;
        // The count of the level chosen last, not of the one given up.
        QTRY_COMPARE(junk.lblLevelPreview->text(),
                     QStringLiteral("at this level: 1000 of 1000 archived clean messages would be junk"));
        QVERIFY(!junk.PreviewRunning());
    }

    void testAccountRunsBesideTheDialog_data()
    {
        QTest::addColumn<QString>("userReply");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("text");
        QTest::newRow("log-on accepted") << "+OK\r\n" << true
                                         << "Account configured properly.\nThe connection is not encrypted.";
        QTest::newRow("log-on refused") << "-ERR no such user\r\n" << false
                                        << "Account is not configured properly.\nPOP3 logon failed: -ERR no such user";
    }
    void testAccountRunsBesideTheDialog()
    {
        QFETCH(QString, userReply);
        QFETCH(bool, connected);
        QFETCH(QString, text);
        // The greeting is held back 300 ms, so the account test is still in progress when the
        // trigger returns.
        auto greeting = test::ScriptedServer::Reply("+OK ready\r\n");
        greeting.delayMs = 300;  // slow to greet: the window must not wait for it
        // The replies are given in the order the client's commands arrive. The second reply comes
        // from the data row and decides whether the log-on succeeds.
        test::ScriptedServer server({greeting, test::ScriptedServer::Reply(userReply.toStdString()),
                                     test::ScriptedServer::Reply("+OK\r\n"), test::ScriptedServer::Reply("+OK bye\r\n")});
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        f.type("edtPOPServer", QStringLiteral("127.0.0.1"));
        f.type("edtPOPPort", QString::number(server.port()));
        int ticksWhileTesting = 0;
        QTimer tick;
        // The ticks count timer events served while the test runs, which proves the window's event
        // loop kept running.
        connect(&tick, &QTimer::timeout, [&] {
            if (page.Testing())
                ++ticksWhileTesting;
        });
        tick.start(10);
        BoxSeen result;
        AnswerBox(result);
        page.ToolButton3->trigger();
        // The click is over while the server has not even greeted.
        QVERIFY(page.Testing());
        QVERIFY(!page.ToolButton3->isEnabled());
        QVERIFY(!result.shown);
        // The page takes edits meanwhile; the test goes on with the account as it was.
        f.type("edtPOPServer", QStringLiteral("pop.elsewhere.example"));
        f.find<QComboBox>("cbPOPAccount")->setEditText(QStringLiteral("Renamed"));
        QTRY_VERIFY(result.shown);
        QVERIFY(ticksWhileTesting > 0);
        QCOMPARE(result.caption, QStringLiteral("Home"));
        QCOMPARE(result.text, text);
        // The icon follows the outcome: Information on success, Critical on failure.
        QCOMPARE(result.icon, connected ? QMessageBox::Information : QMessageBox::Critical);
        QVERIFY(!page.Testing());
        QVERIFY(page.ToolButton3->isEnabled());
        const std::vector<std::string> received = server.Received();
        QVERIFY(!received.empty());
        // The first command the server received carries the account's user name from the fixture.
        QCOMPARE(received.front(), std::string("USER Home-user"));
    }

    void closingTheDialogEndsATestUnderWay_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("destroyed") << true;
        QTest::newRow("closed") << false;
    }
    void closingTheDialogEndsATestUnderWay()
    {
        QFETCH(bool, destroy);
        test::ScriptedServer::Step never;
        // The server never greets, so without the close the test would not end on its own.
        never.silent = true;  // takes the connection and never greets
        test::ScriptedServer server({never});
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        f.type("edtPOPServer", QStringLiteral("127.0.0.1"));
        f.type("edtPOPPort", QString::number(server.port()));
        bool gone = false;
        // From a timer, so it happens while the test waits however the click waits.
        QTimer::singleShot(50, [&] {
            if (destroy)
                f.dialog.reset();
            else
                f.dialog->close();
            gone = true;
        });
        page.ToolButton3->trigger();
        QTRY_VERIFY(gone);
        QCoreApplication::processEvents();  // a result posted meanwhile would show now
        // Closing ended the test without leaving a result box open.
        QVERIFY(!QApplication::activeModalWidget());
        // The page belongs to the destroyed dialog, so nothing more is read from it.
        if (destroy)
            return;
        QVERIFY(!page.Testing());
        QVERIFY(page.ToolButton3->isEnabled());
    }

    void certificateQuestionIsModalToTheDialogOnly_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::newRow("trusted") << true;
        QTest::newRow("refused") << false;
    }
    void certificateQuestionIsModalToTheDialogOnly()
    {
        QFETCH(bool, trust);
        test::TempDir serverDir;
        // A server with the user ann. Its TLS port presents a certificate the client does not
        // accept on its own, which raises the question.
        test::Dovecot dovecot(serverDir.path(), {{"ann", "s3cret", {}}});
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        f.type("edtPOPServer", QStringLiteral("127.0.0.1"));
        f.type("edtPOPPort", QString::number(dovecot.tlsPort()));
        f.type("edtPOPUsername", QStringLiteral("ann"));
        f.type("edtPOPPassword", QStringLiteral("s3cret"));
        f.find<QCheckBox>("cbPOPUseTLS")->click();
        QString question;
        Qt::WindowModality modality = Qt::NonModal;
        QWidget* owner = nullptr;
        bool testWaits = false;
        BoxSeen result;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            modality = box->windowModality();
            owner = box->parentWidget();
            // The state is captured while the question is open: the account test is still running
            // and its button is still disabled.
            testWaits = page.Testing() && !page.ToolButton3->isEnabled();
            AnswerBox(result);
            box->button(trust ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        page.ToolButton3->trigger();
        QTRY_VERIFY(result.shown);
        QVERIFY2(question.contains(QStringLiteral("cannot be trusted")), qPrintable(question));
        QVERIFY(question.endsWith(QStringLiteral("Do you wish to proceed?")));
        // The question is window-modal with the dialog as its parent, so it blocks only the config
        // dialog.
        QCOMPARE(modality, Qt::WindowModal);
        QCOMPARE(owner, static_cast<QWidget*>(f.dialog.get()));
        QVERIFY(testWaits);
        if (trust) {
            QCOMPARE(result.text, QStringLiteral("Account configured properly.\nThe connection uses TLS from the start."));
        } else {
            // Refusing the certificate ends the test as a failure whose text repeats the
            // certificate reason.
            QVERIFY2(result.text.startsWith(QStringLiteral("Account is not configured properly.\n")), qPrintable(result.text));
            QVERIFY(result.text.contains(QStringLiteral("cannot be trusted")));
        }
    }

    // Yes to the certificate holds for the account and server: the next
    // test (and every check) goes on without the question.
    void acceptedCertificateIsNotAskedAboutAgain()
    {
        test::TempDir serverDir;
        test::Dovecot dovecot(serverDir.path(), {{"ann", "s3cret", {}}});
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        f.type("edtPOPServer", QStringLiteral("127.0.0.1"));
        f.type("edtPOPPort", QString::number(dovecot.tlsPort()));
        f.type("edtPOPUsername", QStringLiteral("ann"));
        f.type("edtPOPPassword", QStringLiteral("s3cret"));
        f.find<QCheckBox>("cbPOPUseTLS")->click();
        int questions = 0;
        for (int round = 0; round < 2; ++round) {
            BoxSeen result;
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                // Only the box named ServerCertificate is the question. Any other box is the
                // result, which is recorded and closed.
                if (box->objectName() != QStringLiteral("ServerCertificate")) {
                    result = {box->windowTitle(), box->text(), box->icon(), true};
                    box->accept();
                    return;
                }
                ++questions;
                AnswerBox(result);
                box->button(QMessageBox::Yes)->click();
            });
            page.ToolButton3->trigger();
            QTRY_VERIFY(result.shown);
            QCOMPARE(result.text, QStringLiteral("Account configured properly.\nThe connection uses TLS from the start."));
        }
        // Two rounds produced one question, because Yes was remembered for this account and
        // server.
        QCOMPARE(questions, 1);
        Engine& engine = f.engine();
        // The acceptance is stored in the data folder, keyed by protocol, account name, host and
        // port.
        QVERIFY(AcceptedCertificates(engine.DataDir()).Find({"pop3", "Home", "127.0.0.1", dovecot.tlsPort()}));
    }

    // "Use TLS / SSL" on a STARTTLS server's own port (not 110): the test
    // goes on with STARTTLS after the plain greeting and says so.
    void testAccountSaysWhichTlsIsInUse()
    {
        test::TempDir serverDir;
        test::Dovecot dovecot(serverDir.path(), {{"ann", "s3cret", {}}});
        Fixture f;
        f.type("edtPOPServer", QStringLiteral("127.0.0.1"));
        // The plain port is used with "Use TLS / SSL" checked, so the client starts in plain text
        // and upgrades the connection.
        f.type("edtPOPPort", QString::number(dovecot.port()));
        f.type("edtPOPUsername", QStringLiteral("ann"));
        f.type("edtPOPPassword", QStringLiteral("s3cret"));
        f.find<QCheckBox>("cbPOPUseTLS")->click();
        BoxSeen result;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            AnswerBox(result);
            // The certificate question still comes up on this path, and it is answered Yes.
            box->button(QMessageBox::Yes)->click();  // the test authority's certificate
        });
        f.dialog->Accounts().ToolButton3->trigger();
        QTRY_VERIFY(result.shown);
        QCOMPARE(result.text, QStringLiteral("Account configured properly.\nThe connection uses TLS after STARTTLS."));
    }

    void learnFromCorrectionsIsAppliedWithThePage()
    {
        Fixture f;
        LearnGroup& learning = *f.dialog->Junk().Learning;
        // The learning group's check box starts checked.
        QVERIFY(learning.cbLearn->isChecked());  // on by default
        learning.cbLearn->click();
        QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());
        // Cancel after unchecking leaves the setting on in both the learn settings file and the
        // engine's learner.
        f.find<QPushButton>("btnCancel")->click();
        f.settle();
        QVERIFY(ReadLearnSettings(f.dir.path()).LearnFromCorrections);
        QVERIFY(f.engine().learner()->Settings().LearnFromCorrections);

        // Reopening shows the stored value. Unchecking it and pressing OK then turns it off on
        // disk and in the engine alike.
        f.dialog->show();
        QVERIFY(learning.cbLearn->isChecked());
        learning.cbLearn->click();
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        QVERIFY(!ReadLearnSettings(f.dir.path()).LearnFromCorrections);
        QVERIFY(!f.engine().learner()->Settings().LearnFromCorrections);
        f.dialog->show();
        QVERIFY(!learning.cbLearn->isChecked());
    }

    void learnFromMailFolderCountsAndCanBeCancelled()
    {
        Fixture f;
        LearnGroup& learning = *f.dialog->Junk().Learning;
        QVERIFY(learning.lblLearnt->text().startsWith(QStringLiteral("Learnt: 0 clean and 0 junk messages.")));
        const auto junk = f.dir.path() / "junkmail";
        // Thirty distinct junk messages are written, so the result must report exactly 30 junk and
        // nothing already known.
        writeMessages(junk, 30);
        BoxSeen result;
        answerLearnFolder(junk, QStringLiteral("Junk"), result);
        learning.btnLearnFolder->click();
        QTRY_VERIFY(result.shown);
        QCOMPARE(result.text, QStringLiteral("Learnt 0 clean and 30 junk messages; 0 were learnt so already."));
        QCOMPARE(learnt(f.engine()).junk, 30u);
        QVERIFY(learning.lblLearnt->text().startsWith(QStringLiteral("Learnt: 0 clean and 30 junk messages.")));

        // Cancelled at the first pause: the batches committed stay learnt.
        const auto clean = f.dir.path() / "cleanmail";
        // With cancelProgress set, the progress dialog is cancelled as soon as it shows, part way
        // through the 450 messages.
        writeMessages(clean, 450);
        BoxSeen stopped;
        answerLearnFolder(clean, QStringLiteral("Clean"), stopped, true);
        learning.btnLearnFolder->click();
        QTRY_VERIFY(stopped.shown);
        QVERIFY2(stopped.text.startsWith(QStringLiteral("Stopped. Learnt ")), qPrintable(stopped.text));
        const std::uint32_t cleanLearnt = learnt(f.engine()).clean;
        QVERIFY(cleanLearnt > 0 && cleanLearnt < 450);
        // The committed clean count is a whole number of 100-message batches, for example 100,
        // 200, 300 or 400, never a partial batch.
        QCOMPARE(cleanLearnt % 100, 0u);
        QVERIFY(learning.lblLearnt->text().contains(QStringLiteral("%1 clean").arg(cleanLearnt)));

        // A folder that cannot be read says so, and learns nothing.
        BoxSeen failed;
        AnswerBox(failed);
        // LearnFolder is called directly with a folder that does not exist. The failure comes back
        // as a Critical box naming the path, and the junk total stays at 30.
        learning.LearnFolder(QString::fromStdString((f.dir.path() / "missing").string()), LearnedAs::Junk);
        QTRY_VERIFY(failed.shown);  // once the engine's thread has tried
        QCOMPARE(failed.icon, QMessageBox::Critical);
        QVERIFY2(failed.text.contains(QStringLiteral("missing")), qPrintable(failed.text));
        QCOMPARE(learnt(f.engine()).junk, 30u);
    }

    void forgetAsksFirst()
    {
        Fixture f;
        FileLearning r;
        const auto junk = f.dir.path() / "junkmail";
        writeMessages(junk, 3);
        // Three junk messages are learnt straight through the learner, outside the dialog.
        // RefreshCounts is then needed so the group's label and state match.
        LearnFromPaths(*f.engine().learner(), {junk}, LearnedAs::Junk, 10, {}, r);
        LearnGroup& learning = *f.dialog->Junk().Learning;
        learning.RefreshCounts();
        BoxSeen question;
        // Answering No leaves the three learnt messages. Yes clears them, and the label shows zero
        // again.
        AnswerBox(question, QMessageBox::No);
        learning.btnForget->click();
        QCOMPARE(question.caption, QStringLiteral("Forget what was learnt"));
        QCOMPARE(learnt(f.engine()).junk, 3u);
        AnswerBox(question, QMessageBox::Yes);
        learning.btnForget->click();
        QCOMPARE(learnt(f.engine()).junk, 0u);
        QVERIFY(learning.lblLearnt->text().startsWith(QStringLiteral("Learnt: 0 clean and 0 junk messages.")));
    }

    // "Log on with:" and its "Sign in..." button with the state beside it.
    void providerSignInReplacesThePasswordAndShowsItsState()
    {
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        // A new account starts with the "Password" log-on choice.
        page.ToolButton1->trigger();
        auto* choice = f.find<QComboBox>("cbPOPSignIn");
        auto* signIn = f.find<QPushButton>("btnPOPSignIn");
        auto* state = f.find<QLabel>("lblPOPSignIn");
        QCOMPARE(choice->currentText(), QStringLiteral("Password"));
        QVERIFY(!signIn->isEnabled());
        QVERIFY(state->text().isEmpty());
        QVERIFY(f.find<QLineEdit>("edtPOPPassword")->isEnabled());

        // The provider choice at index 1 enables Sign in, disables the password and fills in the
        // provider's server, port 995 and TLS.
        choice->setCurrentIndex(1);
        emit choice->activated(1);
        QCOMPARE(choice->currentText(), QStringLiteral("Google sign-in"));
        QVERIFY(signIn->isEnabled());
        QCOMPARE(signIn->text(), QStringLiteral("Sign in..."));
        QCOMPARE(state->text(), QStringLiteral("Not signed in."));
        QVERIFY(!f.find<QLineEdit>("edtPOPPassword")->isEnabled());
        // The provider's own server, as it gives its mail by POP3.
        QCOMPARE(f.find<QLineEdit>("edtPOPServer")->text(), QStringLiteral("pop.gmail.com"));
        QCOMPARE(f.find<QLineEdit>("edtPOPPort")->text(), QStringLiteral("995"));
        QVERIFY(f.find<QCheckBox>("cbPOPUseTLS")->isChecked());

        // Going back to Password disables Sign in and enables the password field again.
        choice->setCurrentIndex(0);
        emit choice->activated(0);
        QVERIFY(!signIn->isEnabled());
        QVERIFY(f.find<QLineEdit>("edtPOPPassword")->isEnabled());
        // Where the secrets go is said on the page (no keyring in the tests).
        QVERIFY2(f.find<QLabel>("lblSecretStore")->text().startsWith(
                     QStringLiteral("Passwords and sign-ins are kept in brimwell.dat: no keyring (")),
                 qPrintable(f.find<QLabel>("lblSecretStore")->text()));
    }

    // The whole sign-in from the page: the provider's settings, the browser
    // (a script that follows the provider's redirect), the grant kept on
    // Apply; the dialog stays live while the engine waits for the answer.
    void signInFromThePageGetsAGrantThatApplyKeeps()
    {
        test::TempDir peers;
        test::TokenServer provider(peers.path());
        // The page runs the BROWSER command to open the sign-in address. This points it at a
        // Python script; the directory macro and the script name join into one string literal.
        const QByteArray browser = "/usr/bin/python3 " BRIMWELL_INTEGRATION_DIR "/browser.py";
        qputenv("BROWSER", browser);
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        auto* choice = f.find<QComboBox>("cbPOPSignIn");
        // Index 3 is the other-provider choice. It needs the provider dialog filled in with a
        // client ID and addresses.
        choice->setCurrentIndex(3);
        emit choice->activated(3);
        QCOMPARE(choice->currentText(), QStringLiteral("Other provider's sign-in"));
        // The provider dialog is answered with the token server's authorize and token addresses.
        test::AnswerNextModal([&](QWidget* w) {
            auto* d = qobject_cast<SignInProviderDialog*>(w);
            QVERIFY(d);
            d->edtClientId->setText(QStringLiteral("brimwell-test"));
            d->edtAuthUrl->setText(QString::fromStdString(provider.Url("/authorize")));
            d->edtTokenUrl->setText(QString::fromStdString(provider.Url("/token")));
            d->edtScope->setText(QStringLiteral("mail"));
            d->accept();
        });
        f.find<QPushButton>("btnPOPProvider")->click();
        // Waits until the provider dialog has closed before typing.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        f.type("edtPOPUsername", QStringLiteral("ann@example.org"));

        auto* signIn = f.find<QPushButton>("btnPOPSignIn");
        auto* state = f.find<QLabel>("lblPOPSignIn");
        signIn->click();
        // While the sign-in runs, the button becomes "Cancel Sign-in" and the account chooser is
        // disabled, so the account cannot change under it.
        QVERIFY(page.SigningIn());
        QCOMPARE(signIn->text(), QStringLiteral("Cancel Sign-in"));
        QVERIFY(!f.find<QComboBox>("cbPOPAccount")->isEnabled());
        // Allows up to 20 s for the script to follow the redirect and for the token exchange to
        // finish.
        QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Signed in."), 20000);
        QCOMPARE(signIn->text(), QStringLiteral("Sign in..."));
        QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());
        BoxSeen replace;
        // Home is still the shown account, so Apply asks to replace the account of that name, and
        // Yes keeps the grant on Home.
        AnswerBox(replace, QMessageBox::Yes);  // the account of that name is this one
        f.find<QPushButton>("btnApply")->click();
        f.settle();
        // BROWSER is removed again so that later tests do not inherit it.
        qunsetenv("BROWSER");
        QVERIFY(replace.shown);

        Configuration stored = f.stored();
        // The sign-in secrets are kept in a separate file and merged into the stored configuration
        // here.
        ReadSignInFile(f.dir.path(), stored);
        const TvxMailAccount home = stored.accounts.At(0);
        QCOMPARE(home.Name, std::string("Home"));
        QVERIFY(home.SignIn == SignInKind::OAuth2);
        QCOMPARE(home.OAuth.Provider, std::string("custom"));
        QCOMPARE(home.OAuth.TokenUrl, provider.Url("/token"));
        QVERIFY(home.OAuth.RefreshToken.starts_with("rt-"));
        // After the sign-in there is no password. The grant holds the token server's refresh
        // token, which starts with "rt-", after exactly one authorization_code exchange.
        QVERIFY(home.Password.empty());
        QCOMPARE(provider.Count("authorization_code"), 1);
    }

    // A browser that never answers: "Cancel Sign-in" gives the wait up, and
    // so does closing the dialog.
    void aSignInWaitingForTheBrowserCanBeGivenUp_data()
    {
        QTest::addColumn<bool>("closeDialog");
        QTest::addColumn<bool>("engineBusyFirst");
        QTest::newRow("Cancel Sign-in") << false << false;
        QTest::newRow("the dialog closed") << true << false;
        // The stop comes before the engine's thread took the sign-in up.
        QTest::newRow("cancelled while queued") << false << true;
        QTest::newRow("closed while queued") << true << true;
    }
    void aSignInWaitingForTheBrowserCanBeGivenUp()
    {
        QFETCH(bool, closeDialog);
        QFETCH(bool, engineBusyFirst);
        // The "true" command exits at once without visiting the address, so no answer ever comes
        // back.
        qputenv("BROWSER", "true");
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        auto* choice = f.find<QComboBox>("cbPOPSignIn");
        choice->setCurrentIndex(3);
        emit choice->activated(3);
        test::AnswerNextModal([&](QWidget* w) {
            auto* d = qobject_cast<SignInProviderDialog*>(w);
            QVERIFY(d);
            d->edtClientId->setText(QStringLiteral("c"));
            d->edtAuthUrl->setText(QStringLiteral("http://127.0.0.1:9/authorize"));
            d->edtTokenUrl->setText(QStringLiteral("http://127.0.0.1:9/token"));
            d->accept();
        });
        f.find<QPushButton>("btnPOPProvider")->click();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        std::promise<void> release;
        // The posted task blocks the engine thread on a shared future until release. The sign-in
        // therefore waits in the queue behind it when the stop arrives.
        if (engineBusyFirst)
            f.host.Post([held = release.get_future().share()](Engine&) { held.wait(); });
        f.find<QPushButton>("btnPOPSignIn")->click();
        QVERIFY(page.SigningIn());
        // The stop comes either from closing the dialog or from clicking the same button, which
        // reads "Cancel Sign-in" while signing in.
        if (closeDialog)
            f.dialog->close();
        else
            f.find<QPushButton>("btnPOPSignIn")->click();
        // Releasing only after the stop lets the queued sign-in run once it has already been
        // cancelled.
        if (engineBusyFirst)
            release.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(!page.SigningIn(), 10000);
        qunsetenv("BROWSER");
        QCOMPARE(f.find<QLabel>("lblPOPSignIn")->text(),
                 QStringLiteral("Not signed in: The sign-in was cancelled."));
        // The host's gate reports no work left, so nothing stays waiting on the browser.
        QVERIFY(f.host.Gate().Idle());
    }

    void fontButtonShowsFaceAndSizeAndStoresTheChoice()
    {
        Fixture f;
        auto& general = f.dialog->General();
        // The button shows the current message font as face, then size.
        QCOMPARE(general.btnFont->text(), QStringLiteral("Tahoma, 9"));
        WhenModal<QFontDialog>([](QFontDialog* d) {
            QFont font(QStringLiteral("Courier"), 14);
            d->setCurrentFont(font);
            d->accept();
        });
        general.btnFont->click();
        // Only the size is checked, since the font dialog may substitute another face for
        // "Courier" on the test machine.
        QVERIFY(general.btnFont->text().endsWith(QStringLiteral(", 14")));
        f.find<QPushButton>("btnOK")->click();
        f.settle();
        FontSpec spec;
        // StringToFont parses the stored setting, so the chosen size is shown to have reached the
        // settings file.
        StringToFont(f.stored().settings.MessageFont, spec);
        QCOMPARE(spec.Size, 14);
    }

    void fontDialogStartsFromTheAppliedFont()
    {
        Fixture f;
        auto& general = f.dialog->General();
        WhenModal<QFontDialog>([](QFontDialog* d) {
            d->setCurrentFont(QFont(QStringLiteral("Courier"), 14));
            d->accept();
        });
        general.btnFont->click();
        // Apply keeps the dialog open, unlike OK.
        f.find<QPushButton>("btnApply")->click();
        f.settle();
        // The dialog stays open: the next choice starts from what was applied.
        QFont offered;
        WhenModal<QFontDialog>([&offered](QFontDialog* d) {
            offered = d->currentFont();
            // Rejecting leaves the font as it was. The button must still show the applied size.
            d->reject();
        });
        general.btnFont->click();
        QCOMPARE(offered.pointSize(), 14);
        QVERIFY(general.btnFont->text().endsWith(QStringLiteral(", 14")));
    }

    void textsDescribeThisDesktop()
    {
        Fixture f;
        // The start-up option speaks of logging in.
        QCOMPARE(f.find<QCheckBox>("cbWinStart")->text(), QStringLiteral("Start Brimwell when I log in."));
        // No caption on any page names another platform.
        QStringList seen;
        // The scan covers every widget under the dialog: buttons by text, labels by text and group
        // boxes by title. All captions containing "Windows" are collected so that a failure lists
        // them.
        for (QWidget* w : f.dialog->findChildren<QWidget*>()) {
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                text = g->title();
            if (text.contains(QStringLiteral("Windows")))
                seen << text;
        }
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('|'))));
    }

    void junkLevelsWrapInsideTheDialog()
    {
        Fixture f;
        // Index 3 is the junk page. The short wait lets the layout settle before sizes are read.
        f.dialog->findChild<QTabWidget*>("TabSheet")->setCurrentIndex(3);
        QTest::qWait(20);
        // Near the dialog's designed 560 pixels, not stretched by one long caption.
        JunkPage& junk = f.dialog->Junk();
        // The page asks for no more than the dialog's designed 560 pixels:
        // the other pages, not one long caption, decide how wide it is.
        QVERIFY2(junk.sizeHint().width() <= 560, qPrintable(QString::number(junk.sizeHint().width())));
        QVERIFY2(junk.minimumSizeHint().width() <= 560, qPrintable(QString::number(junk.minimumSizeHint().width())));
        // The dialog's height must stay within 600 pixels.
        QVERIFY2(f.dialog->height() <= 600, qPrintable(QString::number(f.dialog->height())));
        QAbstractButton* options[] = {junk.rbJunk[0], junk.rbJunk[1], junk.rbJunk[2], junk.rbJunk[3], junk.rbJunk[4],
                                      junk.cbDeleteJunk};
        for (QAbstractButton* option : options) {
            // Each option must be a TvxRadioButton or TvxCheckBox. The object name shows up in the
            // failure message.
            QVERIFY2(dynamic_cast<TvxRadioButton*>(option) || dynamic_cast<TvxCheckBox*>(option),
                     qPrintable(option->objectName()));
            // Every line of the caption is inside the control.
            QVERIFY2(option->heightForWidth(option->width()) <= option->height(), qPrintable(option->objectName()));
            // Each option's right edge lies inside the page.
            QVERIFY(option->geometry().right() < junk.width());
        }
        // The longest captions take more than one line.
        const int line = junk.rbJunk[0]->fontMetrics().height();
        QVERIFY(junk.rbJunk[4]->height() > line * 3 / 2);
        junk.rbJunk[4]->click();
        // The wrapped option still works as a choice, and choosing it enables Apply.
        QCOMPARE(junk.JunkLevel(), 4);
        QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());
    }

    void deleteJunkCaptionsFocusTheDaysField_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("before the field") << "Delete junk after";
        QTest::newRow("after the field") << "days.";
    }
    void deleteJunkCaptionsFocusTheDaysField()
    {
        QFETCH(QString, caption);
        Fixture f;
        // The dialog must be active for focus to move, and the wait makes sure it is before any
        // click.
        QApplication::setActiveWindow(f.dialog.get());
        QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
        // Focus starts somewhere else, so the final check proves the label click moved it.
        f.find<QCheckBox>("cbWatermark")->setFocus();
        QLabel* label = nullptr;
        // Takes the last label whose trimmed text matches the data row's caption.
        for (QLabel* l : f.dialog->findChildren<QLabel*>())
            if (l->text().trimmed() == caption)
                label = l;
        QVERIFY(label);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), f.find<QLineEdit>("edtDeleteDays"));
    }

    void testAccountHoldsTheDialogUntilItEnds()
    {
        auto greeting = test::ScriptedServer::Reply("+OK ready\r\n");
        // The greeting is held back 400 ms, so Escape and the button checks happen while the test
        // runs.
        greeting.delayMs = 400;
        test::ScriptedServer server({greeting, test::ScriptedServer::Reply("+OK\r\n"),
                                     test::ScriptedServer::Reply("+OK\r\n"), test::ScriptedServer::Reply("+OK bye\r\n")});
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        f.type("edtPOPServer", QStringLiteral("127.0.0.1"));
        f.type("edtPOPPort", QString::number(server.port()));
        f.type("edtPOPName", QStringLiteral("Typed during the test"));
        // The stored settings change under the dialog: a reload would show it.
        QVERIFY(test::OnEngine(f.host, [](Engine& e) { EngineTestAccess::Config(e).settings.ArchiveMessages = false; }));
        BoxSeen result;
        AnswerBox(result);
        page.ToolButton3->trigger();
        QVERIFY(page.Testing());
        // OK, Cancel and delete are disabled while the account test runs.
        for (const char* name : {"btnOK", "btnCancel"})
            QVERIFY2(!f.find<QPushButton>(name)->isEnabled(), name);
        QVERIFY(!page.ToolButton2->isEnabled());
        // Escape is Cancel: it waits for the test as the button does.
        QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
        // Escape did not close the dialog during the test.
        QVERIFY(f.dialog->isVisible());
        QTRY_VERIFY(result.shown);
        QCOMPARE(result.text, QStringLiteral("Account configured properly.\nThe connection is not encrypted."));
        for (const char* name : {"btnOK", "btnCancel"})
            QVERIFY2(f.find<QPushButton>(name)->isEnabled(), name);
        QVERIFY(page.ToolButton2->isEnabled());
        // The typed name is still there after the test ends. Together with the check below, this
        // shows the dialog was neither reloaded nor closed.
        QCOMPARE(f.find<QLineEdit>("edtPOPName")->text(), QStringLiteral("Typed during the test"));
        QVERIFY(f.find<QCheckBox>("cbSaveJunk")->isChecked());  // not reloaded
    }

    void restoredFromMinimizedKeepsTheEdits()
    {
        Fixture f;
        f.type("edtPOPServer", QStringLiteral("typed.example"));
        f.find<QCheckBox>("cbSaveJunk")->click();
        // Minimising and restoring must keep both the typed server and the unchecked box.
        f.dialog->setWindowState(Qt::WindowMinimized);
        f.dialog->setWindowState(Qt::WindowNoState);
        f.dialog->showNormal();
        // ShowOn on a dialog that is already open only brings it to the front. The edits stay, and
        // Apply stays enabled.
        f.dialog->ShowOn(ConfigPage::General);  // open already: only comes to the front
        f.settle();
        QCOMPARE(f.find<QLineEdit>("edtPOPServer")->text(), QStringLiteral("typed.example"));
        QVERIFY(!f.find<QCheckBox>("cbSaveJunk")->isChecked());
        QVERIFY(f.find<QPushButton>("btnApply")->isEnabled());
    }

    void screenReaderNamesEveryField()
    {
        // Each pair is a field's object name and the label text a screen reader should speak for
        // it.
        Fixture f;
        // What a screen reader says for the fields a label stands beside.
        const std::pair<const char*, const char*> named[] = {
            {"cbPOPAccount", "Account Name:"}, {"edtPOPName", "Your Name:"},
            {"edtPOPAddress", "Email Address:"}, {"edtPOPServer", "POP3 Server:"},
            {"edtPOPPort", "Port:"},           {"edtSMPTName", "Your Name:"},
            {"edtSMTPServer", "SMTP Server:"}, {"edtSMTPPort", "Port:"},
            {"edtIgnoreSize", "Ignore emails over"}, {"edtDeleteDays", "Delete junk after"},
            {"cmbJunkColor", "Junk mail colour"}, {"btnFont", "Message font"},
        };
        for (const auto& [object, name] : named) {
            QWidget* field = f.find<QWidget>(object);
            QCOMPARE(spokenName(field), QString::fromLatin1(name));
        }
        // Every field on every page has a name of its own, never a group's caption.
        QStringList unnamed;
        // Every line edit, combo box, spin box and list on the dialog's own window must have a
        // non-blank spoken name that does not start with a space. Fields on dialogs the config
        // dialog owns are skipped.
        for (QWidget* field : f.dialog->findChildren<QWidget*>()) {
            if (field->window() != f.dialog.get())
                continue;
            if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QComboBox*>(field)
                && !qobject_cast<QAbstractSpinBox*>(field) && !qobject_cast<QListWidget*>(field))
                continue;
            const QString name = spokenName(field);
            // A name starting with a space is counted as unnamed together with blank ones. Each
            // entry is listed as objectName=name in the failure message.
            if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char(' ')))
                unnamed << field->objectName() + QLatin1Char('=') + name;
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('|'))));
    }

    void questionsThatDeleteDefaultToNo_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("remove account") << "account";
        QTest::newRow("remove list entry") << "list";
    }
    void questionsThatDeleteDefaultToNo()
    {
        QFETCH(QString, command);
        Fixture f;
        bool asked = false, noIsDefault = false;
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            // Records whether No is the default button, then presses Return, which takes that
            // default.
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key_Return);  // the default answer
        });
        if (command == QLatin1String("account")) {
            f.dialog->Accounts().ToolButton2->trigger();
        } else {
            ListPage& page = f.dialog->List(ListKind::White);
            // Row 0 is the fixture's one white list entry.
            page.list->setCurrentRow(0);
            page.btnRemove->click();
        }
        QVERIFY(asked);
        QVERIFY(noIsDefault);
        // Return took the default: nothing was removed.
        QCOMPARE(f.find<QComboBox>("cbPOPAccount")->count(), 2);
        QCOMPARE(items(f.find<QListWidget>("lbWhiteList")), QStringList{"ann@example\\.org"});
    }

    void ownPicturesWithoutAnIconTheme()
    {
        Fixture f;
        AccountPage& page = f.dialog->Accounts();
        // Each account action and the filters list's first image must give a non-null 16x16
        // picture. The icon theme was turned off in initTestCase.
        for (QAction* tool : {page.ToolButton1, page.ToolButton2, page.ToolButton3})
            QVERIFY2(!tool->icon().pixmap(16, 16).isNull(), qPrintable(tool->text()));
        TfrmFilters& filters = f.dialog->Filters();
        QVERIFY(!filters.findChild<TvxListView*>("lvFilters")->Images().value(0).pixmap(16, 16).isNull());
    }
};

// QTEST_MAIN creates the application and runs every private slot in order. Each _data slot
// supplies the rows for the slot of the same name.
QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
