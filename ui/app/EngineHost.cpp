/*
 * Runs the engine on its own QThread and relays between that thread and the window thread. Work is
 * queued as functors on a context object living on the engine's thread, so it runs in order. After
 * each piece, a snapshot of settings, lists and learning state is posted back, followed by the
 * completion, which lowers the pending count and calls done. The Relay turns engine notices into
 * queued observer calls and blocks the engine's thread on a future for questions.
 */
#include "app/EngineHost.h"

#include "learn/LearnSettings.h"

#include <future>
#include <mutex>

namespace brimwell::ui {

namespace {

// One answer to a question the engine's thread waits for: from the user, or
// "no" when the program ends first, whichever comes first.
template <typename Answer>
class PendingAnswer {
public:
    // A promise gives only one future, so each caller takes it once, before the answer is shared.
    std::future<Answer> Future() { return promise_.get_future(); }
    void Give(Answer answer)
    {
        std::lock_guard lock(mutex_);
        // The first answer wins and later ones are dropped, so the user and the program's end can
        // both answer without setting the promise twice.
        if (given_)
            return;
        given_ = true;
        promise_.set_value(std::move(answer));
    }

private:
    std::mutex mutex_;
    bool given_ = false;
    std::promise<Answer> promise_;
};

}  // namespace

// The engine's observer on its own thread: every notice is carried to the
// window-side observer as a queued call, with copies of what it names.
class EngineHost::Relay : public EngineObserver {
public:
    explicit Relay(EngineHost& host) : host_(host) {}

    // Once the program ends, a wait of the engine's thread ends at once, so
    // that thread can be joined.
    void Closing()
    {
        // Set before the lock is taken, so an ask that locks afterwards refuses at once, and one
        // registered earlier is answered below.
        closing_ = true;
        std::lock_guard lock(mutex_);
        for (const auto& answer : passwords_)
            answer->Give(std::nullopt);
        for (const auto& answer : servers_)
            answer->Give(false);
    }

    void StatusText(const std::string& text) override
    {
        toWindow([text](EngineObserver& w) { w.StatusText(text); });
    }
    void Heartbeat() override
    {
        // Throwing here ends the running work at its next heartbeat; runSafely swallows
        // OperationStopped.
        if (closing_)
            throw OperationStopped();
    }
    void ShowError(const std::string& text, const std::string& caption, const std::string& detail) override
    {
        toWindow([=](EngineObserver& w) { w.ShowError(text, caption, detail); });
    }
    void AccountFailed(const std::string& account, const std::string& reason) override
    {
        toWindow([=](EngineObserver& w) { w.AccountFailed(account, reason); });
    }
    void MessageSkipped(const std::string& account, const std::string& reason) override
    {
        toWindow([=](EngineObserver& w) { w.MessageSkipped(account, reason); });
    }
    void FailureDetails(const std::string& details) override
    {
        toWindow([=](EngineObserver& w) { w.FailureDetails(details); });
    }
    void SignInRequired(const std::string& what, const std::string& words) override
    {
        toWindow([=](EngineObserver& w) { w.SignInRequired(what, words); });
    }
    void SignInAddress(const std::string& url, bool opened) override
    {
        EngineHost* host = &host_;
        toWindow([host, url, opened](EngineObserver& w) {
            w.SignInAddress(url, opened);
            emit host->SignInWaiting(QString::fromStdString(url), opened);
        });
    }
    void OperationRefused(const std::string& reason) override
    {
        toWindow([=](EngineObserver& w) { w.OperationRefused(reason); });
    }
    void BusyChanged(bool busy) override
    {
        EngineHost* host = &host_;
        toWindow([host, busy](EngineObserver& w) {
            // The copy is updated before the observer hears of it, so Busy() already agrees inside
            // the observer's handler.
            host->busy_ = busy;
            w.BusyChanged(busy);
        });
    }
    void SendingChanged(bool sending) override
    {
        EngineHost* host = &host_;
        toWindow([host, sending](EngineObserver& w) {
            host->sending_ = sending;
            w.SendingChanged(sending);
        });
    }
    // The window side keeps its own copy of the rows: each change arrives as
    // one call that makes it whole ("about to" and "after" together).
    void RowsCleared() override
    {
        toWindow([](EngineObserver& w) {
            w.RowsAboutToBeCleared();
            w.RowsCleared();
        });
    }
    void RowAdded(std::size_t position, const MessageRow& row) override
    {
        toWindow([position, row](EngineObserver& w) {
            w.RowAboutToBeAdded(position);
            w.RowAdded(position, row);
        });
    }
    void RowChanged(std::size_t position, const MessageRow& row) override
    {
        toWindow([position, row](EngineObserver& w) { w.RowChanged(position, row); });
    }
    void RowAboutToBeRemoved(std::size_t position, const MessageRow& row) override
    {
        toWindow([position, row](EngineObserver& w) {
            w.RowAboutToBeRemoved(position, row);
            w.RowRemoved(position, row.Serial);
        });
    }
    void RowGone(std::uint64_t serial) override
    {
        toWindow([serial](EngineObserver& w) { w.RowGone(serial); });
    }
    void Progress(int position, int maximum, bool visible) override
    {
        toWindow([=](EngineObserver& w) { w.Progress(position, maximum, visible); });
    }
    void SendProgress(const std::string& text, int step) override
    {
        toWindow([=](EngineObserver& w) { w.SendProgress(text, step); });
    }
    void Statistics(const StatisticsCounts& counts) override
    {
        toWindow([counts](EngineObserver& w) { w.Statistics(counts); });
    }
    // A query answered on the engine's thread from the atomic flag, with no queued call.
    bool TrayVisible() const override { return host_.trayVisible_; }
    void Notify(const Notification& n) override
    {
        toWindow([n](EngineObserver& w) { w.Notify(n); });
    }
    void ExitReady() override
    {
        toWindow([](EngineObserver& w) { w.ExitReady(); });
    }

