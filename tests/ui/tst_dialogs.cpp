/*
 * Checks the program's small dialogs and custom controls, each driven the way a user would drive
 * it and checked on what it gives back or shows. Dialogs that run modally are answered by
 * callbacks registered with AnswerNextModal before the call that shows them, because that call
 * returns only once the dialog closes. MenuWatcher collects the menu events that TPopupListEx
 * defines, so the last test can check which of them a window gets and in what order.
 */
#include "UiTestSupport.h"

#include "controls/TPopupListEx.h"
#include "controls/TvxCheckBox.h"
#include "controls/TvxEdit.h"
#include "dialogs/TfrmAbout.h"
#include "dialogs/TfrmPassword.h"
#include "dialogs/OwnWindow.h"
#include "dialogs/TfrmTextEdit.h"
#include "dialogs/VerifyServer.h"

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace brimwell::ui;
using brimwell::test::AnswerNextModal;

namespace {

// Counts the menu notifications a window receives.
class MenuWatcher : public QWidget {
public:
    // Event types in arrival order, with duplicates kept.
    QList<int> received;

protected:
    bool event(QEvent* e) override
    {
        // Treats MenuClosed through ExitMenuLoop as one contiguous range of event types; any other
        // type is ignored.
        if (e->type() >= TPopupListEx::MenuClosed && e->type() <= TPopupListEx::ExitMenuLoop)
            received.append(e->type());
        // Every event is passed on, so watching changes nothing the widget does.
        return QWidget::event(e);
    }
};

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void textEditSaveFollowsTheText()
    {
        TfrmTextEdit dialog;
        bool checked = false;
        // Set before Edit, because Edit shows the dialog modally and returns only once it closes.
        AnswerNextModal([&](QWidget* modal) {
            QCOMPARE(modal, &dialog);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Add to White List"));
            QCOMPARE(dialog.focusWidget(), dialog.edtText);
            // Save starts disabled for empty text and follows each keystroke.
            QVERIFY(!dialog.btnSave->isEnabled());
            QTest::keyClick(dialog.edtText, Qt::Key_X);
            QVERIFY(dialog.btnSave->isEnabled());
            QTest::keyClick(dialog.edtText, Qt::Key_Backspace);
            QVERIFY(!dialog.btnSave->isEnabled());
            QTest::keyClick(dialog.edtText, Qt::Key_Space);  // blanks count as text
            QVERIFY(dialog.btnSave->isEnabled());
            // Set last, so a QVERIFY that fails earlier in the callback returns early and leaves
            // it false.
            checked = true;
            dialog.btnSave->click();
        });
        // Save returns the text as typed, here a single space.
        QCOMPARE(dialog.Edit(QStringLiteral("Add to White List"), QString()), std::optional<QString>(QStringLiteral(" ")));
        QVERIFY(checked);

        AnswerNextModal([&](QWidget*) {
            QVERIFY(dialog.btnSave->isEnabled());  // a given text starts enabled
            QCOMPARE(dialog.edtText->text(), QStringLiteral("spam@example.com"));
            dialog.btnCancel->click();
        });
        // Cancel gives nullopt even when there is text.
        QCOMPARE(dialog.Edit(QStringLiteral("Add to Black List"), QStringLiteral("spam@example.com")), std::nullopt);
    }

