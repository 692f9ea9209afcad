// The update's progress window, its log-in question and the "Check" button's
// answers, offscreen, against web servers on loopback (update_http.py).
#include "ModalAnswer.h"
#include "UiTestSupport.h"
#include "integration/Servers.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "support/UpdateSigning.h"
#include "update/TfmLogin.h"
#include "update/TfmWizard.h"
#include "update/UpdateChecker.h"
#include "update/UpdateSettings.h"

#include "app/MainWindow.h"
#include "config/ConfigDialog.h"
#include "config/GeneralPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

using namespace brimwell;
using namespace brimwell::ui;

namespace {

namespace fs = std::filesystem;

const char* const kHelper = BRIMWELL_INTEGRATION_DIR "/update_http.py";

// An update site on loopback: update_01.inf and the program file it offers,
// signed with a key of the test's own, served by update_http.py, optionally
// behind a Basic log-in; every request it gets is in its log.
struct UpdateSite {
    test::TempDir dir;
    test::UpdateSigner signer;
    int port = 0;
    std::unique_ptr<test::ChildProcess> server;

    // The server stops sending `file` after its first kilobyte.
    struct Stall {
        std::string file;
    };
    explicit UpdateSite(const std::string& user = "", const std::string& password = "")
    {
        start(user.empty() ? std::vector<std::string>{"site"} : std::vector<std::string>{"site", user, password});
    }
    explicit UpdateSite(const Stall& stall) { start({"stall", stall.file}); }
    void start(const std::vector<std::string>& args)
    {
        fs::create_directories(dir / "site");
        port = test::FreePort();
        std::vector<std::string> argv = {"/usr/bin/python3", kHelper, args[0], std::to_string(port),
                                         (dir / "site").string()};
        argv.insert(argv.end(), args.begin() + 1, args.end());
        server = std::make_unique<test::ChildProcess>(argv, dir / "site.log");
        test::WaitForPort(port);
    }
    void Publish(const std::string& version)
    {
        signer.writeSigned(dir / "site" / "brimwell", std::string(64 * 1024, 'n'));
        TcvServer offered;
        offered.VersionNumber = version;
        offered.Protocol = "http://";
        offered.FilePath = host() + "/";
        offered.UpgradeMsg = "Faster checks.";
        offered.ServerFiles = {{"brimwell", 0, TargetDir::tdApp, ""}};
        signer.writeSigned(dir / "site" / "update_01.inf", WriteServerInfo(offered));
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string log() const
    {
        std::ifstream in(dir / "site.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool logged(const std::string& line) const { return log().find(line) != std::string::npos; }
};

// The desktop program's update component on a site, with the site's key.
void UseSite(UpdateChecker& checker, const UpdateSite& site)
{
    checker.Corvane().Options().URLPath = site.host();
    checker.Corvane().Options().PublicKey = site.signer.publicKey();
}

// Answers every modal window of a type that shows while it lives, and counts
// them; unlike a one-shot answer it cannot outlive the test that set it.
template <typename T>
class AnswerAll {
public:
    explicit AnswerAll(std::function<void(T*)> answer) : answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible())
                return;
            ++count;
            answer_(w);
        });
        timer_.start(5);
    }

    int count = 0;

private:
    std::function<void(T*)> answer_;
    QTimer timer_;
};

// The log-in question answered with a log-in (typed in) or with Cancel.
struct LoginAnswers : AnswerAll<TfmLogin> {
    explicit LoginAnswers(std::optional<Credentials> login)
        : AnswerAll<TfmLogin>([this, login](TfmLogin* d) {
              site = d->lblSite->text();
              if (!login) {
                  d->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
                  return;
              }
              QTest::keyClicks(d->edtUserName, QString::fromStdString(login->UserName));
              QTest::keyClicks(d->edtPassword, QString::fromStdString(login->Password));
              d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
          })
    {
    }
    QString site;
};

// The dialog's own button of that name, not one of a dialog it owns.
QPushButton* dialogButton(QDialog* dialog, const char* name)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (b->window() == dialog)
            return b;
    return nullptr;
}

// Shows nothing and declines every question: an update run on the test's
// own thread.
class Unattended : public CorvaneObserver {
public:
    void ShowMessage(const std::string&, const std::string&, Icon) override {}
    bool Ask(const std::string&, const std::string&, Buttons) override { return false; }
};

