#pragma once

#include "update/Corvane.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace brimwell::ui {

class TfmWizard;

// The main window's update component (vxCorvane1): the start housekeeping,
// the silent start-up check and the "Check" button's. A check runs on a
// thread of its own, one at a time, so that its downloads never hold up a
// window; what it shows and asks is done on the window thread, where its
// questions wait for their answer without a loop of their own. Cancel
// reaches the download within a second. The program is handed to the updater
// through its own exit: HandOverRequested, then ProgramClosed.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    // Starts the updater (its command line, the program first) as the program
    // ends. The program's own starts it in a session of its own and reports
    // a failure on stderr, the only place left to say it.
    using UpdaterStart = std::function<void(const std::vector<std::string>& command)>;

    UpdateChecker(const std::filesystem::path& dataDir, QWidget* parent);
    // A running check is stopped (its open question counts as declined) and
    // its thread waited for.
    ~UpdateChecker() override;

    // The component itself; its options are changed only while no check runs.
    TvxCorvane& Corvane() { return *corvane_; }
    // The running check's progress window; none between checks.
    TfmWizard* Wizard() const;
    bool Running() const { return worker_.joinable(); }
    void SetUpdaterStart(UpdaterStart start) { updaterStart_ = std::move(start); }

    // At start-up: the housekeeping, then with `checkUpdates` and a source
    // configured, a silent check after the component's delay.
    void StartUp(bool checkUpdates);
    // The configuration dialog's "Check": also says when there is no update.
    void CheckButton() { Run(true); }
    // Starts a check; while one runs, brings its progress window to the front
    // instead.
    void Run(bool reportNoUpdate);

    // The main window closed, after saving what the program keeps and
    // emptying its Temp folder: a running check stops, and the updater of a
    // hand-over starts now, when no file it replaces is written any more.
    void ProgramClosed();

signals:
    // A check downloaded an update that replaces the program: the program is
    // to end as by its Exit command, then call ProgramClosed.
    void HandOverRequested();
    // A check ended, and its thread with it.
    void Finished();

private:
    class Bridge;
    void finishRun();
    void stopRun();

    std::unique_ptr<Bridge> bridge_;  // before the component, which reports to it
    std::unique_ptr<TvxCorvane> corvane_;
    QPointer<TfmWizard> wizard_;
    std::thread worker_;
    std::vector<std::string> handOver_;  // the updater's command, once a check asked for the hand-over
    UpdaterStart updaterStart_;
    bool closed_ = false;
};

}  // namespace brimwell::ui
