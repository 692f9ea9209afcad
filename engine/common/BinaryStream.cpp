/*
 * Holds the reader's out-of-line steps for data that ends early or gives an impossible length.
 * Also holds the writer's encoders, which copy each value in native byte order into the buffer
 * that flush hands to the sink.
 */
#include "common/BinaryStream.h"

#include <bit>
#include <cstring>
#include <limits>

namespace brimwell {

// Fields are copied byte for byte from memory, so the native order must already be the files'
// little-endian order.
static_assert(std::endian::native == std::endian::little,
              "the stored files are little-endian; add byte swapping for this platform");

bool BinaryReader::cutShort()
{
    // Moving to the end makes every later read fail too, so a caller reading field after field
    // stops cleanly.
    pos_ = data_.size();  // a field cut short: the file has simply ended
    endedEarly_ = true;
    return false;
}

bool BinaryReader::readString(std::string& value)
{
    std::string_view text;
    if (!readStringView(text))
        return false;
    value.assign(text);
    return true;
}

void BinaryReader::badLength(std::int32_t n, std::size_t at) const
{
    if (n < 0)
        throw DamagedData("negative string length " + std::to_string(n), at);
    throw DamagedData("string length " + std::to_string(n) + " exceeds the " + std::to_string(left()) + " bytes left",
                      at, true);
}

std::int32_t BinaryReader::readCount()
{
    const std::size_t at = pos_;
    std::int32_t n = 0;
    if (!readInt32(n))
        return 0;
    if (n < 0)
        throw DamagedData("negative record count " + std::to_string(n), at);
    return n;
}

void BinaryWriter::flush()
{
    if (sink_ && !out_.empty()) {
        sink_(out_);
        out_.clear();
    }
}

void BinaryWriter::writeInt32(std::int32_t value)
{
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void BinaryWriter::writeByte(std::uint8_t value)
{
    out_.push_back(static_cast<char>(value));
}

void BinaryWriter::writeDouble(double value)
{
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void BinaryWriter::writeString(std::string_view value)
{
    // The length is stored as a signed 32-bit int, so longer text is refused before any of its
    // bytes are written.
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("text of " + std::to_string(value.size())
                                + " bytes is too long to store");
    writeInt32(static_cast<std::int32_t>(value.size()));
    out_.append(value);
    out_.push_back('\0');
    maybeFlush();
}

}  // namespace brimwell
