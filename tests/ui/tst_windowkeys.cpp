// The keys that close the viewer and the compose window: Escape and
// Ctrl+W, from wherever the focus is in them; the compose window still
// asks before dropping what was written.

#include "ModalAnswer.h"
#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include "compose/TfrmWrite.h"
#include "controls/TvxEdit.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"
#include "view/TvxMailPanel.h"

#include <QKeySequence>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace brimwell;
using namespace brimwell::ui;

Q_DECLARE_METATYPE(QKeySequence)

namespace {

// The key pressed as the keyboard does: into the active window, where
// shortcuts are looked up.
void press(QWidget* focus, const QKeySequence& key)
{
    QWidget* window = focus->window();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    focus->setFocus();
    QTest::keySequence(window->windowHandle(), key);
}

void closingKeys()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
}

}  // namespace

class TestWindowKeys : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase() { test::StartWindowTests(config_); }

    void viewerClosesOnItsKeys_data() { closingKeys(); }
    void viewerClosesOnItsKeys()
    {
        QFETCH(QKeySequence, key);
        test::ViewerFixture f;
        f.store("a", test::PlainMessage("ann@example.org", "One", "first body"));
        for (QWidget* focus : {static_cast<QWidget*>(f.viewer().memoView), static_cast<QWidget*>(f.viewer().vxMailPanel1)}) {
            f.read("a");
            TfrmView& v = f.viewer();
            QVERIFY(v.isVisible());
            press(focus, key);
            QTRY_VERIFY(!v.isVisible());
            QVERIFY(!f.engine().flags().ViewerOpen);
        }
    }

    void composeClosesOnItsKeysAfterItsQuestion_data() { closingKeys(); }
    void composeClosesOnItsKeysAfterItsQuestion()
    {
        QFETCH(QKeySequence, key);
        test::TempDir data;
        QuietObserver quiet;
        EngineHost engine(data.path(), quiet);
        QVERIFY(test::OnEngine(engine, [](Engine& e) { EngineTestAccess::Config(e).settings.CheckSpelling = false; }));
        TfrmWrite w(engine);

        // Nothing written: closes at once.
        w.NewMessage();
        press(w.edtTo, key);
        QTRY_VERIFY(!w.isVisible());

        // Something written: the question first; No keeps the message.
        w.NewMessage();
        w.PlusMemo1->insertPlainText(QStringLiteral("a draft"));
        QVERIFY(w.Modified());
        test::BoxSeen asked;
        test::AnswerBox(asked, QMessageBox::No);
        press(w.PlusMemo1, key);
        QTRY_VERIFY(asked.shown);
        QCOMPARE(asked.text, QStringLiteral("Are you sure you want to cancel sending this message?"));
        QVERIFY(w.isVisible());
        QVERIFY(w.PlusMemo1->toPlainText().contains(QStringLiteral("a draft")));

        asked = {};
        test::AnswerBox(asked, QMessageBox::Yes);
        press(w.edtSubject, key);
        QTRY_VERIFY(asked.shown);
        QTRY_VERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
