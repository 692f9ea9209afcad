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
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

using namespace brimwell;
using namespace brimwell::ui;

namespace {

namespace fs = std::filesystem;

const char* const kHelper = BRIMWELL_INTEGRATION_DIR "/update_http.py";

// An update site on loopback: update_01.inf signed with a key of the test's
// own, served by update_http.py, optionally behind a Basic log-in; every
// request it gets is in its log.
struct UpdateSite {
    test::TempDir dir;
    test::UpdateSigner signer;
    int port = 0;
    std::unique_ptr<test::ChildProcess> server;

    explicit UpdateSite(const std::string& user = "", const std::string& password = "")
    {
        fs::create_directories(dir / "site");
        port = test::FreePort();
        std::vector<std::string> argv = {"/usr/bin/python3", kHelper, "site",
                                         std::to_string(port), (dir / "site").string()};
        if (!user.empty())
            argv.insert(argv.end(), {user, password});
        server = std::make_unique<test::ChildProcess>(argv, dir / "site.log");
        test::WaitForPort(port);
    }
    void Publish(const std::string& version)
    {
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

// The dialog's own button of that name, not one of a dialog it owns.
QPushButton* dialogButton(QDialog* dialog, const char* name)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>(QString::fromLatin1(name)))
        if (b->window() == dialog)
            return b;
    return nullptr;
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
            w.TBConfigureClick();
            TfrmConfig* dialog = w.frmConfig;
            QVERIFY(dialog->isVisible());
            QCOMPARE(pageShown(dialog), QStringLiteral("General"));
            answer();
            dialog->General().Button4->click();
            dialogButton(dialog, "btnCancel")->click();
            QVERIFY(!dialog->isVisible());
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
        w.TBConfigureClick();
        QVERIFY(w.frmConfig->isVisible());
        test::AnswerBox(seen);
        w.frmConfig->General().Button4->click();
        dialogButton(w.frmConfig, "btnCancel")->click();
        QVERIFY(!w.frmConfig->isVisible());
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "ftp_proxy"})
            qunsetenv(name);
        QCOMPARE(seen.text, QStringLiteral("No update source is configured."));
        QCOMPARE(QFile(QString::fromStdString((dir / "proxy.log").string())).size(), 0);
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
