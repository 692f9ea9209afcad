/*
 * Connects the configuration dialog to the engine through its host. Reads come straight from the
 * host's kept copies. Changes go to the engine's thread as jobs: Post sends work that returns
 * nothing, and Run sends work whose result goes to a second callback, which shows any "File Error"
 * box. The only state held here is the last index copy and the stop flag of the latest sign-in,
 * each in a shared pointer.
 */
#include "config/ConfigStore.h"

#include "app/EngineHost.h"
#include "app/ScreenText.h"
#include "common/FileError.h"
#include "learn/LearnSettings.h"
#include "settings/SettingsFile.h"

#include <QString>

#include <QMessageBox>
#include <QPointer>

namespace brimwell::ui {

const Configuration& ConfigStore::Config() const
{
    return engine_.config();
}

const JunkLists& ConfigStore::Lists() const
{
    return engine_.lists();
}

const TvxMailMessages& ConfigStore::Index() const
{
    // Never null: index_ starts as an empty index, and LoadIndex only swaps in another one made by
    // make_shared.
    return *index_;
}

void ConfigStore::LoadIndex(std::function<void()> loaded)
{
    engine_.Run<std::shared_ptr<const TvxMailMessages>>(
        [](Engine& e) { return std::make_shared<const TvxMailMessages>(e.index()); },
        [this, loaded = std::move(loaded)](std::shared_ptr<const TvxMailMessages> index) {
            index_ = std::move(index);
            if (loaded)
                loaded();
        });
}

std::filesystem::path ConfigStore::Mailbox() const
{
    return engine_.Archive().mailbox;
}

std::string ConfigStore::CAFile() const
{
    return engine_.CAFile();
}

void ShowFileError(QWidget* parent, const std::string& text, const std::string& detail)
{
    QMessageBox::critical(parent, QString::fromLatin1(kFileErrorCaption),
                          ToScreen(text) + (detail.empty() ? QString() : QStringLiteral("\n\n") + ToScreen(detail)));
}

void ConfigStore::ResetStatistics()
{
    engine_.Post([](Engine& e) { e.ResetStatistics(); });
}

namespace {

struct FileFailure {
    std::string text, detail;
};

}  // namespace

void ConfigStore::Apply(const Configuration& edited, const JunkLists& lists, QWidget* parent,
                        std::function<void()> done)
{
    // The job returns a FileFailure instead of throwing, so a failed save reaches the callback as
    // data; an empty text means brimwell.dat was written.
    engine_.Run<FileFailure>(
        [edited, lists](Engine& e) {
            // The configuration is applied before anything is saved, and only SaveConfiguration is
            // inside the try, so the run keeps the new values even when writing brimwell.dat
            // fails.
            e.ApplyConfiguration(edited);
            // Each list is written with the others; a failure is shown by the engine.
            for (ListKind kind : kAllListKinds)
                e.SetList(kind, lists.Of(kind));
            try {
                e.SaveConfiguration();  // the secrets in the keyring when there is one
            } catch (const FileError& failure) {
                return FileFailure{failure.what(), failure.detail()};
            }
            return FileFailure{};
        },
        [parent = QPointer<QWidget>(parent), done = std::move(done)](FileFailure failure) {
            if (!failure.text.empty())
                ShowFileError(parent, failure.text, failure.detail);
            // done runs whether or not the save failed, so the dialog always takes the engine's
            // configuration back.
            if (done)
                done();
        });
}

bool ConfigStore::LearnFromCorrections() const
{
    return engine_.Learning().fromCorrections;
}

void ConfigStore::SetLearnFromCorrections(bool on, QWidget* parent)
{
    // An unchanged value sends no job at all, so ticking the box off and on again writes nothing.
    if (on == LearnFromCorrections())
        return;
    engine_.Run<std::string>(
        [on](Engine& e) -> std::string {
            try {
                Learner* learner = e.learner();
                // With a learner running, its in-memory settings are the base and are replaced
                // only after the file is written, so a failed write leaves them as they were. With
                // no learner, the file itself is read, changed and written back.
                LearnSettings settings = learner ? learner->Settings() : ReadLearnSettings(e.DataDir());
                settings.LearnFromCorrections = on;
                WriteLearnSettings(e.DataDir(), settings);
                if (learner)
                    learner->Settings() = settings;
                return {};
            } catch (const std::exception& failure) {
                return failure.what();
            }
        },
        [parent = QPointer<QWidget>(parent)](std::string failure) {
            if (!failure.empty())
                ShowFileError(parent, failure, {});
        });
}

void ConfigStore::SignIn(const OAuthSettings& settings, const std::string& user,
                         std::function<void(SignInResult)> done)
{
    // The job and the finishing callback share result, so the callback sees what the job stored.
    // signInCancel_ is overwritten each time, so StopSignIn reaches only the latest sign-in.
    auto result = std::make_shared<SignInResult>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    signInCancel_ = cancel;
    const std::string refused = engine_.Start(
        Operation::SignIn,
        [settings, user, result, cancel](Engine& e, Engine::Ticket ticket) {
            *result = e.SignIn(settings, user, std::move(ticket), cancel);
        },
        [result, done] { done(*result); });
    // A non-empty string from Start is the engine's refusal. done is then called here with that
    // text as the failure, on the caller's thread.
    if (!refused.empty()) {
        SignInResult failed;
        failed.failure = refused;
        done(failed);
    }
}

void ConfigStore::StopSignIn()
{
    // This only raises the flag, and the sign-in job notices it. Before any SignIn the pointer is
    // null, and the call does nothing.
    if (signInCancel_)
        *signInCancel_ = true;
}

QString ConfigStore::SecretStoreText() const
{
    if (engine_.KeyringInUse())
        return QStringLiteral("Passwords and sign-ins are kept in the desktop's keyring.");
    return QStringLiteral("Passwords and sign-ins are kept in brimwell.dat: no keyring (")
           + ToScreen(engine_.NoKeyringReason()) + QStringLiteral(").");
}

void ConfigStore::Reload()
{
    engine_.Post([](Engine& e) { e.ReloadSettingsAndLists(); });
}

}  // namespace brimwell::ui
