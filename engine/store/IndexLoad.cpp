// Loading mailbox.idx. A year of checks leaves an index of a hundred
// thousand entries and more, read at every start: the entries' texts point
// into the file's bytes instead of being copied (see IndexText), and the
// usual record is read by a quick path that leaves every oddity to the
// careful one.
#include "store/MailMessages.h"

#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "common/FileIo.h"

#include <algorithm>
#include <cstring>

namespace brimwell {
namespace {

// Ten empty strings, four bytes, four integers, two dates, three integers.
constexpr std::size_t kMinRecordBytes = 10 * kMinStringBytes + 4 + 16 + 16 + 12;

// Reads one record, its texts pointing into the held bytes the reader reads;
// false when the data ended inside it. Exact about every oddity a record
// can have.
bool readRecord(BinaryReader& in, TvxMailMessage& m, const IndexBytesHold& hold)
{
    std::string_view text;
    auto borrow = [&](IndexText& field) {
        if (!in.readStringView(text))
            return false;
        field.Borrow(text);
        return true;
    };
    bool whole = borrow(m.Account) && borrow(m.DateText) && borrow(m.FromName) && borrow(m.FullFrom)
                 && borrow(m.ReservedText) && borrow(m.SizeText) && borrow(m.Status) && borrow(m.Subject)
                 && borrow(m.ToList) && borrow(m.MessageID);
    m.Hold = hold;
    whole = whole && in.readBool(m.HasAttachment) && in.readBool(m.IsRead) && in.readByte(m.NotSent)
            && in.readByte(m.Reserved2);
    whole = whole && in.readInt32(m.StatusCode) && in.readInt32(m.Reserved3)
            && in.readInt32(m.Reserved4) && in.readInt32(m.Priority);
    whole = whole && in.readDouble(m.Received) && in.readDouble(m.Date);
    return whole && in.readInt32(m.Length) && in.readInt32(m.Offset) && in.readInt32(m.NewOffset);
}


std::size_t readWholeRecord(std::string_view bytes, TvxMailMessage& m, const IndexBytesHold& hold)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    auto borrow = [&](IndexText& field) {
        std::int32_t n = 0;
        if (end - p < 4)
            return false;
        std::memcpy(&n, p, 4);
        p += 4;
        if (n < 0 || n >= end - p || p[n] != '\0')
            return false;
        field.Borrow(std::string_view(p, static_cast<std::size_t>(n)));
        p += n + 1;
        return true;
    };
    const bool texts = borrow(m.Account) && borrow(m.DateText) && borrow(m.FromName) && borrow(m.FullFrom)
                       && borrow(m.ReservedText) && borrow(m.SizeText) && borrow(m.Status)
                       && borrow(m.Subject) && borrow(m.ToList) && borrow(m.MessageID);
    constexpr std::size_t kTail = 4 + 16 + 16 + 12;
    if (!texts || static_cast<std::size_t>(end - p) < kTail)
        return 0;
    m.Hold = hold;
    m.HasAttachment = p[0] != 0;
    m.IsRead = p[1] != 0;
    m.NotSent = static_cast<std::uint8_t>(p[2]);
    m.Reserved2 = static_cast<std::uint8_t>(p[3]);
    std::memcpy(&m.StatusCode, p + 4, 4);
    std::memcpy(&m.Reserved3, p + 8, 4);
    std::memcpy(&m.Reserved4, p + 12, 4);
    std::memcpy(&m.Priority, p + 16, 4);
    std::memcpy(&m.Received, p + 20, 8);
    std::memcpy(&m.Date, p + 28, 8);
    std::memcpy(&m.Length, p + 36, 4);
    std::memcpy(&m.Offset, p + 40, 4);
    std::memcpy(&m.NewOffset, p + 44, 4);
    return static_cast<std::size_t>(p + kTail - bytes.data());
}


}  // namespace

void TvxMailMessages::LoadIndexBytes(std::string_view data)
{
    LoadIndexBytes(IndexBytesHold(std::string(data)));
}

void TvxMailMessages::LoadIndexBytes(IndexBytesHold hold)
{
    ResetWorkingMessage();
    ClearMessages();
    // Also when the reading stops at damage: the entries read so far stay.
    lookupReady_ = false;
    readRecords(hold);
}

void TvxMailMessages::LoadIndex(const std::filesystem::path& path)
{
    std::string bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const std::exception& e) {
        throw FileError(kReadIndexError, e.what());
    }
    try {
        LoadIndexBytes(IndexBytesHold(std::move(bytes)));
    } catch (const DamagedData& e) {
        throw FileError(kReadIndexError, path.string() + ": damaged at offset " + std::to_string(e.offset()) + ": "
                                             + e.what());
    }
    if (damage_.empty())
        rememberFile(path, loadedBytes_, counted_);
}

void TvxMailMessages::readRecords(const IndexBytesHold& hold)
{
    const std::string_view data = hold.bytes();
    BinaryReader in(data);
    loadedBytes_ = 0;
    if (data.empty())
        MarkDamaged("the index file is empty");
    const std::int32_t count = in.readCount();
    const std::size_t fits = in.left() / kMinRecordBytes;
    items_.reserve(std::min(static_cast<std::size_t>(count), fits));
    // Reads one record in place (the records are large and there may be
    // many); false when the data ended inside it, which is then not added.
    auto readOne = [&] {
        TvxMailMessage& m = items_.emplace_back();
        if (const std::size_t took = readWholeRecord(in.rest(), m, hold)) {
            in.skip(took);
        } else if (!readRecord(in, m = TvxMailMessage(), hold)) {
            items_.pop_back();
            return false;
        }
        loadedBytes_ = in.offset();
        return true;
    };
    try {
        for (std::int32_t i = 0; i < count; ++i)
            if (!readOne())
                break;
    } catch (const DamagedData& e) {
        items_.pop_back();
        MarkDamaged(std::string("the index is damaged at offset ") + std::to_string(e.offset()) + ": " + e.what());
        throw;
    }
    counted_ = items_.size();
    // A count higher than the records: the index does not say where the
    // archive ends, so it is not trusted to.
    if (items_.size() < static_cast<std::size_t>(count)) {
        MarkDamaged("the index ends after " + std::to_string(items_.size()) + " of its " + std::to_string(count)
                    + " entries");
        return;
    }
    // Records after the counted ones: a save that appended them and was
    // stopped before it rewrote the count. The last one may be cut short.
    try {
        while (!in.atEnd() && readOne()) {
        }
    } catch (const DamagedData& e) {
        items_.pop_back();
        if (!e.pastEnd()) {
            MarkDamaged(std::to_string(data.size() - loadedBytes_) + " bytes that are no entry follow the last of the index's "
                        + std::to_string(items_.size()) + " entries");
            throw;
        }
    }
}

}  // namespace brimwell
