/*
 * Shows the SMTP fields of an account set in six line fields and four check boxes. Fill loads the
 * set and keeps a pointer to it; Validate checks the port; Store writes the fields back into a
 * set. The Settings and Default Signature buttons edit the login and the signature directly on the
 * kept set, through dialogs shared with the caller. Before Fill those buttons do nothing. User
 * edits, check-box clicks and accepted dialogs emit StatusChanged.
 */
#include "config/SmtpPage.h"

#include "app/ScreenText.h"
#include "config/EsmtpLoginDialog.h"
#include "config/Named.h"
#include "config/SignatureDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimwell::ui {

SmtpPage::SmtpPage(TfrmESMTPLogin& login, TfrmSignature& signature, QWidget* parent)
    : QWidget(parent), login_(login), signature_(signature)
{
    edtSMPTName = Named(new QLineEdit, "edtSMPTName");
    edtSMTPAddress = Named(new QLineEdit, "edtSMTPAddress");
    edtSMTPServer = Named(new QLineEdit, "edtSMTPServer");
    edtSMTPUserName = Named(new QLineEdit, "edtSMTPUserName");
    edtSMTPPassword = Named(new QLineEdit, "edtSMTPPassword");
    edtSMTPPassword->setEchoMode(QLineEdit::Password);
    // Shows "25" until Fill sets the stored port.
    edtSMTPPort = Named(new QLineEdit(QStringLiteral("25")), "edtSMTPPort");
    edtSMTPPort->setMaximumWidth(64);
    cbSMTPRemember = Named(new QCheckBox(QStringLiteral("Remember Password")), "cbSMTPRemember");
    cbSMTPUseTLS = Named(new QCheckBox(QStringLiteral("Use TLS / SSL")), "cbSMTPUseTLS");
    cbSMTPUseSPA = Named(new QCheckBox(QStringLiteral("Use Secure Password Authentication")), "cbSMTPUseSPA");
    cbAuthentication = Named(new QCheckBox(QStringLiteral("ESMTP Server Login Required")), "cbAuthentication");
    btnSMTPSettings = Named(new QPushButton(QStringLiteral("Settings")), "btnSMTPSettings");
    // Stays disabled until Fill, or a click on "ESMTP Server Login Required", enables it.
    btnSMTPSettings->setEnabled(false);
    btnSignature = Named(new QPushButton(QStringLiteral("Default Signature")), "btnSignature");

    auto* group = new QGroupBox(QStringLiteral(" SMTP Server Settings "));
    auto* form = new QFormLayout(group);
    form->addRow(new QLabel(QStringLiteral("Enter SMTP server information required to send mail.")));
    form->addRow(FieldLabel("Your Name:", edtSMPTName), edtSMPTName);
    form->addRow(FieldLabel("Email Address:", edtSMTPAddress), edtSMTPAddress);
    // FieldLabel names the field itself because WithNote puts it in a row of its own, where the
    // label is no sibling.
    form->addRow(FieldLabel("SMTP Server:", edtSMTPServer), WithNote(edtSMTPServer, "ie: smtp.example.com"));
    form->addRow(FieldLabel("User Name:", edtSMTPUserName), edtSMTPUserName);
    form->addRow(FieldLabel("Password:", edtSMTPPassword), edtSMTPPassword);
    form->addRow(QString(), cbSMTPRemember);
    form->addRow(FieldLabel("Port:", edtSMTPPort), WithNote(edtSMTPPort, "Default 25"));
    form->addRow(QString(), cbSMTPUseTLS);
    form->addRow(QString(), cbSMTPUseSPA);
    auto* auth = new QHBoxLayout;
    auth->addWidget(cbAuthentication);
    auth->addWidget(btnSMTPSettings);
    auth->addStretch();
    form->addRow(QString(), auth);
    form->addRow(QString(), btnSignature);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    // textEdited fires only on the user's typing, not on setText, so Fill does not emit
    // StatusChanged.
    for (QLineEdit* e : {edtSMPTName, edtSMTPAddress, edtSMTPServer, edtSMTPUserName, edtSMTPPassword, edtSMTPPort})
        connect(e, &QLineEdit::textEdited, this, &SmtpPage::StatusChanged);
    // clicked fires only on the user's action, not on setChecked in Fill.
    for (QCheckBox* b : {cbSMTPRemember, cbSMTPUseTLS, cbSMTPUseSPA})
        connect(b, &QCheckBox::clicked, this, &SmtpPage::StatusChanged);
    connect(cbAuthentication, &QCheckBox::clicked, this, &SmtpPage::cbAuthenticationClick);
    connect(btnSMTPSettings, &QPushButton::clicked, this, &SmtpPage::btnSMTPSettingsClick);
    connect(btnSignature, &QPushButton::clicked, this, &SmtpPage::btnSignatureClick);
}

