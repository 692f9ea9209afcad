#pragma once

#include "check/Engine.h"
#include "junk/JunkLists.h"
#include "settings/Settings.h"
#include "store/MailMessages.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QString;
class QWidget;

namespace brimwell::ui {

class EngineHost;

// What the configuration dialog edits: the run's live settings and lists,
// and the files behind them. The only place the dialogs reach the engine;
// what it reads are the copies the engine's host keeps, and what it changes
// reaches the engine's thread in the order given.
class ConfigStore {
public:
    explicit ConfigStore(EngineHost& engine) : engine_(engine) {}

    const Configuration& Config() const;
    const JunkLists& Lists() const;
    // The index as of the last LoadIndex (empty before), for the junk
    // level's preview.
    const TvxMailMessages& Index() const;
    // Asks for a fresh copy of the index; `loaded` runs once it is there.
    void LoadIndex(std::function<void()> loaded);
    std::filesystem::path Mailbox() const;
    std::string CAFile() const;

    // The dialog's result becomes the run's: every setting but the
    // statistics (which follow the checks meanwhile), the filters, the
    // accounts with the SMTP settings, and the lists. Then brimwell.dat and
    // the four list files are written. `done` runs once that is over; a
    // failure to write brimwell.dat is shown in a "File Error" box over
    // `parent`, a list's by the engine, and the rest is still written.
    void Apply(const Configuration& edited, const JunkLists& lists, QWidget* parent, std::function<void()> done);
    // "Learn from my corrections", kept in the engine's own settings file.
    bool LearnFromCorrections() const;
    // Writes the setting when it changed; a failure is shown in a "File
    // Error" box over `parent`.
    void SetLearnFromCorrections(bool on, QWidget* parent);
    // The sign-in with an OAuth 2.0 provider, on the engine's thread while
    // the user answers in the browser; `done` gets what it came to on the
    // window thread (a refusal by the gate as a failure). StopSignIn gives
    // it up.
    void SignIn(const OAuthSettings& settings, const std::string& user, std::function<void(SignInResult)> done);
    void StopSignIn();
    // Where passwords and sign-ins are kept in this run, in a sentence.
    QString SecretStoreText() const;
    // "Reset Junk Mail Stats": at once, before any Apply.
    void ResetStatistics();
    // The settings and lists as at start-up, dropping what was not applied;
    // the engine shows what fails.
    void Reload();

private:
    EngineHost& engine_;
    // The sign-in under way's own stop: a Stop pressed before the engine's
    // thread reached it still counts.
    std::shared_ptr<std::atomic<bool>> signInCancel_;
    std::shared_ptr<const TvxMailMessages> index_ = std::make_shared<const TvxMailMessages>();
};

// The box of every file failure: the program's words, then where and why.
void ShowFileError(QWidget* parent, const std::string& text, const std::string& detail);

}  // namespace brimwell::ui
