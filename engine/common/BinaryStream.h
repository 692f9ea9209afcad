#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brimwell {

// Raised when a binary file claims what cannot be: a negative length or
// count, or a string longer than the bytes left. Such a file is damaged;
// a file that merely ends at a field boundary is not (see BinaryReader).
class DamagedData : public std::runtime_error {
public:
    DamagedData(const std::string& what, std::size_t offset, bool pastEnd = false)
        : std::runtime_error(what), offset_(offset), pastEnd_(pastEnd) {}
    std::size_t offset() const noexcept { return offset_; }
    // A length reaching past the end of the data: what a record cut short
    // in the middle of a string looks like, as well as damage.
    bool pastEnd() const noexcept { return pastEnd_; }

private:
    std::size_t offset_;
    bool pastEnd_;
};

// Reads the little-endian fields shared by brimwell.dat, mailbox.idx and
// contacts.dat from a buffer holding the whole file.
//
// Every read returns false when the data has ended before the field, so the
// caller keeps its current value: files that end early are read as far as they
// go, without complaint. Lengths and counts are checked against the bytes left
// before anything is allocated, so a damaged file can never ask for gigabytes
// or make the caller loop millions of times.
class BinaryReader {
public:
    explicit BinaryReader(std::string_view data) : data_(data) {}

    // Inline: an index of a year's mail is millions of fields.
    bool readInt32(std::int32_t& value) { return take(&value, sizeof value); }
    bool readByte(std::uint8_t& value) { return take(&value, sizeof value); }
    bool readBool(bool& value)
    {
        std::uint8_t b = 0;
        if (!readByte(b))
            return false;
        value = b != 0;
        return true;
    }
    bool readDouble(double& value) { return take(&value, sizeof value); }

    // A signed 32-bit length n, n bytes of text and one byte 0 (not checked).
    bool readString(std::string& value);
    // The same without a copy: the text as it lies in the data.
    [[gnu::always_inline]] bool readStringView(std::string_view& value)
    {
        const std::size_t at = pos_;
        std::int32_t n = 0;
        if (!readInt32(n))
            return false;
        if (n < 0 || static_cast<std::size_t>(n) > left())
            badLength(n, at);
        value = data_.substr(pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        if (pos_ < data_.size())
            ++pos_;  // the terminating 0
        else
            endedEarly_ = true;
        return true;
    }

    // A record count; a missing count reads as zero. Callers stop reading
    // records when the data ends, so a count larger than the file holds
    // costs nothing.
    std::int32_t readCount();

    // Whether a read found the data ended before its field was whole.
    bool endedEarly() const noexcept { return endedEarly_; }
    std::size_t offset() const noexcept { return pos_; }
    // The bytes from the current offset on, for a caller that reads a
    // stretch itself and then moves on past it (skip stays within them).
    std::string_view rest() const noexcept { return data_.substr(pos_); }
    void skip(std::size_t n) noexcept { pos_ += n < left() ? n : left(); }
    std::size_t left() const noexcept { return data_.size() - pos_; }
    bool atEnd() const noexcept { return pos_ >= data_.size(); }

private:
    [[gnu::always_inline]] bool take(void* out, std::size_t n)
    {
        if (left() < n)
            return cutShort();
        std::memcpy(out, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool cutShort();
    [[noreturn]] void badLength(std::int32_t n, std::size_t at) const;

    std::string_view data_;
    std::size_t pos_ = 0;
    bool endedEarly_ = false;
};

// Writes the same fields into a growing buffer, or, given a sink, in chunks
// to the sink (so a large file is never built whole in memory).
class BinaryWriter {
public:
    BinaryWriter() = default;
    explicit BinaryWriter(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}

    void writeInt32(std::int32_t value);
    void writeByte(std::uint8_t value);
    void writeBool(bool value) { writeByte(value ? 1 : 0); }
    void writeDouble(double value);
    // Throws std::length_error for text longer than a signed 32-bit length.
    void writeString(std::string_view value);

    const std::string& bytes() const noexcept { return out_; }
    std::string take() { return std::move(out_); }
    // Hands what is buffered to the sink.
    void flush();

private:
    void maybeFlush()
    {
        if (sink_ && out_.size() >= kChunk)
            flush();
    }
    static constexpr std::size_t kChunk = 1 << 18;

    std::string out_;
    std::function<void(std::string_view)> sink_;
};

// The smallest stored string: the length 0 and the terminating byte.
inline constexpr std::size_t kMinStringBytes = 5;

}  // namespace brimwell
