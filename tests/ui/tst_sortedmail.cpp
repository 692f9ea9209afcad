// The offer to learn from the mail the user's mail programs already hold:
// at the first start and from the Junk Settings page; what the main window
// says until the learning stage decides; why a row is junk.
#include "ModalAnswer.h"
#include "UiTestSupport.h"

#include "app/MainActions.h"
#include "app/MainStatusBar.h"
#include "app/MainWindow.h"
#include "app/MessageListModel.h"
#include "check/Engine.h"
#include "config/ConfigDialog.h"
#include "config/JunkPage.h"
#include "config/LearnGroup.h"
#include "config/SortedMailWindow.h"
#include "controls/TvxListView.h"
#include "learn/LearnSettings.h"
#include "support/EngineAccess.h"
#include "support/MailHome.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace brimwell;
using namespace brimwell::ui;

namespace {

// A data folder with one account (never reached: no check runs), and a
// home folder whose mail programs' stores the window finds through the
// variables a desktop session sets.
struct Fixture {
    // data holds the program's own settings and store; home is the fake home folder that holds the
    // mail programs' stores.
    test::TempDir data, home;
    // What BuildMailHome wrote, in the order the offer's list must show the folders: program, path
    // relative to home, class and message count.
    std::vector<test::FixtureFolder> expected;
    // Kept so that start can destroy the previous window before it builds the next one on the same
    // data folder.
    std::unique_ptr<TForm1> window;

    Fixture()
    {
        expected = test::BuildMailHome(home.path());
        // Set after the fixture home is built and before any window exists, so the window's search
        // finds only the fixture's stores; MAIL names a spool file inside it.
        qputenv("HOME", QByteArray::fromStdString(home.path().string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / ".local/share").string()));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / ".cache").string()));
        qputenv("MAIL", QByteArray::fromStdString((home / "spool/tester").string()));
        QuietObserver quiet;
        // This engine configures and saves the data folder and is destroyed at the end of the
        // constructor; the window built in start then reads what it saved.
        Engine engine(data.path(), quiet);
        engine.StartUp();
        Configuration c = engine.config();
        c.settings.CheckAtStartup = false;
        // Clears the working account before its fields are filled; AddWorking then adds it to the
        // list.
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Home";
        c.accounts.Working.Server = "127.0.0.1";
        c.accounts.Working.Port = 9;
        c.accounts.Working.UserName = "home";
        c.accounts.Working.Password = "pw";
        c.accounts.AddWorking();
        engine.ApplyConfiguration(c);
        // Writes the configuration to data so that the window built later finds the account and
        // CheckAtStartup off.
        engine.SaveAtClose();
    }

    TForm1& start()
    {
        // Destroys any earlier window before a new one opens the same data folder.
        window.reset();
        window = std::make_unique<TForm1>(data.path());
        // Runs the start-up step directly instead of waiting for its timer.
        window->OnTimerCheckStartup();
        settle();
        settle();  // the offer's search, handed over at the end of the start-up
        return *window;
    }
    // A failing QVERIFY in this helper returns only from settle, so the calling test goes on after
    // the failure is recorded.
    void settle() { QVERIFY(test::Settle(window->Host())); }
    LearnTotals learnt() { return window->Host().Learning().totals; }
};

// Joins each top-level row's four columns with "|", the same form the tests build from f.expected.
QStringList rowTexts(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2) + "|" + item->text(3);
    }
    return rows;
}

}  // namespace

