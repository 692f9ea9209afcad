#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brimwell {

inline constexpr const char* kLockFileName = "brimwell.lock";
// What a command that writes says when another process holds the lock.
inline constexpr const char* kAlreadyRunning = "Brimwell is already running on this data directory.";
// What a second desktop program says before it exits (with success).
inline constexpr const char* kAlreadyOpen = "Brimwell is already open.";
// Who holds a folder's lock, as the holder writes it into the lock file.
inline constexpr const char* kLockHolderDesktop = "brimwell";
inline constexpr const char* kLockHolderCli = "brimwell-cli";

// The one lock on a data folder: an flock on brimwell.lock inside it. The
// desktop program holds it for its whole run (its single-instance lock) and
// every command-line command that writes holds it while it works, so two
// processes never write the archive or the settings at once. The kernel
// drops the lock when the process ends, however it ends, so a crash never
// leaves a stale lock behind.
class DataDirLock {
public:
    // Takes the lock, or returns nothing when another process (or another
    // holder in this one) has it. Throws std::runtime_error, naming the file
    // and the reason, when the lock file cannot be opened at all. Once it
    // holds the lock it removes the temporary files a killed writer left.
    // The holder's name (kLockHolderDesktop, kLockHolderCli) and its process
    // id go into the lock file, for Holder() to read.
    static std::optional<DataDirLock> TryAcquire(const std::filesystem::path& dataDir,
                                                 std::string_view holder = {});
    // The name of the program that holds the folder's lock, as it wrote it;
    // empty when nobody said (a holder of an older version) or the file
    // cannot be read. Meant for the one kept out: the holder may go at any
    // moment.
    static std::string Holder(const std::filesystem::path& dataDir);

    DataDirLock(DataDirLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_;
};

// Removes the temporary files of atomic replacements ("brimwell.dat.XXXXXX",
// "mailbox/mailbox.idx.XXXXXX", ...) from the data folder. Only the holder of
// the lock may call it: a temporary file present then belongs to no writer.
void RemoveLeftoverTempFiles(const std::filesystem::path& dataDir);

}  // namespace brimwell
