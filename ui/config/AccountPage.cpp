/*
 * Edits one POP3 account at a time from the account set that Fill hands in, holding it in form
 * widgets until it is read back into a TvxMailAccount. Combo item i stands for account i of the
 * set: Fill, Remove and SaveAccount keep that pairing, and cbPOPAccountClick loads by it. User
 * edits set accountModified_ and emit AccountEdited, while loading an account clears the flag. The
 * sign-in widgets are drawn only by showSignInState, from oauth_, signingIn_, signInFailure_ and
 * signInAddress_. Test passes a snapshot of the page to AccountTest, whose thread asks about
 * certificates through askCertificate and reports back through testFinished.
 */
#include "config/AccountPage.h"

#include "app/Icons.h"
#include "app/ScreenText.h"
#include "config/Named.h"
#include "config/SignInProviderDialog.h"
#include "dialogs/OwnWindow.h"
#include "oauth/Providers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <iterator>

namespace brimwell::ui {

namespace {

QLineEdit* edit(const char* name)
{
    // Named gives the edit its object name and returns the same pointer, so it can be stored
    // straight into a member.
    return Named(new QLineEdit, name);
}

// The choices of "Log on with:", in order, and the provider each names.
struct SignInChoice {
    const char* text;
    const char* provider;
};
// The row index here is also the item index in cbPOPSignIn, because signInRow adds the items in
// this order. Row 0, with an empty provider, means logging on with the password; signInProvider
// and showSignInState both depend on this.
constexpr SignInChoice kSignInChoices[] = {
    {"Password", ""},
    {"Google sign-in", "google"},
    {"Microsoft sign-in", "microsoft"},
    {"Other provider's sign-in", "custom"},
};

}  // namespace

AccountPage::AccountPage(QWidget* parent) : QWidget(parent)
{
    auto* tools = Named(new QToolBar, "ToolBar1");
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolButton1 = tools->addAction(Picture(Img::AccountNew), QString::fromLatin1(kNewAccountName));
    ToolButton2 = tools->addAction(Picture(Img::AccountRemove), QStringLiteral("Remove Account"));
    ToolButton3 = tools->addAction(Picture(Img::AccountTest), QStringLiteral("Test Account"));
    Named(ToolButton1, "ToolButton1");
    Named(ToolButton2, "ToolButton2");
    Named(ToolButton3, "ToolButton3");
    connect(ToolButton1, &QAction::triggered, this, &AccountPage::ToolButton1Click);
    connect(ToolButton2, &QAction::triggered, this, &AccountPage::ToolButton2Click);
    connect(ToolButton3, &QAction::triggered, this, &AccountPage::ToolButton3Click);
    // The AskCertificate hook is called on this page's thread, posted there by the test's worker;
    // it only forwards to askCertificate, which answers later through `answer`.
    connect(&test_, &AccountTest::Finished, this, &AccountPage::testFinished);
    test_.AskCertificate = [this](const ServerCertificate& cert, const std::string& question,
                                  std::function<void(bool)> answer) { askCertificate(cert, question, std::move(answer)); };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tools);
    layout->addWidget(accountGroup());
    lblSecretStore = Named(new QLabel, "lblSecretStore");
    lblSecretStore->setWordWrap(true);
    layout->addWidget(lblSecretStore);
    layout->addStretch();
    // These connections come after accountGroup because that call creates the sign-in widgets.
    connect(cbPOPSignIn, &QComboBox::activated, this, &AccountPage::cbPOPSignInChange);
    connect(btnPOPSignIn, &QPushButton::clicked, this, &AccountPage::btnPOPSignInClick);
    connect(btnPOPProvider, &QPushButton::clicked, this, &AccountPage::btnPOPProviderClick);
    // This must run after both the toolbar and the group exist: it enables ToolButton1 and
    // ToolButton2, and it finds the form through lblPOPSignIn's parent.
    showSignInState();

    // Qt emits activated and textEdited only for user actions, so filling the fields with setText
    // or setCurrentIndex never counts as an edit.
    connect(cbPOPAccount, &QComboBox::activated, this, &AccountPage::cbPOPAccountClick);
    connect(cbPOPAccount->lineEdit(), &QLineEdit::textEdited, this, &AccountPage::POPAcctChanged);
    for (QLineEdit* e : {edtPOPName, edtPOPAddress, edtPOPServer, edtPOPUsername, edtPOPPassword, edtPOPPort})
        connect(e, &QLineEdit::textEdited, this, &AccountPage::POPAcctChanged);
    for (QCheckBox* b : {cbPOPRemember, cbPOPUseTLS, cbPOPUseSPA, cbPOPInclude})
        connect(b, &QCheckBox::clicked, this, &AccountPage::POPAcctChanged);
}