class TestSortedMail : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase() { test::StartWindowTests(config_); }

    void firstStartOffersTheSortedMailOnce()
    {
        Fixture f;
        TForm1& w = f.start();
        SortedMailWindow* offer = w.frmSortedMail;
        // Polled because the offer appears only after the start-up search has finished.
        QTRY_VERIFY(offer->isVisible());
        // The offer is non-modal, so the main window stays usable and no modal widget is active.
        QCOMPARE(offer->windowModality(), Qt::NonModal);
        QVERIFY(!offer->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(offer->lblIntro->text(),
                 QStringLiteral("Brimwell can learn what your junk looks like from the mail you have already sorted"));
        QVERIFY(offer->lblNote->text().contains(QStringLiteral("the newest 5,000 messages of each class")));
        QStringList expected;
        for (const auto& e : f.expected)
            expected << QString::fromLatin1(e.program) + "|~/" + QString::fromStdString(e.path) + "|" + e.cls + "|"
                            + QString::number(e.messages);
        QCOMPARE(rowTexts(offer->lstFolders), expected);
        for (int i = 0; i < offer->lstFolders->topLevelItemCount(); ++i) {
            QCOMPARE(offer->lstFolders->topLevelItem(i)->checkState(0), Qt::Checked);
            QCOMPARE(offer->lstFolders->topLevelItem(i)->toolTip(1),
                     QString::fromStdString((f.home / f.expected[std::size_t(i)].path).string()));
        }
        // Until the stage decides, the status bar says so.
        QVERIFY(w.StatusBar1->LearningNote()->isVisible());
        QVERIFY(w.StatusBar1->LearningNote()->text().startsWith(
            QStringLiteral(" Judged by rules alone until 20 clean and 20 junk messages are learnt.")));

        // "Not now" learns nothing but records the offer, which is why SortedMailOffered reads
        // true from the data folder afterwards.
        offer->btnNotNow->click();
        QVERIFY(!offer->isVisible());
        f.settle();
        QCOMPARE(f.learnt().clean + f.learnt().junk, 0u);
        QVERIFY(ReadLearnSettings(f.data.path()).SortedMailOffered);

        // Offered once: the next start does not ask again by itself.
        TForm1& again = f.start();
        // A short wait gives the new start-up time to show the offer if it were going to.
        QTest::qWait(50);
        QVERIFY(!again.frmSortedMail->isVisible());
        // The note's link offers it on demand.
        emit again.StatusBar1->LearnRequested();
        f.settle();
        QVERIFY(again.frmSortedMail->isVisible());
        // The list fills only after its search, so the row count is polled.
        QTRY_COMPARE(again.frmSortedMail->lstFolders->topLevelItemCount(), int(f.expected.size()));
    }

    void learningTheCheckedFoldersOnceFromTheJunkSettingsPage()
    {
        Fixture f;
        TForm1& w = f.start();
        QTRY_VERIFY(w.frmSortedMail->isVisible());
        w.frmSortedMail->close();
        w.TBConfigureClick();
        f.settle();
        LearnGroup& group = *w.frmConfig->Junk().Learning;
        group.btnLearnSorted->click();
        // The settings page opens its own offer window, found by object name and separate from
        // frmSortedMail.
        auto* offer = w.frmConfig->findChild<SortedMailWindow*>(QStringLiteral("SortedMailWindowFromSettings"));
        QVERIFY(offer);
        QVERIFY(!offer->isModal());
        QTRY_COMPARE(offer->lstFolders->topLevelItemCount(), int(f.expected.size()));
        // The first folder (an archive of one clean message) is left out.
        offer->lstFolders->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        offer->btnLearn->click();
        // The Learn button is disabled as soon as learning starts, before any result arrives.
        QVERIFY(!offer->btnLearn->isEnabled());
        QTRY_VERIFY(offer->lblResult->text().startsWith(QStringLiteral("Learnt ")));
        f.settle();
        // With the one-message archive unchecked, 15 clean and 8 junk messages are learnt; the
        // button then reads "Close".
        QCOMPARE(offer->lblResult->text(), QStringLiteral("Learnt 15 clean and 8 junk messages; 0 were learnt so already."));
        QCOMPARE(offer->btnNotNow->text(), QStringLiteral("Close"));
        QCOMPARE(f.learnt().clean, 15u);
        QCOMPARE(f.learnt().junk, 8u);
        QVERIFY(group.lblLearnt->text().startsWith(QStringLiteral("Learnt: 15 clean and 8 junk messages.")));

        // Again, every folder: only the one left out is new.
        offer->btnNotNow->click();
        group.btnLearnSorted->click();
        QTRY_COMPARE(offer->lstFolders->topLevelItemCount(), int(f.expected.size()));
        offer->btnLearn->click();
        QTRY_VERIFY(offer->lblResult->text().startsWith(QStringLiteral("Learnt ")));
        // On the second pass with every folder, the archive's one clean message is new and the
        // earlier 15 + 8 = 23 count as already learnt, bringing clean to 16.
        QCOMPARE(offer->lblResult->text(), QStringLiteral("Learnt 1 clean and 0 junk messages; 23 were learnt so already."));
        f.settle();
        QCOMPARE(f.learnt().clean, 16u);
        QCOMPARE(f.learnt().junk, 8u);
    }

    void aJunkRowSaysWhyAndClassifyAgainSaysWhatChanged()
    {
        Fixture f;
        TForm1& w = f.start();
        QTRY_VERIFY(w.frmSortedMail->isVisible());
        w.frmSortedMail->close();
        QVERIFY(test::OnEngine(w.Host(), [](Engine& e) {
            MessageRow row;
            row.MessageID = "uid-1";
            row.Subject = "Cheap meds";
            row.StatusCode = 1;
            // StatusCode 1 with ClassifiedJunk marks a row shown as junk; the second row keeps the
            // same Why but has status 0 and StatusKept.
            row.ClassifiedJunk = true;
            row.Step = "black-list";
            row.Why = "Junk: black-list, score 0 (junk above 8)  [promo@lucky]  found \"promo@lucky\"";
            EngineTestAccess::AddRow(e, row);
            row.MessageID = "uid-2";
            row.StatusCode = 0;  // the user's: the classifier said junk
            row.StatusKept = true;
            EngineTestAccess::AddRow(e, row);
        }));
        const QAbstractItemModel& list = *w.vxListView1->model();
        // A junk row's tooltip in column 1 is its Why text unchanged.
        QCOMPARE(list.index(0, 1).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Junk: black-list, score 0 (junk above 8)  [promo@lucky]  found \"promo@lucky\""));
        // A row kept clean says so first and then quotes the classifier's current verdict; the
        // failure message prints the actual tooltip.
        QVERIFY2(list.index(1, 1).data(Qt::ToolTipRole).toString().startsWith(
                     QStringLiteral("Marked clean by you or when first checked; the classifier now says Junk: black-list")),
                 qPrintable(list.index(1, 1).data(Qt::ToolTipRole).toString()));

        // Neither row's message is archived: nothing to classify again.
        w.Actions->mnuClassifyAgain->trigger();
        f.settle();
        // Even when there is nothing archived to classify again, the entry stays in the list's
        // popup menu.
        QVERIFY(w.Actions->PopupMenu1()->actions().contains(w.Actions->mnuClassifyAgain));
    }
};

// QTEST_MAIN builds the application and runs each private slot; the moc include provides the
// meta-object code for the Q_OBJECT class in this .cpp.
QTEST_MAIN(TestSortedMail)
#include "tst_sortedmail.moc"
