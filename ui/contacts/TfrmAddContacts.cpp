/*
 * A non-modal recipient picker for a compose window, working on a shared contact book and the
 * compose window's To and CC text fields. When it is shown by the program, the contacts are
 * rebuilt and the To/CC lists are filled from the fields, one line per recipient; only Close
 * writes the lists back. Each contact row holds its address and a picked flag in item roles; pick
 * and unpick keep that flag in line with the lists. Add and Edit hand off to the separate contact
 * dialog, whose Saved callback rebuilds this list. Delete removes the contact from the book and
 * stores the book to file_.
 */
#include "contacts/TfrmAddContacts.h"

#include "app/Icons.h"
#include "app/ScreenText.h"
#include "common/FileError.h"
#include "contacts/TfrmContact.h"
#include "controls/NaturalCompare.h"
#include "dialogs/OwnWindow.h"
#include "mail/Addresses.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace brimwell::ui {

namespace {

const QString kCaption = QStringLiteral("Add Contacts");

QIcon contactIcon(bool picked)
{
    return Picture(picked ? Img::ContactPicked : Img::Contact);
}

QString recipient(const QString& name, const QString& address)
{
    // Used both to build list entries and, in RefreshContacts, to test whether a contact already
    // appears in the To or CC text, so the two must format a recipient identically.
    return ToScreen(GetCompleteEmailAddress(FromScreen(name), FromScreen(address)));
}

QListWidget* recipientList(const QString& name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    // The accessible name follows the object name: "lvTo" gets "To List" and anything else gets
    // "CC List".
    list->setAccessibleName(name == QLatin1String("lvTo") ? QStringLiteral("To List") : QStringLiteral("CC List"));
    return list;
}

QPushButton* button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without this, a button that takes focus would become the dialog's default, and Enter would
    // press it.
    b->setAutoDefault(false);
    return b;
}

void fillFrom(QListWidget* list, const QPlainTextEdit& field)
{
    list->clear();
    // One list item per non-empty line of the field; blank lines disappear.
    for (const QString& line : field.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        list->addItem(line);
}

void writeBack(const QListWidget* list, QPlainTextEdit& field)
{
    QString text;
    for (int i = 0; i < list->count(); ++i)
        text += list->item(i)->text() + QLatin1Char('\n');
    // The items are joined with line breaks, and trimmed() drops the final break. For example,
    // items "A <a@x>" and "B <b@x>" become "A <a@x>\nB <b@x>".
    field.setPlainText(text.trimmed());
    QTextCursor start = field.textCursor();
    start.movePosition(QTextCursor::Start);
    // The cursor is moved to the start so that the field shows the first recipient.
    field.setTextCursor(start);
}

}  // namespace

TfrmAddContacts::TfrmAddContacts(TvxContacts& book, std::filesystem::path file, TfrmContact& contact,
                                 QPlainTextEdit& to, QPlainTextEdit& cc, QWidget* parent)
    : QDialog(parent), book_(book), file_(std::move(file)), contact_(contact), to_(to), cc_(cc)
{
    setObjectName(QStringLiteral("frmAddContacts"));
    setWindowTitle(kCaption);
    lvContacts = new QTreeWidget(this);
    lvContacts->setObjectName(QStringLiteral("lvContacts"));
    lvContacts->setAccessibleName(QStringLiteral("Contacts"));
    lvContacts->setHeaderLabels({QStringLiteral("Contacts"), QStringLiteral("Address")});
    // The hidden Address column only carries the text; pick, edit and delete read the address from
    // AddressRole.
    lvContacts->setColumnHidden(1, true);
    lvContacts->setRootIsDecorated(false);
    lvContacts->header()->setSectionsClickable(false);
    lvContacts->header()->setSectionResizeMode(QHeaderView::Stretch);
    lvContacts->setMinimumWidth(165);
    lvTo = recipientList(QStringLiteral("lvTo"), this);
    lvCC = recipientList(QStringLiteral("lvCC"), this);

    btnTo = button("btnTo", "Add to To:", this);
    btnCC = button("btnCC", "Add to CC:", this);
    btnAdd = button("btnAdd", "Add", this);
    btnEdit = button("btnEdit", "Edit", this);
    btnDelete = button("btnDelete", "Delete", this);
    btnClose = button("btnClose", "Close", this);
    Button1 = button("Button1", "Remove", this);
    Button2 = button("Button2", "Remove", this);
    connect(btnTo, &QPushButton::clicked, this, &TfrmAddContacts::btnToClick);
    // A double-click on a contact adds it to To, the same as the button.
    connect(lvContacts, &QTreeWidget::itemDoubleClicked, this, &TfrmAddContacts::btnToClick);
    connect(btnCC, &QPushButton::clicked, this, &TfrmAddContacts::btnCCClick);
    connect(Button1, &QPushButton::clicked, this, &TfrmAddContacts::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmAddContacts::Button2Click);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmAddContacts::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmAddContacts::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmAddContacts::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmAddContacts::btnCloseClick);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lvContacts, 0, 0, 6, 1);
    grid->addWidget(btnTo, 0, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("To List:"), this), 0, 2);
    grid->addWidget(lvTo, 1, 2);
    grid->addWidget(Button1, 2, 2, Qt::AlignRight);
    grid->addWidget(btnCC, 3, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("CC List:"), this), 3, 2);
    grid->addWidget(lvCC, 4, 2);
    grid->addWidget(Button2, 5, 2, Qt::AlignRight);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {btnAdd, btnEdit, btnDelete})
        row->addWidget(b);
    row->addStretch();
    row->addWidget(btnClose);
    grid->addLayout(row, 6, 0, 1, 3);
    resize(560, 380);

    // After the contact dialog saves, the list is rebuilt so that new, edited or moved contacts
    // appear. This replaces any Saved handler set earlier.
    contact_.Saved = [this] { RefreshContacts(); };
    MakeOwnWindow(*this);
}

