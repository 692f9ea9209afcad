/*
 * Builds the "ESMTP Server Login" dialog: the SMTP server either uses the incoming account's login
 * or its own username and password. The fields for its own login are enabled only while "Log on
 * using" is chosen. SetLogin fills the widgets from an EsmtpLogin, and Login reads them back,
 * converting between screen and program strings. Save and Cancel end the dialog through accept and
 * reject, and the caller reads the result.
 */
#include "config/EsmtpLoginDialog.h"

#include "app/ScreenText.h"
#include "config/Named.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

// Each line edit gets a two-pixel text margin left and right, and its object name is set through
// Named like the other widgets.
QLineEdit* marginEdit(const char* name)
{
    auto* edit = Named(new QLineEdit, name);
    edit->setTextMargins(2, 0, 2, 0);
    return edit;
}

}  // namespace

TfrmESMTPLogin::TfrmESMTPLogin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmESMTPLogin"));
    setWindowTitle(QStringLiteral("ESMTP Server Login"));
    rbUseSame = Named(new QRadioButton(QStringLiteral("Use same settings as my incoming server.")), "rbUseSame");
    rbLogOnUsing = Named(new QRadioButton(QStringLiteral("Log on using")), "rbLogOnUsing");
    lblusername = Named(new QLabel(QStringLiteral("Username")), "lblusername");
    edtESMPTUsername = marginEdit("edtESMPTUsername");
    lblPassword = Named(new QLabel(QStringLiteral("Password:")), "lblPassword");
    edtESMTPPassword = marginEdit("edtESMTPPassword");
    edtESMTPPassword->setEchoMode(QLineEdit::Password);
    cbRemember = Named(new QCheckBox(QStringLiteral("Remember Password")), "cbRemember");
    // Remember starts checked, matching EsmtpLogin's default, until SetLogin loads a stored value.
    cbRemember->setChecked(true);
    lblusername->setBuddy(edtESMPTUsername);
    lblPassword->setBuddy(edtESMTPPassword);

    auto* heading = new QLabel(QStringLiteral("<b>Login Information</b>"));
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    auto* fields = new QGridLayout;
    // The 24-pixel left margin indents the fields for the dialog's own login under the "Log on
    // using" choice.
    fields->setContentsMargins(24, 0, 0, 0);
    fields->addWidget(lblusername, 0, 0);
    fields->addWidget(edtESMPTUsername, 0, 1);
    fields->addWidget(lblPassword, 1, 0);
    fields->addWidget(edtESMTPPassword, 1, 1);
    fields->addWidget(cbRemember, 2, 1);

    auto* buttons = new QDialogButtonBox;
    auto* save = Named(buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole), "btnSave");
    save->setDefault(true);
    Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), "btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(rule);
    layout->addWidget(rbUseSame);
    layout->addWidget(rbLogOnUsing);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addWidget(buttons);

    // toggled fires for the button switched off as well as the one switched on. Acting only on
    // true means exactly one handler runs for each change.
    connect(rbUseSame, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbUseSameClick();
    });
    connect(rbLogOnUsing, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbLogOnUsingClick();
    });
    // The dialog starts on the incoming server's login, with its own fields greyed out.
    rbUseSame->setChecked(true);
    setOwnLoginEnabled(false);
    resize(340, 250);
}

void TfrmESMTPLogin::rbUseSameClick()
{
    setOwnLoginEnabled(false);
}

void TfrmESMTPLogin::rbLogOnUsingClick()
{
    setOwnLoginEnabled(true);
}

void TfrmESMTPLogin::setOwnLoginEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(lblusername), static_cast<QWidget*>(edtESMPTUsername),
                       static_cast<QWidget*>(lblPassword), static_cast<QWidget*>(edtESMTPPassword),
                       static_cast<QWidget*>(cbRemember)})
        w->setEnabled(enabled);
}

void TfrmESMTPLogin::SetLogin(const EsmtpLogin& login)
{
    (login.UseSame ? rbUseSame : rbLogOnUsing)->setChecked(true);
    setOwnLoginEnabled(!login.UseSame);
    // The fields are filled even when UseSame is set, so a username and password kept from before
    // survive and come back from Login.
    edtESMPTUsername->setText(ToScreen(login.AuthAcctName));
    edtESMTPPassword->setText(ToScreen(login.AuthPassword));
    cbRemember->setChecked(login.AuthRemember);
}

EsmtpLogin TfrmESMTPLogin::Login() const
{
    // The brace order follows EsmtpLogin's members: UseSame, AuthAcctName, AuthPassword,
    // AuthRemember.
    return {rbUseSame->isChecked(), FromScreen(edtESMPTUsername->text()), FromScreen(edtESMTPPassword->text()),
            cbRemember->isChecked()};
}

}  // namespace brimwell::ui
