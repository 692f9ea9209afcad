#pragma once

#include "config/AccountTest.h"
#include "config/IntegerField.h"
#include "settings/Accounts.h"

#include <QWidget>

#include <QPointer>

#include <filesystem>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMessageBox;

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
    // Where an accepted certificate is remembered.
    void SetDataDir(std::filesystem::path dir) { dataDir_ = std::move(dir); }
    bool Testing() const { return test_.Running(); }
    // Gives up a test under way (the dialog closes): no result is shown.
    void CancelTest();

    QAction *ToolButton1, *ToolButton2, *ToolButton3;
    QComboBox* cbPOPAccount;
    QLineEdit *edtPOPName, *edtPOPAddress, *edtPOPServer, *edtPOPUsername, *edtPOPPassword, *edtPOPPort;
    QCheckBox *cbPOPRemember, *cbPOPUseTLS, *cbPOPUseSPA, *cbPOPInclude;

signals:
    void AccountEdited();  // "Apply" has something to do
    void DisableApply();
    // An account test began or ended: what would end the dialog under it
    // waits meanwhile.
    void TestRunning(bool running);

private:
    QWidget* accountGroup();
    void cbPOPAccountClick();
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void testFinished(bool connected, const QString& failure, const QString& security);
    void askCertificate(const ServerCertificate& cert, const std::string& question, std::function<void(bool)> answer);
    void testEnded();
    void POPAcctChanged();
    TvxMailAccount pageAccount() const;

    TvxMailAccounts* accounts_ = nullptr;
    bool accountModified_ = false;
    // "New Account" emptied the page and nothing was typed since: there is
    // nothing to keep, though Apply would store it.
    bool untouchedNew_ = false;
    std::string caFile_;
    std::filesystem::path dataDir_;
    QString testCaption_;  // the account's name when its test began
    QPointer<QMessageBox> certificateBox_;
    AccountTest test_;  // last: its thread ends before the page goes
};

inline constexpr const char* kNewAccountName = "New Account";

}  // namespace brimwell::ui