void TfrmAddContacts::ShowPicker()
{
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

void TfrmAddContacts::showEvent(QShowEvent* e)
{
    // Only a show requested by the program reloads the lists; a window-system show, such as
    // restoring from minimised, keeps the user's unsaved changes to them.
    if (!e->spontaneous()) {
        RefreshContacts();
        fillFrom(lvTo, to_);
        fillFrom(lvCC, cc_);
    }
    QDialog::showEvent(e);
}

void TfrmAddContacts::RefreshContacts()
{
    lvContacts->clear();
    const QString to = to_.toPlainText(), cc = cc_.toPlainText();
    for (const TvxContact& c : book_.Contacts) {
        const QString name = ToScreen(c.DisplayName), address = ToScreen(c.Email);
        auto* item = new QTreeWidgetItem(lvContacts, {name, address});
        item->setData(0, AddressRole, address);
        const QString text = recipient(name, address);
        // The picked state is worked out by substring match against the compose fields' text, not
        // against lvTo or lvCC.
        const bool picked = to.contains(text) || cc.contains(text);
        item->setData(0, PickedRole, picked);
        item->setIcon(0, contactIcon(picked));
    }
    sortContacts();
}

void TfrmAddContacts::sortContacts()
{
    QList<QTreeWidgetItem*> items;
    while (lvContacts->topLevelItemCount() > 0)
        items << lvContacts->takeTopLevelItem(0);
    // Natural order by display name, so "Ann 2" comes before "Ann 10". For equal names an unpicked
    // row comes before a picked one, and stable_sort keeps book order among the rest.
    std::stable_sort(items.begin(), items.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        if (const int c = NaturalCompare(a->text(0), b->text(0)); c != 0)
            return c < 0;
        return !a->data(0, PickedRole).toBool() && b->data(0, PickedRole).toBool();
    });
    lvContacts->addTopLevelItems(items);
}

void TfrmAddContacts::setPicked(int row, bool picked)
{
    QTreeWidgetItem* item = lvContacts->topLevelItem(row);
    item->setData(0, PickedRole, picked);
    item->setIcon(0, contactIcon(picked));
}

void TfrmAddContacts::pick(QListWidget* target)
{
    QTreeWidgetItem* item = lvContacts->currentItem();
    // A current item that is not selected means nothing is really chosen, so the click does
    // nothing.
    if (!item || !item->isSelected())
        return;
    if (item->data(0, PickedRole).toBool()) {
        AskInWindow(this, QMessageBox::Information, kCaption, QStringLiteral("Contact is already selected."));
        return;
    }
    setPicked(lvContacts->indexOfTopLevelItem(item), true);
    // The address comes from the item role, not from the hidden column's text.
    target->addItem(recipient(item->text(0), item->data(0, AddressRole).toString()));
}

void TfrmAddContacts::unpick(QListWidget* list)
{
    QListWidgetItem* selected = list->currentItem();
    if (!selected || !selected->isSelected())
        return;
    for (int row = 0; row < lvContacts->topLevelItemCount(); ++row) {
        if (selected->text().contains(lvContacts->topLevelItem(row)->data(0, AddressRole).toString()))
            setPicked(row, false);
    }
    // Deleting the item also removes it from the list.
    delete selected;
}

// The contact dialog opens beside the picker, not modal to it; one already
// open comes to the front as it is.
void TfrmAddContacts::showContact()
{
    if (!contact_.isVisible())
        contact_.show();
    contact_.raise();
    contact_.activateWindow();
}

void TfrmAddContacts::btnAddClick() { showContact(); }

void TfrmAddContacts::btnEditClick()
{
    QTreeWidgetItem* item = lvContacts->currentItem();
    if (!item || !item->isSelected()) {
        AskInWindow(this, QMessageBox::Information, kCaption, QStringLiteral("No contact is selected to edit."));
        return;
    }
    contact_.EditContact(item->data(0, AddressRole).toString());
    showContact();
}

void TfrmAddContacts::btnDeleteClick()
{
    QTreeWidgetItem* item = lvContacts->currentItem();
    if (!item || !item->isSelected()) {
        AskInWindow(this, QMessageBox::Information, kCaption, QStringLiteral("No contact is selected to delete."));
        return;
    }
    const std::string address = FromScreen(item->data(0, AddressRole).toString());
    if (AskInWindow(this, QMessageBox::Question, kCaption, QStringLiteral("Are you sure you want to delete this contact"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    auto& contacts = book_.Contacts;
    // The first contact with this address is erased. The To/CC lists are not touched, so a
    // recipient already picked stays there.
    const auto it = std::find_if(contacts.begin(), contacts.end(), [&](const TvxContact& c) { return c.Email == address; });
    if (it != contacts.end())
        contacts.erase(it);
    RefreshContacts();
    // The list is rebuilt before storing, so it matches the book in memory even if the write
    // fails.
    store();
}

void TfrmAddContacts::store()
{
    try {
        book_.Store(file_);
    } catch (const FileError& e) {
        // A failed write is only reported; the change stays in the book in memory.
        AskInWindow(this, QMessageBox::Critical, kCaption, ToScreen(e.what()) + QStringLiteral("\n") + ToScreen(e.detail()));
    }
}

void TfrmAddContacts::btnCloseClick()
{
    // This is the only place the lists reach the compose fields; closing the window any other way
    // leaves those fields as they were.
    writeBack(lvTo, to_);
    writeBack(lvCC, cc_);
    accept();
}

}  // namespace brimwell::ui
