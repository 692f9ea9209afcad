/*
 * A contact editor dialog: it builds numbered text fields on three tabs and copies them to and
 * from a contact through TvxContact::Fields, where field n corresponds to vxEdits[n-1]. A show by
 * the program clears the form for a new contact; EditContact then fills it from a book entry and
 * switches to edit mode. Leaving first or last name rebuilds the display name, and leaving the
 * email field checks for a duplicate address. Save checks the required fields, writes the form
 * into the book's scratch Contact, replaces the edited entry (found again by findEdited) or
 * appends a new one, stores the book and calls Saved.
 */
#include "contacts/TfrmContact.h"

#include "app/ScreenText.h"
#include "common/FileError.h"
#include "controls/TvxEdit.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace brimwell::ui {

namespace {

const QString kCaption = QStringLiteral("Contact");
// Field numbers, as passed to edit(), of the fields the code reads by name.
constexpr int kDisplay = 4, kFirst = 2, kLast = 3, kEmail = 6;

// A titled group of fields: (label, field number), the label empty for a
// second address line.
QGroupBox* group(const char* title, std::initializer_list<std::pair<const char*, int>> rows,
                 const std::function<TvxEdit*(int)>& edit, QWidget* parent)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    auto* form = new QFormLayout(box);
    for (const auto& [label, field] : rows)
        form->addRow(QString::fromLatin1(label), edit(field));
    return box;
}

}  // namespace

TfrmContact::TfrmContact(TvxContacts& book, std::filesystem::path file, QWidget* parent)
    : QDialog(parent), book_(book), file_(std::move(file))
{
    setObjectName(QStringLiteral("frmContact"));
    setWindowTitle(kCaption);
    // The fields with no inner margin: title, address lines, city, state, zip, country.
    const std::initializer_list<int> noMargin = {1, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26, 27};
    for (int i = 1; i <= kEditCount; ++i) {
        auto* e = new TvxEdit(this);
        e->setObjectName(QStringLiteral("vxEdit%1").arg(i));
        e->SetMargin(std::find(noMargin.begin(), noMargin.end(), i) == noMargin.end() ? 2 : 0);
        vxEdits[static_cast<std::size_t>(i - 1)] = e;
    }
    vxEdit32 = new QPlainTextEdit(this);
    vxEdit32->setObjectName(QStringLiteral("vxEdit32"));
    vxEdit32->setAccessibleName(QStringLiteral("Notes"));
    // Only these three are watched; eventFilter relies on this when it treats every non-email
    // field as a name field.
    for (int field : {kFirst, kLast, kEmail})
        edit(field)->installEventFilter(this);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildContactPage(), QStringLiteral("Contact"));
    PageControl1->addTab(buildAddressPage(), QStringLiteral("Address"));
    PageControl1->addTab(buildOtherPage(), QStringLiteral("Other"));

    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btnSave, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);
    connect(btnSave, &QPushButton::clicked, this, &TfrmContact::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addWidget(buttons);
}

QWidget* TfrmContact::buildContactPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const auto e = [this](int f) { return edit(f); };
    layout->addWidget(group(" Name ", {{"Title", 1}, {"First Name", 2}, {"Last Name", 3}, {"Display", 4}, {"Nickname", 5}},
                            e, page));
    layout->addWidget(group(" Internet ", {{"Email", 6}, {"Other Email", 7}, {"Website", 8}}, e, page));
    layout->addWidget(group(" Phone ", {{"Work", 9}, {"Home", 10}, {"Fax", 11}, {"Mobile", 12}}, e, page));
    return page;
}

QWidget* TfrmContact::buildAddressPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const auto e = [this](int f) { return edit(f); };
    layout->addWidget(group(" Home ",
                            {{"Address", 13}, {"", 14}, {"City", 15}, {"State/Province", 16}, {"Zip/Posal Code", 17},
                             {"Country", 18}},
                            e, page));
    layout->addWidget(group(" Work ",
                            {{"Title", 19}, {"Company", 20}, {"Department", 21}, {"Address", 22}, {"", 23},
                             {"City", 24}, {"State/Province", 25}, {"Zip/Posal Code", 26}, {"Country", 27}},
                            e, page));
    return page;
}

QWidget* TfrmContact::buildOtherPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    const auto e = [this](int f) { return edit(f); };
    auto* custom = new QWidget(page);
    auto* form = new QFormLayout(custom);
    for (int i = 0; i < 4; ++i)
        form->addRow(QStringLiteral("Custom %1").arg(i + 1), e(28 + i));
    layout->addWidget(custom);
    auto* notes = new QGroupBox(QStringLiteral(" Notes "), page);
    (new QVBoxLayout(notes))->addWidget(vxEdit32);
    layout->addWidget(notes, 1);
    return page;
}

void TfrmContact::showEvent(QShowEvent* e)
{
    if (!e->spontaneous()) {
        for (TvxEdit* field : vxEdits)
            field->clear();
        vxEdit32->clear();
        PageControl1->setCurrentIndex(0);
        editMode_ = false;
    }
    QDialog::showEvent(e);
}