    std::optional<std::string> AskPassword(const std::string& what) override
    {
        return ask(passwords_, std::optional<std::string>(), [what](EngineObserver& w) { return w.AskPassword(what); });
    }
    bool ConfirmServer(const ServerCertificate& cert, const std::string& caption,
                       const std::string& question) override
    {
        return ask(servers_, false,
                   [cert, caption, question](EngineObserver& w) { return w.ConfirmServer(cert, caption, question); });
    }

private:
    template <typename F>
    void toWindow(F f)
    {
        EngineObserver* windowSide = &host_.windowSide_;
        // Queued with the host as context, so the call runs later on the window thread, and Qt
        // drops it if the host is deleted first.
        QMetaObject::invokeMethod(&host_, [windowSide, f = std::move(f)] { f(*windowSide); }, Qt::QueuedConnection);
    }

    // Blocks the engine's thread, never the window's, until the user (or
    // the program's end) answers.
    template <typename Answer, typename Ask>
    Answer ask(std::vector<std::shared_ptr<PendingAnswer<Answer>>>& pending, Answer refusal, Ask askUser)
    {
        auto answer = std::make_shared<PendingAnswer<Answer>>();
        std::future<Answer> future = answer->Future();
        {
            std::lock_guard lock(mutex_);
            // Checked under the same lock Closing takes, so an ask never registers after the
            // pending answers have been given.
            if (closing_)
                return refusal;
            pending.push_back(answer);
        }
        toWindow([answer, askUser, refusal](EngineObserver& w) {
            try {
                answer->Give(askUser(w));
            } catch (...) {
                answer->Give(refusal);
            }
        });
        // Blocks until the user answers or Closing gives the refusal.
        Answer result = future.get();
        std::lock_guard lock(mutex_);
        std::erase(pending, answer);
        return result;
    }

