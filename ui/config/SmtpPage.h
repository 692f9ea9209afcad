#pragma once

#include "config/IntegerField.h"
#include "settings/Accounts.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace brimwell::ui {

class TfrmESMTPLogin;
class TfrmSignature;

// The "SMTP Server" page, with the login and signature dialogs it opens.
// Works on the dialog's copy of the account set.
class SmtpPage : public QWidget {
    Q_OBJECT
public:
    SmtpPage(TfrmESMTPLogin& login, TfrmSignature& signature, QWidget* parent = nullptr);

    void Fill(TvxMailAccounts& accounts);
    std::optional<ConversionFailure> Validate();
    // The page's fields into the set; the login and signature were stored
    // by their dialogs already.
    void Store(TvxMailAccounts& accounts) const;

    QLineEdit *edtSMPTName, *edtSMTPAddress, *edtSMTPServer, *edtSMTPUserName, *edtSMTPPassword, *edtSMTPPort;
    QCheckBox *cbSMTPRemember, *cbSMTPUseTLS, *cbSMTPUseSPA, *cbAuthentication;
    QPushButton *btnSMTPSettings, *btnSignature;

signals:
    void StatusChanged();

private:
    void cbAuthenticationClick();
    void btnSMTPSettingsClick();
    void btnSignatureClick();

    TfrmESMTPLogin& login_;
    TfrmSignature& signature_;
    TvxMailAccounts* accounts_ = nullptr;
};

}  // namespace brimwell::ui
