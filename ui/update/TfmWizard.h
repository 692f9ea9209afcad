#pragma once

#include "update/Corvane.h"

#include <QDialog>
#include <QObject>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brimwell::ui {

// The update's progress window: what is being fetched and from where, a bar,
// the file counter and the time, and Cancel (absent in the silent run mode).
// It is also how the update component talks to the user.
class TfmWizard : public QDialog, public CorvaneObserver {
    Q_OBJECT
public:
    explicit TfmWizard(QWidget* parent = nullptr);

    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override;
    bool Ask(const std::string& text, const std::string& caption, Buttons buttons) override;
    void Beep() override;
    void ShowProgress(bool visible, bool cancellable) override;
    void ProgressText(const std::string& status, const std::string& file, const std::string& source) override;
    void ProgressBar(std::int64_t done, std::int64_t expected, const std::string& counter,
                     const std::string& elapsed) override;
    bool ProcessEvents() override;
    std::optional<Credentials> AskLogin(bool proxy, const std::string& host) override;
    bool OpenUrl(const std::string& url) override;
    void Quit() override;

    QLabel *lblStatus, *lblFile, *lblSource, *lblCounter, *lblElapsed;
    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;

protected:
    void reject() override;  // Escape and the close box cancel as the button does

private:
    // Questions go over the progress window while it shows, else over the
    // main window.
    QWidget* QuestionParent();

    bool cancelPressed_ = false;
};

// The main window's update component (vxCorvane1) with its window: the
// start housekeeping, the silent start-up check and the "Check" button's.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    UpdateChecker(const std::filesystem::path& dataDir, QWidget* parent);

    TvxCorvane& Corvane() { return *corvane_; }
    TfmWizard& Wizard() { return *wizard_; }

    // At start-up: the housekeeping, then with `checkUpdates` and a source
    // configured, a silent check after the component's delay.
    void StartUp(bool checkUpdates);
    // The configuration dialog's "Check": also says when there is no update.
    void CheckButton();

private:
    TfmWizard* wizard_;
    std::unique_ptr<TvxCorvane> corvane_;
    bool busy_ = false;
};

}  // namespace brimwell::ui
