#pragma once

#include "config/ConfigStore.h"
#include "config/ListPage.h"
#include "settings/Settings.h"

#include <QDialog>

#include <array>

class QPushButton;
class QTabWidget;

namespace brimwell {
class Engine;
}

namespace brimwell::ui {
class EngineHost;
}

namespace brimwell::ui {

class AccountPage;
class GeneralPage;
class JunkPage;
class SmtpPage;
class TfrmESMTPLogin;
class TfrmFilters;
class TfrmSignature;

enum class ConfigPage { General, PopServers, SmtpServer, JunkSettings, WhiteList, Domains, Keywords, BlackList };

// "Configure": every setting, the accounts, the SMTP settings and the four
// lists. Each showing starts from the run's live values; "Apply" and "OK"
// write them back, save the files and ask the owner to re-apply them;
// "Cancel" reloads the files. It is not modal: the windows it opens and the
// program's other windows take input beside it; the owner learns of its
// closing from finished().
class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    TfrmConfig(EngineHost& engine, EntryPrompt prompt, QWidget* parent = nullptr);
    ~TfrmConfig() override;

    // Shows the dialog on a page (the tool bar: "General"; no account yet:
    // "POP Servers"); one already open comes to the front as it is.
    void ShowOn(ConfigPage page);

    void reject() override;

    GeneralPage& General() { return *general_; }
    AccountPage& Accounts() { return *account_; }
    SmtpPage& Smtp() { return *smtp_; }
    JunkPage& Junk() { return *junk_; }
    ListPage& List(ListKind kind) { return *lists_[static_cast<std::size_t>(kind)]; }
    TfrmFilters& Filters() { return *filters_; }

signals:
    // The settings changed: timer, tray, autostart, hints, watermark and
    // fonts are to be applied to the running program.
    void ApplySettings();
    // The statistics were reset and are to be shown again.
    void StatisticsReset();
    // "Check" on the General page: the one place the update check hooks
    // in. While nothing is connected the button says it is not available.
    void CheckForUpdates();
    // "Configure Spell Check", the same way.
    void ConfigureSpelling();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    bool btnApplyClick();
    void btnOKClick();
    void StatusChanged();
    void btnAdvancedClick();
    void Button1Click();
    void notYetAvailable(const QString& what);

    ConfigStore store_;
    Configuration draft_;  // accounts, SMTP settings and filters being edited
    TfrmESMTPLogin* login_;
    TfrmSignature* signature_;
    TfrmFilters* filters_;
    QTabWidget* TabSheet;
    GeneralPage* general_;
    AccountPage* account_;
    SmtpPage* smtp_;
    JunkPage* junk_;
    std::array<ListPage*, 4> lists_{};
    QPushButton *btnOK, *btnCancel, *btnApply;
    bool closingByFrame_ = false;
};

}  // namespace brimwell::ui
