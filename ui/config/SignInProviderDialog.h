#pragma once

#include "settings/Accounts.h"

#include <QDialog>

class QLineEdit;

namespace brimwell::ui {

// "Provider Settings": the client Brimwell is registered as at the provider
// (client id and secret) and, for a provider without a preset, its
// authorization and token addresses and the scope. Fields left empty take
// the preset's values, which they show greyed.
class SignInProviderDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignInProviderDialog(QWidget* parent = nullptr);

    // Shows these settings; the preset of settings.Provider fills the hints.
    void SetSettings(const OAuthSettings& settings);
    // The settings as edited; Provider and RefreshToken as given.
    OAuthSettings Settings() const;

    QLineEdit *edtClientId, *edtClientSecret, *edtAuthUrl, *edtTokenUrl, *edtScope;

private:
    OAuthSettings given_;
};

}  // namespace brimwell::ui