// What "brimwell-cli update --check" prints for a check with these options
// after the start housekeeping: the versions, or its error.
std::string CheckAnswer(UpdateOptions options)
{
    Unattended quiet;
    TvxCorvane service(quiet, std::move(options));
    service.Start();
    const auto offer = service.Check(false);
    if (!offer)
        return "brimwell-cli update: " + service.LastError() + "\n";
    return "installed " + service.VersionNumber() + ", offered " + offer->Server.VersionNumber + ": "
           + (offer->Newer ? "newer" : "not newer") + "\n";
}

std::string KeyHex(const std::string& key)
{
    std::string hex;
    for (unsigned char c : key)
        hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    return hex;
}

QString pageShown(TfrmConfig* dialog)
{
    const auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("TabSheet"));
    return tabs->tabText(tabs->currentIndex());
}

}  // namespace

class TestUpdate : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase() { test::StartWindowTests(config_); }

    void progressWindowShowsFileSourceAndCounters()
    {
        TfmWizard w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Corvane"));
        w.ShowProgress(true, true);
        w.ProgressText("Retreiving file information... please wait.", "File: brimwell", "Source: http://h/brimwell");
        w.ProgressBar(51200, 102400, "Downloading file 1 of 2", "Elapsed: 0.01 min, remaining: 0.01 min  (50.00 of 100.00 Kb)");
        QCOMPARE(w.findChild<QLabel*>("lblFile")->text(), QStringLiteral("File: brimwell"));
        QCOMPARE(w.findChild<QLabel*>("lblSource")->text(), QStringLiteral("Source: http://h/brimwell"));
        QCOMPARE(w.findChild<QLabel*>("lblCounter")->text(), QStringLiteral("Downloading file 1 of 2"));
        auto* bar = w.findChild<QProgressBar*>("ProgressBar1");
        QCOMPARE(bar->value() * 2, bar->maximum());
        QVERIFY(w.findChild<QPushButton*>("btnCancel")->isVisible());
    }

    void cancelIsReportedAndAbsentWhenSilent()
    {
        TfmWizard w;
        QSignalSpy cancelled(&w, &TfmWizard::CancelPressed);
        w.ShowProgress(true, true);
        QTest::mouseClick(w.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(w.isVisible());  // the check hides it once it has stopped
        w.ShowProgress(true, false);  // the silent run mode
        QVERIFY(!w.findChild<QPushButton*>("btnCancel")->isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        w.close();
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(w.isVisible());
    }

    void checkButtonSaysWhenThereIsNoSourceOrNoUpdate()
    {
        test::TempDir data, site;
        QWidget parent;
        UpdateChecker checker(data.path(), &parent);
        test::BoxSeen seen;
        test::AnswerBox(seen);
        checker.CheckButton();
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.caption, QStringLiteral("Corvane"));
        QCOMPARE(seen.text, QStringLiteral("No update source is configured."));
        QTRY_VERIFY(!checker.Running());

        TcvServer offered;
        offered.VersionNumber = BRIMWELL_PROJECT_VERSION;
        const test::UpdateSigner signer;
        signer.writeSigned(site / "update_01.inf", WriteServerInfo(offered));
        checker.Corvane().Options().Protocol = URLProtocol::pFILE;
        checker.Corvane().Options().URLPath = site.path().string();
        checker.Corvane().Options().PublicKey = signer.publicKey();
        seen = {};
        test::AnswerBox(seen);
        checker.CheckButton();
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("A newer version of this software was not found."));
        QCOMPARE(seen.icon, QMessageBox::Information);
        QTRY_VERIFY(!checker.Running());

        AnswerAll<QMessageBox> boxes([](QMessageBox* box) { box->reject(); });
        QSignalSpy finished(&checker, &UpdateChecker::Finished);
        checker.StartUp(false);
        checker.Run(false);  // as the silent start-up check runs
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(boxes.count, 0);
    }

    void loginQuestionKeepsNothing()
    {
        TfmLogin d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Enter Network Password"));
        QCOMPARE(d.edtUserName->accessibleName(), QStringLiteral("User Name"));
        QCOMPARE(d.edtPassword->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(d.edtPassword->echoMode(), QLineEdit::Password);
        std::vector<std::optional<Credentials>> answers;
        connect(&d, &TfmLogin::Answered, this, [&answers](const std::optional<Credentials>& a) { answers.push_back(a); });
        d.Open(true, QStringLiteral("10.0.0.1:3128"));
        QCOMPARE(QApplication::activeModalWidget(), &d);
        QCOMPARE(d.lblSite->text(), QStringLiteral("Proxy: 10.0.0.1:3128"));
        QTest::keyClicks(d.edtUserName, "relay");
        QTest::keyClicks(d.edtPassword, "pw");
        QTest::keyClick(d.edtPassword, Qt::Key_Return);
        QCOMPARE(answers.size(), 1u);
        QVERIFY(answers[0]);
        QCOMPARE(answers[0]->UserName, std::string("relay"));
        QCOMPARE(answers[0]->Password, std::string("pw"));
        QVERIFY(d.edtPassword->text().isEmpty());

        d.Open(false, QStringLiteral("updates.example.org"));
        QCOMPARE(d.lblSite->text(), QStringLiteral("Site: updates.example.org"));
        QVERIFY(d.edtUserName->text().isEmpty());
        QTest::keyClicks(d.edtPassword, "typed");
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(answers.size(), 2u);
        QVERIFY(!answers[1]);
        QVERIFY(d.edtPassword->text().isEmpty());
    }

    void refusedLogInIsNotAskedForTwice_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("wrong twice in a row") << false;
        QTest::newRow("cancelled") << true;
    }
    void refusedLogInIsNotAskedForTwice()
    {
        QFETCH(bool, cancel);
        UpdateSite site("maker", "s3cret");
        site.Publish("9.0");
        test::TempDir data;
        QWidget parent;
        UpdateChecker checker(data.path(), &parent);
        UseSite(checker, site);
        LoginAnswers answers(cancel ? std::nullopt : std::optional<Credentials>(Credentials{"maker", "guess"}));
        test::BoxSeen seen;
        test::AnswerBox(seen);
        checker.CheckButton();
        QTRY_VERIFY(seen.shown);
        QCOMPARE(answers.count, 1);
        QCOMPARE(seen.caption, QStringLiteral("Corvane"));
        QCOMPARE(seen.text, QString::fromStdString("The server refused the log-in for http://" + site.host()
                                                   + "/update_01.inf (401)."));
        QVERIFY(!checker.Corvane().NewerFound());
        QCOMPARE(site.log().find("auth=good"), std::string::npos);
    }

    // The configuration dialog's "Check" in the running program: newer,
    // same, and no source at all.
    void configurationCheckButtonAnswers()
    {
        UpdateSite site;
        test::TempDir data;
        UpdateSettings(data.path()).SetURLPath(site.host());
        TForm1 w(data.path());
        w.CheckMailTimer.stop();  // no start-up step: this test is about the button
        w.vxCorvane1->Corvane().Options().PublicKey = site.signer.publicKey();

        auto pressCheck = [&w](const std::function<void()>& answer) {
            w.TBConfigureClick();
            TfrmConfig* dialog = w.frmConfig;
            QVERIFY(dialog->isVisible());
            QCOMPARE(pageShown(dialog), QStringLiteral("General"));
            answer();
            dialog->General().Button4->click();
            dialogButton(dialog, "btnCancel")->click();
            QVERIFY(!dialog->isVisible());
            QTRY_VERIFY(!w.vxCorvane1->Running());
        };

        site.Publish("9.0");
        test::BoxSeen question;
        pressCheck([&] { test::AnswerBox(question, QMessageBox::No); });
        QCOMPARE(question.caption, QStringLiteral("Corvane"));
        QCOMPARE(question.text, QStringLiteral("A newer version of this software was released.\nFaster checks.\n"
                                               "Do you want to update your version with the latest one?"));
        QCOMPARE(site.log().find("GET /brimwell"), std::string::npos);  // declined: nothing downloaded

        site.Publish(BRIMWELL_PROJECT_VERSION);
        test::BoxSeen same;
        pressCheck([&] { test::AnswerBox(same); });
        QCOMPARE(same.text, QStringLiteral("A newer version of this software was not found."));
        QCOMPARE(same.icon, QMessageBox::Information);
    }

    // Cancel, Escape and the close box stop a download the server holds:
    // the window thread stays free meanwhile, the transfer ends and nothing
    // is left to install.
    void cancelStopsADownloadTheServerHolds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << QStringLiteral("button");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("close box") << QStringLiteral("close");
    }
    void cancelStopsADownloadTheServerHolds()
    {
        QFETCH(QString, how);
        UpdateSite site(UpdateSite::Stall{"brimwell"});
        site.Publish("9.0");
        test::TempDir data;
        QWidget parent;
        UpdateChecker checker(data.path(), &parent);
        UseSite(checker, site);
        QStringList asked;
        AnswerAll<QMessageBox> boxes([&asked](QMessageBox* box) {
            asked << box->text();
            box->button(QMessageBox::Yes)->click();
        });
        checker.CheckButton();
        QPointer<TfmWizard> wizard;
        QTRY_VERIFY((wizard = checker.Wizard()) && wizard->isVisible());
        QTRY_VERIFY(site.logged("stall GET /brimwell"));
        QTRY_COMPARE(wizard->findChild<QLabel*>("lblFile")->text(), QStringLiteral("File: brimwell"));
        if (how == "button")
            QTest::mouseClick(wizard->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(wizard, Qt::Key_Escape);
        else
            wizard->close();
        QTRY_VERIFY(site.logged("stall /brimwell left"));
        QTRY_VERIFY(!checker.Running());
        QVERIFY(!wizard || !wizard->isVisible());
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last(), QStringLiteral("The update is not complete. Are you sure you want to cancel?"));
        QCOMPARE(checker.Corvane().LastError(), std::string("Update cancelled by user."));
        QVERIFY(!fs::exists(checker.Corvane().TempFolder() / "brimwell"));
        QVERIFY(!fs::exists(checker.Corvane().InstallInfoPath()));
    }

    // Closing the program during a check stops it: an open question counts
    // as declined, a held download ends, and the thread is waited for.
    void closingDuringACheckStopsIt_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::newRow("question open") << false;
        QTest::newRow("download held") << true;
    }
    void closingDuringACheckStopsIt()
    {
        QFETCH(bool, downloading);
        UpdateSite site(UpdateSite::Stall{"brimwell"});
        site.Publish("9.0");
        test::TempDir data;
        QWidget parent;
        auto checker = std::make_unique<UpdateChecker>(data.path(), &parent);
        UseSite(*checker, site);
        std::optional<AnswerAll<QMessageBox>> install;
        if (downloading)
            install.emplace([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        checker->CheckButton();
        if (downloading)
            QTRY_VERIFY(site.logged("stall GET /brimwell"));
        else
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        const fs::path temp = checker->Corvane().TempFolder();
        checker.reset();
        QVERIFY(!fs::exists(temp / "brimwell"));
        if (downloading)
            QTRY_VERIFY(site.logged("stall /brimwell left"));
        else
            QVERIFY(!site.logged("GET /brimwell"));
    }

    // A check started by the configuration dialog's "Check" can be cancelled
    // while the dialog stays open: its progress window is not one the modal
    // dialog blocks.
    void cancelReachesACheckStartedFromTheConfigurationDialog()
    {
        UpdateSite site(UpdateSite::Stall{"brimwell"});
        site.Publish("9.0");
        test::TempDir data;
        UpdateSettings(data.path()).SetURLPath(site.host());
        TForm1 w(data.path());
        w.CheckMailTimer.stop();
        w.vxCorvane1->Corvane().Options().PublicKey = site.signer.publicKey();
        AnswerAll<QMessageBox> boxes([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        w.TBConfigureClick();
        TfrmConfig* dialog = w.frmConfig;
        QVERIFY(dialog->isVisible());
        dialog->General().Button4->click();
        QPointer<TfmWizard> wizard;
        QTRY_VERIFY((wizard = w.vxCorvane1->Wizard()) && wizard->isVisible());
        QTRY_VERIFY(site.logged("stall GET /brimwell"));
        // Through the window system, as a user's click comes: a window
        // blocked by a modal one never gets it.
        QPushButton* cancel = wizard->btnCancel;
        QTest::mouseClick(wizard->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(wizard, cancel->rect().center()));
        QTRY_VERIFY(!w.vxCorvane1->Running());
        QVERIFY(dialog->isVisible());
        dialogButton(dialog, "btnCancel")->click();
        QVERIFY(site.logged("stall /brimwell left"));
        QCOMPARE(boxes.count, 2);  // install? and the confirmation of Cancel
    }

    // The log-in question waits for the test's answer while the check goes
    // on elsewhere; a second "Check" meanwhile starts nothing.
    void logInIsAnsweredWhileTheCheckWaits()
    {
        UpdateSite site("maker", "s3cret");
        site.Publish(BRIMWELL_PROJECT_VERSION);
        test::TempDir data;
        QWidget parent;
        UpdateChecker checker(data.path(), &parent);
        UseSite(checker, site);
        test::BoxSeen seen;
        test::AnswerBox(seen);
        checker.CheckButton();
        TfmLogin* login = nullptr;
        QTRY_VERIFY((login = qobject_cast<TfmLogin*>(QApplication::activeModalWidget())));
        checker.CheckButton();
        QCOMPARE(login->lblSite->text(), QStringLiteral("Site: 127.0.0.1"));
        QTest::keyClicks(login->edtUserName, "maker");
        QTest::keyClicks(login->edtPassword, "s3cret");
        login->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        QTRY_COMPARE(seen.text, QStringLiteral("A newer version of this software was not found."));
        QTRY_VERIFY(!checker.Running());
        // One check: refused, then libcurl's probe and the request with the log-in.
        const std::string log = site.log();
        QVERIFY2(log.find("GET /update_01.inf auth=good") != std::string::npos, log.c_str());
        std::size_t requests = 0;
        for (auto at = log.find("GET /update_01.inf "); at != std::string::npos; at = log.find("GET /update_01.inf ", at + 1))
            ++requests;
        QCOMPARE(requests, 3u);  // refused, with the log-in, its signature
    }

    // The update hands over through the program's exit: what the program
    // keeps is saved and Temp emptied before the updater would start, and
    // the check's thread has ended.
    void handOverSavesAndEmptiesTempBeforeTheUpdaterStarts()
    {
        UpdateSite site;
        site.Publish("9.0");
        test::TempDir data;
        UpdateSettings(data.path()).SetURLPath(site.host());
        TForm1 w(data.path());
        w.vxCorvane1->Corvane().Options().PublicKey = site.signer.publicKey();
        // An updater that could start; the test's start only notes what it
        // was given and what the program had done by then.
        const fs::path updater = data / "brimwell-updater";
        std::ofstream(updater) << "#!/bin/sh\n";
        fs::permissions(updater, fs::perms::owner_all);
        w.vxCorvane1->Corvane().Options().UpdaterPath = updater;
        // The start-up step: no accounts, so the configuration dialog shows
        // first, and the rest of the start-up follows once it closes.
        QTRY_VERIFY(w.frmConfig->isVisible());
        dialogButton(w.frmConfig, "btnCancel")->click();
        QTRY_VERIFY(w.StartupDone());
        fs::remove(data / "brimwell.dat");
        std::ofstream(data / "Temp" / "left-over.txt") << "x";
        QSignalSpy closed(&w, &TForm1::Closed);
        struct {
            std::vector<std::string> command;
            bool saved = false, tempEmpty = false, checkRunning = true;
        } atStart;
        w.vxCorvane1->SetUpdaterStart([&](const std::vector<std::string>& command) {
            atStart = {command, fs::exists(data / "brimwell.dat"), fs::is_empty(data / "Temp"),
                       w.vxCorvane1->Running()};
        });
        QStringList asked;
        AnswerAll<QMessageBox> boxes([&asked](QMessageBox* box) {
            asked << box->text();
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
        });
        // The silent check a moment after the start-up step finds the update.
        QTRY_VERIFY_WITH_TIMEOUT(!atStart.command.empty(), 15000);
        QVERIFY2(asked.size() == 2, qPrintable(asked.join('|')));  // install? and restart?
        QVERIFY(atStart.saved);
        QVERIFY(atStart.tempEmpty);
        QVERIFY(!atStart.checkRunning);
        QCOMPARE(atStart.command.size(), 8u);
        QCOMPARE(atStart.command[0], updater.string());
        QCOMPARE(atStart.command[2], w.vxCorvane1->Corvane().InstallInfoPath().string());
        QVERIFY(fs::exists(atStart.command[2]));
        QCOMPARE(closed.count(), 1);
        QVERIFY(!w.isVisible());
    }

    // The desktop program and brimwell-cli set the update up from the same
    // stored settings alike: the window's options are the engine's for the
    // data folder, and the command-line tool, on the same folder, answers a
    // check as those options do, with the built-in key and with a key given.
    void windowAndCommandLineSetUpTheUpdateAlike_data()
    {
        QTest::addColumn<QString>("stored");  // {site}: the site's folder; {host}: its web server
        QTest::newRow("nothing stored") << QString();
        QTest::newRow("bare folder on a web server") << QStringLiteral("{host}/");
        QTest::newRow("local folder with a file of its own") << QStringLiteral("file://{site}/update_07.inf");
        QTest::newRow("a scheme nothing speaks") << QStringLiteral("gopher://{host}/");
    }
    void windowAndCommandLineSetUpTheUpdateAlike()
    {
        QFETCH(QString, stored);
        UpdateSite site;
        site.Publish("9.0");
        TcvServer own;
        own.VersionNumber = "2.26";
        site.signer.writeSigned(site.dir / "site" / "update_07.inf", WriteServerInfo(own));
        test::TempDir data;
        std::string source = stored.toStdString();
        for (const auto& [name, value] : {std::pair{std::string("{site}"), (site.dir / "site").string()},
                                          std::pair{std::string("{host}"), site.host()}})
            if (const auto at = source.find(name); at != std::string::npos)
                source.replace(at, name.size(), value);
        if (!source.empty())
            UpdateSettings(data.path()).SetURLPath(source);
        // An update installed since this build: the start housekeeping finds it.
        for (const char* key : {"update_01", "update_07"})
            UpdateSettings(data.path()).SetVersions(key, {kVersionDate, kVersion,
                                                          "2030-01-01 00:00:00", "2.25"});

        QWidget parent;
        UpdateChecker checker(data.path(), &parent);
        checker.StartUp(false);
        UpdateOptions expected = UpdateOptionsFor(data.path(), QCoreApplication::applicationDirPath().toStdString());
        expected.ProgramPath = QCoreApplication::applicationFilePath().toStdString();
        const UpdateOptions window = checker.Corvane().Options();
        QVERIFY(window == expected);
        QCOMPARE(checker.Corvane().VersionNumber(), std::string("2.25"));

        const std::string builtIn = CheckAnswer(window);
        const auto cli = test::RunCli(data, {"update", "--check"});
        QCOMPARE(QString::fromStdString(cli.out + cli.err), QString::fromStdString(builtIn));
        UpdateOptions withKey = window;
        withKey.PublicKey = site.signer.publicKey();
        const std::string given = CheckAnswer(withKey);
        const auto cliWithKey =
            test::RunCli(data, {"update", "--check", "--public-key", KeyHex(site.signer.publicKey())});
        QCOMPARE(QString::fromStdString(cliWithKey.out + cliWithKey.err), QString::fromStdString(given));
        QCOMPARE(cliWithKey.exitCode, given.starts_with("installed") ? 0 : 1);
    }

    void checkWithoutASourceCallsNobody()
    {
        // Any web request made, to wherever, would pass this proxy and be logged.
        test::TempDir dir;
        const int port = test::FreePort();
        test::ChildProcess logging({"/usr/bin/python3", kHelper, "proxy", std::to_string(port)}, dir / "proxy.log");
        QVERIFY(test::WaitForPort(port));
        const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "ftp_proxy"})
            qputenv(name, proxy.c_str());
        test::TempDir data;
        TForm1 w(data.path());
        w.CheckMailTimer.stop();
        QVERIFY(w.vxCorvane1->Corvane().Options().URLPath.empty());
        test::BoxSeen seen;
        w.TBConfigureClick();
        QVERIFY(w.frmConfig->isVisible());
        test::AnswerBox(seen);
        w.frmConfig->General().Button4->click();
        dialogButton(w.frmConfig, "btnCancel")->click();
        QVERIFY(!w.frmConfig->isVisible());
        QTRY_VERIFY(!w.vxCorvane1->Running());
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "ftp_proxy"})
            qunsetenv(name);
        QCOMPARE(seen.text, QStringLiteral("No update source is configured."));
        QCOMPARE(QFile(QString::fromStdString((dir / "proxy.log").string())).size(), 0);
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
