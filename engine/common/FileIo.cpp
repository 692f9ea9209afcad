#include "common/FileIo.h"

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

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

void writeAll(int fd, std::string_view data, const std::filesystem::path& path)
{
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

std::string ReadFileBytes(const std::filesystem::path& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw systemError("open", path, errno);
    std::string data;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0)
        data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("read", path, errno);
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

void SyncDirectory(const std::filesystem::path& dir)
{
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode)
{
    std::string temp = path.string() + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        throw systemError("create a temporary file for", path, errno);
    try {
        if (::fchmod(fd.get(), mode) != 0)
            throw systemError("set the permissions of", temp, errno);
        writeAll(fd.get(), data, path);
        if (::fsync(fd.get()) != 0)
            throw systemError("flush", path, errno);
        if (::close(fd.release()) != 0)
            throw systemError("close", path, errno);
        if (::rename(temp.c_str(), path.c_str()) != 0)
            throw systemError("replace", path, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    SyncDirectory(path.parent_path());
}

}  // namespace brimwell
