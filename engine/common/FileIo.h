#pragma once

#include "common/UniqueFd.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace brimwell {

// Reads a whole file. Throws std::runtime_error naming the file and the
// system's reason, also for what is not a regular file (a FIFO would hang
// the read, a link to /dev/zero would never end).
std::string ReadFileBytes(const std::filesystem::path& path);

// Opens a data file with open(2)'s flags and mode, refusing anything that is
// not a regular file without blocking on it. Returns the descriptor, or -1
// with errno set (EINVAL for a file of another kind).
int OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0600);

// The reason OpenRegularFile gave, in words.
std::string OpenErrorText(int err);

// Replaces a file so that a crash or a full disk never leaves a half-written
// one in its place: the data goes to a temporary file in the same folder, is
// flushed to disk, and is renamed over the old file. On failure the old file is
// untouched, the temporary file is removed, and std::runtime_error names the
// file and the system's reason.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         mode_t mode = 0600);

// The same, for data written in pieces: write() as often as needed, then
// commit() puts the file in place. Destroyed without commit(), it removes the
// temporary file and leaves the old one untouched.
class AtomicFileWriter {
public:
    AtomicFileWriter(const std::filesystem::path& path, mode_t mode = 0600);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view data);
    void commit();

private:
    std::filesystem::path path_;
    std::string temp_;
    UniqueFd fd_;
};

// Flushes a folder's entries (after a rename) to disk; errors are ignored,
// since some file systems cannot sync folders.
void SyncDirectory(const std::filesystem::path& dir);

}  // namespace brimwell
