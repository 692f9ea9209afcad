#pragma once

#include "Options.h"
#include "TerminalObserver.h"
#include "check/Engine.h"
#include "common/DataDirLock.h"
#include "junk/JunkLists.h"
#include "secrets/SecretStore.h"
#include "settings/Settings.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace brimwell::cli {

// What a command works on: the data folder loaded as the desktop program
// loads it at start-up (settings or the legacy import, then the lists).
struct Context {
    std::filesystem::path dataDir;
    std::optional<DataDirLock> lock;  // held by commands that write
    Configuration config;
    JunkLists lists;
    // The desktop's keyring, when one is reachable (else the files keep the
    // secrets), and why there is none.
    std::unique_ptr<SecretStore> keyring;
    std::string noKeyring;
};

// Whether a command changes the data folder. Commands that write hold the
// folder's lock from before they load until they end, so what they load is
// what they save over; commands that only read need no lock.
enum class Access { Read, Write };

// Throws CommandError when a file cannot be read, or, for Access::Write,
// when another process holds the folder's lock; the error is printed with
// its detail. The secrets kept in the keyring are loaded with the rest; a
// command that writes moves those brimwell.dat still holds into it.
Context LoadContext(const Options& options, Access access = Access::Read);

// Writes brimwell.dat and signin.conf, keeping the secrets in the keyring
// when there is one. Throws CommandError("") after printing the failure.
void SaveContext(Context& ctx);

// Where a secret of this run is kept, in words: "keyring", "file", or
// "keyring, not reachable now".
std::string SecretPlaceText(SecretPlace place, const SecretStore* keyring);

// The data folder named by the options, created when missing (0700), with a
// warning on standard error when other users can open it.
std::filesystem::path OpenDataDir(const Options& options);

// Takes the data folder's lock, or throws CommandError(kAlreadyRunning).
DataDirLock LockDataDir(const std::filesystem::path& dataDir);

// An engine, with the data folder's lock when it writes. The engine is
// destroyed before the lock is let go.
struct StartedEngine {
    std::optional<DataDirLock> lock;
    std::unique_ptr<Engine> engine;
    Engine* operator->() const { return engine.get(); }
    Engine& operator*() const { return *engine; }
};

// The engine over the data folder, started up as the desktop program starts
// it (settings, lists and, unless told otherwise, the archive's index), the
// secrets moved into the keyring for a command that writes.
// Throws CommandError when a file cannot be read: nothing is done on top of
// a damaged file.
StartedEngine StartEngine(const Options& options, TerminalObserver& observer, Access access,
                          bool withArchive = true);

// Prints a file error as "Error reading configuration data. (detail)".
void PrintFileError(const std::exception& e);

}  // namespace brimwell::cli
