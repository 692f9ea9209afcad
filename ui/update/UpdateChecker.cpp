#include "update/UpdateChecker.h"

#include "app/ScreenText.h"
#include "brimwell/Version.h"
#include "update/Launch.h"
#include "update/TfmLogin.h"
#include "update/TfmWizard.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>

namespace brimwell::ui {
namespace {

// The component's start-up check waits this long after start, so the main
// window is up first.
constexpr int kAutoCheckDelayMs = 2000;

QString Text(const std::string& s)
{
    return ToScreen(s);
}

void StartInOwnSession(const std::vector<std::string>& command)
{
    const LaunchResult r = LaunchProgram(command, false);
    if (!r.Started)
        std::fprintf(stderr, "brimwell: cannot start the updater %s: %s\n", command.front().c_str(), r.Error.c_str());
}

}  // namespace

// The component's observer. Its calls come from the check's thread; each is
// carried out on the window thread (queued to the checker, so nothing runs
// once the checker is gone). A question blocks the check's thread until the
// user answered it; the window thread only opens it and goes on.
class UpdateChecker::Bridge : public CorvaneObserver {
public:
    explicit Bridge(UpdateChecker& checker) : checker_(checker) {}

    // Window thread: a check starts from `origin`, the window its questions
    // belong to while the progress window is hidden.
    void Begin(QWidget* origin)
    {
        origin_ = origin;
        cancelPressed_ = false;
    }
    void PressCancel() { cancelPressed_ = true; }
    // Window thread: the program ends. The open question and every later
    // one are declined, and the transfer stops at its next poll, so the
    // check's thread ends without the window thread's help.
    void End()
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        if (decline_)
            decline_();
    }

    void ShowMessage(const std::string& text, const std::string& caption, Icon icon) override
    {
        const auto kind = icon == Icon::Error     ? QMessageBox::Critical
                          : icon == Icon::Warning ? QMessageBox::Warning
                                                  : QMessageBox::Information;
        // Waits like a question: what follows (another box, the end of the
        // check) comes after the user read it.
        waitFor<bool>(false, [this, text, caption, kind](const std::function<void(bool)>& reply) {
            auto* box = new QMessageBox(kind, Text(caption), Text(text), QMessageBox::Ok, questionParent());
            openBox(box, [reply](QMessageBox*) { reply(true); }, [reply] { reply(false); });
        });
    }

    bool Ask(const std::string& text, const std::string& caption, Buttons buttons) override
    {
        const bool yesNo = buttons == Buttons::YesNo;
        return waitFor<bool>(false, [this, text, caption, yesNo](const std::function<void(bool)>& reply) {
            auto* box = new QMessageBox(yesNo ? QMessageBox::Question : QMessageBox::Information, Text(caption),
                                        Text(text),
                                        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel,
                                        questionParent());
            openBox(
                box,
                [reply](QMessageBox* answered) {
                    const auto button = answered->standardButton(answered->clickedButton());
                    reply(button == QMessageBox::Yes || button == QMessageBox::Ok);
                },
                [reply] { reply(false); });
        });
    }

    std::optional<Credentials> AskLogin(bool proxy, const std::string& host) override
    {
        using Answer = std::optional<Credentials>;
        return waitFor<Answer>(std::nullopt, [this, proxy, host](const std::function<void(Answer)>& reply) {
            auto* login = new TfmLogin(questionParent());
            login->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(login, &TfmLogin::Answered, [reply](const Answer& answer) { reply(answer); });
            QObject::connect(login, &QObject::destroyed, [reply] { reply(std::nullopt); });
            login->Open(proxy, Text(host));
        });
    }

    bool OpenUrl(const std::string& url) override
    {
        return waitFor<bool>(false, [url](const std::function<void(bool)>& reply) {
            reply(QDesktopServices::openUrl(QUrl(Text(url))));
        });
    }

    void Beep() override
    {
        post([] { QApplication::beep(); });
    }

    void ShowProgress(bool visible, bool cancellable) override
    {
        cancelPressed_ = false;  // a press before the window showed cancels nothing
        post([this, visible, cancellable] {
            if (checker_.wizard_)
                checker_.wizard_->ShowProgress(visible, cancellable);
        });
    }

    void ProgressText(const std::string& status, const std::string& file, const std::string& source) override
    {
        post([this, status, file, source] {
            if (checker_.wizard_)
                checker_.wizard_->ProgressText(status, file, source);
        });
    }

    void ProgressBar(std::int64_t done, std::int64_t expected, const std::string& counter,
                     const std::string& elapsed) override
    {
        post([this, done, expected, counter, elapsed] {
            if (checker_.wizard_)
                checker_.wizard_->ProgressBar(done, expected, counter, elapsed);
        });
    }

    CancelRequest Cancelled() override
    {
        if (ending_)
            return CancelRequest::Now;
        return cancelPressed_.exchange(false) ? CancelRequest::Asked : CancelRequest::None;
    }

