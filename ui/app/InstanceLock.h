#pragma once

#include <filesystem>

namespace brimwell::ui {

// Keeps a second copy of the program away from the same data folder: an
// exclusive lock on a file in it, held until the object goes. The lock ends
// with the process, so a crash leaves nothing to clean up.
class InstanceLock {
public:
    explicit InstanceLock(const std::filesystem::path& dataDir);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the folder (or the lock file cannot
    // be opened, which is said on stderr).
    bool Acquired() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace brimwell::ui