QWidget* AccountPage::accountGroup()
{
    auto* group = new QGroupBox(QStringLiteral(" POP3 Mail Account "));
    cbPOPAccount = Named(new QComboBox, "cbPOPAccount");
    cbPOPAccount->setEditable(true);
    // A typed name never becomes an item by itself; SaveAccount adds the item once the account is
    // stored.
    cbPOPAccount->setInsertPolicy(QComboBox::NoInsert);
    cbPOPAccount->setEditText(QString::fromLatin1(kNewAccountName));
    edtPOPName = edit("edtPOPName");
    edtPOPAddress = edit("edtPOPAddress");
    edtPOPServer = edit("edtPOPServer");
    edtPOPUsername = edit("edtPOPUsername");
    edtPOPPassword = edit("edtPOPPassword");
    edtPOPPassword->setEchoMode(QLineEdit::Password);
    edtPOPPort = edit("edtPOPPort");
    edtPOPPort->setText(QStringLiteral("110"));
    edtPOPPort->setMaximumWidth(64);
    cbPOPRemember = Named(new QCheckBox(QStringLiteral("Remember Password")), "cbPOPRemember");
    cbPOPRemember->setChecked(true);
    cbPOPUseTLS = Named(new QCheckBox(QStringLiteral("Use TLS / SSL")), "cbPOPUseTLS");
    cbPOPUseSPA = Named(new QCheckBox(QStringLiteral("Use Secure Password Authentication")), "cbPOPUseSPA");
    cbPOPInclude = Named(new QCheckBox(QStringLiteral("Include this account when checking mail.")), "cbPOPInclude");
    cbPOPInclude->setChecked(true);

    auto* form = new QFormLayout(group);
    form->addRow(new QLabel(QStringLiteral("Enter server information for all your POP3 accounts.")));
    form->addRow(FieldLabel("Account Name:", cbPOPAccount), cbPOPAccount);
    form->addRow(FieldLabel("Your Name:", edtPOPName), WithNote(edtPOPName, "ie: John Smith"));
    form->addRow(FieldLabel("Email Address:", edtPOPAddress), WithNote(edtPOPAddress, "ie: john@example.com"));
    form->addRow(FieldLabel("POP3 Server:", edtPOPServer), edtPOPServer);
    form->addRow(FieldLabel("User Name:", edtPOPUsername), edtPOPUsername);
    // A layout, not a widget of its own: the choice stays a sibling of its
    // label, which is where a screen reader looks for a drop-down's name.
    QHBoxLayout* signIn = signInRow();
    form->addRow(FieldLabel("Log on with:", cbPOPSignIn), signIn);
    lblPOPSignIn = Named(new QLabel, "lblPOPSignIn");
    lblPOPSignIn->setWordWrap(true);
    // The row is left without a label; showSignInState hides it unless a provider sign-in is
    // chosen.
    form->addRow(QString(), lblPOPSignIn);
    form->addRow(FieldLabel("Password:", edtPOPPassword), edtPOPPassword);
    form->addRow(QString(), cbPOPRemember);
    form->addRow(FieldLabel("Port:", edtPOPPort), WithNote(edtPOPPort, "Default 110"));
    form->addRow(QString(), cbPOPUseTLS);
    form->addRow(QString(), cbPOPUseSPA);
    form->addRow(QString(), cbPOPInclude);
    return group;
}

QHBoxLayout* AccountPage::signInRow()
{
    cbPOPSignIn = Named(new QComboBox, "cbPOPSignIn");
    for (const auto& choice : kSignInChoices)
        cbPOPSignIn->addItem(QString::fromLatin1(choice.text));
    btnPOPSignIn = Named(new QPushButton(QStringLiteral("Sign in...")), "btnPOPSignIn");
    btnPOPProvider = Named(new QPushButton(QStringLiteral("Provider...")), "btnPOPProvider");
    auto* layout = new QHBoxLayout;
    // The stretch of 1 gives the spare width to the drop-down, so the two buttons keep their
    // natural size.
    layout->addWidget(cbPOPSignIn, 1);
    layout->addWidget(btnPOPSignIn);
    layout->addWidget(btnPOPProvider);
    return layout;
}

