#pragma once

#include "Options.h"
#include "junk/JunkLists.h"
#include "settings/Settings.h"

#include <filesystem>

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

// Prints a file error as "Error reading configuration data. (detail)".
void PrintFileError(const std::exception& e);

}  // namespace brimwell::cli
