// The address book dialogs on the compose window's book: the contact
// dialog's checks and saving, and the recipient picker's flows.

#include "UiTestSupport.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include "compose/TfrmWrite.h"
#include "contacts/TfrmAddContacts.h"
#include "contacts/TfrmContact.h"
#include "controls/TvxEdit.h"

#include <QAction>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace brimwell;
using namespace brimwell::ui;
using brimwell::test::AnswerNextModal;

namespace {

// Clicks `button` on the next message box, recording its caption and text.
void Answer(QMessageBox::StandardButton button, QStringList* seen)
{
    // The callback runs on the next modal dialog, and the caption and text are recorded before the
    // click, as "Title: text", which is the form the tests compare against; a QVERIFY that fails
    // here returns only from the lambda, so a box that is no QMessageBox is left unanswered.
    AnswerNextModal([button, seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        *seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        box->button(button)->click();
    });
}

// Builds a contact with only a display name and an address, the two fields the tests use to tell
// contacts apart; every other field keeps its default.
TvxContact person(const char* display, const char* email)
{
    TvxContact c;
    c.DisplayName = display;
    c.Email = email;
    return c;
}

// Each Book has its own temporary directory, so its contacts file starts absent. Members are built
// in declaration order, so data and quiet exist before engine, engine before window, and window
// before the references into its contact dialog and picker.
struct Book {
    test::TempDir data;
    QuietObserver quiet;
    EngineHost engine{data.path(), quiet};
    TfrmWrite window{engine};
    TfrmContact& contact = *window.frmContact;
    TfrmAddContacts& picker = *window.frmAddContacts;

    explicit Book(std::vector<TvxContact> contacts = {})
    {
        // Only fills the window's in-memory list, so storedEmails shows just what later saves
        // write.
        window.vxContacts1.Contacts = std::move(contacts);
    }
    // Focus moves, and fields are left, only in the active window.
    void showActive()
    {
        // Focus-out handling only runs in the active window, so tests that drive it by moving
        // focus must call this first; a failed wait returns only from this helper, while the
        // failure is still recorded.
        contact.show();
        QApplication::setActiveWindow(&contact);
        QVERIFY(QTest::qWaitForWindowActive(&contact));
    }
    // Fields are numbered from 1, so edit(4) is vxEdits[3]; field must lie between 1 and the
    // number of edits.
    TvxEdit* edit(int field) const { return contact.vxEdits[static_cast<std::size_t>(field - 1)]; }
    // What the file holds now.
    std::vector<std::string> storedEmails() const
    {
        // Reads the file into a fresh list rather than the window's own, so the result is what was
        // written, in file order.
        TvxContacts stored;
        stored.Load(window.ContactsPath());
        std::vector<std::string> out;
        for (const auto& c : stored.Contacts)
            out.push_back(c.Email);
        return out;
    }
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < picker.lvContacts->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = picker.lvContacts->topLevelItem(i);
            // One string per row carries both the caption and the picked mark, for example "Ann
            // Smith*" for a contact already among the recipients.
            out << item->text(0) + (item->data(0, TfrmAddContacts::PickedRole).toBool() ? QStringLiteral("*") : QString());
        }
        return out;
    }
    static QStringList texts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    void select(const QString& caption)
    {
        // Exact match on the caption; with several matches the first is taken, and with none the
        // QVERIFY ends the helper and fails the test.
        const auto found = picker.lvContacts->findItems(caption, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        picker.lvContacts->setCurrentItem(found.front());
    }
};

}  // namespace

