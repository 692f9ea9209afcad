// The main window end to end: start-up, the list a check fills from a real
// Dovecot, the commands, the status bar, closing, and what a screen reader
// finds.

#include "ModalAnswer.h"
#include "UiTestSupport.h"
#include "integration/Servers.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include "app/Autostart.h"
#include "app/InstanceLock.h"
#include "common/DataDirLock.h"
#include "app/MainActions.h"
#include "app/MainStatusBar.h"
#include "app/MainWindow.h"
#include "app/StatusPanel.h"
#include "app/MessageListModel.h"
#include "controls/TvxEdit.h"
#include "app/TrayIcon.h"
#include "archive/ArchiveWindow.h"
#include "compose/TfrmWrite.h"
#include "contacts/TfrmAddContacts.h"
#include "config/AccountPage.h"
#include "config/ConfigDialog.h"
#include "config/GeneralPage.h"
#include "controls/TvxListView.h"
#include "dialogs/TfrmPassword.h"
#include "dialogs/TfrmTextEdit.h"
#include "junk/FiltersDialog.h"
#include "settings/Font.h"
#include "view/TfrmView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTreeWidget>
#include <QWidgetAction>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <fstream>

using namespace brimwell;
using namespace brimwell::ui;
using brimwell::test::AnswerNextModal;
using brimwell::test::WhenModal;

namespace {

std::string clean(int n)
{
    return "From: Friend " + std::to_string(n) + " <friend" + std::to_string(n)
           + "@example.org>\r\nTo: me@example.org\r\nSubject: Lunch " + std::to_string(n)
           + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee you at noon.\r\n";
}

std::string junk(int n)
{
    return "From: Pills <offers" + std::to_string(n) + "@pills.example>\r\nTo: me@example.org\r\n"
           "Subject: Great offer\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nviagra for you\r\n";
}

// A POP3 server that takes `delayMs` over each message it sends: long enough
// for the window to act while a check of them runs.
std::unique_ptr<test::ScriptedServer> slowServer(const std::vector<std::string>& messages, int delayMs)
{
    using Step = test::ScriptedServer::Step;
    // The scripted server answers with these replies in sequence: a greeting, two plain +OK
    // replies, and a count line giving the number of messages.
    const auto reply = test::ScriptedServer::Reply;
    std::vector<Step> steps{reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"),
                            reply("+OK " + std::to_string(messages.size()) + " 1000\r\n")};
    // With one message no CAPA reply is scripted. For 5 messages the script has 4 + 1 + 5 × 3 + 1
    // = 21 steps, and for one message it has 8.
    if (messages.size() > 1)
        steps.push_back(reply("-ERR\r\n"));  // CAPA: no pipelining
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // Each message gets a size line, an id line "slow-n", and then its body ending in ".",
        // which is only sent after delayMs.
        steps.push_back(reply("+OK " + n + " 200\r\n"));
        steps.push_back(reply("+OK " + n + " slow-" + n + "\r\n"));
        Step retr = reply("+OK\r\n" + messages[i] + ".\r\n");
        retr.delayMs = delayMs;
        steps.push_back(retr);
    }
    steps.push_back(reply("+OK bye\r\n"));
    return std::make_unique<test::ScriptedServer>(steps);
}

// The account of a configured fixture, moved to another server.
std::function<void(Configuration&)> onPort(int port)
{
    return [port](Configuration& c) {
        // The account must be selected into Working before the edit, so that UpdateAccount writes
        // the new port into account 0.
        c.accounts.SelectAccount(0);
        c.accounts.Working.Port = port;
        c.accounts.UpdateAccount(0);
    };
}

// For a Fixture without Dovecot. Named, since `Fixture f({})` could as well
// mean a copy of a default Fixture, and GCC refuses it as ambiguous.
const std::vector<test::Pop3User> kNoServer;

// A data folder whose settings name the Dovecot account, and the window on it.
struct Fixture {
    // Members are destroyed in reverse order: the window goes first, then the server, then the
    // folders, so nothing outlives the files or server it uses.
    test::TempDir serverDir, data;
    std::unique_ptr<test::Dovecot> server;
    std::unique_ptr<TForm1> window;

    // By default one user "home" with password "pw1" holds two clean messages and one junk
    // message. An empty list starts no server.
    explicit Fixture(std::vector<test::Pop3User> users = {{"home", "pw1", {clean(1), junk(1), clean(2)}}})
    {
        if (!users.empty())
            server = std::make_unique<test::Dovecot>(serverDir.path(), users);
    }

    // Writes the settings a start-up will read: the account, and `change`.
    void configure(const std::string& password = "pw1", const std::function<void(Configuration&)>& change = {})
    {
        // A separate engine writes the settings to the data folder and saves them, so the window's
        // later start-up reads them from disk.
        QuietObserver quiet;
        Engine engine(data.path(), quiet);
        engine.StartUp();
        Configuration c = engine.config();
        // Start-up checks are turned off so that each test decides when a check runs.
        c.settings.CheckAtStartup = false;
        {  // without a server the account is never reached
            c.accounts.ResetWorking();
            c.accounts.Working.Name = "Home";
            c.accounts.Working.Server = "127.0.0.1";
            // Without a server, port 9 is used.
            c.accounts.Working.Port = server ? server->port() : 9;
            c.accounts.Working.UserName = "home";
            c.accounts.Working.Password = password;
            c.accounts.AddWorking();
        }
        // `change` runs after the account is added, so it can edit account 0 as well as the other
        // settings.
        if (change)
            change(c);
        engine.ApplyConfiguration(c);
        engine.SaveAtClose();
    }

    TForm1& start()
    {
        // Assigning a new window destroys any earlier one. Calling the start-up handler directly
        // runs the start-up without waiting for its timer.
        window = std::make_unique<TForm1>(data.path());
        window->OnTimerCheckStartup();
        settle();
        return *window;
    }

    // Everything handed to the engine has run, and what it reported arrived.
    void settle() { QVERIFY(test::Settle(window->Host())); }
    Engine& engine()
    {
        // Settling first makes sure the engine state read next includes everything the window has
        // queued.
        settle();
        return window->Host().EngineForTests();
    }

    const QAbstractItemModel& list() const { return *window->vxListView1->model(); }
    // Reads through the view's model, so rows are in the order the list shows them.
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return list().index(row, column).data(role);
    }
    // Returns the first row with that subject, or -1 when no row has it.
    int rowOf(const QString& subject) const
    {
        for (int r = 0; r < list().rowCount(); ++r)
            if (cell(r, MessageListModel::Subject).toString() == subject)
                return r;
        return -1;
    }
    void select(std::initializer_list<int> rows)
    {
        // Each row is selected whole. The current index moves onto the first listed row, so `rows`
        // must not be empty.
        window->vxListView1->clearSelection();
        for (int r : rows)
            window->vxListView1->selectionModel()->select(
                list().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->vxListView1->setCurrentIndex(list().index(*rows.begin(), 1));
    }
    QString panel(int i) const { return window->StatusBar1->PanelText(i); }
};

