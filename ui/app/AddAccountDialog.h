#pragma once

#include "settings/Accounts.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace brimwell::ui {

class TvxEdit;

// A small form that adds one POP3 account: what the program needs before it
// can check anything, until the full configuration dialog takes its place.
class AddAccountDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddAccountDialog(QWidget* parent = nullptr);

    // Empties the fields, shows the form modally and gives the account on OK.
    std::optional<TvxMailAccount> Ask();

    TvxEdit* edtName;
    TvxEdit* edtYourName;
    TvxEdit* edtAddress;
    TvxEdit* edtServer;
    QSpinBox* edtPort;
    TvxEdit* edtUserName;
    TvxEdit* edtPassword;
    QCheckBox* cbUseTLS;
    QPushButton* btnOK;

private:
    void updateOk();
};

}  // namespace brimwell::ui
