/*
 * Runs the start-up loads in a fixed order: settings, the sign-in file, the keyring's secrets,
 * then the lists. Each file failure is caught and reported so the later loads still run.
 */
#include "check/StartUp.h"

#include "secrets/KeptSecrets.h"
#include "settings/SignInFile.h"

namespace brimwell {

bool LoadStartUpData(const std::filesystem::path& dir, Configuration& config, JunkLists& lists,
                     const FileErrorReporter& report, SecretStore* keyring, std::vector<std::string>* keyringProblems)
{
    bool loaded = true;
    LoadSettings(dir, config, lists, [&](const FileError& e) {
        loaded = false;
        report(e);
    });
    try {
        ReadSignInFile(dir, config);
    } catch (const FileError& e) {
        loaded = false;
        report(e);
    }
    std::vector<std::string> problems;
    // Keyring problems never clear `loaded`; they reach only the caller's vector, or are dropped
    // when none is given.
    LoadKeptSecrets(config, keyring, problems);
    if (keyringProblems)
        *keyringProblems = std::move(problems);
    try {
        LoadLists(dir, lists);
    } catch (const std::exception& e) {
        loaded = false;
        report(FileError(kReadListsError, e.what()));
    }
    return loaded;
}

}  // namespace brimwell
