#pragma once

#include "config/IntegerField.h"
#include "mail/Pop3.h"
#include "settings/Accounts.h"

#include <QWidget>

#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace brimwell::ui {

// The "POP Servers" page: one account of the set at a time, with New,
// Remove and Test. Works on the dialog's copy of the account set.
class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(QWidget* parent = nullptr);

    // Fills the drop-down from `accounts` (kept for the page's commands) and
    // shows the first account.
    void Fill(TvxMailAccounts& accounts);
    bool AccountModified() const { return accountModified_; }
    // The port, when the shown account will be stored (or tested).
    std::optional<ConversionFailure> Validate();
    // Stores the shown account: replaces the one of the same name when the
    // user agrees, else adds it. Validate() must have passed.
    void SaveAccount();
    void SetCAFile(std::string file) { caFile_ = std::move(file); }
    bool Testing() const { return testing_; }

    QAction *ToolButton1, *ToolButton2, *ToolButton3;
    QComboBox* cbPOPAccount;
    QLineEdit *edtPOPName, *edtPOPAddress, *edtPOPServer, *edtPOPUsername, *edtPOPPassword, *edtPOPPort;
    QCheckBox *cbPOPRemember, *cbPOPUseTLS, *cbPOPUseSPA, *cbPOPInclude;

signals:
    void AccountEdited();  // "Apply" has something to do
    void DisableApply();

private:
    QWidget* accountGroup();
    void cbPOPAccountClick();
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void POPAcctChanged();
    TvxMailAccount pageAccount() const;

    TvxMailAccounts* accounts_ = nullptr;
    bool accountModified_ = false;
    bool testing_ = false;
    std::string caFile_;
    TclPop3 clPop31;
};

inline constexpr const char* kNewAccountName = "New Account";

}  // namespace brimwell::ui
