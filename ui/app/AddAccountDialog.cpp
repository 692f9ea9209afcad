/*
 * Builds a reusable modal form for one POP3 account and turns what was typed into a
 * TvxMailAccount. The constructor lays out the fields, wires the TLS box to the port, and wires
 * the three required fields to the OK button. Ask resets every field, runs the dialog and reads
 * the fields back, giving nothing on cancel.
 */
#include "app/AddAccountDialog.h"

#include "app/ScreenText.h"
#include "controls/TvxEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {
// Standard POP3 ports, plain and over TLS; the port box starts at the plain one.
constexpr int kPop3Port = 110;
constexpr int kPop3TlsPort = 995;
}  // namespace

AddAccountDialog::AddAccountDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddAccountDialog"));
    setWindowTitle(QStringLiteral("POP Servers"));
    // Each text field gets an object name to be found by and an accessible name matching its
    // label.
    auto makeEdit = [this](const char* name, const char* label) {
        auto* edit = new TvxEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->SetMargin(2);
        edit->setAccessibleName(QString::fromLatin1(label));
        return edit;
    };
    edtName = makeEdit("edtName", "Account Name");
    edtYourName = makeEdit("edtYourName", "Your Name");
    edtAddress = makeEdit("edtAddress", "Email Address");
    edtServer = makeEdit("edtServer", "POP3 Server");
    edtUserName = makeEdit("edtUserName", "User Name");
    edtPassword = makeEdit("edtPassword", "Password");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPort = new QSpinBox(this);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    edtPort->setAccessibleName(QStringLiteral("Port"));
    edtPort->setRange(1, 65535);
    cbUseTLS = new QCheckBox(QStringLiteral("This server requires a secure connection (TLS)"), this);
    cbUseTLS->setObjectName(QStringLiteral("cbUseTLS"));
    // The port follows the box only while it holds the other mode's standard port: 110 becomes 995
    // when TLS is ticked, and back again when it is unticked, while a typed 1100 stays.
    connect(cbUseTLS, &QCheckBox::toggled, this, [this](bool on) {
        if (edtPort->value() == (on ? kPop3Port : kPop3TlsPort))
            edtPort->setValue(on ? kPop3TlsPort : kPop3Port);
    });

    auto* intro = new QLabel(QStringLiteral("Add the POP3 account Brimwell should check. "
                                            "Leave the password empty to be asked at every check."),
                             this);
    intro->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Account &Name:"), edtName);
    form->addRow(QStringLiteral("Your Na&me:"), edtYourName);
    form->addRow(QStringLiteral("&Email Address:"), edtAddress);
    form->addRow(QStringLiteral("POP3 &Server:"), edtServer);
    form->addRow(QStringLiteral("P&ort:"), edtPort);
    form->addRow(QStringLiteral("&User Name:"), edtUserName);
    form->addRow(QStringLiteral("&Password:"), edtPassword);
    form->addRow(QString(), cbUseTLS);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only these three required fields re-check the OK button as they change.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(edtName), static_cast<QLineEdit*>(edtServer),
                            static_cast<QLineEdit*>(edtUserName)})
        connect(edit, &QLineEdit::textChanged, this, &AddAccountDialog::updateOk);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

// An account needs a name to be told apart, a server and a user name.
void AddAccountDialog::updateOk()
{
    btnOK->setEnabled(!edtName->text().trimmed().isEmpty() && !edtServer->text().trimmed().isEmpty()
                      && !edtUserName->text().trimmed().isEmpty());
}

std::optional<TvxMailAccount> AddAccountDialog::Ask()
{
    // The dialog is reused, so every Ask starts from empty fields, no TLS and the plain port.
    for (TvxEdit* edit : {edtName, edtYourName, edtAddress, edtServer, edtUserName, edtPassword})
        edit->clear();
    cbUseTLS->setChecked(false);
    // Set after unticking, so the plain port replaces whatever port the toggle handler left.
    edtPort->setValue(kPop3Port);
    // Called directly, because clearing fields that are already empty emits no textChanged and
    // would leave OK as it was.
    updateOk();
    edtName->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    TvxMailAccount account;
    // Name, address and server are trimmed; your name, user name and password are taken as typed.
    account.Name = FromScreen(edtName->text().trimmed());
    account.YourName = FromScreen(edtYourName->text());
    account.Address = FromScreen(edtAddress->text().trimmed());
    account.Server = FromScreen(edtServer->text().trimmed());
    account.Port = edtPort->value();
    account.UserName = FromScreen(edtUserName->text());
    account.Password = FromScreen(edtPassword->text());
    // An empty password means asking at every check, so only a typed one is remembered.
    account.Remember = !account.Password.empty();
    account.UseTLS = cbUseTLS->isChecked();
    // The password is wiped from the field on OK and cancel alike; a cancelled form's values are
    // read but dropped.
    edtPassword->clear();
    if (!ok)
        return std::nullopt;
    return account;
}

}  // namespace brimwell::ui
