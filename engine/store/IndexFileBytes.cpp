#include "store/IndexFileBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace brimwell {

std::shared_ptr<const IndexFileBytes> IndexFileBytes::Map(int fd, std::size_t size, const std::string& name)
{
    std::shared_ptr<IndexFileBytes> file(new IndexFileBytes);
    file->name_ = name;
    if (size == 0)
        return file;  // nothing to map (mmap refuses a length of 0)
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at != MAP_FAILED) {
        file->data_ = static_cast<const char*>(at);
        file->size_ = size;
        file->mapped_ = true;
        file->fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (file->fd_ < 0)
            throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
        return file;
    }
    // Some file systems cannot map files: read the bytes once, into memory
    // that is not cleared first (every byte of it is read over).
    file->read_.reset(new char[size]);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, file->read_.get() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
        if (n == 0)
            break;  // the file is shorter now: the bytes read are what it holds
        done += static_cast<std::size_t>(n);
    }
    file->data_ = file->read_.get();
    file->size_ = done;
    return file;
}

std::shared_ptr<const IndexFileBytes> IndexFileBytes::Hold(std::string bytes)
{
    std::shared_ptr<IndexFileBytes> file(new IndexFileBytes);
    file->held_ = std::move(bytes);
    file->data_ = file->held_.data();
    file->size_ = file->held_.size();
    return file;
}

IndexFileBytes::~IndexFileBytes()
{
    if (mapped_)
        ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace brimwell
