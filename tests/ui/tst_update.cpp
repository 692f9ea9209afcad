// The update's progress window and the "Check" button's answers, offscreen.
#include "ModalAnswer.h"
#include "support/TempDir.h"
#include "update/TfmWizard.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <fstream>

using namespace brimwell;
using namespace brimwell::ui;

class TestUpdate : public QObject {
    Q_OBJECT
private slots:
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
        offered.VersionNumber = "2.21";  // the version this program is
        std::ofstream(site / "update_01.inf", std::ios::binary) << WriteServerInfo(offered);
        checker.Corvane().SetURLProtocol(URLProtocol::pFILE);
        checker.Corvane().URLPath = site.path().string();
        seen = {};
        test::AnswerBox(seen);
        checker.CheckButton();
        QCOMPARE(seen.text, QStringLiteral("A newer version of this software was not found."));
        QCOMPARE(seen.icon, QMessageBox::Information);

        bool asked = false;
        test::WhenModal<QMessageBox>([&asked](QMessageBox* box) { asked = true; box->reject(); });
        checker.StartUp(false);
        checker.Corvane().Check(false);  // as the silent start-up check runs it
        QTest::qWait(50);
        QVERIFY(!asked);
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
