#pragma once

#include "common/DataDirLock.h"

#include <filesystem>
#include <optional>

namespace brimwell::ui {

// Keeps a second copy of the program away from the same data folder: the
// folder's lock (DataDirLock), which also keeps out the command-line tool's
// commands that write, held until the object goes.
class InstanceLock {
public:
    explicit InstanceLock(const std::filesystem::path& dataDir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the folder (or the lock file cannot
    // be opened, which is said on stderr).
    bool Acquired() const { return lock_.has_value(); }

private:
    std::optional<DataDirLock> lock_;
};

}  // namespace brimwell::ui
