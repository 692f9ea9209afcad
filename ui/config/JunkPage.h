#pragma once

#include "check/LevelPreview.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace brimwell {
class Learner;
}

namespace brimwell::ui {

class EngineHost;
class LearnGroup;

// What the level preview reads: the archive and the rules it judges by.
struct PreviewSource {
    std::function<const TvxMailMessages&()> index;
    std::function<std::filesystem::path()> mailbox;
    std::function<PreviewRules()> rules;
};

// The "Junk Settings" page: the junk level, with how that level would have
// judged the user's own archived clean mail, the auto-delete option and the
// learning stage.
class JunkPage : public QWidget {
    Q_OBJECT
public:
    // `engine`: for the learning stage.
    JunkPage(PreviewSource source, EngineHost& engine, QWidget* parent = nullptr);
    ~JunkPage() override;  // gives up a count under way and waits for its thread

    void Fill(int junkLevel, bool autoDelete);
    int JunkLevel() const;
    bool AutoDelete() const;
    // Counts again for the chosen level, on a thread of its own over copies
    // of what it reads; a count under way is given up.
    void UpdatePreview();
    bool PreviewRunning() const { return running_; }

    std::array<QRadioButton*, 5> rbJunk;
    QCheckBox* cbDeleteJunk;
    QPushButton *btnAdvanced, *Button1;
    QLabel* lblLevelPreview;
    LearnGroup* Learning;

signals:
    void StatusChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void levelClick();
    void runPreview();
    void previewCounted(unsigned generation, const LevelPreview& preview);

    PreviewSource source_;
    // Every choice (and every hiding) makes a new generation; a count of an
    // older one stops at its next message and is not shown.
    std::atomic<unsigned> generation_ = 0;
    bool running_ = false;
    std::thread counter_;
};

}  // namespace brimwell::ui