void AccountPage::Fill(TvxMailAccounts& accounts)
{
    // The set is kept by pointer and must outlive the page's use of it; before Fill the commands
    // find accounts_ null and skip the set.
    accounts_ = &accounts;
    cbPOPAccount->clear();
    for (const auto& a : accounts.Snapshot())
        cbPOPAccount->addItem(ToScreen(a.Name));
    // setCurrentIndex does not emit activated, so the first account is loaded by calling the slot
    // directly. When the set is empty, the fields keep what they showed.
    if (cbPOPAccount->count() > 0) {
        cbPOPAccount->setCurrentIndex(0);
        cbPOPAccountClick();
    }
    accountModified_ = false;
}

void AccountPage::cbPOPAccountClick()
{
    // An index of -1, for a typed name that is not in the list, or one past the set leaves the
    // fields as they are, but the flags are still reset.
    const int at = cbPOPAccount->currentIndex();
    if (accounts_ && at >= 0 && at < accounts_->Count()) {
        const TvxMailAccount a = accounts_->At(at);
        cbPOPAccount->setEditText(ToScreen(a.Name));
        edtPOPName->setText(ToScreen(a.YourName));
        edtPOPAddress->setText(ToScreen(a.Address));
        edtPOPServer->setText(ToScreen(a.Server));
        edtPOPUsername->setText(ToScreen(a.UserName));
        edtPOPPassword->setText(ToScreen(a.Password));
        cbPOPRemember->setChecked(a.Remember);
        edtPOPPort->setText(QString::number(a.Port));
        cbPOPUseTLS->setChecked(a.UseTLS);
        cbPOPUseSPA->setChecked(a.UseSPA);
        cbPOPInclude->setChecked(a.Include);
        // oauth_ keeps stored provider settings only for an OAuth2 account. A password account
        // gets empty settings, so showSignInState selects "Password".
        oauth_ = a.SignIn == SignInKind::OAuth2 ? a.OAuth : OAuthSettings{};
        signInFailure_.clear();
        showSignInState();
    }
    accountModified_ = false;
    untouchedNew_ = false;
}

void AccountPage::POPAcctChanged()
{
    accountModified_ = true;
    untouchedNew_ = false;
    emit AccountEdited();
}

void AccountPage::ToolButton1Click()
{
    // The account being typed is kept, as OK would keep it (asking first
    // when its name is taken): a new account never drops another's edits.
    const bool keep = accountModified_ && !untouchedNew_;
    if (keep) {
        // A bad port stops New altogether, so the typed account stays on screen to be corrected.
        if (const auto failure = Validate()) {
            ShowConversionFailure(window(), *failure);
            return;
        }
        SaveAccount();
    }
    // Index -1 means the blank page matches no stored account, so Remove and the load by index do
    // nothing for it.
    cbPOPAccount->setCurrentIndex(-1);
    cbPOPAccount->setEditText(QString::fromLatin1(kNewAccountName));
    for (QLineEdit* e : {edtPOPName, edtPOPAddress, edtPOPServer, edtPOPUsername, edtPOPPassword})
        e->clear();
    edtPOPPort->setText(QStringLiteral("110"));
    cbPOPRemember->setChecked(true);
    cbPOPUseTLS->setChecked(false);
    cbPOPUseSPA->setChecked(false);
    cbPOPInclude->setChecked(true);
    oauth_ = {};
    signInFailure_.clear();
    showSignInState();
    if (keep)
        emit AccountEdited();  // the kept account waits for Apply
    else
        emit DisableApply();
    // The blank account counts as modified, so Apply would store it, while untouchedNew_ keeps the
    // next New from saving it.
    accountModified_ = true;
    untouchedNew_ = true;
}

