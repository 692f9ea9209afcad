#include "config/ConfigDialog.h"

#include "app/EngineHost.h"
#include "check/Engine.h"
#include "config/AccountPage.h"
#include "config/EsmtpLoginDialog.h"
#include "config/GeneralPage.h"
#include "config/JunkPage.h"
#include "config/LearnGroup.h"
#include "config/Named.h"
#include "config/SignatureDialog.h"
#include "config/SmtpPage.h"
#include "dialogs/OwnWindow.h"
#include "junk/FiltersDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {
constexpr QSize kDesignedSize(560, 470);
}  // namespace

TfrmConfig::TfrmConfig(EngineHost& engine, EntryPrompt prompt, QWidget* parent) : QDialog(parent), store_(engine)
{
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("Configure"));
    login_ = new TfrmESMTPLogin(this);
    signature_ = new TfrmSignature(this);
    filters_ = new TfrmFilters(this);

    TabSheet = Named(new QTabWidget, "TabSheet");
    general_ = new GeneralPage;
    account_ = new AccountPage;
    account_->SetDataDir(engine.DataDir());
    smtp_ = new SmtpPage(*login_, *signature_);
    junk_ = new JunkPage({[this]() -> const TvxMailMessages& { return store_.Index(); },
                          [this] { return store_.Mailbox(); },
                          [this] { return PreviewRules{store_.Lists(), draft_.filters, draft_.accounts}; }},
                         engine);
    TabSheet->addTab(general_, QStringLiteral("General"));
    TabSheet->addTab(account_, QStringLiteral("POP Servers"));
    TabSheet->addTab(smtp_, QStringLiteral("SMTP Server"));
    TabSheet->addTab(junk_, QStringLiteral("Junk Settings"));
    // The level preview counts over the archive as it is when the page shows.
    connect(TabSheet, &QTabWidget::currentChanged, this, [this] {
        if (TabSheet->currentWidget() == junk_)
            store_.LoadIndex([this] { junk_->UpdatePreview(); });
    });
    for (ListKind kind : kAllListKinds) {
        auto* page = new ListPage(kind, prompt);
        page->SetStartFolder(engine.DataDir());
        lists_[static_cast<std::size_t>(kind)] = page;
        TabSheet->addTab(page, QString::fromLatin1(TextsOf(kind).tab));
        connect(page, &ListPage::StatusChanged, this, &TfrmConfig::StatusChanged);
    }

    auto* buttons = new QDialogButtonBox;
    btnOK = Named(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), "btnOK");
    btnCancel = Named(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), "btnCancel");
    btnApply = Named(buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::ApplyRole), "btnApply");
    btnApply->setEnabled(false);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmConfig::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmConfig::reject);
    connect(btnApply, &QPushButton::clicked, this, &TfrmConfig::btnApplyClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TabSheet);
    layout->addWidget(buttons);

    connect(general_, &GeneralPage::StatusChanged, this, &TfrmConfig::StatusChanged);
    connect(general_, &GeneralPage::CheckForUpdates, this, [this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&TfrmConfig::CheckForUpdates)))
            emit CheckForUpdates();
        else
            notYetAvailable(QStringLiteral("Checking for updates"));
    });
    connect(general_->btnConfigSpellCheck, &QPushButton::clicked, this, [this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&TfrmConfig::ConfigureSpelling)))
            emit ConfigureSpelling();
        else
            notYetAvailable(QStringLiteral("The spelling setup"));
    });
    account_->StartSignIn = [this](const OAuthSettings& settings, const std::string& user,
                                   std::function<void(SignInResult)> done) {
        store_.SignIn(settings, user, std::move(done));
    };
    account_->StopSignIn = [this] { store_.StopSignIn(); };
    connect(&engine, &EngineHost::SignInWaiting, account_, &AccountPage::ShowSignInAddress);
    connect(account_, &AccountPage::AccountEdited, this, &TfrmConfig::StatusChanged);
    connect(account_, &AccountPage::DisableApply, this, [this] { btnApply->setEnabled(false); });
    // OK and Cancel would save or reload the settings under a running test.
    connect(account_, &AccountPage::TestRunning, this, [this](bool running) {
        btnOK->setEnabled(!running);
        btnCancel->setEnabled(!running);
    });
    connect(smtp_, &SmtpPage::StatusChanged, this, &TfrmConfig::StatusChanged);
    connect(junk_, &JunkPage::StatusChanged, this, &TfrmConfig::StatusChanged);
    connect(junk_->btnAdvanced, &QPushButton::clicked, this, &TfrmConfig::btnAdvancedClick);
    connect(junk_->Button1, &QPushButton::clicked, this, &TfrmConfig::Button1Click);
    // The designed size, or what the pages need; the junk levels wrap, so
    // the height is what the pages need at that width. A page not shown is
    // left out of that unless it keeps its size when hidden.
    QSizePolicy junkPolicy = junk_->sizePolicy();
    junkPolicy.setRetainSizeWhenHidden(true);
    junk_->setSizePolicy(junkPolicy);
    const int width = std::max(kDesignedSize.width(), sizeHint().width());
    setFixedSize(width, std::max(kDesignedSize.height(), layout->totalHeightForWidth(width)));
    MakeOwnWindow(*this);
}

