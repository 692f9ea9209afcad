#include "store/MailMessages.h"

#include "common/BinaryStream.h"
#include "common/DataFile.h"
#include "common/FileError.h"

#include <algorithm>

namespace brimwell {
namespace {

// Ten empty strings, four bytes, four integers, two dates, three integers.
constexpr std::size_t kMinRecordBytes = 10 * kMinStringBytes + 4 + 16 + 16 + 12;

// Reads one record; false when the data ended inside it.
bool readRecord(BinaryReader& in, TvxMailMessage& m)
{
    bool whole = in.readString(m.Account) && in.readString(m.DateText)
                 && in.readString(m.FromName) && in.readString(m.FullFrom)
                 && in.readString(m.ReservedText) && in.readString(m.SizeText)
                 && in.readString(m.Status) && in.readString(m.Subject)
                 && in.readString(m.ToList) && in.readString(m.MessageID);
    whole = whole && in.readBool(m.HasAttachment) && in.readBool(m.IsRead)
            && in.readByte(m.Reserved1) && in.readByte(m.Reserved2);
    whole = whole && in.readInt32(m.StatusCode) && in.readInt32(m.Reserved3)
            && in.readInt32(m.Reserved4) && in.readInt32(m.Priority);
    whole = whole && in.readDouble(m.Received) && in.readDouble(m.Date);
    return whole && in.readInt32(m.Length) && in.readInt32(m.Offset) && in.readInt32(m.NewOffset);
}

void writeRecord(BinaryWriter& out, const TvxMailMessage& m)
{
    out.writeString(m.Account);
    out.writeString(m.DateText);
    out.writeString(m.FromName);
    out.writeString(m.FullFrom);
    out.writeString("");  // reserved text
    out.writeString(m.SizeText);
    out.writeString(m.Status);
    out.writeString(m.Subject);
    out.writeString(m.ToList);
    out.writeString(m.MessageID);
    out.writeBool(m.HasAttachment);
    out.writeBool(m.IsRead);
    out.writeByte(m.Reserved1);
    out.writeByte(m.Reserved2);
    out.writeInt32(m.StatusCode);
    out.writeInt32(m.Reserved3);
    out.writeInt32(m.Reserved4);
    out.writeInt32(m.Priority);
    out.writeDouble(m.Received);
    out.writeDouble(m.Date);
    out.writeInt32(m.Length);
    out.writeInt32(m.Offset);
    out.writeInt32(m.NewOffset);
}

}  // namespace

void TvxMailMessages::ResetWorkingMessage()
{
    ResetWorkingMessage(NowDateTime());
}

void TvxMailMessages::ResetWorkingMessage(DateTime now)
{
    Working = TvxMailMessage{};
    Working.Received = now;
    Working.Date = now;
}

void TvxMailMessages::AddWorkingMessage()
{
    lookup_.add(Working.MessageID, items_.size());
    items_.push_back(Working);
}

void TvxMailMessages::ClearMessages()
{
    items_.clear();
    lookup_.clear();
    damage_.clear();
}

void TvxMailMessages::rebuildLookup()
{
    lookup_.clear();
    lookup_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        lookup_.add(items_[i].MessageID, i);
}

std::vector<TvxMailMessage*> TvxMailMessages::FindAll(std::string_view id)
{
    std::vector<std::size_t> positions;
    lookup_.candidates(id, [&](std::size_t i) {
        if (items_[i].MessageID == id)
            positions.push_back(i);
        return true;
    });
    std::sort(positions.begin(), positions.end());
    std::vector<TvxMailMessage*> found;
    for (std::size_t i : positions)
        found.push_back(&items_[i]);
    return found;
}

TvxMailMessage* TvxMailMessages::Find(std::string_view id)
{
    std::size_t first = items_.size();
    lookup_.candidates(id, [&](std::size_t i) {
        if (i < first && items_[i].MessageID == id)
            first = i;
        return true;
    });
    return first < items_.size() ? &items_[first] : nullptr;
}

const TvxMailMessage* TvxMailMessages::Find(std::string_view id) const
{
    return const_cast<TvxMailMessages*>(this)->Find(id);
}

void TvxMailMessages::RemoveIf(const std::function<bool(const TvxMailMessage&)>& pick)
{
    std::erase_if(items_, pick);
    rebuildLookup();
}

void TvxMailMessages::LoadIndexBytes(std::string_view data)
{
    ResetWorkingMessage();
    ClearMessages();
    BinaryReader in(data);
    if (data.empty())
        MarkDamaged("the index file is empty");
    const std::int32_t count = in.readCount();
    const std::size_t fits = in.left() / kMinRecordBytes;
    items_.reserve(std::min(static_cast<std::size_t>(count), fits));
    lookup_.reserve(items_.capacity());
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            // Read in place: the records are large and there may be many.
            if (!readRecord(in, items_.emplace_back())) {
                items_.pop_back();  // cut short by the end of the file: not added
                break;
            }
            lookup_.add(items_.back().MessageID, items_.size() - 1);
        }
    } catch (const DamagedData& e) {
        items_.pop_back();
        MarkDamaged(std::string("the index is damaged at offset ") + std::to_string(e.offset()) + ": " + e.what());
        throw;
    }
    // A count lower than the records, or higher: the index does not say
    // where the archive ends, so it is not trusted to.
    if (items_.size() < static_cast<std::size_t>(count))
        MarkDamaged("the index ends after " + std::to_string(items_.size()) + " of its " + std::to_string(count)
                    + " entries");
    else if (!in.atEnd())
        MarkDamaged(std::to_string(in.left()) + " bytes follow the last of the index's " + std::to_string(count)
                    + " entries");
}

namespace {

void writeIndex(BinaryWriter& out, const std::vector<TvxMailMessage>& items)
{
    out.writeInt32(static_cast<std::int32_t>(items.size()));
    for (const auto& m : items)
        writeRecord(out, m);
    out.flush();
}

}  // namespace

std::string TvxMailMessages::IndexBytes() const
{
    BinaryWriter out;
    writeIndex(out, items_);
    return out.take();
}

void TvxMailMessages::LoadIndex(const std::filesystem::path& path)
{
    ReadDataFile(path, kReadIndexError, [&](std::string_view data) { LoadIndexBytes(data); });
}

void TvxMailMessages::SaveIndex(const std::filesystem::path& path) const
{
    WriteDataFile(path, kSaveIndexError, [&](BinaryWriter& out) { writeIndex(out, items_); });
}

}  // namespace brimwell
