#include "config/ConfigStore.h"

#include "check/Engine.h"
#include "common/FileError.h"
#include "config/QtText.h"
#include "settings/LoadSettings.h"
#include "settings/SettingsFile.h"

#include <QMessageBox>

namespace brimwell::ui {

const Configuration& ConfigStore::Config() const
{
    return engine_.config;
}

const JunkLists& ConfigStore::Lists() const
{
    return engine_.lists;
}

const TvxMailMessages& ConfigStore::Index() const
{
    return engine_.index;
}

std::filesystem::path ConfigStore::Mailbox() const
{
    return engine_.Archive().mailbox;
}

std::string ConfigStore::CAFile() const
{
    return engine_.CAFile;
}

void ShowFileError(QWidget* parent, const std::string& text, const std::string& detail)
{
    QMessageBox::critical(parent, QString::fromLatin1(kFileErrorCaption),
                          ToQ(text) + (detail.empty() ? QString() : QStringLiteral("\n\n") + ToQ(detail)));
}

void ConfigStore::ResetStatistics()
{
    engine_.config.settings.GoodTotal = 0;
    engine_.config.settings.JunkTotal = 0;
}

bool ConfigStore::Apply(const Configuration& edited, const JunkLists& lists, QWidget* parent)
{
    Settings settings = edited.settings;
    settings.GoodTotal = engine_.config.settings.GoodTotal;
    settings.JunkTotal = engine_.config.settings.JunkTotal;
    engine_.config = edited;
    engine_.config.settings = settings;
    engine_.lists = lists;
    bool saved = true;
    try {
        WriteSettingsFile(engine_.DataDir() / kSettingsFileName, engine_.config);
    } catch (const FileError& e) {
        ShowFileError(parent, e.what(), e.detail());
        saved = false;
    }
    try {
        SaveLists(engine_.DataDir(), engine_.lists);
    } catch (const std::exception& e) {
        ShowFileError(parent, "Error saving the junk lists.", e.what());
        saved = false;
    }
    return saved;
}

void ConfigStore::Reload(QWidget* parent)
{
    LoadSettings(engine_.DataDir(), engine_.config, engine_.lists,
                 [&](const FileError& e) { ShowFileError(parent, e.what(), e.detail()); });
    try {
        LoadLists(engine_.DataDir(), engine_.lists);
    } catch (const std::exception& e) {
        ShowFileError(parent, "Error reading the junk lists.", e.what());
    }
}

}  // namespace brimwell::ui
