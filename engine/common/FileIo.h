#pragma once

#include "common/UniqueFd.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace brimwell {

// Reads a whole file. Throws std::runtime_error naming the file and the
// system's reason.
std::string ReadFileBytes(const std::filesystem::path& path);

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
