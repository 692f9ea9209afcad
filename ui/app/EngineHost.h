#pragma once

#include "check/Engine.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace brimwell::ui {

// The engine on a thread of its own, so the windows never wait on a server,
// a question's answer or a large file, and nothing runs inside a wait.
//
// Windows hand it work (Post, Run, Start); the work runs on the engine's
// thread, in the order given, and the engine's notices come back as queued
// calls of the window-side observer, on the window thread. What the windows
// read of the engine's state (the settings, the lists, Busy and Sending)
// they read from the copies kept here, refreshed after every piece of work.
// The engine's questions block its own thread while the window-side
// observer asks the user.
// What the windows show of the learning stage.
struct LearningState {
    bool available = false;        // its store could be opened
    bool fromCorrections = false;  // "Learn from my corrections"
    LearnTotals totals;
    std::string error;  // why the totals could not be read

    // The stage decides verdicts (as Learner::JunkProbability says).
    bool Acts() const
    {
        return available && fromCorrections && error.empty() && totals.clean >= Learner::kMinimumLearnt
               && totals.junk >= Learner::kMinimumLearnt;
    }
    bool operator==(const LearningState&) const = default;
};

class EngineHost : public QObject {
    Q_OBJECT
public:
    // `windowSide` gets every notice and question, on the window thread.
    EngineHost(std::filesystem::path dataDir, EngineObserver& windowSide, QObject* parent = nullptr);
    // Stops the running operation, answers a pending question "no", lets
    // the work handed over run (each piece ends at its first wait), and
    // waits for the engine's thread to end.
    ~EngineHost() override;

    const std::filesystem::path& DataDir() const { return dataDir_; }
    const ArchivePaths& Archive() const { return archive_; }

    // The copies the windows read.
    const Configuration& config() const { return config_; }
    const JunkLists& lists() const { return lists_; }
    bool Busy() const { return busy_; }
    bool Sending() const { return sending_; }
    const std::string& LastStatusText() const { return lastStatusText_; }
    const std::string& CAFile() const { return caFile_; }
    const LearningState& Learning() const { return learning_; }
    // Whether the run keeps secrets in the desktop's keyring, and why not.
    bool KeyringInUse() const { return keyringInUse_; }
    const std::string& NoKeyringReason() const { return noKeyringReason_; }

    // Work for the engine's thread, after the work handed over before it.
    void Post(std::function<void(Engine&)> work);
    // The same, then `done` with the work's result on the window thread
    // (not called when the host has gone meanwhile).
    template <typename Result>
    void Run(std::function<Result(Engine&)> work, std::function<void(Result)> done);
    // A long operation: refused at once when the gate says so (the reason
    // goes to the window-side observer, and is returned), else handed over
    // with its ticket. `done`, when given, runs on the window thread after it.
    std::string Start(Operation op, std::function<void(Engine&, Engine::Ticket)> work,
                      std::function<void()> done = {});
    // Ends the running operation; any thread, at once.
    void RequestStop() { engine_->RequestStop(); }
    OperationGate& Gate() { return engine_->Gate(); }

    // Whether the tray icon shows (the engine asks, from its thread).
    void SetTrayVisible(bool visible) { trayVisible_ = visible; }
    // Trusted certificates besides the system's, for the engine's connections.
    void SetCAFile(std::string path);

signals:
    // The learning stage's state the windows read changed (Learning()).
    void LearningChanged();
    // A sign-in waits for the user at the provider's page: opened in a
    // browser, or (`opened` false) for the user to open. On the window
    // thread, beside the window-side observer's notice.
    void SignInWaiting(const QString& url, bool opened);

public:
    // Nothing handed over is still running or waiting, and every notice it
    // gave has arrived. Tests wait for this before they read the engine.
    bool Idle() const { return pending_ == 0; }
    // The engine itself, for tests, while Idle().
    Engine& EngineForTests() { return *engine_; }

private:
    class Relay;
    // On the engine's thread: nothing a piece of work throws may reach the
    // thread's event loop; it is shown, and the work has no result.
    void runSafely(const std::function<void()>& work);
    void publish(Engine& engine);
    static LearningState learningState(Engine& engine);
    void onWorkDone();

    std::filesystem::path dataDir_;
    ArchivePaths archive_;
    EngineObserver& windowSide_;
    std::unique_ptr<Relay> relay_;
    std::unique_ptr<Engine> engine_;
    QThread thread_;
    QObject* engineContext_ = nullptr;  // lives on the engine's thread
    Configuration config_;
    JunkLists lists_;
    std::string lastStatusText_;
    std::string caFile_;
    LearningState learning_;
    bool keyringInUse_ = false;
    std::string noKeyringReason_;
    bool busy_ = false;
    bool sending_ = false;
    int pending_ = 0;
    std::atomic<bool> trayVisible_ = false;

    friend class Relay;
};

template <typename Result>
void EngineHost::Run(std::function<Result(Engine&)> work, std::function<void(Result)> done)
{
    auto result = std::make_shared<std::optional<Result>>();
    ++pending_;
    QMetaObject::invokeMethod(engineContext_, [this, work = std::move(work), done = std::move(done), result] {
        runSafely([&] { *result = work(*engine_); });
        publish(*engine_);
        QMetaObject::invokeMethod(
            this,
            [this, done, result] {
                onWorkDone();
                if (done && *result)
                    done(std::move(**result));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace brimwell::ui