void AccountPage::ToolButton2Click()
{
    const QString caption = cbPOPAccount->currentText();
    if (AskInWindow(window(), QMessageBox::Question, caption, QStringLiteral("Delete this email account?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const int at = cbPOPAccount->currentIndex();
    // The account leaves the set and the combo at the same index, which keeps the item-to-account
    // pairing. After that the first remaining account is shown, or nothing is loaded when the set
    // is empty.
    if (accounts_ && at >= 0 && at < accounts_->Count()) {
        accounts_->DeleteAccount(at);
        cbPOPAccount->removeItem(at);
    }
    cbPOPAccount->setCurrentIndex(cbPOPAccount->count() > 0 ? 0 : -1);
    cbPOPAccountClick();
    emit AccountEdited();
    accountModified_ = false;
}

std::optional<ConversionFailure> AccountPage::Validate()
{
    // Only the port is checked, and only for a modified page. An unchanged account yields no
    // failure even if its port text is bad.
    return accountModified_ ? CheckInteger(edtPOPPort) : std::nullopt;
}

TvxMailAccount AccountPage::pageAccount() const
{
    TvxMailAccount a;
    a.Name = FromScreen(cbPOPAccount->currentText());
    a.YourName = FromScreen(edtPOPName->text());
    a.Address = FromScreen(edtPOPAddress->text());
    a.Server = FromScreen(edtPOPServer->text());
    a.UserName = FromScreen(edtPOPUsername->text());
    a.Password = FromScreen(edtPOPPassword->text());
    a.Remember = cbPOPRemember->isChecked();
    // Text that is not a number leaves the port that a default-constructed TvxMailAccount has.
    a.Port = FieldInteger(edtPOPPort).value_or(a.Port);
    a.UseTLS = cbPOPUseTLS->isChecked();
    a.UseSPA = cbPOPUseSPA->isChecked();
    a.Include = cbPOPInclude->isChecked();
    a.Reserved = false;
    // A non-empty provider marks the account as OAuth2 and drops the password. With an empty
    // provider, the SignIn and OAuth of a default account remain.
    if (!oauth_.Provider.empty()) {
        a.SignIn = SignInKind::OAuth2;
        a.OAuth = oauth_;
        a.Password.clear();  // a provider's sign-in replaces it
    }
    // Kept comes from the stored account of the same name, so saving over it carries Kept along; a
    // new name gets the default.
    if (const int at = accounts_ ? accounts_->IndexOf(a.Name) : -1; at >= 0)
        a.Kept = accounts_->At(at).Kept;
    return a;
}

std::string AccountPage::signInProvider() const
{
    const int at = cbPOPSignIn->currentIndex();
    // Index 0 (Password) and -1 (nothing selected) both give an empty provider.
    return at > 0 ? kSignInChoices[at].provider : "";
}

// Another way to log on: a provider's preset fills the server it names, and
// a grant of another provider is of no use.
void AccountPage::cbPOPSignInChange()
{
    // Choosing the provider already held keeps its settings and grant. Choosing another one drops
    // them all except the new provider's name.
    const std::string provider = signInProvider();
    if (provider != oauth_.Provider) {
        oauth_ = {};
        oauth_.Provider = provider;
        signInFailure_.clear();
    }
    if (!provider.empty())
        edtPOPPassword->clear();  // the sign-in takes its place: it is not kept
    // For example, choosing a provider with a preset while the server field is empty fills in the
    // preset's POP3 server and port and turns on TLS. A server the user typed is left alone.
    if (const OAuthProvider* preset = FindOAuthProvider(provider); preset && edtPOPServer->text().isEmpty()) {
        edtPOPServer->setText(ToScreen(preset->pop3Server));
        edtPOPPort->setText(QString::number(preset->pop3Port));
        cbPOPUseTLS->setChecked(true);
    }
    showSignInState();
    // Ends as a user edit, so Apply is enabled and the changed sign-in is stored.
    POPAcctChanged();
}

void AccountPage::showSignInState()
{
    // The choice comes from oauth_, not from the combo, so this call also moves the combo back to
    // the stored state. A provider with no matching row shows as Password.
    int choice = 0;
    for (int i = 0; i < static_cast<int>(std::size(kSignInChoices)); ++i)
        if (!oauth_.Provider.empty() && oauth_.Provider == kSignInChoices[i].provider)
            choice = i;
    cbPOPSignIn->setCurrentIndex(choice);
    const bool oauth = choice > 0;
    edtPOPPassword->setEnabled(!oauth && !signingIn_);
    // The sign-in button stays enabled during a sign-in, because it then cancels it.
    btnPOPSignIn->setEnabled(oauth);
    btnPOPProvider->setEnabled(oauth && !signingIn_);
    btnPOPSignIn->setText(signingIn_ ? QStringLiteral("Cancel Sign-in") : QStringLiteral("Sign in..."));
    // The account stays the one signing in until the answer came.
    cbPOPSignIn->setEnabled(!signingIn_);
    cbPOPAccount->setEnabled(!signingIn_);
    ToolButton1->setEnabled(!signingIn_);
    ToolButton2->setEnabled(!signingIn_);
    QString state;
    // The texts are checked in order of priority: a failure message wins over an older grant that
    // is still held, and "Signed in." needs a refresh token.
    if (!oauth)
        state.clear();
    else if (signingIn_ && !signInAddress_.isEmpty())
        state = QStringLiteral("No browser could be started. The sign-in address is on the clipboard: "
                               "open it in a browser.");
    else if (signingIn_)
        state = QStringLiteral("Waiting for the answer from the browser...");
    else if (!signInFailure_.isEmpty())
        state = QStringLiteral("Not signed in: ") + signInFailure_;
    else if (oauth_.RefreshToken.empty())
        state = QStringLiteral("Not signed in.");
    else
        state = QStringLiteral("Signed in.");
    lblPOPSignIn->setText(state);
    lblPOPSignIn->setToolTip(signingIn_ ? signInAddress_ : QString());
    // The state's row shows only for a sign-in: a password account's page
    // looks as it always did.
    if (auto* form = qobject_cast<QFormLayout*>(lblPOPSignIn->parentWidget()->layout()))
        form->setRowVisible(lblPOPSignIn, oauth);
}

void AccountPage::btnPOPSignInClick()
{
    // While a sign-in runs, the button gives it up. signingIn_ stays set until the done callback
    // reaches signInFinished.
    if (signingIn_) {
        if (StopSignIn)
            StopSignIn();
        return;
    }
    if (!StartSignIn)
        return;
    // The provider knows the user by the address, as the server does.
    QString user = edtPOPUsername->text().trimmed();
    // With no user name, the email address is used and then written into the user name field, so
    // the account stores the name that was signed in with.
    if (user.isEmpty())
        user = edtPOPAddress->text().trimmed();
    if (user.isEmpty()) {
        TellInWindow(window(), QMessageBox::Information, cbPOPAccount->currentText(),
                     QStringLiteral("Enter the user name the provider knows you by (your email address) first."));
        return;
    }
    if (edtPOPUsername->text().trimmed().isEmpty())
        edtPOPUsername->setText(user);
    signingIn_ = true;
    signInFailure_.clear();
    signInAddress_.clear();
    showSignInState();
    // The QPointer drops the answer when the page was deleted before the sign-in finished.
    QPointer<AccountPage> page(this);
    StartSignIn(oauth_, FromScreen(user), [page](SignInResult result) {
        if (page)
            page->signInFinished(result);
    });
}

void AccountPage::signInFinished(const SignInResult& result)
{
    signingIn_ = false;
    signInAddress_.clear();
    // A failed sign-in keeps any earlier refresh token, but showSignInState shows the failure
    // ahead of it.
    if (result.signedIn) {
        oauth_.RefreshToken = result.refreshToken;
        POPAcctChanged();
    } else {
        signInFailure_ = ToScreen(result.failure);
    }
    showSignInState();
}

void AccountPage::ShowSignInAddress(const QString& url, bool opened)
{
    // This does nothing when a browser opened the address or no sign-in is running. Otherwise the
    // address goes to the clipboard and into the state label's tooltip.
    if (!signingIn_ || opened)
        return;
    signInAddress_ = url;
    QGuiApplication::clipboard()->setText(url);
    showSignInState();
}

void AccountPage::CancelSignIn()
{
    if (signingIn_ && StopSignIn)
        StopSignIn();
}

void AccountPage::btnPOPProviderClick()
{
    // The dialog is made once, as the page's child, and reused.
    if (!providerDialog_)
        providerDialog_ = new SignInProviderDialog(this);
    // open() returns at once, and the result is read in the finished handler. The single-shot
    // connection is removed after one run, so repeated opens do not stack handlers.
    providerDialog_->SetSettings(oauth_);
    // Modal to the configuration window only; read back when it closes with OK.
    connect(providerDialog_, &QDialog::finished, this, [this](int answer) {
        if (answer != QDialog::Accepted)
            return;
        const OAuthSettings edited = providerDialog_->Settings();
        // OK without changes keeps the grant. Any change drops the refresh token and counts as an
        // edit.
        if (edited == oauth_)
            return;
        oauth_ = edited;
        oauth_.RefreshToken.clear();  // a grant belongs to the client that got it
        signInFailure_.clear();
        showSignInState();
        POPAcctChanged();
    }, Qt::SingleShotConnection);
    providerDialog_->open();
}

void AccountPage::SetSecretStoreText(const QString& text)
{
    lblSecretStore->setText(text);
}

void AccountPage::SaveAccount()
{
    // The flag is cleared first, so even a declined replace or a missing set leaves the page
    // unmodified.
    accountModified_ = false;
    if (!accounts_)
        return;
    const QString name = cbPOPAccount->currentText();
    const int found = accounts_->IndexOf(FromScreen(name));
    if (found >= 0
        && AskInWindow(window(), QMessageBox::Question, name,
                       QStringLiteral("Account already exists. Do you want to replace it?"),
                       QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes) {
        // Declining discards the typed account and shows the first stored one instead.
        cbPOPAccount->setCurrentIndex(cbPOPAccount->count() > 0 ? 0 : -1);
        cbPOPAccountClick();
        return;
    }
    // The account is passed through the set's Working slot. With a found index it replaces that
    // entry; otherwise AddWorking stores it, and the new last combo item is selected.
    accounts_->ResetWorking();
    accounts_->Working = pageAccount();
    if (found >= 0) {
        accounts_->UpdateAccount(found);
        return;
    }
    accounts_->AddWorking();
    cbPOPAccount->addItem(name);
    cbPOPAccount->setCurrentIndex(cbPOPAccount->count() - 1);
}

void AccountPage::ToolButton3Click()
{
    if (test_.Running())
        return;
    // The port is checked here whether or not the page was modified, because the test always uses
    // the fields.
    if (const auto failure = CheckInteger(edtPOPPort)) {
        ShowConversionFailure(window(), *failure);
        return;
    }
    // Everything the test needs is read now: the page may change while the
    // test runs.
    testCaption_ = cbPOPAccount->currentText();
    // Test and Remove stay disabled until testEnded.
    ToolButton3->setEnabled(false);
    ToolButton2->setEnabled(false);
    emit TestRunning(true);
    window()->setCursor(Qt::BusyCursor);
    // The worker captures its own copy of this account, so later edits to the page do not change
    // the running test.
    test_.Start(pageAccount(), caFile_, dataDir_);
}

// Modal to the dialog only, while the test's thread waits for the answer.
void AccountPage::askCertificate(const ServerCertificate& cert, const std::string& question,
                                 std::function<void(bool)> answer)
{
    // The busy cursor is removed while the user decides, and the finished handler puts it back if
    // the test is still running.
    window()->unsetCursor();
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Server Certificate"), ToScreen(question),
                                QMessageBox::Yes | QMessageBox::No, window());
    box->setInformativeText(
        ToScreen("Subject: " + cert.subject + "\nIssuer: " + cert.issuer + "\nSHA-256: " + cert.sha256));
    box->setObjectName(QStringLiteral("ServerCertificate"));
    // The box deletes itself on close; certificateBox_ is a QPointer, so it becomes null then.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, answer](int button) {
        // Any button but Yes, or closing the box, answers "do not trust".
        answer(button == QMessageBox::Yes);
        if (test_.Running())
            window()->setCursor(Qt::BusyCursor);
    });
    certificateBox_ = box;
    box->open();
}

void AccountPage::testFinished(bool connected, const QString& failure, const QString& security)
{
    // Controls are enabled again before the message shows. AccountTest emits Finished only when
    // the test was not cancelled.
    testEnded();
    if (connected)
        TellInWindow(window(), QMessageBox::Information, testCaption_,
                     QStringLiteral("Account configured properly.\n") + security);
    else
        TellInWindow(window(), QMessageBox::Critical, testCaption_,
                     QStringLiteral("Account is not configured properly.\n") + failure);
}

void AccountPage::CancelTest()
{
    if (!test_.Running())
        return;
    // Cancel waits for the worker thread to end. Closing a pending certificate box then answers No
    // to a promise that no one waits on.
    test_.Cancel();
    if (certificateBox_)
        certificateBox_->close();
    testEnded();
}

// This is shared by normal completion and by cancelling; it undoes what ToolButton3Click set up.
void AccountPage::testEnded()
{
    window()->unsetCursor();
    ToolButton3->setEnabled(true);
    ToolButton2->setEnabled(true);
    emit TestRunning(false);
}

}  // namespace brimwell::ui
