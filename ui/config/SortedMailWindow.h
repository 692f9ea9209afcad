#pragma once

#include "learn/MailStores.h"
#include "learn/SortedTraining.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace brimwell::ui {

class EngineHost;

// The offer to learn from the mail the user's mail programs already hold:
// the folders found, each with its program, class and count and a check
// box, and Learn / Not now. Not modal: the windows behind it stay usable
// while it looks for the folders and while it learns (with progress and
// Cancel, which stops after the batch under way).
class SortedMailWindow : public QDialog {
    Q_OBJECT
public:
    explicit SortedMailWindow(EngineHost& engine, QWidget* parent = nullptr);

    // Looks for the folders on the engine's thread, then shows them.
    void Offer();
    // Shows these folders (what the first start found).
    void ShowFolders(const std::vector<SortedFolder>& folders);
    bool Learning() const { return learning_; }

    // Looks for the sorted mail on a thread of its own: counting a large
    // store reads every message's header, and neither the window nor the
    // engine (a check may be waiting) should wait for that. `done` runs on
    // the window thread, unless `context` has gone by then.
    static void FindAsync(QObject* context, std::function<void(std::vector<SortedFolder>)> done);

    QLabel* lblIntro;
    QTreeWidget* lstFolders;
    QLabel* lblNote;
    QProgressBar* pbLearn;
    QLabel* lblResult;
    QPushButton* btnLearn;
    QPushButton* btnNotNow;

signals:
    // Learning ended (done, stopped or failed); the counts changed.
    void Learnt();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    struct Outcome;
    void btnLearnClick();
    void btnNotNowClick();
    void showOutcome(const Outcome& outcome);
    std::vector<SortedFolder> checkedFolders() const;

    EngineHost& engine_;
    std::vector<SortedFolder> folders_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool learning_ = false;
    bool looking_ = false;
};

}  // namespace brimwell::ui