    EngineHost& host_;
    std::atomic<bool> closing_ = false;
    std::mutex mutex_;
    std::vector<std::shared_ptr<PendingAnswer<std::optional<std::string>>>> passwords_;
    std::vector<std::shared_ptr<PendingAnswer<bool>>> servers_;
};

EngineHost::EngineHost(std::filesystem::path dataDir, EngineObserver& windowSide, QObject* parent)
    : QObject(parent),
      dataDir_(std::move(dataDir)),
      archive_(dataDir_),
      windowSide_(windowSide),
      relay_(std::make_unique<Relay>(*this)),
      engine_(std::make_unique<Engine>(dataDir_, *relay_))
{
    thread_.setObjectName(QStringLiteral("engine"));
    // Made without a parent so it can be moved to the engine's thread, and moved before the thread
    // starts so the first queued work already runs there.
    engineContext_ = new QObject;
    engineContext_->moveToThread(&thread_);
    thread_.start();
}

EngineHost::~EngineHost()
{
    // Open questions are answered and heartbeats throw before the stop, so no piece of work stays
    // blocked.
    relay_->Closing();
    engine_->RequestStop();
    // The work handed over still runs (a save at close among it), each
    // piece ending at its first wait; then the thread ends.
    QMetaObject::invokeMethod(engineContext_, [this] { thread_.quit(); });
    thread_.wait();
    // Work never started goes with its context, releasing its tickets while
    // the engine (and its gate) still exists.
    delete engineContext_;
    engine_.reset();
}

void EngineHost::SetCAFile(std::string path)
{
    // Kept here too, so CAFile() answers on the window thread without asking the engine.
    caFile_ = path;
    Post([path = std::move(path)](Engine& e) { e.SetCAFile(path); });
}

// Runs on the engine's thread after each piece of work: the copies the
// windows read, sent over in one call.
void EngineHost::publish(Engine& engine)
{
    QMetaObject::invokeMethod(
        this,
        [this, config = engine.config(), lists = engine.lists(), status = engine.LastStatusText(),
         learning = learningState(engine), keyring = engine.Keyring() != nullptr,
         noKeyring = engine.NoKeyringReason()]() mutable {
            config_ = std::move(config);
            lists_ = std::move(lists);
            lastStatusText_ = std::move(status);
            // LearningChanged fires only when the new state differs from the last copy.
            const bool learningChanged = !(learning_ == learning);
            learning_ = std::move(learning);
            if (learningChanged)
                emit LearningChanged();
            keyringInUse_ = keyring;
            noKeyringReason_ = std::move(noKeyring);
        },
        Qt::QueuedConnection);
}

LearningState EngineHost::learningState(Engine& engine)
{
    LearningState state;
    Learner* learner = engine.learner();
    if (!learner) {
        // Without a learner, the checkbox value is read from the settings file; if that fails, the
        // default is shown.
        try {
            state.fromCorrections = ReadLearnSettings(engine.DataDir()).LearnFromCorrections;
        } catch (const std::exception&) {
            state.fromCorrections = LearnSettings{}.LearnFromCorrections;  // start-up said what is wrong
        }
        return state;
    }
    state.available = true;
    state.fromCorrections = learner->Settings().LearnFromCorrections;
    try {
        state.totals = TokenStore::Reader(learner->Store()).Totals();
    } catch (const std::exception& e) {
        // A store that opened but cannot be totalled stays available with an error, which makes
        // Acts() false.
        state.error = e.what();
    }
    return state;
}

// Matches the increment in Run; Idle() is true once every completion has come back.
void EngineHost::onWorkDone() { --pending_; }

void EngineHost::runSafely(const std::function<void()>& work)
{
    try {
        work();
    } catch (const OperationStopped&) {
        // the program is ending
    } catch (const std::exception& e) {
        // Shown through the relay, so the error reaches the window-side observer as a queued call.
        relay_->ShowError("The operation could not be completed.", "Brimwell", e.what());
    } catch (...) {
        relay_->ShowError("The operation could not be completed.", "Brimwell", "an unknown failure");
    }
}

void EngineHost::Post(std::function<void(Engine&)> work)
{
    // Run with no done call; the true result only marks the work as finished.
    Run<bool>(
        [work = std::move(work)](Engine& e) {
            work(e);
            return true;
        },
        {});
}

std::string EngineHost::Start(Operation op, std::function<void(Engine&, Engine::Ticket)> work,
                              std::function<void()> done)
{
    std::string why;
    // The ticket sits in a shared pointer so the lambda can be copied as std::function needs,
    // while the ticket itself is moved into the work once.
    auto ticket = std::make_shared<Engine::Ticket>(engine_->Gate().Enter(op, &why));
    if (!*ticket) {
        // A refusal goes to the observer directly, on the calling thread, and nothing is queued.
        windowSide_.OperationRefused(why);
        return why;
    }
    Run<bool>(
        [work = std::move(work), ticket](Engine& e) {
            work(e, std::move(*ticket));
            return true;
        },
        [done = std::move(done)](bool) {
            // done runs only when the work returned, because Run skips it when the work threw.
            if (done)
                done();
        });
    return {};
}

}  // namespace brimwell::ui