void SmtpPage::Fill(TvxMailAccounts& accounts)
{
    accounts_ = &accounts;
    edtSMPTName->setText(ToScreen(accounts.Name));
    edtSMTPAddress->setText(ToScreen(accounts.Address));
    edtSMTPServer->setText(ToScreen(accounts.Server));
    edtSMTPUserName->setText(ToScreen(accounts.Username));
    edtSMTPPassword->setText(ToScreen(accounts.Password));
    cbSMTPRemember->setChecked(accounts.Remember);
    edtSMTPPort->setText(QString::number(accounts.Port));
    cbSMTPUseTLS->setChecked(accounts.UseTLS);
    cbSMTPUseSPA->setChecked(accounts.UseSPA);
    cbAuthentication->setChecked(accounts.Authentication);
    btnSMTPSettings->setEnabled(accounts.Authentication);
}

// Only the port is checked. The result is CheckInteger's failure, or nothing when the text is a
// valid integer.
std::optional<ConversionFailure> SmtpPage::Validate()
{
    return CheckInteger(edtSMTPPort);
}

void SmtpPage::Store(TvxMailAccounts& accounts) const
{
    accounts.Name = FromScreen(edtSMPTName->text());
    accounts.Address = FromScreen(edtSMTPAddress->text());
    accounts.Server = FromScreen(edtSMTPServer->text());
    accounts.Username = FromScreen(edtSMTPUserName->text());
    accounts.Password = FromScreen(edtSMTPPassword->text());
    accounts.Remember = cbSMTPRemember->isChecked();
    // A port that does not read as an integer leaves the set's own port as it was.
    accounts.Port = FieldInteger(edtSMTPPort).value_or(accounts.Port);
    accounts.UseTLS = cbSMTPUseTLS->isChecked();
    accounts.UseSPA = cbSMTPUseSPA->isChecked();
    accounts.Authentication = cbAuthentication->isChecked();
}

// The Settings button follows the box; unchecking it keeps the stored login details.
void SmtpPage::cbAuthenticationClick()
{
    btnSMTPSettings->setEnabled(cbAuthentication->isChecked());
    emit StatusChanged();
}

void SmtpPage::btnSMTPSettingsClick()
{
    // Before Fill there is no set to edit.
    if (!accounts_)
        return;
    // The login dialog is loaded from the kept set. On acceptance its four fields go straight into
    // that set, not through Store; cancelling leaves the set untouched.
    login_.SetLogin({accounts_->UseSame, accounts_->AuthAcctName, accounts_->AuthPassword, accounts_->AuthRemember});
    if (login_.exec() != QDialog::Accepted)
        return;
    const EsmtpLogin login = login_.Login();
    accounts_->UseSame = login.UseSame;
    accounts_->AuthAcctName = login.AuthAcctName;
    accounts_->AuthPassword = login.AuthPassword;
    accounts_->AuthRemember = login.AuthRemember;
    emit StatusChanged();
}

void SmtpPage::btnSignatureClick()
{
    // Before Fill there is no set to edit.
    if (!accounts_)
        return;
    // The signature is loaded from and stored into the kept set in the same way. Cancelling
    // changes nothing and emits nothing.
    signature_.SetSignature(accounts_->Signature);
    if (signature_.exec() != QDialog::Accepted)
        return;
    accounts_->Signature = signature_.Signature();
    emit StatusChanged();
}

}  // namespace brimwell::ui
