#pragma once

#include "Options.h"
#include "TerminalObserver.h"
#include "check/Engine.h"
#include "junk/JunkLists.h"
#include "settings/Settings.h"

#include <filesystem>
#include <memory>

namespace brimwell::cli {

// What a command works on: the data folder loaded as the desktop program
// loads it at start-up (settings or the legacy import, then the lists).
struct Context {
    std::filesystem::path dataDir;
    Configuration config;
    JunkLists lists;
};

// Throws CommandError when a file cannot be read; the error is printed with
// its detail.
Context LoadContext(const Options& options);

// The engine over the data folder, started up as the desktop program starts
// it (settings, lists and, unless told otherwise, the archive's index).
// Throws CommandError when a file cannot be read: nothing is done on top of
// a damaged file.
std::unique_ptr<Engine> StartEngine(const Options& options, TerminalObserver& observer, bool withArchive = true);

// Prints a file error as "Error reading configuration data. (detail)".
void PrintFileError(const std::exception& e);

}  // namespace brimwell::cli
