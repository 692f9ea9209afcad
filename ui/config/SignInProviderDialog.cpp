/*
 * Edits a sign-in provider's client id, secret, authorization and token addresses and scope in
 * five line fields. SetSettings keeps the whole settings value. It shows that value's own fields
 * as text and the named provider's preset values as greyed placeholders. Settings returns the kept
 * copy with just those five fields replaced, so every other field passes through unchanged.
 * SetSettings must run first, or the kept copy is a default-constructed one.
 */
#include "config/SignInProviderDialog.h"

#include "app/ScreenText.h"
#include "config/Named.h"
#include "oauth/Providers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brimwell::ui {

SignInProviderDialog::SignInProviderDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSignInProvider"));
    setWindowTitle(QStringLiteral("Provider Settings"));
    edtClientId = Named(new QLineEdit, "edtClientId");
    edtClientSecret = Named(new QLineEdit, "edtClientSecret");
    // The secret is masked, and it gets no preset hint below.
    edtClientSecret->setEchoMode(QLineEdit::Password);
    edtAuthUrl = Named(new QLineEdit, "edtAuthUrl");
    edtTokenUrl = Named(new QLineEdit, "edtTokenUrl");
    edtScope = Named(new QLineEdit, "edtScope");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Client ID:"), edtClientId);
    form->addRow(QStringLiteral("Client secret:"), edtClientSecret);
    form->addRow(QStringLiteral("Authorization URL:"), edtAuthUrl);
    form->addRow(QStringLiteral("Token URL:"), edtTokenUrl);
    form->addRow(QStringLiteral("Scope:"), edtScope);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Empty fields take the provider's own values.")));
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(460, sizeHint().height());
}

void SignInProviderDialog::SetSettings(const OAuthSettings& s)
{
    given_ = s;
    // A provider with no preset gives a null pointer, and then every placeholder is empty.
    const OAuthProvider* preset = FindOAuthProvider(s.Provider);
    const auto hint = [&](QLineEdit* e, const std::string& own, const std::string& presetValue) {
        e->setText(ToScreen(own));
        e->setPlaceholderText(ToScreen(presetValue));
    };
    hint(edtClientId, s.ClientId, preset ? preset->clientId : std::string());
    hint(edtClientSecret, s.ClientSecret, {});
    hint(edtAuthUrl, s.AuthUrl, preset ? preset->authUrl : std::string());
    hint(edtTokenUrl, s.TokenUrl, preset ? preset->tokenUrl : std::string());
    hint(edtScope, s.Scope, preset ? preset->scope : std::string());
}

OAuthSettings SignInProviderDialog::Settings() const
{
    // Every field but the secret is trimmed; the secret is kept exactly as typed.
    OAuthSettings s = given_;
    s.ClientId = FromScreen(edtClientId->text().trimmed());
    s.ClientSecret = FromScreen(edtClientSecret->text());
    s.AuthUrl = FromScreen(edtAuthUrl->text().trimmed());
    s.TokenUrl = FromScreen(edtTokenUrl->text().trimmed());
    s.Scope = FromScreen(edtScope->text().trimmed());
    return s;
}

}  // namespace brimwell::ui
