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

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& path, mode_t mode)
    : path_(path), temp_(path.string() + ".XXXXXX")
{
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw systemError("create a temporary file for", path, errno);
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        ::close(fd_);
        ::unlink(temp_.c_str());
        fd_ = -1;
        throw systemError("set the permissions of", temp_, err);
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
}

void AtomicFileWriter::write(std::string_view data)
{
    writeAll(fd_, data, path_);
}

void AtomicFileWriter::commit()
{
    if (::fsync(fd_) != 0)
        throw systemError("flush", path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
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
