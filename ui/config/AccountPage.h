#pragma once

#include "check/Engine.h"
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
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace brimwell::ui {

class SignInProviderDialog;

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

    // The sign-in with the account's provider, which the dialog hands to
    // the engine; `done` gets what it came to. StopSignIn gives it up.
    std::function<void(const OAuthSettings& settings, const std::string& user,
                       std::function<void(SignInResult)> done)>
        StartSignIn;
    std::function<void()> StopSignIn;
    bool SigningIn() const { return signingIn_; }
    // Gives up a sign-in under way (the dialog closes).
    void CancelSignIn();
    // Says where passwords and sign-ins are kept in this run.
    void SetSecretStoreText(const QString& text);
    // The sign-in waits at this address: opened in a browser, or not.
    void ShowSignInAddress(const QString& url, bool opened);

    QAction *ToolButton1, *ToolButton2, *ToolButton3;
    QComboBox* cbPOPAccount;
    QLineEdit *edtPOPName, *edtPOPAddress, *edtPOPServer, *edtPOPUsername, *edtPOPPassword, *edtPOPPort;
    QCheckBox *cbPOPRemember, *cbPOPUseTLS, *cbPOPUseSPA, *cbPOPInclude;
    // How the account logs on: its password, or signing in with its provider.
    QComboBox* cbPOPSignIn;
    QPushButton *btnPOPSignIn, *btnPOPProvider;
    QLabel *lblPOPSignIn, *lblSecretStore;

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
    QHBoxLayout* signInRow();
    void cbPOPSignInChange();
    void btnPOPSignInClick();
    void btnPOPProviderClick();
    void signInFinished(const SignInResult& result);
    void showSignInState();
    std::string signInProvider() const;

    TvxMailAccounts* accounts_ = nullptr;
    bool accountModified_ = false;
    // "New Account" emptied the page and nothing was typed since: there is
    // nothing to keep, though Apply would store it.
    bool untouchedNew_ = false;
    std::string caFile_;
    std::filesystem::path dataDir_;
    QString testCaption_;  // the account's name when its test began
    QPointer<QMessageBox> certificateBox_;
    OAuthSettings oauth_;       // the shown account's provider settings and grant
    bool signingIn_ = false;
    QString signInFailure_;     // why the last sign-in did not succeed
    QString signInAddress_;     // the address to open when no browser could be started
    SignInProviderDialog* providerDialog_ = nullptr;
    AccountTest test_;  // last: its thread ends before the page goes
};

inline constexpr const char* kNewAccountName = "New Account";

}  // namespace brimwell::ui
