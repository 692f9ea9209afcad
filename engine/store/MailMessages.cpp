#include "store/MailMessages.h"

#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "common/FileIo.h"

namespace brimwell {
namespace {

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
    positions_[Working.MessageID].push_back(items_.size());
    items_.push_back(Working);
}

void TvxMailMessages::ClearMessages()
{
    items_.clear();
    positions_.clear();
}

void TvxMailMessages::rebuildLookup()
{
    positions_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i)
        positions_[items_[i].MessageID].push_back(i);
}

std::vector<TvxMailMessage*> TvxMailMessages::FindAll(std::string_view id)
{
    std::vector<TvxMailMessage*> found;
    auto it = positions_.find(std::string(id));
    if (it == positions_.end())
        return found;
    for (std::size_t i : it->second)
        found.push_back(&items_[i]);
    return found;
}

TvxMailMessage* TvxMailMessages::Find(std::string_view id)
{
    auto it = positions_.find(std::string(id));
    return it == positions_.end() ? nullptr : &items_[it->second.front()];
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
    const std::int32_t count = in.readCount();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!readRecord(in, Working))
            break;  // a record cut short by the end of the file is not added
        AddWorkingMessage();
        Working = TvxMailMessage{};  // every field is read again
    }
    ResetWorkingMessage();
}

std::string TvxMailMessages::IndexBytes() const
{
    BinaryWriter out;
    out.writeInt32(static_cast<std::int32_t>(items_.size()));
    for (const auto& m : items_)
        writeRecord(out, m);
    return out.take();
}

void TvxMailMessages::LoadIndex(const std::filesystem::path& path)
{
    std::string data;
    try {
        data = ReadFileBytes(path);
    } catch (const std::exception& e) {
        throw FileError(kReadIndexError, e.what());
    }
    try {
        LoadIndexBytes(data);
    } catch (const DamagedData& e) {
        throw FileError(kReadIndexError, path.string() + ": damaged at offset "
                                             + std::to_string(e.offset()) + ": " + e.what());
    }
}

void TvxMailMessages::SaveIndex(const std::filesystem::path& path) const
{
    try {
        WriteFileAtomically(path, IndexBytes(), 0600);
    } catch (const std::exception& e) {
        throw FileError(kSaveIndexError, e.what());
    }
}

}  // namespace brimwell
