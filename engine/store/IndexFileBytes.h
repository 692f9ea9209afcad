#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace brimwell {

// The bytes of an index file as they were when it was opened, shared by
// the index read from them, its copies and the entries taken out of it.
//
// A file is mapped read-only instead of read: a year's index is tens of
// megabytes, and reading it means a buffer, a copy and page faults on both
// for bytes most operations never look at. Only the size known at opening
// is mapped and nothing past it is ever read. That is safe because the
// program only ever appends to an index file (past that size, and its count
// at the start, which a reader takes once at opening) or replaces it whole
// by a rename, which leaves a mapping of the old file intact. A file cut
// shorter in place under a mapping would fault on the lost pages (SIGBUS);
// the program never does that to an index file.
class IndexFileBytes {
public:
    // Maps `size` bytes of the open file `fd`, and keeps a descriptor of the
    // file for reading it (read() is cheaper than the mapping for reading it
    // all). When the file system cannot map it, reads the bytes into memory
    // instead. Throws std::runtime_error naming `name` and the reason when
    // neither works.
    static std::shared_ptr<const IndexFileBytes> Map(int fd, std::size_t size, const std::string& name);
    // Bytes already in memory (tests, a file read some other way).
    static std::shared_ptr<const IndexFileBytes> Hold(std::string bytes);

    ~IndexFileBytes();
    IndexFileBytes(const IndexFileBytes&) = delete;
    IndexFileBytes& operator=(const IndexFileBytes&) = delete;

    std::string_view bytes() const noexcept { return {data_, size_}; }
    bool mapped() const noexcept { return mapped_; }
    // A descriptor of the mapped file (-1 for bytes in memory).
    int fd() const noexcept { return fd_; }
    const std::string& name() const noexcept { return name_; }

private:
    IndexFileBytes() = default;

    const char* data_ = "";
    std::size_t size_ = 0;
    bool mapped_ = false;
    int fd_ = -1;
    std::string name_;
    std::unique_ptr<char[]> read_;  // when read instead of mapped
    std::string held_;              // when given
};

}  // namespace brimwell
