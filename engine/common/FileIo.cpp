/*
 * Gives the data files low-level access: opening only regular files, reading a whole file, and
 * replacing a file through a temporary sibling. AtomicFileWriter owns the temporary file's name
 * and descriptor from construction until commit() renames it over the target. Its destructor
 * removes the temporary file whenever the descriptor is still open. WriteFileAtomically is the
 * one-shot form of that writer.
 */
#include "common/FileIo.h"

#include <algorithm>

#include "common/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell {
namespace {

std::runtime_error systemError(const std::string& action, const std::filesystem::path& path,
                               int err)
{
    return std::runtime_error("cannot " + action + " " + path.string() + ": "
                              + std::strerror(err));
}

void writeAll(int fd, std::string_view data, const std::filesystem::path& path)
{
    // write may take fewer bytes than asked, so the loop drops what was written and retries, also
    // after EINTR.
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("write", path, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

int OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode)
{
    // O_NONBLOCK so that opening a FIFO cannot wait for a writer; it has no
    // effect on the regular files this lets through.
    UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (fd.get() < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // release() hands the descriptor to the caller, who must close it; on the error paths UniqueFd
    // closes it.
    return fd.release();
}

std::string OpenErrorText(int err)
{
    return err == EINVAL ? "it is not a regular file" : std::strerror(err);
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    UniqueFd fd(OpenRegularFile(path, O_RDONLY));
    if (fd.get() < 0)
        throw std::runtime_error("cannot open " + path.string() + ": " + OpenErrorText(errno));
    // Straight into the result: the size fstat gives first, then more room
    // for whatever the file grew by meanwhile. Large files (a year's index)
    // then cost one copy out of the page cache.
    std::string data;
    struct stat st {};
    std::size_t room = 1 << 16;
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0)
        room = static_cast<std::size_t>(st.st_size) + 1;  // + 1 sees the end without another round
    std::size_t filled = 0;
    for (;;) {
        // The buffer grows only when full: for a 1000-byte file room is 1001, the first read fills
        // 1000, and the next returns 0 with no resize. Without a size from fstat it starts at 64
        // KiB and doubles.
        if (data.size() - filled < 1)
            data.resize(std::max(room, data.size() * 2));
        ssize_t n = ::read(fd.get(), data.data() + filled, data.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("read", path, errno);
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    data.resize(filled);
    return data;
}

void SyncDirectory(const std::filesystem::path& dir)
{
    // parent_path() of a bare file name is empty, so for "brimwell.ini" the current directory is
    // synced.
    const UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        (void)::fsync(fd.get());  // some file systems cannot sync folders
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path, mode_t mode)
    : path_(path), temp_(path.string() + ".XXXXXX")
{
    // mkostemp replaces the trailing XXXXXX in temp_'s own buffer, so temp_ names the created file
    // afterwards; sitting in the target's folder keeps the later rename within one file system.
    fd_.reset(::mkostemp(temp_.data(), O_CLOEXEC));
    if (!fd_)
        throw systemError("create a temporary file for", path, errno);
    if (::fchmod(fd_.get(), mode) != 0) {
        const int err = errno;
        fd_.reset();
        ::unlink(temp_.c_str());
        throw systemError("set the permissions of", temp_, err);
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    // An open descriptor here means commit() never closed it, so the unfinished temporary file is
    // removed.
    if (fd_) {
        fd_.reset();
        ::unlink(temp_.c_str());
    }
}

void AtomicFileWriter::write(std::string_view data)
{
    writeAll(fd_.get(), data, path_);
}

void AtomicFileWriter::commit()
{
    // Flushed before the rename, so the target name never points at data still only in memory.
    if (::fsync(fd_.get()) != 0)
        throw systemError("flush", path_, errno);  // the destructor closes and removes it
    if (fd_.close() != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        throw systemError("close", path_, err);
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        throw systemError("replace", path_, err);
    }
    SyncDirectory(path_.parent_path());
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode)
{
    AtomicFileWriter file(path, mode);
    file.write(data);
    file.commit();
}

}  // namespace brimwell
