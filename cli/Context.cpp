/*
 * Builds what each command works on: the data folder named by the options, its lock for commands
 * that write, and then either a Context of loaded settings, lists and keyring or an Engine started
 * over the folder. The lock is taken before anything is loaded, so what a command saves is what it
 * loaded. Failures from lower layers become CommandError; CommandError("") means the failure was
 * already printed.
 */
#include "Context.h"
#include "Table.h"

#include "common/DataDir.h"
#include "common/FileError.h"
#include "check/StartUp.h"
#include "secrets/KeptSecrets.h"

#include <iostream>

namespace brimwell::cli {

// Any exception prints its message; only a FileError adds its detail in parentheses.
void PrintFileError(const std::exception& e)
{
    std::cerr << "brimwell-cli: " << e.what();
    if (auto* fileError = dynamic_cast<const FileError*>(&e))
        std::cerr << " (" << fileError->detail() << ")";
    std::cerr << "\n";
}

std::filesystem::path OpenDataDir(const Options& options)
{
    const auto dir = ResolveDataDir(options.value("data-dir"));
    try {
        EnsureDataDir(dir);
    } catch (const std::exception& e) {
        // Rethrown as CommandError so the command ends with the message instead of an unrelated
        // exception type.
        throw CommandError(e.what());
    }
    if (auto warning = DataDirWarning(dir))
        std::cerr << "brimwell-cli: warning: " << *warning << "\n";
    return dir;
}

DataDirLock LockDataDir(const std::filesystem::path& dataDir)
{
    std::optional<DataDirLock> lock;
    try {
        lock = DataDirLock::TryAcquire(dataDir, kLockHolderCli);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    // An empty result, unlike a throw, means another process holds the lock.
    if (!lock)
        throw CommandError(kAlreadyRunning);
    return std::move(*lock);
}

Context LoadContext(const Options& options, Access access)
{
    Context ctx;
    ctx.dataDir = OpenDataDir(options);
    if (access == Access::Write)
        ctx.lock = LockDataDir(ctx.dataDir);
    ctx.keyring = OpenKeyring(ctx.dataDir, &ctx.noKeyring);
    std::vector<std::string> problems;
    // File errors are printed through the callback; problems collects non-fatal warnings; false
    // means loading stopped.
    if (!LoadStartUpData(
            ctx.dataDir, ctx.config, ctx.lists, [](const FileError& e) { PrintFileError(e); }, ctx.keyring.get(),
            &problems))
        throw CommandError("");
    for (const auto& p : problems)
        std::cerr << "brimwell-cli: warning: " << Shown(p) << "\n";
    // Secrets still in the files are moved at once, which only a locked write command may do.
    if (access == Access::Write && SecretsToMove(ctx.config, ctx.keyring.get()))
        SaveContext(ctx);
    return ctx;
}

void SaveContext(Context& ctx)
{
    std::vector<std::string> refused;
    try {
        SaveConfiguration(ctx.dataDir, ctx.config, ctx.keyring.get(), &refused);
        for (const auto& r : refused)
            std::cerr << "brimwell-cli: warning: " << Shown(r) << "\n";
    } catch (const FileError& e) {
        PrintFileError(e);
        throw CommandError("");
    }
}

std::string SecretPlaceText(SecretPlace place, const SecretStore* keyring)
{
    if (place == SecretPlace::Keyring)
        return keyring ? "keyring" : "keyring, not reachable now";
    return "file";
}

StartedEngine StartEngine(const Options& options, TerminalObserver& observer, Access access,
                          bool withArchive)
{
    const auto dir = OpenDataDir(options);
    StartedEngine started;
    if (access == Access::Write)
        started.lock = LockDataDir(dir);
    started.engine = std::make_unique<Engine>(dir, observer);
    // withArchive picks the full start-up over settings and lists alone.
    if (!(withArchive ? started->StartUp() : started->LoadSettingsAndLists()))
        throw CommandError("");  // the observer printed what failed
    if (access == Access::Write)
        started->MoveSecretsToKeyring();
    return started;
}

}  // namespace brimwell::cli
