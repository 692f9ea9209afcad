/*
 * Tests the desktop-shell pieces of the program under Qt Test: the autostart entry, the message
 * box shown when that entry cannot be written, the tray icon's state, picture cycling and
 * activation, reading a mail client from a desktop entry, the application's identity, and its
 * drawn pictures. initTestCase points XDG_CONFIG_HOME at a temporary folder that lasts for the
 * whole run. The one test that moves the variable elsewhere moves it back at its end. The
 * activation rows set a class-wide double-click assumption on TrayIcon and clear it to
 * std::nullopt afterwards.
 */
#include "UiTestSupport.h"

#include "app/AppIdentity.h"
#include "app/Autostart.h"
#include "app/Icons.h"
#include "app/MailClient.h"
#include "app/TrayIcon.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace brimwell::ui;
using brimwell::test::AnswerNextModal;

// Holding config_ as a member keeps the temporary folder until every test slot has run; it is
// removed when the object is destroyed.
class TestShell : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        // The folder could fail to be created, and checking first keeps XDG_CONFIG_HOME from being
        // set to an empty path.
        QVERIFY(config_.isValid());
        // Set before anything resolves the autostart path, so entries are written under the
        // temporary folder and not in the user's real configuration.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        QIcon::setThemeName(QString());  // the program's own pictures
    }

    void autostartEntryWrittenAndRemoved()
    {
        const QString path = AutostartEntryPath(QStringLiteral("Brimwell"));
        // The entry is the lower-cased name plus .desktop, inside autostart under XDG_CONFIG_HOME:
        // "Brimwell" gives <config_>/autostart/brimwell.desktop.
        QCOMPARE(path, config_.path() + QStringLiteral("/autostart/brimwell.desktop"));
        // The program path holds a space and a dollar sign, and a desktop entry's Exec key has to
        // quote or escape both.
        QVERIFY(WriteAutostartEntry(QStringLiteral("Brimwell"), QStringLiteral("/opt/my apps/brim$well"), true));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString entry = QString::fromUtf8(file.readAll());
        // The whole path is in double quotes and the dollar gets a backslash, so the file reads
        // Exec="/opt/my apps/brim\$well"; the doubled backslash is only C++ escaping.
        QVERIFY(entry.contains(QStringLiteral("Exec=\"/opt/my apps/brim\\$well\"\n")));
        file.close();
        // The validator is used only if it is on the PATH; without it the check is skipped instead
        // of failing, and exit code 0 means the file passed.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty())
            QCOMPARE(QProcess::execute(validator, {path}), 0);

        // Passing false deletes the entry file.
        QVERIFY(WriteAutostartEntry(QStringLiteral("Brimwell"), QStringLiteral("/usr/bin/brimwell"), false));
        QVERIFY(!QFile::exists(path));
        // Removing an entry that is already gone still reports success.
        QVERIFY(WriteAutostartEntry(QStringLiteral("Brimwell"), QStringLiteral("/usr/bin/brimwell"), false));
    }

    void unwritableAutostartIsSaidOnce()
    {
        QTemporaryDir other;
        // A second temporary folder keeps the blocking file away from config_.
        qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
        // Creating autostart/ under this folder then fails, which makes WriteAutostartEntry return
        // false.
        QFile blocker(other.path() + QStringLiteral("/autostart"));  // a file where the folder belongs
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!WriteAutostartEntry(QStringLiteral("Brimwell"), QStringLiteral("/usr/bin/brimwell"), true));

        QString text, caption;
        // Queued before SetAutostart, because the box is modal and would block the call; accepting
        // it lets SetAutostart return.
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            text = box->text();
            caption = box->windowTitle();
            box->accept();
        });
        SetAutostart(QStringLiteral("Brimwell"), QStringLiteral("/usr/bin/brimwell"), true);
        QCOMPARE(text, QStringLiteral("Cannot set registry to autostart Brimwell."));
        QCOMPARE(caption, QStringLiteral("Registry Error"));
        // Puts the shared folder back for later tests; `other` is deleted when it goes out of
        // scope.
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    void trayCyclesAndKeepsItsStateWithoutAHost()
    {
        TrayIcon tray;
        tray.SetVisible(true);
        QVERIFY(tray.Visible());  // whether or not a tray host shows it
        tray.SetHint(QStringLiteral("You have 1 new message."));
        QCOMPARE(tray.Native().toolTip(), QStringLiteral("You have 1 new message."));
        // Starting from picture 0, cycling must show 1 and then 0 again, each within two seconds;
        // QTRY polls, so the exact interval does not matter.
        tray.SetPicture(0);
        tray.StartCycling();
        QTRY_COMPARE_WITH_TIMEOUT(tray.Picture(), 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(tray.Picture(), 0, 2000);
        tray.StopCycling();
        QVERIFY(!tray.Cycling());
        tray.ShowBalloon(QStringLiteral("Email Notification"), QStringLiteral("You have 1 new message."), 10000);
        // LastBalloon joins title and message with a newline and can be read even when no tray
        // host shows the balloon.
        QCOMPARE(tray.LastBalloon(), QStringLiteral("Email Notification\nYou have 1 new message."));
    }

    // Each row gives the text of one desktop entry file and the name, program, argument list and
    // availability expected from it.
    void mailClientFromItsDesktopEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("available");
        // %u is a field code and is dropped from the arguments.
        QTest::newRow("field codes dropped")
            << "[Desktop Entry]\nName=Test Mail\nExec=/bin/true --compose %u\n" << "Test Mail" << "/bin/true"
            << QStringList{"--compose"} << true;
        // The quotes are removed from the program, "%%" becomes a literal "%", and %U is dropped;
        // "true" has no folder and still counts as available.
        QTest::newRow("quoted program on the path")
            << "[Desktop Entry]\nName=Quoted\nExec=\"true\" 100%% %U\n" << "Quoted" << "true" << QStringList{"100%"} << true;
        // A program that does not exist makes the client unavailable, but its name and program are
        // still read.
        QTest::newRow("missing program")
            << "[Desktop Entry]\nName=Gone\nExec=/nonexistent/mailer\n" << "Gone" << "/nonexistent/mailer"
            << QStringList{} << false;
        // A Name of "Netscape Communicator" is reported as "Netscape Mail".
        QTest::newRow("old name renamed") << "[Desktop Entry]\nName=Netscape Communicator\nExec=/bin/true\n"
                                          << "Netscape Mail" << "/bin/true" << QStringList{} << true;
        // Only the [Desktop Entry] group is read; the action group's Name and Exec that come
        // before it are skipped.
        QTest::newRow("other groups ignored")
            << "[Desktop Action compose]\nName=Compose\nExec=/bin/false\n[Desktop Entry]\nName=Real\nExec=/bin/true\n"
            << "Real" << "/bin/true" << QStringList{} << true;
    }
    void mailClientFromItsDesktopEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, available);
        QTemporaryDir dataHome;
        // Each row gets a fresh data home whose applications folder holds only this entry, so the
        // file name resolves to it.
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        QDir(dataHome.path()).mkpath(QStringLiteral("applications"));
        QFile file(dataHome.path() + QStringLiteral("/applications/test-mail.desktop"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.toUtf8());
        file.close();
        const MailClient client = ReadMailClient(QStringLiteral("test-mail.desktop"));
        QCOMPARE(client.name, name);
        QCOMPARE(client.program, program);
        QCOMPARE(client.arguments, arguments);
        QCOMPARE(client.Available(), available);
        // An unknown file name gives a client that is not available instead of an error.
        QVERIFY(!ReadMailClient(QStringLiteral("no-such.desktop")).Available());
    }

    void windowTitlesAreTheWindowsOwn()
    {
        IdentifyApplication();
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Brimwell"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Velstrom"));
        // No display name of its own: X11 would add it to every title
        // ("Configure — Brimwell v2.21"). Unset, it follows the name.
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        // This is read while the name is "probe", so the check shows that the display name follows
        // the name and is not a fixed value.
        const QString display = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(QStringLiteral("Brimwell"));
        QCOMPARE(display, QStringLiteral("probe"));
    }

    // reason carries the QSystemTrayIcon::ActivationReason as an int and is cast back in
    // trayActivation.
    void trayActivation_data()
    {
        QTest::addColumn<bool>("hostDoubleClicks");
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("opens");
        // A StatusNotifier host sends one activation and never a double click.
        QTest::newRow("notifier host: activation") << false << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("notifier host: menu") << false << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("notifier host: middle click") << false << int(QSystemTrayIcon::MiddleClick) << false;
        // An embedding host sends a click before every double click.
        QTest::newRow("embedding host: click") << true << int(QSystemTrayIcon::Trigger) << false;
        QTest::newRow("embedding host: double click") << true << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("embedding host: menu") << true << int(QSystemTrayIcon::Context) << false;
    }
    void trayActivation()
    {
        QFETCH(bool, hostDoubleClicks);
        QFETCH(int, reason);
        QFETCH(bool, opens);
        TrayIcon::AssumeDoubleClicks(hostDoubleClicks);
        TrayIcon tray;
        QSignalSpy opened(&tray, &TrayIcon::DoubleClicked);
        // Emitting the wrapped QSystemTrayIcon's signal directly needs neither a tray host nor a
        // mouse click.
        emit tray.Native().activated(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(opened.count(), opens ? 1 : 0);
        TrayIcon::AssumeDoubleClicks(std::nullopt);
    }

    void ownPicturesDrawWithoutATheme()
    {
        // Every listed picture must render at 24×24 even though initTestCase cleared the icon
        // theme.
        for (Img which : {Img::Check, Img::Write, Img::Read, Img::Junk, Img::Delete, Img::DeleteAll, Img::Archive,
                          Img::Configure, Img::About, Img::Exit, Img::ViewEmail, Img::OptionOn, Img::OptionOff})
            QVERIFY(!Picture(which).pixmap(24, 24).isNull());
        QCOMPARE(StatusPictures().size(), 4);
        for (const QIcon& icon : StatusPictures())
            QVERIFY(!icon.pixmap(16, 16).isNull());
        // The two tray pictures must differ pixel for pixel, or cycling would show no change.
        QVERIFY(TrayPicture(0).pixmap(16, 16).toImage() != TrayPicture(1).pixmap(16, 16).toImage());
        QVERIFY(!ProgramIcon().pixmap(128, 128).isNull());
        QVERIFY(!Watermark().isNull());
    }
};

// QTEST_MAIN builds the application and runs each private slot in order; the moc include supplies
// the meta-object code for Q_OBJECT declared in this .cpp.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
