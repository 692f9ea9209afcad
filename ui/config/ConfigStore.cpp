#include "config/ConfigStore.h"

#include "app/ScreenText.h"
#include "check/Engine.h"
#include "common/FileError.h"
#include "learn/LearnSettings.h"
#include "settings/SettingsFile.h"

#include <QMessageBox>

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
    return engine_.index();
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
    engine_.ResetStatistics();
}

bool ConfigStore::Apply(const Configuration& edited, const JunkLists& lists, QWidget* parent)
{
    engine_.ApplyConfiguration(edited);
    bool saved = true;
    // Each list is written with the others; a failure is shown by the engine.
    for (ListKind kind : kAllListKinds)
        saved = engine_.SetList(kind, lists.Of(kind)) && saved;
    try {
        WriteSettingsFile(engine_.DataDir() / kSettingsFileName, engine_.config());
    } catch (const FileError& e) {
        ShowFileError(parent, e.what(), e.detail());
        saved = false;
    }
    return saved;
}

Learner* ConfigStore::LearningStage() const
{
    return engine_.learner();
}

bool ConfigStore::LearnFromCorrections() const
{
    if (Learner* learner = engine_.learner())
        return learner->Settings().LearnFromCorrections;
    try {
        return ReadLearnSettings(engine_.DataDir()).LearnFromCorrections;
    } catch (const std::exception&) {
        return LearnSettings{}.LearnFromCorrections;  // start-up already said what is wrong
    }
}

bool ConfigStore::SetLearnFromCorrections(bool on, QWidget* parent)
{
    if (on == LearnFromCorrections())
        return true;
    try {
        Learner* learner = engine_.learner();
        LearnSettings settings = learner ? learner->Settings() : ReadLearnSettings(engine_.DataDir());
        settings.LearnFromCorrections = on;
        WriteLearnSettings(engine_.DataDir(), settings);
        if (learner)
            learner->Settings() = settings;
        return true;
    } catch (const std::exception& e) {
        ShowFileError(parent, e.what(), {});
        return false;
    }
}

void ConfigStore::Reload()
{
    engine_.LoadSettingsAndLists();
}

}  // namespace brimwell::ui
