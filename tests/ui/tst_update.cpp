// The update's progress window, its log-in question and the "Check" button's
// answers, offscreen, against web servers on loopback (update_http.py).
#include "ModalAnswer.h"
#include "UiTestSupport.h"
#include "integration/Servers.h"
#include "support/TempDir.h"
#include "support/UpdateSigning.h"
#include "update/TfmLogin.h"
#include "update/TfmWizard.h"
#include "update/UpdateSettings.h"
#include "common/FileIo.h"

#include "app/MainWindow.h"
#include "config/ConfigDialog.h"
#include "config/GeneralPage.h"
#include "update/ProgramVersion.h"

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
using brimwell::test::AnswerNextModal;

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
    checker.Corvane().URLPath = site.host();
    checker.Corvane().PublicKey = site.signer.publicKey();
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

    void cancelIsReportedOnceAndAbsentWhenSilent()
    {
        TfmWizard w;
        w.ShowProgress(true, true);
        QVERIFY(!w.ProcessEvents());
        QTest::mouseClick(w.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        QVERIFY(w.ProcessEvents());
        QVERIFY(!w.ProcessEvents());
        w.ShowProgress(true, false);  // the silent run mode
        QVERIFY(!w.findChild<QPushButton*>("btnCancel")->isVisible());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.ProcessEvents());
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
        QCOMPARE(seen.caption, QStringLiteral("Corvane"));
        QCOMPARE(seen.text, QStringLiteral("No update source is configured."));

        TcvServer offered;
        offered.VersionNumber = kProgramVersionNumber;
        const test::UpdateSigner signer;
        signer.writeSigned(site / "update_01.inf", WriteServerInfo(offered));
        checker.Corvane().SetURLProtocol(URLProtocol::pFILE);
        checker.Corvane().URLPath = site.path().string();
        checker.Corvane().PublicKey = signer.publicKey();
        seen = {};
        test::AnswerBox(seen);
        checker.CheckButton();
        QCOMPARE(seen.text, QStringLiteral("A newer version of this software was not found."));
        QCOMPARE(seen.icon, QMessageBox::Information);

        AnswerAll<QMessageBox> boxes([](QMessageBox* box) { box->reject(); });
        checker.StartUp(false);
        checker.Corvane().Check(false);  // as the silent start-up check runs it
        QTest::qWait(50);
        QCOMPARE(boxes.count, 0);
    }

    void loginQuestionKeepsNothing()
    {
        TfmLogin d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Enter Network Password"));
        QCOMPARE(d.edtUserName->accessibleName(), QStringLiteral("User Name"));
        QCOMPARE(d.edtPassword->accessibleName(), QStringLiteral("Password"));
        QCOMPARE(d.edtPassword->echoMode(), QLineEdit::Password);
        test::WhenModal<TfmLogin>([](TfmLogin* shown) {
            QTest::keyClicks(shown->edtUserName, "relay");
            QTest::keyClicks(shown->edtPassword, "pw");
            QTest::keyClick(shown->edtPassword, Qt::Key_Return);
        });
        const auto login = d.Ask(true, QStringLiteral("10.0.0.1:3128"));
        QVERIFY(login);
        QCOMPARE(login->UserName, std::string("relay"));
        QCOMPARE(login->Password, std::string("pw"));
        QCOMPARE(d.lblSite->text(), QStringLiteral("Proxy: 10.0.0.1:3128"));
        QVERIFY(d.edtPassword->text().isEmpty());

        test::WhenModal<TfmLogin>([](TfmLogin* shown) {
            QVERIFY(shown->edtUserName->text().isEmpty());
            QTest::keyClicks(shown->edtPassword, "typed");
            QTest::keyClick(shown, Qt::Key_Escape);
        });
        QVERIFY(!d.Ask(false, QStringLiteral("updates.example.org")));
        QCOMPARE(d.lblSite->text(), QStringLiteral("Site: updates.example.org"));
        QVERIFY(d.edtPassword->text().isEmpty());
    }

    void serverLogInIsAskedForAndSentAgain()
    {
        UpdateSite site("maker", "s3cret");
        site.Publish(kProgramVersionNumber);
        test::TempDir data;
        QWidget parent;
        UpdateChecker checker(data.path(), &parent);
        UseSite(checker, site);
        LoginAnswers answers(Credentials{"maker", "s3cret"});
        test::BoxSeen seen;
        test::AnswerBox(seen);
        checker.CheckButton();
        QCOMPARE(answers.count, 1);
        QCOMPARE(answers.site, QStringLiteral("Site: 127.0.0.1"));
        QCOMPARE(seen.text, QStringLiteral("A newer version of this software was not found."));
        QVERIFY2(site.log().find("GET /update_01.inf auth=good") != std::string::npos, site.log().c_str());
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
        w.vxCorvane1->Corvane().PublicKey = site.signer.publicKey();

        auto pressCheck = [&w](const std::function<void()>& answer) {
            bool pressed = false;
            AnswerNextModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<TfrmConfig*>(modal);
                QVERIFY(dialog);
                QCOMPARE(pageShown(dialog), QStringLiteral("General"));
                answer();
                dialog->General().Button4->click();
                pressed = true;
                dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            });
            w.TBConfigureClick();
            QVERIFY(pressed);
        };

        site.Publish("9.0");
        test::BoxSeen question;
        pressCheck([&] { test::AnswerBox(question, QMessageBox::No); });
        QCOMPARE(question.caption, QStringLiteral("Corvane"));
        QCOMPARE(question.text, QStringLiteral("A newer version of this software was released.\nFaster checks.\n"
                                               "Do you want to update your version with the latest one?"));
        QCOMPARE(site.log().find("GET /brimwell"), std::string::npos);  // declined: nothing downloaded

        site.Publish(kProgramVersionNumber);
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
        TfmWizard* wizard = nullptr;
        QTRY_VERIFY((wizard = parent.findChild<TfmWizard*>(QStringLiteral("fmWizard"))) && wizard->isVisible());
        QTRY_VERIFY(site.logged("stall GET /brimwell"));
        QTRY_COMPARE(wizard->findChild<QLabel*>("lblFile")->text(), QStringLiteral("File: brimwell"));
        if (how == "button")
            QTest::mouseClick(wizard->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(wizard, Qt::Key_Escape);
        else
            wizard->close();
        QTRY_VERIFY(site.logged("stall /brimwell left"));
        QTRY_VERIFY(!wizard->isVisible());
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last(), QStringLiteral("The update is not complete. Are you sure you want to cancel?"));
        QTRY_COMPARE(checker.Corvane().LastError(), std::string("Update cancelled by user."));
        QVERIFY(!fs::exists(checker.Corvane().TempFolder() / "brimwell"));
        QVERIFY(!fs::exists(checker.Corvane().InstallInfoPath()));
    }

    // The log-in question waits for the test's answer while the check goes
    // on elsewhere; a second "Check" meanwhile starts nothing.
    void logInIsAnsweredWhileTheCheckWaits()
    {
        UpdateSite site("maker", "s3cret");
        site.Publish(kProgramVersionNumber);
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
        const std::string log = site.log();
        QVERIFY2(log.find("GET /update_01.inf auth=good") != std::string::npos, log.c_str());
        QCOMPARE(std::count(log.begin(), log.end(), '\n'), 3);  // refused, with the log-in, its signature
    }

    // The update hands over through the program's exit: what the program
    // keeps is saved and Temp emptied before the updater would start.
    void handOverSavesAndEmptiesTempBeforeTheUpdaterStarts()
    {
        UpdateSite site;
        site.Publish("9.0");
        test::TempDir data;
        UpdateSettings(data.path()).SetURLPath(site.host());
        TForm1 w(data.path());
        w.CheckMailTimer.stop();  // no start-up step: the check is started below
        w.vxCorvane1->Corvane().PublicKey = site.signer.publicKey();
        const fs::path report = data / "updater.report";
        const fs::path updater = data / "updater.sh";
        std::ofstream(updater) << "#!/bin/sh\n{ [ -e '" << (data / "brimwell.dat").string()
                               << "' ] && echo saved || echo unsaved; [ -z \"$(ls -A '" << (data / "Temp").string()
                               << "')\" ] && echo empty || echo left; } > '" << report.string() << ".part'; mv '"
                               << report.string() << ".part' '" << report.string() << "'\n";
        fs::permissions(updater, fs::perms::owner_all);
        w.vxCorvane1->Corvane().UpdaterPath = updater;
        fs::remove(data / "brimwell.dat");
        fs::create_directories(data / "Temp");
        std::ofstream(data / "Temp" / "left-over.txt") << "x";
        QSignalSpy closed(&w, &TForm1::Closed);
        QStringList asked;
        AnswerAll<QMessageBox> boxes([&asked](QMessageBox* box) {
            asked << box->text();
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes ? yes : box->button(QMessageBox::Ok))->click();
        });
        w.vxCorvane1->CheckButton();
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(report), 15000);
        QCOMPARE(asked.size(), 2);  // install? and restart?
        QCOMPARE(QString::fromStdString(ReadFileBytes(report)), QStringLiteral("saved\nempty\n"));
        QCOMPARE(closed.count(), 1);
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
        QVERIFY(w.vxCorvane1->Corvane().URLPath.empty());
        test::BoxSeen seen;
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmConfig*>(modal);
            QVERIFY(dialog);
            test::AnswerBox(seen);
            dialog->General().Button4->click();
            dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        w.TBConfigureClick();
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "ftp_proxy"})
            qunsetenv(name);
        QCOMPARE(seen.text, QStringLiteral("No update source is configured."));
        QCOMPARE(QFile(QString::fromStdString((dir / "proxy.log").string())).size(), 0);
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