void TfrmContact::EditContact(const QString& address)
{
    const std::string wanted = FromScreen(address);
    const auto& contacts = book_.Contacts;
    const auto it = std::find_if(contacts.begin(), contacts.end(), [&](const TvxContact& c) { return c.Email == wanted; });
    if (it == contacts.end())
        return;
    editIndex_ = static_cast<int>(it - contacts.begin());
    // A copy: it is both the values shown and the key findEdited uses to find the entry again.
    const TvxContact contact = *it;  // the book may change while the dialog is shown
    editing_ = contact;
    // show() comes first because a show by the program clears the fields and edit mode; setting
    // them afterwards keeps them. If the dialog is already open, the fields are simply
    // overwritten.
    show();
    editMode_ = true;
    const auto& fields = TvxContact::Fields();
    for (int i = 0; i < kEditCount; ++i)
        vxEdits[static_cast<std::size_t>(i)]->setText(ToScreen(contact.*fields[static_cast<std::size_t>(i)]));
    // Notes are stored with CRLF breaks, and the editor works with LF; btnSaveClick converts them
    // back.
    vxEdit32->setPlainText(ToScreen(contact.Notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

bool TfrmContact::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving for another window (the message box below) is not leaving the field.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == edit(kEmail))
                checkDuplicate();
            else
                fillDisplayName();
        }
    }
    // The event is only observed, never consumed, so the field still receives its focus change.
    return QDialog::eventFilter(watched, event);
}

void TfrmContact::fillDisplayName()
{
    // For example, first "  Ann " and last "Lee" give "Ann Lee". With both empty the result is "
    // ", which trims to empty, so Save refuses it.
    edit(kDisplay)->setText(edit(kFirst)->text().trimmed() + QLatin1Char(' ') + edit(kLast)->text().trimmed());
}

// The contact being edited is no duplicate of itself; any other contact
// with the address is, also one that shared it from the start.
void TfrmContact::checkDuplicate()
{
    const std::string email = FromScreen(edit(kEmail)->text());
    const auto& contacts = book_.Contacts;
    // When adding a contact nothing is excluded, because end() matches no real entry.
    const auto edited = editMode_ ? findEdited() : contacts.end();
    for (auto it = contacts.begin(); it != contacts.end(); ++it) {
        if (it != edited && it->Email == email) {
            refuse("Email address already exists in address book.", kEmail);
            return;
        }
    }
}

void TfrmContact::refuse(const char* text, int field)
{
    QMessageBox::critical(this, kCaption, QString::fromLatin1(text));
    // The first tab holds both fields that refuse is called with, so the focused field is visible.
    PageControl1->setCurrentIndex(0);
    edit(field)->setFocus();
}

// The picker stays usable while a contact is edited, so the contact may
// have moved or gone by now: the one edited is found again by its fields,
// and no other is taken for it.
std::vector<TvxContact>::iterator TfrmContact::findEdited()
{
    auto& contacts = book_.Contacts;
    // The remembered index is used only if the entry there still equals the copy; otherwise the
    // first equal entry is used, and end() if none is left.
    if (editIndex_ >= 0 && editIndex_ < static_cast<int>(contacts.size()) && contacts[editIndex_] == editing_)
        return contacts.begin() + editIndex_;
    return std::find(contacts.begin(), contacts.end(), editing_);
}

void TfrmContact::eraseEdited()
{
    if (const auto it = findEdited(); it != book_.Contacts.end())
        book_.Contacts.erase(it);
}

void TfrmContact::btnSaveClick()
{
    if (edit(kDisplay)->text().trimmed().isEmpty())
        return refuse("Display name cannot be blank.", kDisplay);
    if (edit(kEmail)->text().trimmed().isEmpty())
        return refuse("Email address cannot be blank.", kEmail);
    // book_.Contact is a scratch record: it is cleared, so no value from an earlier save remains,
    // and then filled from the form.
    book_.Contact.Clear();
    const auto& fields = TvxContact::Fields();
    for (int i = 0; i < kEditCount; ++i)
        book_.Contact.*fields[static_cast<std::size_t>(i)] = FromScreen(vxEdits[static_cast<std::size_t>(i)]->text());
    QString notes = vxEdit32->toPlainText();
    book_.Contact.Notes = FromScreen(notes.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    if (editMode_)
        eraseEdited();
    book_.Contacts.push_back(book_.Contact);
    try {
        book_.Store(file_);
    } catch (const FileError& e) {
        // A failed write is only reported; Saved and accept still run, and the book in memory
        // keeps the change.
        QMessageBox::critical(this, kCaption, ToScreen(e.what()) + QStringLiteral("\n") + ToScreen(e.detail()));
    }
    if (Saved)
        Saved();
    editMode_ = false;
    accept();
}

}  // namespace brimwell::ui
