#pragma once

#include "junk/JunkLists.h"
#include "settings/Settings.h"
#include "store/MailMessages.h"

#include <filesystem>
#include <string>

class QWidget;

namespace brimwell {
class Engine;
class Learner;
}

namespace brimwell::ui {

// What the configuration dialog edits: the run's live settings and lists,
// and the files behind them. The only place the dialogs reach the engine.
class ConfigStore {
public:
    explicit ConfigStore(Engine& engine) : engine_(engine) {}

    const Configuration& Config() const;
    const JunkLists& Lists() const;
    const TvxMailMessages& Index() const;
    std::filesystem::path Mailbox() const;
    std::string CAFile() const;

    // The dialog's result becomes the run's: every setting but the
    // statistics (which follow the checks meanwhile), the filters, the
    // accounts with the SMTP settings, and the lists. Then brimwell.dat and
    // the four list files are written; a failure is shown in a "File Error"
    // box and the rest is still written. Returns whether all were.
    bool Apply(const Configuration& edited, const JunkLists& lists, QWidget* parent);
    // The learning stage of the run; nothing when its store could not be
    // opened.
    Learner* LearningStage() const;
    // "Learn from my corrections", kept in the engine's own settings file.
    bool LearnFromCorrections() const;
    // Writes the setting when it changed; a failure is shown in a "File
    // Error" box. Returns whether it is stored.
    bool SetLearnFromCorrections(bool on, QWidget* parent);
    // "Reset Junk Mail Stats": at once, before any Apply.
    void ResetStatistics();
    // The settings and lists as at start-up, dropping what was not applied;
    // the engine shows what fails.
    void Reload();

private:
    Engine& engine_;
};

// The box of every file failure: the program's words, then where and why.
void ShowFileError(QWidget* parent, const std::string& text, const std::string& detail);

}  // namespace brimwell::ui