    void Quit(const std::vector<std::string>& updater) override
    {
        if (ending_)
            return;  // the program ends without the update: nobody is left to agree to it
        post([this, updater] {
            if (checker_.closed_)
                return;
            checker_.handOver_ = updater;
            emit checker_.HandOverRequested();
        });
    }

private:
    template <typename F>
    void post(F f)
    {
        QMetaObject::invokeMethod(&checker_, std::move(f), Qt::QueuedConnection);
    }

    // Has `show` put a question on the window thread and waits for the
    // answer it hands to its reply. Once the program ends the answer is
    // `declined`, whether the question was open or not yet asked.
    template <typename T>
    T waitFor(T declined, std::function<void(const std::function<void(T)>&)> show)
    {
        auto promise = std::make_shared<std::promise<T>>();
        auto given = std::make_shared<std::atomic<bool>>(false);
        const std::function<void(T)> reply = [promise, given](T answer) {
            if (!given->exchange(true))
                promise->set_value(std::move(answer));
        };
        std::future<T> answer = promise->get_future();
        {
            std::lock_guard lock(mutex_);
            if (ending_)
                return declined;
            decline_ = [reply, declined] { reply(declined); };
        }
        post([show = std::move(show), reply] { show(reply); });
        T value = answer.get();
        std::lock_guard lock(mutex_);
        decline_ = nullptr;
        return value;
    }

    // Opens a box modal to its own window only; `answered` runs when the user
    // closed it, `gone` when it went without an answer (its window closed).
    static void openBox(QMessageBox* box, std::function<void(QMessageBox*)> answered, std::function<void()> gone)
    {
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QDialog::finished, box, [box, answered] { answered(box); });
        QObject::connect(box, &QObject::destroyed, std::move(gone));
        box->open();
    }

    // Questions show over the progress window while it shows, else over the
    // window the check was started from.
    QWidget* questionParent() const
    {
        if (checker_.wizard_ && checker_.wizard_->isVisible())
            return checker_.wizard_;
        if (origin_)
            return origin_;
        return qobject_cast<QWidget*>(checker_.parent());
    }

    UpdateChecker& checker_;
    QPointer<QWidget> origin_;
    std::atomic<bool> cancelPressed_ = false;
    std::atomic<bool> ending_ = false;
    std::mutex mutex_;
    std::function<void()> decline_;  // answers the open question as declined
};

UpdateChecker::UpdateChecker(const std::filesystem::path& dataDir, QWidget* parent)
    : QObject(parent), bridge_(std::make_unique<Bridge>(*this)), updaterStart_(StartInOwnSession)
{
    UpdateOptions options = UpdateOptionsFor(dataDir, QCoreApplication::applicationDirPath().toStdString());
    // The updater waits for this very program, whatever its file is called.
    options.ProgramPath = QCoreApplication::applicationFilePath().toStdString();
    corvane_ = std::make_unique<TvxCorvane>(*bridge_, std::move(options));
}

UpdateChecker::~UpdateChecker()
{
    stopRun();
    delete wizard_;
}

TfmWizard* UpdateChecker::Wizard() const
{
    return wizard_;
}

void UpdateChecker::StartUp(bool checkUpdates)
{
    corvane_->Start();
    // Without an update source the silent check would say nothing and call
    // nobody: nothing to schedule.
    if (checkUpdates && !corvane_->Options().URLPath.empty())
        QTimer::singleShot(kAutoCheckDelayMs, this, [this] { Run(false); });
}

void UpdateChecker::Run(bool reportNoUpdate)
{
    if (closed_)
        return;
    if (Running()) {
        if (wizard_ && wizard_->isVisible()) {
            wizard_->raise();
            wizard_->activateWindow();
        }
        return;
    }
    // The progress window belongs to the window the check was started from:
    // a modal one (the configuration dialog) would otherwise block its
    // Cancel.
    QWidget* origin = QApplication::activeModalWidget();
    if (!origin)
        origin = qobject_cast<QWidget*>(parent());
    wizard_ = new TfmWizard(origin);
    connect(wizard_, &TfmWizard::CancelPressed, this, [this] { bridge_->PressCancel(); });
    bridge_->Begin(origin);
    worker_ = std::thread([this, reportNoUpdate] {
        if (const auto offer = corvane_->Check(reportNoUpdate); offer && offer->Newer)
            corvane_->Install(offer->Server);
        QMetaObject::invokeMethod(this, &UpdateChecker::finishRun, Qt::QueuedConnection);
    });
}

void UpdateChecker::finishRun()
{
    if (worker_.joinable())
        worker_.join();  // it has posted this as its last act
    if (wizard_)
        wizard_->deleteLater();
    emit Finished();
}

void UpdateChecker::stopRun()
{
    bridge_->End();
    if (worker_.joinable())
        worker_.join();
}

void UpdateChecker::ProgramClosed()
{
    closed_ = true;
    stopRun();
    if (!handOver_.empty())
        updaterStart_(std::exchange(handOver_, {}));
}

}  // namespace brimwell::ui
