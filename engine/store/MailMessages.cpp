#include "store/MailMessages.h"

#include "common/BinaryStream.h"
#include "common/DataFile.h"
#include "common/FileError.h"

#include "common/FileIo.h"
#include "common/UniqueFd.h"
#include "store/StoreSteps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    counted_ = 0;
    file_.reset();
}

void TvxMailMessages::rebuildLookup()
{
    lookup_.clear();
    lookup_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        lookup_.add(items_[i].MessageID, i);
}

std::vector<const TvxMailMessage*> TvxMailMessages::FindAll(std::string_view id) const
{
    std::vector<std::size_t> positions;
    lookup_.candidates(id, [&](std::size_t i) {
        if (items_[i].MessageID == id)
            positions.push_back(i);
        return true;
    });
    std::sort(positions.begin(), positions.end());
    std::vector<const TvxMailMessage*> found;
    for (std::size_t i : positions)
        found.push_back(&items_[i]);
    return found;
}

const TvxMailMessage* TvxMailMessages::Find(std::string_view id) const
{
    std::size_t first = items_.size();
    lookup_.candidates(id, [&](std::size_t i) {
        if (i < first && items_[i].MessageID == id)
            first = i;
        return true;
    });
    return first < items_.size() ? &items_[first] : nullptr;
}

TvxMailMessage& TvxMailMessages::Edit(std::size_t i)
{
    file_.reset();
    return items_.at(i);
}

TvxMailMessage* TvxMailMessages::EditFirst(std::string_view id)
{
    const TvxMailMessage* found = Find(id);
    return found ? &Edit(static_cast<std::size_t>(found - items_.data())) : nullptr;
}

std::vector<TvxMailMessage*> TvxMailMessages::EditAll(std::string_view id)
{
    std::vector<TvxMailMessage*> found;
    for (const TvxMailMessage* e : FindAll(id))
        found.push_back(&Edit(static_cast<std::size_t>(e - items_.data())));
    return found;
}

std::vector<TvxMailMessage>& TvxMailMessages::EditEvery()
{
    file_.reset();
    return items_;
}

void TvxMailMessages::RemoveIf(const std::function<bool(const TvxMailMessage&)>& pick)
{
    if (std::erase_if(items_, pick) > 0)
        file_.reset();
    rebuildLookup();
}

void TvxMailMessages::LoadIndexBytes(std::string_view data)
{
    ResetWorkingMessage();
    ClearMessages();
    loadedBytes_ = 0;
    BinaryReader in(data);
    if (data.empty())
        MarkDamaged("the index file is empty");
    const std::int32_t count = in.readCount();
    const std::size_t fits = in.left() / kMinRecordBytes;
    items_.reserve(std::min(static_cast<std::size_t>(count), fits));
    lookup_.reserve(items_.capacity());
    // Reads one record in place (the records are large and there may be
    // many); false when the data ended inside it, which is then not added.
    auto readOne = [&] {
        if (!readRecord(in, items_.emplace_back())) {
            items_.pop_back();
            return false;
        }
        lookup_.add(items_.back().MessageID, items_.size() - 1);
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

namespace {

void writeRecords(BinaryWriter& out, const std::vector<TvxMailMessage>& items, std::size_t from)
{
    for (std::size_t i = from; i < items.size(); ++i)
        writeRecord(out, items[i]);
    out.flush();
}

void writeIndex(BinaryWriter& out, const std::vector<TvxMailMessage>& items)
{
    out.writeInt32(static_cast<std::int32_t>(items.size()));
    writeRecords(out, items, 0);
}

void writeAt(int fd, std::string_view bytes, std::uint64_t at, const std::filesystem::path& path)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw FileError(kSaveIndexError, "cannot write " + path.string() + ": " + std::strerror(n < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(n);
    }
}

void flushFile(int fd, const std::filesystem::path& path)
{
    if (::fdatasync(fd) != 0)
        throw FileError(kSaveIndexError, "cannot flush " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

std::string TvxMailMessages::IndexBytes() const
{
    BinaryWriter out;
    writeIndex(out, items_);
    return out.take();
}

void TvxMailMessages::rememberFile(const std::filesystem::path& path, std::uint64_t bytes, std::size_t count)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < bytes) {
        file_.reset();
        return;
    }
    file_ = FileState{path, st.st_dev, st.st_ino, bytes, items_.size(), count, true};
}

void TvxMailMessages::LoadIndex(const std::filesystem::path& path)
{
    ReadDataFile(path, kReadIndexError, [&](std::string_view data) { LoadIndexBytes(data); });
    if (damage_.empty())
        rememberFile(path, loadedBytes_, counted_);
}

// Appends the entries added since the file was last read or written: their
// records after the last whole one, flushed, and only then the new count,
// flushed. Stopped anywhere, the file still reads as the old entries, or the
// old ones and whole new ones after them, or all of them. False when the
// file is not the one this index knows, or not only appends happened.
bool TvxMailMessages::appendToFile(const std::filesystem::path& path, bool flush)
{
    if (!file_ || file_->path != path || file_->records > items_.size())
        return false;
    const UniqueFd fd(OpenRegularFile(path, O_WRONLY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_dev != file_->device || st.st_ino != file_->inode
        || static_cast<std::uint64_t>(st.st_size) != file_->bytes)
        return false;
    const FileState before = *file_;
    file_.reset();  // until this save is whole, the next one rewrites the file
    std::uint64_t bytes = before.bytes;
    if (before.records < items_.size()) {
        BinaryWriter out;
        writeRecords(out, items_, before.records);
        try {
            writeAt(fd.get(), out.bytes(), before.bytes, path);
            StoreStep("write records");
            if (flush) {
                flushFile(fd.get(), path);
                StoreStep("flush records");
            }
        } catch (const FileError&) {
            // The count still covers the old records; what part of the new
            // ones reached the file goes, as far as it can.
            if (::ftruncate(fd.get(), static_cast<off_t>(before.bytes)) != 0) { /* the reader drops a cut record */ }
            throw;
        }
        bytes += out.bytes().size();
    }
    if (before.count != items_.size()) {
        BinaryWriter count;
        count.writeInt32(static_cast<std::int32_t>(items_.size()));
        writeAt(fd.get(), count.bytes(), 0, path);
        StoreStep("write count");
        if (flush) {
            flushFile(fd.get(), path);
            StoreStep("flush count");
        }
    } else if (flush && !before.flushed) {
        flushFile(fd.get(), path);  // what earlier saves left unflushed
        StoreStep("flush index");
    }
    const bool wrote = before.records < items_.size() || before.count != items_.size();
    file_ = FileState{before.path, before.device, before.inode, bytes, items_.size(), items_.size(),
                      flush || (before.flushed && !wrote)};
    return true;
}

void TvxMailMessages::SaveIndex(const std::filesystem::path& path, bool flush)
{
    if (appendToFile(path, flush))
        return;
    WriteDataFile(path, kSaveIndexError, [&](BinaryWriter& out) { writeIndex(out, items_); });
    // The file just written: whole records to its end.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        rememberFile(path, static_cast<std::uint64_t>(st.st_size), items_.size());
}

}  // namespace brimwell
