#include "Context.h"

#include "common/DataDir.h"
#include "common/FileError.h"
#include "settings/LoadSettings.h"

#include <iostream>

namespace brimwell::cli {

void PrintFileError(const std::exception& e)
{
    std::cerr << "brimwell-cli: " << e.what();
    if (auto* fileError = dynamic_cast<const FileError*>(&e))
        std::cerr << " (" << fileError->detail() << ")";
    std::cerr << "\n";
}

Context LoadContext(const Options& options)
{
    Context ctx;
    ctx.dataDir = ResolveDataDir(options.value("data-dir"));
    try {
        EnsureDataDir(ctx.dataDir);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    bool failed = false;
    LoadSettings(ctx.dataDir, ctx.config, ctx.lists, [&](const FileError& e) {
        PrintFileError(e);
        failed = true;
    });
    if (failed)
        throw CommandError("");
    try {
        LoadLists(ctx.dataDir, ctx.lists);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    return ctx;
}

}  // namespace brimwell::cli
