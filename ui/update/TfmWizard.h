#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace brimwell::ui {

// The update's progress window: what is being fetched and from where, a bar,
// the file counter and the time, and Cancel (absent in the silent run mode).
// It only shows; the check that fills it runs elsewhere (UpdateChecker).
class TfmWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfmWizard(QWidget* parent = nullptr);

    void ShowProgress(bool visible, bool cancellable);
    void ProgressText(const std::string& status, const std::string& file, const std::string& source);
    void ProgressBar(std::int64_t done, std::int64_t expected, const std::string& counter, const std::string& elapsed);

    QLabel *lblStatus, *lblFile, *lblSource, *lblCounter, *lblElapsed;
    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;

signals:
    // Cancel, Escape or the close box, while Cancel is offered.
    void CancelPressed();

protected:
    void reject() override;
};

}  // namespace brimwell::ui
