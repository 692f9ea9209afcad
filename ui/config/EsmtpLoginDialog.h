#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace brimwell::ui {

// The four SMTP fields the "ESMTP Server Login" form edits.
struct EsmtpLogin {
    bool UseSame = true;
    std::string AuthAcctName;
    std::string AuthPassword;
    bool AuthRemember = true;
};

// Whether the SMTP server's login is the incoming account's or its own.
// The caller loads it before every showing and reads it back on "Save".
class TfrmESMTPLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmESMTPLogin(QWidget* parent = nullptr);

    void SetLogin(const EsmtpLogin& login);
    EsmtpLogin Login() const;

private:
    void rbUseSameClick();
    void rbLogOnUsingClick();
    void setOwnLoginEnabled(bool enabled);

    QRadioButton* rbUseSame;
    QRadioButton* rbLogOnUsing;
    QLabel* lblusername;
    QLineEdit* edtESMPTUsername;
    QLabel* lblPassword;
    QLineEdit* edtESMTPPassword;
    QCheckBox* cbRemember;
};

}  // namespace brimwell::ui
