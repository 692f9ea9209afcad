#pragma once

#include "learn/TokenStore.h"

#include <QGroupBox>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace brimwell::ui {

class EngineHost;
class SortedMailWindow;

// The learning stage on the "Junk Settings" page: "Learn from my
// corrections" (applied with the page), the counts learnt, training from a
// folder of mail and forgetting (both at once, as the buttons say).
class LearnGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit LearnGroup(EngineHost& engine, QWidget* parent = nullptr);

    void Fill(bool learnFromCorrections);
    bool LearnFromCorrections() const;
    void RefreshCounts();
    // Learns the messages under `folder` as `as` on the engine's thread,
    // with a progress window whose "Cancel" stops after the batch under way.
    // Says what was learnt, or what failed, once it is over.
    void LearnFolder(const QString& folder, LearnedAs as);
    bool Training() const { return training_; }

    QCheckBox* cbLearn;
    QLabel* lblLearnt;
    QPushButton *btnLearnFolder, *btnLearnSorted, *btnForget;

signals:
    void StatusChanged();

private:
    void btnLearnFolderClick();
    void btnForgetClick();
    struct FolderLearning;
    void showLearnt(const FolderLearning& outcome);

    EngineHost& engine_;
    SortedMailWindow* sortedMail_ = nullptr;  // made when first asked for
    bool training_ = false;
};

}  // namespace brimwell::ui