class TestContacts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Dialogs are shown and closed again and again, and without this the last visible window
        // closing could quit the application during a test.
        QApplication::setQuitOnLastWindowClosed(false);
        test::WithoutIconTheme();
    }

    void pickerMarksHaveOwnPicturesWithoutATheme()
    {
        Book b({person("Ann Smith", "ann@example.org"), person("Bob", "bob@example.org")});
        // Ann is picked because this quoted form of her address is already in To; Bob is not.
        b.window.edtTo->setPlainText(QStringLiteral("\"Ann Smith\" <ann@example.org>"));
        b.picker.show();
        QCOMPARE(b.rows(), (QStringList{"Ann Smith*", "Bob"}));
        // Rendering both icons at 16x16 and comparing the images checks that the pictures really
        // differ, not just that two icons exist.
        const QImage picked = b.picker.lvContacts->topLevelItem(0)->icon(0).pixmap(16, 16).toImage();
        const QImage plain = b.picker.lvContacts->topLevelItem(1)->icon(0).pixmap(16, 16).toImage();
        QVERIFY(!picked.isNull());
        QVERIFY(!plain.isNull());
        QVERIFY(picked != plain);
        b.picker.reject();
    }

    void namesFillDisplayAndBlanksAreRefused()
    {
        Book b;
        b.showActive();
        // A plain show starts in add mode.
        QVERIFY(!b.contact.EditMode());
        b.edit(2)->setFocus();
        b.edit(2)->setText(QStringLiteral("  Ann "));
        b.edit(3)->setFocus();  // leaving First Name
        b.edit(3)->setText(QStringLiteral("Smith"));
        b.edit(6)->setFocus();  // leaving Last Name
        // Leaving a name field rebuilds the display name from the trimmed names joined by a space:
        // "  Ann " and "Smith" give "Ann Smith".
        QCOMPARE(b.edit(4)->text(), QStringLiteral("Ann Smith"));

        b.edit(2)->clear();
        b.edit(3)->clear();
        b.edit(3)->setFocus();
        b.edit(6)->setFocus();
        // With both names empty, the join leaves a single space, which save must still refuse as
        // blank.
        QCOMPARE(b.edit(4)->text(), QStringLiteral(" "));
        QStringList seen;
        // Armed before the save because the box is shown inside btnSaveClick and would wait there
        // until answered.
        Answer(QMessageBox::Ok, &seen);
        b.contact.btnSaveClick();
        QCOMPARE(seen, QStringList{QStringLiteral("Contact: Display name cannot be blank.")});

        b.edit(4)->setText(QStringLiteral("Ann"));
        b.edit(6)->setText(QStringLiteral("  "));
        // Starting from another page, the refused save switches back to the first page, as checked
        // below.
        b.contact.PageControl1->setCurrentIndex(2);
        Answer(QMessageBox::Ok, &seen);
        b.contact.btnSaveClick();
        QCOMPARE(seen.last(), QStringLiteral("Contact: Email address cannot be blank."));
        QCOMPARE(b.contact.PageControl1->currentIndex(), 0);
        // Neither refused save changed the list or created the file.
        QVERIFY(b.window.vxContacts1.Contacts.empty());
        QVERIFY(!std::filesystem::exists(b.window.ContactsPath()));
    }

    void saveAddsAndEditMovesToTheEnd()
    {
        Book b({person("Bob", "bob@example.org"), person("Carol", "carol@example.org")});
        b.contact.show();
        b.edit(4)->setText(QStringLiteral("Ann"));
        b.edit(6)->setText(QStringLiteral("ann@example.org"));
        // Field 28 holds Custom1, as the check on ann.Custom1 shows.
        b.edit(28)->setText(QStringLiteral("custom one "));
        b.contact.vxEdit32->setPlainText(QStringLiteral("line 1\nline 2"));
        b.contact.btnSaveClick();
        QVERIFY(!b.contact.isVisible());
        // A new contact is appended after the existing ones.
        QCOMPARE(b.storedEmails(),
                 (std::vector<std::string>{"bob@example.org", "carol@example.org", "ann@example.org"}));
        const TvxContact& ann = b.window.vxContacts1.Contacts.back();
        QCOMPARE(ann.Custom1, std::string("custom one "));  // kept as typed
        // Line breaks from the notes editor are stored as CRLF.
        QCOMPARE(ann.Notes, std::string("line 1\r\nline 2"));
        // A caption the user never set is saved as "Custom 1".
        QCOMPARE(ann.Custom1Caption, std::string("Custom 1"));

        // An address no contact has leaves the dialog hidden.
        b.contact.EditContact(QStringLiteral("nobody@example.org"));
        QVERIFY(!b.contact.isVisible());
        b.contact.EditContact(QStringLiteral("bob@example.org"));
        QVERIFY(b.contact.isVisible());
        QVERIFY(b.contact.EditMode());
        QCOMPARE(b.edit(4)->text(), QStringLiteral("Bob"));
        // Field 12 holds Mobile, as the check on Mobile below shows.
        b.edit(12)->setText(QStringLiteral("555"));
        b.contact.btnSaveClick();
        // Saving an edit takes Bob out of his place and appends him, so bob, carol, ann becomes
        // carol, ann, bob.
        QCOMPARE(b.storedEmails(),
                 (std::vector<std::string>{"carol@example.org", "ann@example.org", "bob@example.org"}));
        QCOMPARE(b.window.vxContacts1.Contacts.back().Mobile, std::string("555"));
        // A new showing is empty and adds again.
        b.contact.show();
        QVERIFY(b.edit(4)->text().isEmpty());
        QVERIFY(!b.contact.EditMode());
    }

    void duplicateAddressIsReportedOnLeavingTheField()
    {
        Book b({person("Bob", "bob@example.org")});
        b.showActive();
        b.edit(6)->setFocus();
        b.edit(6)->setText(QStringLiteral("Bob@example.org"));  // case matters: no match
        QStringList seen;
        b.edit(7)->setFocus();
        // No box appeared, so no contact matched the differently cased address.
        QVERIFY(seen.isEmpty());
        b.edit(6)->setFocus();
        b.edit(6)->setText(QStringLiteral("bob@example.org"));
        // Armed only now, so the earlier focus change had no answer waiting for a box.
        Answer(QMessageBox::Ok, &seen);
        b.edit(7)->setFocus();
        // QTRY_COMPARE polls, so a report that appears after the focus change has returned still
        // counts.
        QTRY_COMPARE(seen, QStringList{QStringLiteral("Contact: Email address already exists in address book.")});
    }

    // Editing a contact, its own address is no duplicate; another
    // contact's still is, and so is a second contact with the same address.
    void editedContactsOwnAddressIsNoDuplicate()
    {
        // Bob and Robert share one address, so the book holds two contacts with the same address.
        Book b({person("Bob", "bob@example.org"), person("Carol", "carol@example.org"),
                person("Robert", "bob@example.org")});
        // Made active before EditContact shows it, so the focus changes below take effect in it.
        QApplication::setActiveWindow(&b.contact);
        b.contact.EditContact(QStringLiteral("carol@example.org"));
        QVERIFY(QTest::qWaitForWindowActive(&b.contact));
        QVERIFY(b.contact.EditMode());
        QStringList seen;
        // Answers the report when there is one; the box would hold the
        // focus change below until answered.
        Answer(QMessageBox::Ok, &seen);
        b.edit(6)->setFocus();
        b.edit(7)->setFocus();  // leaving "Email", unchanged
        // On failure, the reports seen are joined with | into the message.
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char('|'))));

        // The answer still waiting takes this one.
        b.edit(6)->setFocus();
        b.edit(6)->setText(QStringLiteral("bob@example.org"));
        b.edit(7)->setFocus();
        QTRY_COMPARE(seen, QStringList{QStringLiteral("Contact: Email address already exists in address book.")});
        // Closes the edit so that the next EditContact starts again.
        b.contact.reject();

        // Bob shares his address with Robert: leaving it unchanged reports Robert.
        seen.clear();
        // The dialog opens on Bob, and Robert's copy of the same address still counts as a
        // duplicate.
        b.contact.EditContact(QStringLiteral("bob@example.org"));
        QVERIFY(QTest::qWaitForWindowActive(&b.contact));
        Answer(QMessageBox::Ok, &seen);
        b.edit(6)->setFocus();
        b.edit(7)->setFocus();
        QTRY_COMPARE(seen, QStringList{QStringLiteral("Contact: Email address already exists in address book.")});
    }

    void pickerMarksPicksAndWritesBack()
    {
        Book b({person("carol", "carol@example.org"), person("Ann Smith", "ann@example.org"),
                person("Bob", "bob@example.org")});
        // To holds Ann's quoted form and a bare address that no contact has.
        b.window.edtTo->setPlainText(QStringLiteral("\"Ann Smith\" <ann@example.org>\nzed@example.org"));
        b.picker.show();
        // Rows do not follow the book's order: carol, first in the book, comes last.
        QCOMPARE(b.rows(), (QStringList{"Ann Smith*", "Bob", "carol"}));
        // Each To line is kept as written, even one that matches no contact.
        QCOMPARE(Book::texts(b.picker.lvTo), (QStringList{"\"Ann Smith\" <ann@example.org>", "zed@example.org"}));
        QCOMPARE(b.picker.lvCC->count(), 0);

        b.select(QStringLiteral("Bob"));
        b.picker.btnCCClick();
        // Bob is written as "Bob <address>" without quotes; Ann Smith, added later, comes out
        // quoted.
        QCOMPARE(Book::texts(b.picker.lvCC), QStringList{"Bob <bob@example.org>"});
        QStringList seen;
        Answer(QMessageBox::Ok, &seen);
        // Bob is already in CC, so adding him to To is refused with a box, and To keeps its two
        // lines.
        b.picker.btnToClick();
        QCOMPARE(seen, QStringList{QStringLiteral("Add Contacts: Contact is already selected.")});
        QCOMPARE(b.picker.lvTo->count(), 2);

        // Remove under To gives Ann her normal icon back.
        b.picker.lvTo->setCurrentRow(0);
        // Button1Click removes the current To row.
        b.picker.Button1Click();
        // Ann loses her mark; Bob, who is now in CC, has one.
        QCOMPARE(b.rows(), (QStringList{"Ann Smith", "Bob*", "carol"}));
        b.picker.btnCloseClick();
        QVERIFY(!b.picker.isVisible());
        // Close writes each list back to its field.
        QCOMPARE(b.window.edtTo->toPlainText(), QStringLiteral("zed@example.org"));
        QCOMPARE(b.window.edtCC->toPlainText(), QStringLiteral("Bob <bob@example.org>"));
        // The cursor is left at the start of the CC field.
        QCOMPARE(b.window.edtCC->textCursor().position(), 0);

        // Closing by the title bar writes nothing back; Close with empty lists empties both fields.
        b.picker.show();
        b.picker.lvTo->clear();
        // reject leaves To as it was, even though the list was emptied.
        b.picker.reject();
        QCOMPARE(b.window.edtTo->toPlainText(), QStringLiteral("zed@example.org"));
        b.picker.show();
        b.picker.lvTo->clear();
        b.picker.lvCC->clear();
        b.picker.btnCloseClick();
        QVERIFY(b.window.edtTo->toPlainText().isEmpty());
        QVERIFY(b.window.edtCC->toPlainText().isEmpty());
    }

    void pickerEditsAndDeletes()
    {
        Book b({person("Bob", "bob@example.org"), person("Bobby", "bob@example.org"), person("Ann", "ann@example.org")});
        b.picker.show();
        QStringList seen;
        // With no current row, both Edit and Delete report instead of acting.
        b.picker.lvContacts->setCurrentItem(nullptr);
        Answer(QMessageBox::Ok, &seen);
        b.picker.btnEditClick();
        Answer(QMessageBox::Ok, &seen);
        b.picker.btnDeleteClick();
        QCOMPARE(seen, (QStringList{"Add Contacts: No contact is selected to edit.",
                                    "Add Contacts: No contact is selected to delete."}));

        b.select(QStringLiteral("Bobby"));
        AnswerNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });  // the default answer keeps it
        b.picker.btnDeleteClick();
        // Return chose the box's default, so all three rows remain.
        QCOMPARE(b.rows().size(), 3);
        Answer(QMessageBox::Yes, &seen);
        b.picker.btnDeleteClick();
        QCOMPARE(seen.last(), QStringLiteral("Add Contacts: Are you sure you want to delete this contact"));
        // The first contact with that address goes, whichever row was chosen.
        QCOMPARE(b.rows(), (QStringList{"Ann", "Bobby"}));
        // The file follows the picker: Bob's entry is gone, and Bobby and Ann stay in book order.
        QCOMPARE(b.storedEmails(), (std::vector<std::string>{"bob@example.org", "ann@example.org"}));

        // Editing from the picker saves and refreshes its list.
        b.select(QStringLiteral("Ann"));
        // Edit opens the contact dialog in edit mode on the selected row's address.
        b.picker.btnEditClick();
        QVERIFY(b.contact.EditMode());
        b.edit(4)->setText(QStringLiteral("Zoe"));
        b.contact.btnSaveClick();
        // Saving refreshes the picker, and the renamed row now sorts after Bobby.
        QCOMPARE(b.rows(), (QStringList{"Bobby", "Zoe"}));
        // The stored order is unchanged because the edited contact was already last.
        QCOMPARE(b.storedEmails(), (std::vector<std::string>{"bob@example.org", "ann@example.org"}));
    }
    void editSavesTheEditedContactAfterADeletionInThePicker()
    {
        Book b({person("Bob", "bob@example.org"), person("Carol", "carol@example.org"),
                person("Ann", "ann@example.org")});
        b.picker.show();
        // The dialog opens on Carol while the picker stays open.
        b.contact.EditContact(QStringLiteral("carol@example.org"));
        // The editor is not modal: the user deletes Bob meanwhile.
        b.select(QStringLiteral("Bob"));
        QStringList seen;
        Answer(QMessageBox::Yes, &seen);
        b.picker.btnDeleteClick();
        b.edit(4)->setText(QStringLiteral("Caroline"));
        b.contact.btnSaveClick();
        // Carol is replaced; Ann, who moved into Carol's old place, is kept.
        QCOMPARE(b.storedEmails(), (std::vector<std::string>{"ann@example.org", "carol@example.org"}));
        QCOMPARE(b.rows(), (QStringList{"Ann", "Caroline"}));

        // The edited contact deleted meanwhile: saving adds it again and takes no other.
        b.contact.EditContact(QStringLiteral("ann@example.org"));
        b.select(QStringLiteral("Ann"));
        Answer(QMessageBox::Yes, &seen);
        b.picker.btnDeleteClick();
        // Nothing was typed; Ann is appended again, and Caroline is left alone.
        b.contact.btnSaveClick();
        QCOMPARE(b.storedEmails(), (std::vector<std::string>{"carol@example.org", "ann@example.org"}));
    }

    void contactDialogFromThePickerTakesTyping_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::newRow("Add") << false;
        QTest::newRow("Edit") << true;
    }
    void contactDialogFromThePickerTakesTyping()
    {
        QFETCH(bool, edit);
        Book b({person("Ann", "ann@example.org")});
        // Prepares the compose window that the body typing below goes into.
        b.window.NewMessage();
        QString typedContact, typedBody;
        bool pickerOpen = false, done = false;
        // Each runs once its window shows, whether showing it returns at once
        // or waits for it to close; closing both last ends such waits too.
        QTimer::singleShot(0, &b.picker, [&] {
            QTimer::singleShot(0, &b.contact, [&] {
                QVERIFY(b.contact.isVisible());
                // Typing into the contact dialog and into the message body checks that neither
                // window blocks the other.
                test::TypeAsUser(b.edit(2), QStringLiteral("Zoe"));
                typedContact = b.edit(2)->text();
                test::TypeAsUser(b.window.PlusMemo1, QStringLiteral("body"));
                typedBody = b.window.PlusMemo1->toPlainText();
                pickerOpen = b.picker.isVisible();
                done = true;
                b.contact.reject();
                b.picker.reject();
            });
            // Edit needs a selected row; Add does not.
            if (edit) {
                b.select(QStringLiteral("Ann"));
                b.picker.btnEdit->click();
            } else {
                b.picker.btnAdd->click();
            }
        });
        b.window.TBAddress->trigger();
        // Polls until the inner timer has run its checks.
        QTRY_VERIFY(done);
        QVERIFY(pickerOpen);
        // The dialog's mode matches the button that opened it.
        QCOMPARE(b.contact.EditMode(), edit);
        QCOMPARE(typedContact, QStringLiteral("Zoe"));
        // contains rather than equality, so any other body text does not fail the test.
        QVERIFY2(typedBody.contains(QStringLiteral("body")), qPrintable(typedBody));
    }

    void addressButtonsOpenThePickerAndCloseWritesBack()
    {
        Book b({person("Ann Smith", "ann@example.org"), person("Bob", "bob@example.org")});
        b.window.NewMessage();
        // Both buttons and the toolbar action must open the same picker and behave alike.
        for (QObject* opener : {static_cast<QObject*>(b.window.Button1), static_cast<QObject*>(b.window.Button2),
                                static_cast<QObject*>(b.window.TBAddress)}) {
            // Reset on every round, so each opener starts from the same fields.
            b.window.edtTo->setPlainText(QStringLiteral("zed@example.org"));
            b.window.edtCC->clear();
            // Buttons are clicked and the action is triggered; the cast decides which applies.
            if (auto* button = qobject_cast<QPushButton*>(opener))
                button->click();
            else
                qobject_cast<QAction*>(opener)->trigger();
            // Beside the compose window, not modal.
            QVERIFY(b.picker.isVisible());
            QVERIFY(!QApplication::activeModalWidget());
            // On each opening, the picker loads To from the compose field.
            QCOMPARE(Book::texts(b.picker.lvTo), QStringList{"zed@example.org"});
            b.select(QStringLiteral("Bob"));
            b.picker.btnToClick();
            b.select(QStringLiteral("Ann Smith"));
            b.picker.btnCCClick();
            b.picker.btnCloseClick();
            // New picks are appended after the existing line, one per line.
            QCOMPARE(b.window.edtTo->toPlainText(), QStringLiteral("zed@example.org\nBob <bob@example.org>"));
            QCOMPARE(b.window.edtCC->toPlainText(), QStringLiteral("\"Ann Smith\" <ann@example.org>"));
            // Writing the lists back marks the message as modified.
            QVERIFY(b.window.Modified());
        }
    }
};

// Generates main(), which creates the QApplication the widgets need and runs each private slot as
// a test, with each _data slot supplying rows.
QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