    void passwordIsGivenOnceAndForgotten()
    {
        TfrmPassword dialog;
        AnswerNextModal([&](QWidget*) {
            QCOMPARE(dialog.Label1->text(), QStringLiteral("Enter password for Home"));
            QCOMPARE(dialog.MaskEdit1->echoMode(), QLineEdit::Password);
            // Return accepts the dialog just as OK does.
            QTest::keyClicks(dialog.MaskEdit1, QStringLiteral("s3cret"));
            QTest::keyClick(dialog.MaskEdit1, Qt::Key_Return);
        });
        QCOMPARE(dialog.Ask(QStringLiteral("Enter password for Home")), std::optional<QString>(QStringLiteral("s3cret")));
        // The field is cleared once Ask returns, so the password does not stay in the dialog.
        QVERIFY(dialog.MaskEdit1->text().isEmpty());

        AnswerNextModal([&](QWidget*) {
            QVERIFY(dialog.MaskEdit1->text().isEmpty());
            QTest::keyClicks(dialog.MaskEdit1, QStringLiteral("typed"));
            dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        // Cancel gives nullopt and still clears what was typed.
        QCOMPARE(dialog.Ask(QStringLiteral("Enter password for SMTP Account.")), std::nullopt);
        QVERIFY(dialog.MaskEdit1->text().isEmpty());

        AnswerNextModal([&](QWidget*) { dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click(); });
        // OK with nothing typed gives an empty string, which differs from the nullopt of a cancel.
        QCOMPARE(dialog.Ask(QStringLiteral("Enter password for Work")), std::optional<QString>(QString()));
    }

    void aboutFadesInOverFiftyOneTicks()
    {
        TfrmAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About Brimwell"));
        QCOMPARE(about.FadeTimer.interval(), 15);
        QSignalSpy ticks(&about.FadeTimer, &QTimer::timeout);
        about.show();
        // Showing starts at opacity 0; ticks raise it until it reaches 255 and the timer stops.
        QCOMPARE(about.Opacity(), 0);
        QTRY_VERIFY(!about.FadeTimer.isActive());
        // 51 ticks of 15 ms each make the fade last about 765 ms, well inside QTRY_VERIFY's
        // default wait.
        QCOMPARE(ticks.count(), 51);
        QCOMPARE(about.Opacity(), 255);
        // The label carries the build's version macro.
        QVERIFY(about.findChild<QLabel*>(QStringLiteral("Label1"))->text() == QStringLiteral("Version " BRIMWELL_PROJECT_VERSION));
        about.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        QVERIFY(!about.isVisible());
        about.show();  // again from fully transparent
        QCOMPARE(about.Opacity(), 0);
        QVERIFY(about.FadeTimer.isActive());
    }

    void certificateQuestion_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("yes trusts") << QMessageBox::Yes << true;
        QTest::newRow("no refuses") << QMessageBox::No << false;
    }
    void certificateQuestion()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, trusted);
        const CertificateFacts cert{QStringLiteral("CN=localhost"), QStringLiteral("CN=Test CA"),
                                    QStringLiteral("AB:CD:EF"), QStringLiteral("self-signed certificate")};
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("Verify Server"));
            // The prompt passed to AskVerifyServer becomes the box's main text unchanged, and the
            // details go into the informative text.
            QCOMPARE(box->text(), QStringLiteral("self-signed certificate\r\nDo you wish to proceed?"));
            for (const QString& part : {cert.subject, cert.issuer, cert.sha256})
                QVERIFY(box->informativeText().contains(part));
            QCOMPARE((box->text() + box->informativeText()).count(cert.reason), 1);  // the reason, once
            box->button(answer)->click();
        });
        // Called with no parent; the result is true only for Yes.
        QCOMPARE(AskVerifyServer(nullptr, cert, QStringLiteral("self-signed certificate\r\nDo you wish to proceed?")),
                 trusted);
    }

    void editMarginsAndEnterAsTab()
    {
        QWidget form;
        auto* first = new TvxEdit(&form);
        auto* second = new TvxEdit(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(first);
        layout->addWidget(second);
        // A negative margin is clamped to 0, and a positive one is set on the left and right only.
        first->SetMargin(-5);
        QCOMPARE(first->textMargins(), QMargins(0, 0, 0, 0));
        first->SetMargin(2);
        QCOMPARE(first->textMargins(), QMargins(2, 0, 2, 0));
        first->SetTabOnEnter(true);
        second->SetTabOnEnter(true);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        first->setFocus();
        // With TabOnEnter, Return moves the focus forward and inserts nothing; Shift+Return moves
        // it back.
        QTest::keyClick(first, Qt::Key_Return);
        QTRY_VERIFY(second->hasFocus());
        QVERIFY(first->text().isEmpty());
        QTest::keyClick(second, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_VERIFY(first->hasFocus());

        first->SetTabOnEnter(false);
        // Once the option is off, Return reaches QLineEdit, which emits returnPressed once and
        // keeps the focus.
        QSignalSpy returned(first, &QLineEdit::returnPressed);
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(returned.count(), 1);
        QVERIFY(first->hasFocus());
    }

    void wrappingCaptionsWrapAndClick()
    {
        const QString caption = QStringLiteral("Automatically delete junk mail on the server after every check");
        TvxCheckBox box(caption);
        // Less width needs more height, which proves the caption wraps.
        QVERIFY(box.heightForWidth(90) > box.heightForWidth(1000));
        box.resize(120, box.heightForWidth(120));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // A click near the bottom edge lands on a wrapped line and must still toggle the box.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(100, box.height() - 3));  // on the wrapped text
        QVERIFY(box.isChecked());
        QCOMPARE(box.text(), caption);

        TvxRadioButton radio(caption);
        QVERIFY(radio.heightForWidth(90) > radio.heightForWidth(1000));
    }

    void questionInAWindowBlocksThatWindowOnly_data()
    {
        QTest::addColumn<bool>("ownWindow");
        QTest::addColumn<bool>("waits");
        QTest::newRow("shown, on a window of its own") << true << false;
        QTest::newRow("waited for, on a window of its own") << true << true;
        QTest::newRow("shown, on a window hanging from the main one") << false << false;
    }
    void questionInAWindowBlocksThatWindowOnly()
    {
        QFETCH(bool, ownWindow);
        QFETCH(bool, waits);
        // The main window with two windows of its own, as the program has.
        QWidget main;
        main.show();
        QDialog asking(&main), beside(&main);
        // Only in the ownWindow rows is asking made a window of its own; otherwise it hangs from
        // main like beside.
        if (ownWindow)
            MakeOwnWindow(asking);
        auto* field = new QPlainTextEdit(&beside);
        asking.show();
        beside.show();
        QString typedBeside, typedInMain;
        auto* mainField = new QPlainTextEdit(&main);
        mainField->show();
        bool asked = false;
        // Types into the sibling dialog and into the main window while the question is up: with
        // ownWindow both must receive the text, and otherwise neither may.
        auto typeElsewhere = [&] {
            brimwell::test::TypeAsUser(field, QStringLiteral("beside"));
            typedBeside = field->toPlainText();
            brimwell::test::TypeAsUser(mainField, QStringLiteral("main"));
            typedInMain = mainField->toPlainText();
        };
        // AskInWindow waits until the box is answered, so the checks run inside the callback.
        if (waits) {
            AnswerNextModal([&](QWidget* box) {
                asked = true;
                QCOMPARE(box->parentWidget(), static_cast<QWidget*>(&asking));
                typeElsewhere();
                static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
            });
            AskInWindow(&asking, QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Really?"));
        } else {
            // TellInWindow returns at once, leaving the box shown.
            QMessageBox* box = TellInWindow(&asking, QMessageBox::Information, QStringLiteral("Note"), QStringLiteral("Done."));
            asked = box->isVisible();
            typeElsewhere();
            box->close();
        }
        QVERIFY(asked);
        const QString expectedBeside = ownWindow ? QStringLiteral("beside") : QString();
        const QString expectedMain = ownWindow ? QStringLiteral("main") : QString();
        QCOMPARE(typedBeside, expectedBeside);
        QCOMPARE(typedInMain, expectedMain);
    }

    void menusTellTheActiveWindow()
    {
        MenuWatcher form;
        TPopupListEx popups;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QMenu menu(&form);
        menu.addAction(QStringLiteral("Entry"));
        // exec blocks until the menu closes, so a 50 ms timer closes it.
        QTimer::singleShot(50, &menu, [&menu] { menu.close(); });  // closed without a choice
        menu.exec(form.mapToGlobal(QPoint(5, 5)));
        // Expected order: entering the menu loop, the menu closing, then leaving the loop.
        QCOMPARE(form.received, (QList<int>{TPopupListEx::EnterMenuLoop, TPopupListEx::MenuClosed,
                                            TPopupListEx::ExitMenuLoop}));
    }
};

// Generates main(), which creates the QApplication and runs each private slot as a test.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
