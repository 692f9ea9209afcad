#include "Context.h"

#include "common/DataDir.h"
#include "common/FileError.h"
#include "check/StartUp.h"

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
    if (!LoadStartUpData(ctx.dataDir, ctx.config, ctx.lists, [](const FileError& e) { PrintFileError(e); }))
        throw CommandError("");
    return ctx;
}

std::unique_ptr<Engine> StartEngine(const Options& options, TerminalObserver& observer, bool withArchive)
{
    const auto dir = ResolveDataDir(options.value("data-dir"));
    try {
        EnsureDataDir(dir);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    auto engine = std::make_unique<Engine>(dir, observer);
    if (!(withArchive ? engine->StartUp() : engine->LoadSettingsAndLists()))
        throw CommandError("");  // the observer printed what failed
    return engine;
}

}  // namespace brimwell::cli
