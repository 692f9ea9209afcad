#include "app/InstanceLock.h"

#include <cstdio>

namespace brimwell::ui {

InstanceLock::InstanceLock(const std::filesystem::path& dataDir)
{
    try {
        lock_ = DataDirLock::TryAcquire(dataDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brimwell: %s\n", e.what());
    }
}

InstanceLock::~InstanceLock() = default;

}  // namespace brimwell::ui
