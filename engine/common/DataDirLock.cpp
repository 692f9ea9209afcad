#include "common/DataDirLock.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace brimwell {
namespace {

// The files written through a temporary file renamed over them.
constexpr std::array<std::string_view, 11> kReplacedFiles = {
    "brimwell.dat",    "brimwell.ini",  "contacts.dat", "whitelist.dat",   "domainlist.dat",           "keywordlist.dat",
    "blacklist.dat",   "mailbox.idx",   "mailbox.bbb",  "mailbox.idx.new", "accepted-certificates.txt",
};

// mkstemp's six characters are letters and digits. A name of six lower-case
// letters ("brimwell.dat.backup") is far more likely the user's own copy
// than a temporary file, so it is left alone.
bool isTempSuffix(std::string_view s)
{
    if (s.size() != 6)
        return false;
    bool lowerOnly = true;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
        lowerOnly = lowerOnly && std::islower(static_cast<unsigned char>(c));
    }
    return !lowerOnly;
}

bool isLeftoverTemp(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || !isTempSuffix(std::string_view(name).substr(dot + 1)))
        return false;
    const std::string_view stem = std::string_view(name).substr(0, dot);
    return std::find(kReplacedFiles.begin(), kReplacedFiles.end(), stem) != kReplacedFiles.end();
}

}  // namespace

void RemoveLeftoverTempFiles(const std::filesystem::path& dataDir)
{
    for (const auto& folder : {dataDir, dataDir / "mailbox"}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::error_code ignored;
            if (entry.is_regular_file(ignored) && isLeftoverTemp(entry.path().filename().string()))
                std::filesystem::remove(entry.path(), ignored);
        }
    }
}

std::optional<DataDirLock> DataDirLock::TryAcquire(const std::filesystem::path& dataDir, std::string_view holder)
{
    const auto path = dataDir / kLockFileName;
    // O_NOFOLLOW: a link planted in the folder cannot make us create or lock
    // a file elsewhere.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open the lock file " + path.string() + ": "
                                 + std::strerror(errno));
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return std::nullopt;
        throw std::runtime_error("cannot lock " + path.string() + ": " + std::strerror(err));
    }
    DataDirLock lock(fd);
    // Says who holds the folder; the lock stands whether or not this works.
    const std::string said = std::string(holder) + " " + std::to_string(::getpid()) + "\n";
    if (!holder.empty() && ::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, said.data(), said.size(), 0);
    RemoveLeftoverTempFiles(dataDir);
    return lock;
}

std::string DataDirLock::Holder(const std::filesystem::path& dataDir)
{
    const int fd = ::open((dataDir / kLockFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    char buf[128];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    ::close(fd);
    if (n <= 0)
        return {};
    const std::string text(buf, static_cast<std::size_t>(n));
    return text.substr(0, text.find_first_of(" \n"));
}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

DataDirLock::~DataDirLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // closing the only descriptor releases the flock
}

}  // namespace brimwell
