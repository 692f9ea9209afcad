#pragma once

#include "learn/TokenStore.h"

#include <QGroupBox>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace brimwell {
class Learner;
}

namespace brimwell::ui {

// The learning stage on the "Junk Settings" page: "Learn from my
// corrections" (applied with the page), the counts learnt, training from a
// folder of mail and forgetting (both at once, as the buttons say).
class LearnGroup : public QGroupBox {
    Q_OBJECT
public:
    // `learner` gives the run's learning stage, or nothing when its store
    // could not be opened.
    explicit LearnGroup(std::function<Learner*()> learner, QWidget* parent = nullptr);

    void Fill(bool learnFromCorrections);
    bool LearnFromCorrections() const;
    void RefreshCounts();
    // Learns the messages under `folder` as `as`, with a progress window
    // whose "Cancel" stops after the batch under way; the dialog's events run
    // meanwhile. Says what was learnt, or what failed.
    void LearnFolder(const QString& folder, LearnedAs as);

    QCheckBox* cbLearn;
    QLabel* lblLearnt;
    QPushButton *btnLearnFolder, *btnForget;

signals:
    void StatusChanged();

private:
    void btnLearnFolderClick();
    void btnForgetClick();

    std::function<Learner*()> learner_;
    bool training_ = false;
};

}  // namespace brimwell::ui