// The dialog's own button of that name, not one of a dialog it owns.
QPushButton* dialogButton(QDialog* dialog, const char* name)
{
    // findChildren also finds buttons in dialogs this dialog owns, so only a button whose
    // top-level window is this dialog is returned.
    for (QPushButton* b : dialog->findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (b->window() == dialog)
            return b;
    return nullptr;
}

QString pageShown(TfrmConfig* dialog)
{
    // Returns the caption of the tab the config dialog currently shows.
    const auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("TabSheet"));
    return tabs->tabText(tabs->currentIndex());
}

// Accessible objects under `root` with their role and name.
void walk(QAccessibleInterface* node, QList<QAccessibleInterface*>& out, int depth = 0)
{
    // The depth limit of 12 bounds the recursion, and null children are skipped.
    if (!node || depth > 12)
        return;
    out.append(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), out, depth + 1);
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        // Run once for the whole class: sets up the window test environment with config_, and
        // removes the icon theme so every picture must come from the program's fallbacks.
        test::StartWindowTests(config_);
        test::WithoutIconTheme();
    }
    void init()
    {
        // Each test starts with empty stored settings for the program, such as column layout, and
        // with no tray host forced by an earlier test.
        QSettings(QStringLiteral("Velstrom"), QStringLiteral("Brimwell")).clear();
        TrayIcon::AssumeHost(std::nullopt);
    }

    void layoutOfTheWindow()
    {
        Fixture f(kNoServer);
        f.configure();
        TForm1& w = f.start();
        QCOMPARE(w.windowTitle(), QStringLiteral("Brimwell v" BRIMWELL_PROJECT_VERSION));
        // Minimum and maximum size are equal, so the window cannot be resized, and it has no
        // maximise button.
        QCOMPARE(w.size(), QSize(546, 361));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));

        QStringList bar;
        // Separators and actions without text are shown as "|", and every other action as
        // "text=tool tip".
        for (QAction* a : w.Actions->ToolBar()->actions())
            bar.append(a->isSeparator() || a->text().isEmpty() ? QStringLiteral("|") : a->text() + QLatin1Char('=') + a->toolTip());
        QCOMPARE(bar, (QStringList{"Check=Check for New Messages", "|", "Write=Compose a New Message",
                                   "Read=Read Selected Message", "|", "Junk=Mark As Junk",
                                   "Delete=Delete Selected Message", "Delete All=Delete All Junk Mail", "|",
                                   "Archive=View the local message archive", "|", "Configure=Configure Brimwell",
                                   "About=About Brimwell"}));
        auto captions = [](QMenu* menu) {
            QStringList out;
            for (QAction* a : menu->actions())
                out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
            return out;
        };
        // The first 13 pop-up menu entries are fixed. The last entry's caption only has a known
        // start.
        QCOMPARE(captions(w.Actions->PopupMenu1()).mid(0, 11),
                 (QStringList{"Toggle Junk Status", "Delete Selected", "Delete All", "-", "Read Selected Message", "-",
                              "Add to White List", "Add to Domain List", "Add to Black List", "Add to Keyword List", "-"}));
        QCOMPARE(captions(w.Actions->PopupMenu1()).mid(11, 2), (QStringList{"Classify Again", "-"}));
        QVERIFY(captions(w.Actions->PopupMenu1()).last().startsWith(QStringLiteral("Launch ")));
        QCOMPARE(captions(w.Actions->TrayIconMenu()),
                 (QStringList{"About Brimwell", "-", "Auto Delete Junk", "-", "View Email", "View Archive", "Write",
                              "Configure", "Check for Junk", "-", "Exit"}));

        QHeaderView* header = w.vxListView1->horizontalHeader();
        QStringList columns;
        for (int c = 0; c < header->count(); ++c)
            columns.append(w.vxListView1->model()->headerData(c, Qt::Horizontal).toString());
        QCOMPARE(columns, (QStringList{"", "Subject", "From", "Date", "Size", "Account", "MessageID", "FullFrom"}));
        // Only the first five widths are fixed here. Columns 6 and 7 are hidden.
        QCOMPARE(w.vxListView1->ColumnWidthText().section(QLatin1Char(','), 0, 4), QStringLiteral("22,190,130,86,55"));
        QVERIFY(w.vxListView1->isColumnHidden(6) && w.vxListView1->isColumnHidden(7));
        QCOMPARE(w.vxListView1->EmptyMsg(), QStringLiteral("There are no messages to display."));

        // One width for each status panel. The loop reads widths[i], so there are nine values to
        // match the panel count.
        const int widths[] = {190, 50, 42, 42, 55, 55, 55, 56, 1};
        for (int i = 0; i < MainStatusBar::kPanelCount; ++i)
            QCOMPARE(w.StatusBar1->Panel(i)->width(), widths[i]);
        // The statistics panels are padded with two trailing spaces: the good count is 0 and the
        // junk ratio 0.0%.
        QCOMPARE(f.panel(2), QStringLiteral("0  "));
        QCOMPARE(f.panel(4), QStringLiteral("0.0%  "));
        QCOMPARE(f.panel(0), QStringLiteral(" New message total: 0"));
    }

    void startUpWithoutAnAccountAsksForOne()
    {
        // A server is running but nothing is configured, so start-up finds no account.
        Fixture f;
        TForm1 w(f.data.path());
        w.OnTimerCheckStartup();
        // The rest of the start-up (its check) waits for the dialog.
        QTRY_VERIFY(w.frmConfig->isVisible());
        TfrmConfig* dialog = w.frmConfig;
        // Start-up is not done while the account dialog is open.
        QVERIFY(!w.StartupDone());
        QCOMPARE(pageShown(dialog), QStringLiteral("POP Servers"));
        AccountPage& page = dialog->Accounts();
        page.ToolButton1->trigger();  // "New Account"
        page.cbPOPAccount->setEditText(QStringLiteral("Home"));
        QTest::keyClicks(page.edtPOPServer, "127.0.0.1");
        page.edtPOPPort->setText(QString::number(f.server->port()));
        QTest::keyClicks(page.edtPOPUsername, "home");
        QTest::keyClicks(page.edtPOPPassword, "pw1");
        // The OK click finishes the start-up, whose check fetches the server's three messages.
        dialogButton(dialog, "btnOK")->click();  // checks at start-up by default
        QVERIFY(w.StartupDone());
        QVERIFY(test::Settle(w.Host()));
        QCOMPARE(w.Host().config().accounts.Count(), 1);
        QVERIFY(w.isVisible());
        QCOMPARE(w.vxListView1->model()->rowCount(), 3);
    }

    void everyShowingWithoutAnAccountAsksAgain()
    {
        Fixture f(kNoServer);
        f.configure();
        TForm1& w = f.start();
        QCOMPARE(w.Host().config().accounts.Count(), 1);
        Configuration none = w.Host().config();
        none.accounts = {};
        // The accounts are removed on the engine's thread and not on a copy held by the window.
        QVERIFY(test::OnEngine(w.Host(), [none](Engine& e) { e.ApplyConfiguration(none); }));
        w.hide();
        // Bringing the window back from the tray opens the dialog on the accounts page again,
        // because there is no account. Cancelling still leaves the window shown.
        w.CoolTrayIconDblClick();
        f.settle();
        QVERIFY(w.frmConfig->isVisible());
        QCOMPARE(pageShown(w.frmConfig), QStringLiteral("POP Servers"));
        dialogButton(w.frmConfig, "btnCancel")->click();
        QVERIFY(!w.frmConfig->isVisible());
        QVERIFY(w.isVisible());
    }

    void configureAppliesEverySettingAtOnce()
    {
        Fixture f(kNoServer);
        // Every setting starts off, so each click below turns one of them on.
        f.configure("", [](Configuration& c) {
            c.settings.UseTimer = false;
            c.settings.CheckInterval = 7;
            c.settings.ShowIcon = false;
            c.settings.WindowsStart = false;
            c.settings.AutoDelete = false;
        });
        TForm1& w = f.start();
        QVERIFY(!w.CheckMailTimer.isActive());
        QVERIFY(!w.CoolTrayIcon->Visible());
        const QString autostart = AutostartEntryPath(QStringLiteral("Brimwell"));
        QVERIFY(!QFile::exists(autostart));
        // The icon's cache key is kept, so a later change of picture can be detected.
        const qint64 offPicture = w.Actions->TrayIconAutoDelete->icon().cacheKey();

        bool seen = false;
        w.TBConfigureClick();
        {
            TfrmConfig* dialog = w.frmConfig;
            QVERIFY(dialog->isVisible());
            QCOMPARE(pageShown(dialog), QStringLiteral("General"));
            GeneralPage& general = dialog->General();
            // Each click toggles a setting from off to on.
            general.cbCheckTimer->click();
            general.cbShowTrayIcon->click();
            general.cbWinStart->click();
            // The font dialog is modal and blocks the click, so its answer is arranged before
            // btnFont is clicked.
            WhenModal<QFontDialog>([](QFontDialog* d) {
                d->setCurrentFont(QFont(QStringLiteral("Courier"), 14));
                d->accept();
            });
            general.btnFont->click();
            dialogButton(dialog, "btnApply")->click();
            f.settle();
            // Applied while the dialog is still open.
            QVERIFY(w.CheckMailTimer.isActive());
            // The interval is in milliseconds: 7 minutes × 60000 = 420000.
            QCOMPARE(w.CheckMailTimer.interval(), 7 * 60000);
            QVERIFY(w.CoolTrayIcon->Visible());
            QVERIFY(QFile::exists(autostart));
            // The message font is applied to the list, the archive list, the compose editor and
            // the viewer.
            QCOMPARE(w.vxListView1->font().pointSize(), 14);
            QCOMPARE(w.frmArchive->findChild<QWidget*>(QStringLiteral("lvArchive"))->font().pointSize(), 14);
            QCOMPARE(w.frmWrite->PlusMemo1->font().pointSize(), 14);
            QCOMPARE(w.frmView->memoView->font().pointSize(), 14);

            // Turning autostart off again before OK shows that OK applies the change too: the
            // autostart entry is removed.
            dialog->General().cbWinStart->click();
            dialogButton(dialog, "btnOK")->click();
            seen = true;
        }
        f.settle();
        QVERIFY(seen);
        QVERIFY(!QFile::exists(autostart));
        QVERIFY(!w.frmConfig->isVisible());

        // The tray's auto-delete picture follows the setting the dialog stored.
        Configuration on = w.Host().config();
        on.settings.AutoDelete = true;
        // AutoDelete is turned on directly in the engine, then ApplySettings is called so the tray
        // menu's picture changes from the one saved above.
        QVERIFY(test::OnEngine(w.Host(), [on](Engine& e) { e.ApplyConfiguration(on); }));
        w.ApplySettings();
        QVERIFY(w.Actions->TrayIconAutoDelete->icon().cacheKey() != offPicture);
    }

    void trayConfigureDoesNotBlock()
    {
        Fixture f(kNoServer);
        f.configure("", [](Configuration& c) { c.settings.ShowIcon = true; });
        TrayIcon::AssumeHost(true);
        TForm1& w = f.start();
        w.hide();
        // Opened from the tray, the dialog is not modal, and no modal widget is active.
        w.TrayIconConfigureClick();
        QVERIFY(w.frmConfig->isVisible());
        QVERIFY(!w.frmConfig->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        w.TrayIconConfigureClick();  // a second click only raises it
        QVERIFY(w.frmConfig->isVisible());

        // Turning the icon off while the window lives in the tray keeps the
        // icon: it is the only way back to the window.
        w.frmConfig->General().cbShowTrayIcon->click();
        dialogButton(w.frmConfig, "btnOK")->click();
        f.settle();
        QVERIFY(!w.frmConfig->isVisible());
        QVERIFY(!w.Host().config().settings.ShowIcon);
        // The icon stays while the window is hidden, even though the setting is off.
        QVERIFY(w.CoolTrayIcon->Visible());
        w.CoolTrayIconDblClick();
        f.settle();
        // Once the window is shown again, the setting takes effect and the icon goes.
        QVERIFY(!w.CoolTrayIcon->Visible());
    }

    void archiveOpensOnTheCheckedMessagesUnlessBusy()
    {
        Fixture f;
        f.configure();
        TForm1& w = f.start();
        bool openedWhileBusy = false;
        // The handler disconnects itself, so it acts only on the first inserted row, while the
        // check is still running. `c` is assigned before any row arrives.
        QMetaObject::Connection c = connect(w.Model, &QAbstractItemModel::rowsInserted, &w, [&] {
            disconnect(c);
            w.TBArchiveClick();
            openedWhileBusy = w.frmArchive->isVisible();
        });
        w.TBGetMailClick();
        f.settle();
        // An archive request during a check does not open the archive.
        QVERIFY(!openedWhileBusy);
        QCOMPARE(f.list().rowCount(), 3);

        w.TBArchiveClick();
        f.settle();  // the rows come from the engine's thread
        TfrmArchive* archive = w.frmArchive;
        QVERIFY(archive->isVisible());
        // After the check the archive opens without being modal, with the three checked messages,
        // and the engine flags it as open until it is closed.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(archive->Model().rowCount(), 3);
        QVERIFY(f.engine().flags().ArchiveOpen);
        w.TBArchiveClick();  // a second click only brings it to the front
        QVERIFY(archive->isVisible());
        archive->findChild<QAction*>(QStringLiteral("TBClose"))->trigger();
        f.settle();
        QVERIFY(!archive->isVisible());
        QVERIFY(!f.engine().flags().ArchiveOpen);
    }

    void exitDuringACheckWaitsForTheCheckToStop()
    {
        Fixture f(kNoServer);
        // Five messages at 300 ms each keep the check running long enough for the exit to happen
        // in the middle.
        const auto server = slowServer({clean(1), junk(1), clean(2), clean(3), clean(4)}, 300);
        f.configure("pw1", onPort(server->port()));
        TForm1& w = f.start();
        QSignalSpy closed(&w, &TForm1::Closed);
        // The data file is deleted so the check below shows that it is written again when the
        // program exits.
        std::filesystem::remove(f.data.path() / "brimwell.dat");
        int closedDuringCheck = -1;
        QMetaObject::Connection c = connect(w.Model, &QAbstractItemModel::rowsInserted, &w, [&] {
            disconnect(c);
            // Exit is requested while the first row is being inserted. Closed is counted right
            // away to show that the exit waits.
            w.TrayIconExitClick();
            closedDuringCheck = int(closed.count());
        });
        w.TBGetMailClick();
        f.settle();
        QCOMPARE(closedDuringCheck, 0);  // the check was still running
        QCOMPARE(closed.count(), 1);     // and its end closed the window
        // The exit stops the check, so fewer than all five messages arrive.
        QVERIFY(f.list().rowCount() < 5);
        QVERIFY(std::filesystem::exists(f.data.path() / "brimwell.dat"));
        QVERIFY(!w.isVisible());
        w.TBGetMailClick();  // nothing new starts after an exit
        f.settle();
        // Nothing is busy after the exit, and the row count is still under five.
        QVERIFY(!w.Host().Busy());
        QVERIFY(f.list().rowCount() < 5);
    }

    void checkFillsTheListWithColoursWeightAndImages()
    {
        Fixture f;
        // The colour value has red in its lowest byte: 0x0000FF becomes QColor(255, 0, 0).
        f.configure("pw1", [](Configuration& c) { c.settings.JunkColor = 0x0000FF; });  // red
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        QCOMPARE(f.list().rowCount(), 3);
        const int junkRow = f.rowOf(QStringLiteral("Great offer"));
        const int cleanRow = f.rowOf(QStringLiteral("Lunch 1"));
        QVERIFY(junkRow >= 0 && cleanRow >= 0);
        // Image 1 marks junk and image 0 a clean unread message.
        QCOMPARE(f.cell(junkRow, 0, ImageIndexRole).toInt(), 1);
        QCOMPARE(f.cell(cleanRow, 0, ImageIndexRole).toInt(), 0);
        QCOMPARE(f.cell(junkRow, 1, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(f.cell(cleanRow, 1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QVERIFY(f.cell(junkRow, 1, Qt::FontRole).value<QFont>().bold());
        // From shows the sender's display name without the address.
        QCOMPARE(f.cell(cleanRow, MessageListModel::From).toString(), QStringLiteral("Friend 1"));
        QCOMPARE(f.cell(cleanRow, MessageListModel::Account).toString(), QStringLiteral("Home"));
        QVERIFY(f.cell(cleanRow, MessageListModel::Size).toString().endsWith(QStringLiteral("KB")));
        QCOMPARE(f.panel(2), QStringLiteral("2  "));
        QCOMPARE(f.panel(3), QStringLiteral("1  "));
        // Two good messages and one junk: 2 / 3 gives 66.7%.
        QCOMPARE(f.panel(4), QStringLiteral("66.7%  "));
        QCOMPARE(f.panel(0), QStringLiteral(" New message total: 3"));
        // When the check is over, the progress bar is hidden and the tray icon stops cycling.
        QVERIFY(!w.StatusBar1->ProgressBar1()->isVisible());
        QVERIFY(!w.CoolTrayIcon->Cycling());

        // Sorting by subject keeps the rows' identity.
        w.vxListView1->DoSort(MessageListModel::Subject, true);
        // "Great offer" sorts before the "Lunch" subjects, and its junk image stays with it after
        // the sort.
        QCOMPARE(f.cell(0, MessageListModel::Subject).toString(), QStringLiteral("Great offer"));
        QCOMPARE(f.cell(0, 0, ImageIndexRole).toInt(), 1);
    }

    void toggleAndReadChangeColourAndWeight()
    {
        Fixture f;
        f.configure();
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        const int junkRow = f.rowOf(QStringLiteral("Great offer"));
        f.select({junkRow});
        w.TBMarkClick();
        f.settle();
        // After the toggle the row is clean (image 0, black text), the junk count drops to 0 and
        // the index records the status "_Clean".
        QCOMPARE(f.cell(junkRow, 0, ImageIndexRole).toInt(), 0);
        QCOMPARE(f.cell(junkRow, 1, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QCOMPARE(f.panel(3), QStringLiteral("0  "));
        const std::string id = f.cell(junkRow, MessageListModel::MessageID).toString().toStdString();
        QCOMPARE(f.engine().index().Find(id)->Status, std::string("_Clean"));

        w.TBReadClick();  // the viewer marks it read
        f.settle();
        // Reading turns the image to 2 and takes the bold away. Toggling the row back to junk
        // gives image 3: an odd image means junk, and 2 or 3 means read.
        QCOMPARE(f.cell(junkRow, 0, ImageIndexRole).toInt(), 2);
        QVERIFY(!f.cell(junkRow, 1, Qt::FontRole).value<QFont>().bold());
        QVERIFY(w.frmView->isVisible());
        w.TBMarkClick();
        f.settle();
        QCOMPARE(f.cell(junkRow, 0, ImageIndexRole).toInt(), 3);
        QVERIFY(!f.cell(junkRow, 1, Qt::FontRole).value<QFont>().bold());
    }

    void commandsWithoutSelectionSaySo_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        // Each row names an action by object name and gives the caption its message box must
        // carry.
        QTest::newRow("toggle") << "TBMark" << "Toggle Junk Status";
        QTest::newRow("delete") << "TBDelete" << "Delete Selected Message";
        QTest::newRow("read") << "TBRead" << "Read Selected Message";
        QTest::newRow("white list") << "mnuAddWhiteList" << "Add to White List";
    }
    void commandsWithoutSelectionSaySo()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        Fixture f(kNoServer);
        f.configure();
        TForm1& w = f.start();
        QString text, title;
        // The message box is modal, so its answer is arranged before the action is triggered.
        AnswerNextModal([&](QWidget* modal) {
            text = qobject_cast<QMessageBox*>(modal)->text();
            title = modal->windowTitle();
            qobject_cast<QMessageBox*>(modal)->accept();
        });
        w.findChild<QAction*>(action)->trigger();
        QCOMPARE(text, QStringLiteral("No message is selected!"));
        QCOMPARE(title, caption);
    }

    void deleteSelectedRemovesOnTheServer()
    {
        Fixture f;
        f.configure();
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        f.select({f.rowOf(QStringLiteral("Lunch 2"))});
        w.TBDeleteClick();
        f.settle();
        QCOMPARE(f.list().rowCount(), 2);
        QCOMPARE(f.rowOf(QStringLiteral("Lunch 2")), -1);
        // The message is deleted on the server as well, and the good count drops from 2 to 1.
        QCOMPARE(f.server->MessageCount("home"), std::size_t(2));
        QCOMPARE(f.panel(2), QStringLiteral("1  "));
    }

    void deleteAllJunkAsksFirst()
    {
        // Two accounts on one server: "home" holds one junk message out of three and "work" holds
        // two junk messages, so 3 junk messages on 2 accounts.
        Fixture f({{"home", "pw1", {clean(1), junk(1), clean(2)}}, {"work", "pw2", {junk(2), junk(3)}}});
        f.configure("pw1", [&f](Configuration& c) {
            c.accounts.ResetWorking();
            c.accounts.Working.Name = "Work";
            c.accounts.Working.Server = "127.0.0.1";
            c.accounts.Working.Port = f.server->port();
            c.accounts.Working.UserName = "work";
            c.accounts.Working.Password = "pw2";
            c.accounts.AddWorking();
        });
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        QCOMPARE(f.list().rowCount(), 5);
        QString question;
        bool noIsDefault = false;
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            question = box->text();
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            // Return presses the default button, which is No, so both mailboxes keep all their
            // messages.
            QTest::keyClick(box, Qt::Key_Return);  // a hasty Enter deletes nothing
        });
        w.TBDeleteJunkClick();
        f.settle();
        QCOMPARE(question, QStringLiteral("Are you sure you want to delete all junk messages!\n\n"
                                          "3 junk messages on 2 accounts will be deleted from their servers."));
        QVERIFY(noIsDefault);
        QCOMPARE(f.server->MessageCount("home"), std::size_t(3));
        QCOMPARE(f.server->MessageCount("work"), std::size_t(2));

        AnswerNextModal([&](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
        w.TBDeleteJunkClick();
        f.settle();
        // Yes deletes all three junk messages: 5 - 3 = 2 rows are left, with 2 messages on "home"
        // and none on "work".
        QCOMPARE(f.list().rowCount(), 2);
        QCOMPARE(f.server->MessageCount("home"), std::size_t(2));
        QCOMPARE(f.server->MessageCount("work"), std::size_t(0));

        QString info;
        AnswerNextModal([&](QWidget* modal) {
            info = qobject_cast<QMessageBox*>(modal)->text();
            qobject_cast<QMessageBox*>(modal)->accept();
        });
        w.TBDeleteJunkClick();
        f.settle();
        // With no junk left, a plain message replaces the question.
        QCOMPARE(info, QStringLiteral("There are no junk messages to delete."));
    }

    void deleteAllNamesOneMessageInTheSingular()
    {
        Fixture f;
        f.configure();
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        QString question;
        AnswerNextModal([&](QWidget* modal) {
            question = qobject_cast<QMessageBox*>(modal)->text();
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click();
        });
        w.TBDeleteJunkClick();
        f.settle();
        // With one junk message on one account, each word of the sentence is singular.
        QVERIFY2(question.endsWith(QStringLiteral("\n\n1 junk message on 1 account will be deleted from its server.")),
                 qPrintable(question));
    }

    void stopAndCloseDuringACheck()
    {
        Fixture f(kNoServer);
        const auto server = slowServer({clean(1), junk(1), clean(2), clean(3), clean(4)}, 300);
        f.configure("pw1", onPort(server->port()));
        TForm1& w = f.start();
        // Starts true, so the check below passes only if close() actually ran and returned false.
        bool closed = true;
        QMetaObject::Connection c = connect(w.Model, &QAbstractItemModel::rowsInserted, &w, [&] {
            QCOMPARE(w.Actions->TBGetMail->text(), QStringLiteral("Stop"));
            QVERIFY(w.CoolTrayIcon->Cycling());
            // The handler stays connected for the whole check, so the close is attempted on each
            // inserted row.
            closed = w.close();  // refused while busy, and the check stops
        });
        w.TBGetMailClick();
        f.settle();
        disconnect(c);
        QVERIFY(!closed);
        QVERIFY(w.isVisible());
        QVERIFY(f.list().rowCount() < 5);
        // The stopped check leaves the button at Check again.
        QCOMPARE(w.Actions->TBGetMail->text(), QStringLiteral("Check"));

        // The Stop button, on another server that takes its time.
        const auto second = slowServer({clean(1), junk(1), clean(2), clean(3), clean(4)}, 300);
        Configuration moved = w.Host().config();
        // A second slow server is needed because the first one's script has already been played.
        onPort(second->port())(moved);
        QVERIFY(test::OnEngine(w.Host(), [moved](Engine& e) { e.ApplyConfiguration(moved); }));
        int rows = 0;
        c = connect(w.Model, &QAbstractItemModel::rowsInserted, &w, [&] {
            // A second click on the button while the check runs acts as Stop.
            if (++rows == 1)
                w.TBGetMailClick();
        });
        w.TBGetMailClick();
        f.settle();
        disconnect(c);
        QVERIFY(rows >= 1);
        QVERIFY(f.list().rowCount() < 5);
        QVERIFY(!w.Host().Busy());
    }

    // The engine waits on the server on its own thread: the window keeps
    // answering (its timers, and what a screen reader asks) meanwhile.
    void windowAnswersWhileACheckWaitsOnItsServer()
    {
        Fixture f(kNoServer);
        // One message is held back for 2 seconds, so the check is still waiting when the timer
        // below fires.
        const auto server = slowServer({clean(1)}, 2000);
        f.configure("pw1", onPort(server->port()));
        TForm1& w = f.start();
        w.TBGetMailClick();
        // Started: the engine waits on the server for the message.
        QTRY_COMPARE(w.Actions->TBGetMail->text(), QStringLiteral("Stop"));
        bool answered = false;
        bool checkStillRunning = false;
        // The timer runs on the window's event loop. It can only fire, and query the accessibility
        // tree, if the loop keeps running while the engine waits.
        QTimer::singleShot(50, &w, [&] {
            QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
            answered = window && window->childCount() > 0
                       && w.Actions->TBGetMail->text() == QStringLiteral("Stop");
            // Busy at that moment shows that the answer came during the check and not after it.
            checkStillRunning = w.Host().Busy();
        });
        QTRY_VERIFY(answered);
        QVERIFY(checkStillRunning);
        f.settle();
        QCOMPARE(f.list().rowCount(), 1);
    }

    void closeRules()
    {
        Fixture f(kNoServer);
        // With MinimizeOnClose and a tray host, closing hides the window to the tray instead of
        // ending the program.
        f.configure("", [](Configuration& c) { c.settings.MinimizeOnClose = true; });
        TrayIcon::AssumeHost(true);
        TForm1& w = f.start();
        QSignalSpy closed(&w, &TForm1::Closed);
        QVERIFY(!w.close());
        QVERIFY(!w.isVisible());
        QVERIFY(w.CoolTrayIcon->Visible());
        QCOMPARE(closed.count(), 0);

        // A file left in Temp and a deleted data file let the checks below show that exiting
        // clears Temp and saves the data again.
        std::ofstream(f.data.path() / "Temp" / "left-over.txt") << "x";
        std::filesystem::remove(f.data.path() / "brimwell.dat");
        w.TrayIconExitClick();
        f.settle();
        QCOMPARE(closed.count(), 1);
        QVERIFY(std::filesystem::exists(f.data.path() / "brimwell.dat"));
        QVERIFY(std::filesystem::is_empty(f.data.path() / "Temp"));
    }

    // A minimised start never showed the list, so its columns were never
    // restored: Exit from the tray keeps the stored layout.
    void minimisedStartAndExitKeepTheColumnLayout()
    {
        Fixture f(kNoServer);
        f.configure("", [](Configuration& c) { c.settings.MinimizeStartup = true; });
        // The stored order and widths differ from the defaults, so any overwrite on exit would be
        // seen.
        QSettings(QStringLiteral("Velstrom"), QStringLiteral("Brimwell")).setValue(QStringLiteral("Main/ColOrder"),
                                                                                     QStringLiteral("0,3,1,2,4,5,6,7"));
        QSettings(QStringLiteral("Velstrom"), QStringLiteral("Brimwell")).setValue(QStringLiteral("Main/ColWidth"),
                                                                                     QStringLiteral("22,111,130,86,55,63,0,0"));
        TrayIcon::AssumeHost(true);
        TForm1& w = f.start();
        QVERIFY(!w.isVisible());
        QSignalSpy closed(&w, &TForm1::Closed);
        w.TrayIconExitClick();
        f.settle();
        QCOMPARE(closed.count(), 1);
        QSettings settings(QStringLiteral("Velstrom"), QStringLiteral("Brimwell"));
        QCOMPARE(settings.value(QStringLiteral("Main/ColOrder")).toString(), QStringLiteral("0,3,1,2,4,5,6,7"));
        QCOMPARE(settings.value(QStringLiteral("Main/ColWidth")).toString(), QStringLiteral("22,111,130,86,55,63,0,0"));
    }

    void withoutATrayHostClosingEnds()
    {
        Fixture f(kNoServer);
        f.configure("", [](Configuration& c) {
            c.settings.MinimizeOnClose = true;
            c.settings.MinimizeStartup = true;
        });
        TrayIcon::AssumeHost(false);
        TForm1& w = f.start();
        // MinimizeStartup is set, but without a tray host the window is still shown, and close()
        // is accepted instead of hiding it.
        QVERIFY(w.isVisible());  // nowhere else to be
        QSignalSpy closed(&w, &TForm1::Closed);
        QVERIFY(w.close());
        f.settle();  // the program ends once the engine has saved
        QCOMPARE(closed.count(), 1);
    }

    void secondInstanceIsRefused()
    {
        test::TempDir data;
        {
            // Two locks in one process: the second one on the same folder is refused.
            InstanceLock first(data.path());
            QVERIFY(first.Acquired());
            InstanceLock second(data.path());
            QVERIFY(!second.Acquired());

            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The offscreen platform lets the program start without a display.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            child.start(QStringLiteral(BRIMWELL_PROGRAM),
                        {QStringLiteral("--data-dir"), QString::fromStdString(data.path().string())});
            QByteArray said;
            // readAllStandardError returns only new output, so each poll appends to `said` until
            // the message appears or 10 seconds pass.
            QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardError()).contains("Brimwell is already open."), 10000);
            child.kill();
            child.waitForFinished();
        }
        // Both locks were released at the end of the block, so the folder can be locked again.
        InstanceLock again(data.path());
        QVERIFY(again.Acquired());
    }

    // While the command-line tool holds the folder the program says so and
    // waits; once the tool is done it starts.
    void commandLineToolsHoldIsWaitedFor()
    {
        test::TempDir data;
        auto cli = DataDirLock::TryAcquire(data.path(), kLockHolderCli);
        QVERIFY(cli.has_value());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(BRIMWELL_PROGRAM),
                    {QStringLiteral("--data-dir"), QString::fromStdString(data.path().string())});
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardError()).contains("the command-line tool"), 10000);
        // The program reports the tool's hold, not another open instance, and keeps running.
        QVERIFY2(!said.contains("Brimwell is already open."), said.constData());
        QCOMPARE(child.state(), QProcess::Running);
        cli.reset();
        // Once the tool lets go, the program takes the folder as the desktop holder, and nobody
        // else can lock it.
        QTRY_VERIFY_WITH_TIMEOUT(DataDirLock::Holder(data.path()) == kLockHolderDesktop, 10000);
        QVERIFY(!DataDirLock::TryAcquire(data.path()).has_value());
        child.kill();
        child.waitForFinished();
    }

    void columnLayoutSurvivesARestart()
    {
        Fixture f(kNoServer);
        f.configure();
        {
            TForm1& w = f.start();
            QHeaderView* h = w.vxListView1->horizontalHeader();
            // Logical column 3 moves to visual position 1, giving the order 0,3,1,2,4,5,6,7.
            h->moveSection(h->visualIndex(3), 1);  // Date before Subject
            w.vxListView1->setColumnWidth(2, 111);
            // close() is accepted because MinimizeOnClose is off, and settling lets the layout be
            // saved before the settings are read.
            QVERIFY(w.close());
            f.settle();
        }
        QSettings settings(QStringLiteral("Velstrom"), QStringLiteral("Brimwell"));
        QCOMPARE(settings.value(QStringLiteral("Main/ColOrder")).toString(), QStringLiteral("0,3,1,2,4,5,6,7"));
        // start() replaces the closed window with a new one, which restores the saved order, the
        // width 111 and the hidden column.
        TForm1& again = f.start();
        QCOMPARE(again.vxListView1->ColumnOrderText(), QStringLiteral("0,3,1,2,4,5,6,7"));
        QCOMPARE(again.vxListView1->columnWidth(2), 111);
        QVERIFY(again.vxListView1->isColumnHidden(6));
    }

    void addToBlackListReMarksTheSendersRows()
    {
        // Two of the three messages come from friend1, so a black-list entry for that sender must
        // mark two rows.
        Fixture f({{"home", "pw1", {clean(1), clean(2), clean(1)}}});
        f.configure();
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        QCOMPARE(f.list().rowCount(), 3);
        f.select({0});
        QString suggested;
        AnswerNextModal([&](QWidget* modal) {
            auto* edit = qobject_cast<TfrmTextEdit*>(modal);
            QCOMPARE(edit->windowTitle(), QStringLiteral("Black List"));
            suggested = edit->edtText->text();
            edit->btnSave->click();
        });
        w.Actions->mnuAddBlackList->trigger();
        f.settle();
        // The edit box suggests the sender's address of the selected row.
        QCOMPARE(suggested, QStringLiteral("friend1@example.org"));
        int junkRows = 0;
        for (int r = 0; r < 3; ++r) {
            const bool fromFriend1 = f.cell(r, MessageListModel::Subject).toString() == QStringLiteral("Lunch 1");
            // An odd image means junk, so exactly the friend1 rows turn odd.
            QCOMPARE(f.cell(r, 0, ImageIndexRole).toInt() % 2 == 1, fromFriend1);
            junkRows += fromFriend1;
        }
        QCOMPARE(junkRows, 2);
        QCOMPARE(f.panel(3), QStringLiteral("2  "));
    }

    void passwordPromptAnsweredByTheUser()
    {
        Fixture f;
        // An empty stored password makes the check ask the user for one.
        f.configure("");
        TForm1& w = f.start();
        AnswerNextModal([&](QWidget* modal) {
            auto* prompt = qobject_cast<TfrmPassword*>(modal);
            QCOMPARE(prompt->Label1->text(), QStringLiteral("Enter password for Home"));
            QTest::keyClicks(prompt->MaskEdit1, QStringLiteral("pw1"));
            prompt->accept();
        });
        w.TBGetMailClick();
        f.settle();
        QCOMPARE(f.list().rowCount(), 3);
        // The typed password serves this check only and is not stored in the account.
        QCOMPARE(w.Host().config().accounts.At(0).Password, std::string());
    }

    void certificateQuestion_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::newRow("trusted for this connection") << true;
        QTest::newRow("refused") << false;
    }
    void certificateQuestion()
    {
        QFETCH(bool, trust);
        Fixture f;
        f.configure("pw1", [&f](Configuration& c) {
            c.accounts.SelectAccount(0);
            // The account is moved to the TLS port, so the check must first ask about the server's
            // certificate.
            c.accounts.Working.Port = f.server->tlsPort();
            c.accounts.Working.UseTLS = true;
            c.accounts.UpdateAccount(0);
        });
        TForm1& w = f.start();
        QString caption, details;
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            caption = box->windowTitle();
            details = box->informativeText();
            box->button(trust ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        w.TBGetMailClick();
        f.settle();
        QCOMPARE(caption, QStringLiteral("Verify Server"));
        QVERIFY(details.contains(QStringLiteral("SHA-256: ")));
        // Refusing the certificate fetches nothing and leaves the error status text.
        QCOMPARE(f.list().rowCount(), trust ? 3 : 0);
        if (!trust)
            QCOMPARE(f.panel(0), QStringLiteral(" Error Retreiving Messages!"));
    }

    // A failed check keeps its status text; its tool tip and the tray's hint
    // say which account failed and the server's words.
    void aFailedCheckSaysWhichAccountAndWhy()
    {
        Fixture f;
        // Nothing listens on this port, so the second account cannot connect.
        const int closedPort = test::FreePort();
        // "Home" gets the wrong password, so both accounts fail, each for its own reason.
        f.configure("wrong", [closedPort](Configuration& c) {
            c.settings.ShowIcon = true;
            c.accounts.ResetWorking();
            c.accounts.Working.Name = "Work";
            c.accounts.Working.Server = "127.0.0.1";
            c.accounts.Working.Port = closedPort;
            c.accounts.Working.UserName = "work";
            c.accounts.Working.Password = "pw";
            c.accounts.AddWorking();
        });
        TrayIcon::AssumeHost(true);
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        QCOMPARE(f.panel(0), QStringLiteral(" Error Retreiving Messages!"));
        const QString tip = w.StatusBar1->Panel(0)->toolTip();
        const QStringList lines = tip.split(QLatin1Char('\n'));
        // The tool tip has one line per failed account, in account order, each starting with the
        // account name.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Home: POP3 logon failed: -ERR")), qPrintable(tip));
        QVERIFY2(lines[1].startsWith(QStringLiteral("Work: Cannot connect to 127.0.0.1 on port ")), qPrintable(tip));
        // The tray hint is the no-mail line followed by the same tool tip.
        QCOMPARE(w.CoolTrayIcon->Hint(), QStringLiteral("You have no new mail.\n") + tip);
    }

    void keyboardReachesTheCommands()
    {
        Fixture f;
        f.configure();
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.vxListView1->setFocus();
        f.select({f.rowOf(QStringLiteral("Lunch 1"))});
        // Return on the list opens the viewer on the selected message, and Delete on the list
        // deletes it.
        QTest::keyClick(w.vxListView1, Qt::Key_Return);
        QTRY_VERIFY(w.frmView->isVisible());
        w.frmView->close();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.vxListView1->setFocus();
        QTest::keyClick(w.vxListView1, Qt::Key_Delete);
        f.settle();
        QCOMPARE(f.list().rowCount(), 2);

        // Tab from the list reaches the tool bar's buttons.
        QSet<QString> reached;
        w.vxListView1->setFocus();
        // Twenty Tab presses are enough to go round the window, and every tool button that takes
        // focus on the way is recorded.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (auto* b = qobject_cast<QToolButton*>(QApplication::focusWidget()))
                reached.insert(b->text());
        }
        QVERIFY2(reached.contains(QStringLiteral("Check")) && reached.contains(QStringLiteral("About")),
                 qPrintable(QStringList(reached.values()).join(QLatin1Char(','))));
    }

    void screenReaderFindsEveryCommand()
    {
        Fixture f;
        f.configure();
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        QList<QAccessibleInterface*> nodes;
        walk(QAccessible::queryAccessibleInterface(&w), nodes);
        QSet<QString> buttons;
        bool tableFound = false, statusFound = false;
        for (QAccessibleInterface* node : nodes) {
            const QString name = node->text(QAccessible::Name);
            // Only buttons that also carry a description are counted as commands.
            if (node->role() == QAccessible::Button && !node->text(QAccessible::Description).isEmpty())
                buttons.insert(name);
            if (node->role() == QAccessible::Table && name == QStringLiteral("Messages") && node->tableInterface()) {
                // The table named "Messages" must expose all three rows, and a cell's name must
                // match the subject shown in the list.
                tableFound = node->tableInterface()->rowCount() == 3;
                QCOMPARE(node->tableInterface()->cellAt(0, 1)->text(QAccessible::Name),
                         f.cell(0, MessageListModel::Subject).toString());
            }
            statusFound |= name == QStringLiteral("Good messages");
        }
        for (const char* command : {"Check", "Write", "Read", "Junk", "Delete", "Delete All", "Archive", "Configure", "About"})
            QVERIFY2(buttons.contains(QString::fromLatin1(command)), command);
        QVERIFY(tableFound);
        QVERIFY(statusFound);
    }

    void newCleanMailIsAnnounced()
    {
        Fixture f;
        f.configure("pw1", [](Configuration& c) {
            c.settings.ShowIcon = true;
            c.settings.NotifyIcon = true;
            c.settings.Balloon = true;
        });
        TrayIcon::AssumeHost(true);
        TForm1& w = f.start();
        QVERIFY(w.CoolTrayIcon->Visible());
        w.TBGetMailClick();
        f.settle();
        // Only the two clean messages count as new mail. The junk message is not announced.
        QCOMPARE(w.CoolTrayIcon->Hint(), QStringLiteral("You have 2 new messages."));
        QCOMPARE(w.CoolTrayIcon->Picture(), 1);
        QCOMPARE(w.CoolTrayIcon->LastBalloon(), QStringLiteral("Email Notification\nYou have 2 new messages."));

        w.hide();
        // Coming back from the tray resets the picture to 0. The icon stays because ShowIcon is
        // on.
        w.CoolTrayIconDblClick();  // back from the tray: the normal picture
        f.settle();
        QVERIFY(w.isVisible());
        QCOMPARE(w.CoolTrayIcon->Picture(), 0);
        QVERIFY(w.CoolTrayIcon->Visible());  // ShowIcon keeps it
    }

    void startUpSettingsTakeEffect()
    {
        Fixture f;
        f.configure("pw1", [](Configuration& c) {
            c.settings.UseTimer = true;
            c.settings.CheckInterval = 5;
            c.settings.WindowsStart = true;
            c.settings.MinimizeStartup = true;
            FontSpec font;
            font.Name = "Courier";
            font.Size = 13;
            c.settings.MessageFont = FontToString(font);
        });
        TrayIcon::AssumeHost(true);
        TForm1& w = f.start();
        // The window starts minimised, which is possible because a tray host is assumed.
        QVERIFY(!w.isVisible());
        // The message font on every text it is for, the viewer's too.
        QCOMPARE(w.vxListView1->font().pointSize(), 13);
        QCOMPARE(w.frmView->memoView->font().pointSize(), 13);
        QVERIFY(w.CoolTrayIcon->Visible());
        QVERIFY(w.CheckMailTimer.isActive());
        // 5 minutes × 60000 = 300000 ms.
        QCOMPARE(w.CheckMailTimer.interval(), 5 * 60000);
        QVERIFY(QFile::exists(AutostartEntryPath(QStringLiteral("Brimwell"))));

        // The timer handler is called directly, and it runs a full check.
        w.OnCheckMailTimer();  // the periodic tick checks
        f.settle();
        QCOMPARE(f.list().rowCount(), 3);
    }

    void checkButtonRestartsThePeriod()
    {
        Fixture f;
        f.configure();  // the timer is off
        TForm1& w = f.start();
        QVERIFY(!w.CheckMailTimer.isActive());
        QVERIFY(!QFile::exists(AutostartEntryPath(QStringLiteral("Brimwell"))));
        w.TBGetMailClick();
        f.settle();
        QVERIFY(w.CheckMailTimer.isActive());
        // A check starts the timer even though it was off, with an interval of 15 × 60000 = 900000
        // ms.
        QCOMPARE(w.CheckMailTimer.interval(), 15 * 60000);
    }

    void hoverShowsTheStatusTextsAndKeepsThePanels()
    {
        Fixture f(kNoServer);
        f.configure();
        TForm1& w = f.start();
        QVERIFY(w.isVisible());
        QWidget* button = w.Actions->ToolBar()->widgetForAction(w.Actions->TBDeleteJunk);
        const QPointF at(5, 5);
        // Entering the button is enough to put its status text in panel 0.
        QEnterEvent enter(at, at, button->mapToGlobal(at));
        QApplication::sendEvent(button, &enter);
        QCOMPARE(f.panel(0), QStringLiteral(" Delete all junk mail"));
        // The hint is panel 0's alone: every panel, the statistics with it, stays.
        QCOMPARE(w.StatusBar1->currentMessage(), QString());
        for (int i = 0; i < MainStatusBar::kPanelCount; ++i)
            QVERIFY2(w.StatusBar1->Panel(i)->isVisible(), qPrintable(QString::number(i)));
        QCOMPARE(f.panel(2), QStringLiteral("0  "));
        // A menu entry's hint does not take the status bar over either.
        QStatusTipEvent tip(w.Actions->Delete1->toolTip());
        QApplication::sendEvent(w.vxListView1->viewport(), &tip);
        QCOMPARE(w.StatusBar1->currentMessage(), QString());
        QVERIFY(w.StatusBar1->Panel(4)->isVisible());
        QEvent entered(QEvent::Enter);
        QApplication::sendEvent(w.StatusBar1, &entered);
        // Entering the status bar puts the engine's last status text back in panel 0.
        QCOMPARE(f.panel(0), QString::fromStdString(w.Host().LastStatusText()));
    }

    void statusPanelsAreReadByAScreenReader()
    {
        Fixture f;
        f.configure();
        TForm1& w = f.start();
        w.TBGetMailClick();
        f.settle();
        QSet<QString> names;
        for (int i = 0; i < MainStatusBar::kPanelCount; ++i) {
            QLabel* panel = w.StatusBar1->Panel(i);
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(panel);
            const QString name = node->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), qPrintable(QString::number(i)));
            names.insert(name);
            QVERIFY2(!panel->toolTip().isEmpty(), qPrintable(name));
            // Each panel's accessible description is its tool tip, and its name is unique: the
            // names set must end up with one entry per panel.
            QCOMPARE(node->text(QAccessible::Description), panel->toolTip());
            // Panels 1 and 8 hold no value text, so the value checks skip them.
            if (i == 1 || i == 8)
                continue;  // the progress bar's place and the spare
            // The value a screen reader reads out, and reads as text.
            QCOMPARE(node->text(QAccessible::Value), f.panel(i).trimmed());
            QAccessibleTextInterface* text = node->textInterface();
            QVERIFY2(text, qPrintable(name));
            QCOMPARE(text->text(0, text->characterCount()), f.panel(i).trimmed());
        }
        QCOMPARE(names.size(), MainStatusBar::kPanelCount);
        QCOMPARE(QAccessible::queryAccessibleInterface(w.StatusBar1->Panel(0))->text(QAccessible::Value),
                 QStringLiteral("New message total: 3"));
        QCOMPARE(QAccessible::queryAccessibleInterface(w.StatusBar1->Panel(2))->text(QAccessible::Value),
                 QStringLiteral("2"));
    }

    void everyCommandAndMarkHasAPictureWithoutATheme()
    {
        Fixture f(kNoServer);
        f.configure();
        TForm1& w = f.start();
        QStringList blank;
        auto check = [&blank](const QString& what, const QIcon& icon) {
            // Without an icon theme, a null pixmap at 24 × 24 means the action has no fallback
            // picture.
            if (icon.pixmap(24, 24).isNull())
                blank << what;
        };
        QList<QToolBar*> bars = w.findChildren<QToolBar*>();
        QVERIFY(bars.size() >= 5);  // main, viewer, compose, archive, the account page's
        for (QToolBar* bar : bars)
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && !qobject_cast<QWidgetAction*>(a) && !a->text().isEmpty())
                    check(bar->objectName() + QLatin1Char('/') + a->text(), a->icon());
        for (QAction* a : w.Actions->TrayIconMenu()->actions())
            if (!a->isSeparator())
                check(QStringLiteral("tray/") + a->text(), a->icon());
        // The first image of the filters list and every status image of the message list are
        // checked too.
        const QList<QIcon> filter = w.frmConfig->Filters().findChild<TvxListView*>(QStringLiteral("lvFilters"))->Images();
        QVERIFY(!filter.isEmpty());
        check(QStringLiteral("filter"), filter.front());
        for (const QIcon& status : w.vxListView1->Images())
            check(QStringLiteral("status"), status);
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join(QLatin1Char('|'))));

        // Each window's tool bar fits the window at its designed size (the
        // viewer's even at its narrowest): nothing hides behind the
        // extension button.
        w.frmView->resize(w.frmView->minimumWidth(), 500);
        w.frmWrite->resize(635, 495);
        const std::pair<QWidget*, QToolBar*> windows[] = {{&w, w.Actions->ToolBar()},
                                                          {w.frmView, w.frmView->ToolBar},
                                                          {w.frmWrite, w.frmWrite->ToolBar}};
        for (const auto& [window, bar] : windows) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && !a->text().isEmpty())
                    QVERIFY2(bar->widgetForAction(a)->isVisible(), qPrintable(window->objectName() + "/" + a->text()));
        }
        w.frmView->close();
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
