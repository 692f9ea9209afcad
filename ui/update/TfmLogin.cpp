/*
 * A non-blocking log-in dialog. Open fills the site line, empties both fields and shows the dialog
 * with open(), which is window-modal and returns at once. The answer comes back only through the
 * Answered signal, raised from the finished handler, which OK, Cancel and Escape all reach, after
 * the password field is emptied.
 */
#include "update/TfmLogin.h"

#include "app/ScreenText.h"
#include "config/Named.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brimwell::ui {

TfmLogin::TfmLogin(QWidget* parent)
    : QDialog(parent), lblPrompt(Named(new QLabel(QStringLiteral("Please type your user name and password.")), "lblPrompt")),
      lblSite(Named(new QLabel, "lblSite")), edtUserName(Named(new QLineEdit, "edtUserName")),
      edtPassword(Named(new QLineEdit, "edtPassword"))
{
    setObjectName(QStringLiteral("fmLogin"));
    setWindowTitle(QStringLiteral("Enter Network Password"));
    // The host is shown as plain text, so markup in a host name is never rendered.
    lblSite->setTextFormat(Qt::PlainText);
    edtUserName->setAccessibleName(QStringLiteral("User Name"));
    edtPassword->setAccessibleName(QStringLiteral("Password"));
    edtPassword->setEchoMode(QLineEdit::Password);

    auto* fields = new QFormLayout;
    fields->addRow(lblSite);
    fields->addRow(QStringLiteral("&User Name"), edtUserName);
    fields->addRow(QStringLiteral("&Password"), edtPassword);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Named(buttons->button(QDialogButtonBox::Ok), "btnOK");
    Named(buttons->button(QDialogButtonBox::Cancel), "btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this](int result) {
        // Both fields are read before the password is cleared; the credentials travel only in the
        // signal, and nothing in the window keeps the password.
        const Credentials login{FromScreen(edtUserName->text()), FromScreen(edtPassword->text())};
        edtPassword->clear();
        emit Answered(result == QDialog::Accepted ? std::optional<Credentials>(login) : std::nullopt);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(320);
}

void TfmLogin::Open(bool proxy, const QString& host)
{
    // The prefix tells the user whether the proxy or the site itself asks.
    lblSite->setText((proxy ? QStringLiteral("Proxy: ") : QStringLiteral("Site: ")) + host);
    edtUserName->clear();
    edtPassword->clear();
    edtUserName->setFocus();
    open();
}

}  // namespace brimwell::ui