TfrmConfig::~TfrmConfig() = default;

void TfrmConfig::ShowOn(ConfigPage page)
{
    if (!isVisible()) {
        TabSheet->setCurrentIndex(static_cast<int>(page));
        show();
    }
    raise();
    activateWindow();
}

void TfrmConfig::showEvent(QShowEvent* event)
{
    // Coming back from minimized keeps what is being edited.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TfrmConfig::hideEvent(QHideEvent* event)
{
    // An account test still waiting has nobody left to report to, and a
    // sign-in waiting for the browser nobody to give its grant to.
    if (!event->spontaneous()) {
        account_->CancelTest();
        account_->CancelSignIn();
    }
    QDialog::hideEvent(event);
}

void TfrmConfig::FormShow()
{
    const Configuration& live = store_.Config();
    draft_ = live;
    general_->Fill(live.settings);
    account_->SetCAFile(store_.CAFile());
    account_->SetSecretStoreText(store_.SecretStoreText());
    account_->Fill(draft_.accounts);
    smtp_->Fill(draft_.accounts);
    junk_->Fill(live.settings.JunkLevel, live.settings.AutoDelete);
    junk_->Learning->Fill(store_.LearnFromCorrections());
    for (ListKind kind : kAllListKinds)
        List(kind).Fill(store_.Lists().Of(kind));
    btnApply->setEnabled(false);
    // The level preview counts over the archive as it is now.
    store_.LoadIndex([this] { junk_->UpdatePreview(); });
}

void TfrmConfig::StatusChanged()
{
    btnApply->setEnabled(true);
}

bool TfrmConfig::btnApplyClick()
{
    // Every number is read before anything changes, so a typing error
    // leaves the settings, the accounts and the files as they were.
    for (auto failure : {account_->Validate(), general_->Validate(), smtp_->Validate()})
        if (failure) {
            ShowConversionFailure(this, *failure);
            return false;
        }
    if (account_->AccountModified())
        account_->SaveAccount();
    Configuration edited = draft_;
    edited.settings = store_.Config().settings;
    general_->Store(edited.settings);
    edited.settings.JunkLevel = static_cast<std::uint8_t>(junk_->JunkLevel());
    edited.settings.AutoDelete = junk_->AutoDelete();
    smtp_->Store(edited.accounts);
    JunkLists lists;
    for (ListKind kind : kAllListKinds)
        lists.Of(kind) = List(kind).Entries();
    store_.SetLearnFromCorrections(junk_->Learning->LearnFromCorrections(), this);
    // The running program takes the settings once the engine has them.
    store_.Apply(edited, lists, this, [this] {
        draft_ = store_.Config();
        general_->SetMessageFont(store_.Config().settings.MessageFont);
        emit ApplySettings();
    });
    btnApply->setEnabled(false);
    return true;
}

void TfrmConfig::btnOKClick()
{
    if (btnApplyClick())
        accept();
}

void TfrmConfig::reject()
{
    // Escape is Cancel, which waits for an account test as its button does;
    // the frame's button ends the test.
    if (account_->Testing() && !closingByFrame_)
        return;
    // Closing with the frame's button neither applies nor reverts.
    if (!closingByFrame_)
        store_.Reload();
    QDialog::reject();
}

void TfrmConfig::closeEvent(QCloseEvent* event)
{
    closingByFrame_ = true;
    QDialog::closeEvent(event);
    closingByFrame_ = false;
}

void TfrmConfig::btnAdvancedClick()
{
    filters_->Edit(draft_.filters);
    StatusChanged();
    junk_->UpdatePreview();
}

void TfrmConfig::Button1Click()
{
    store_.ResetStatistics();
    emit StatisticsReset();
    StatusChanged();
}

void TfrmConfig::notYetAvailable(const QString& what)
{
    AskInWindow(this, QMessageBox::Information, windowTitle(), what + QStringLiteral(" is not available in this version."));
}

}  // namespace brimwell::ui
