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

// The texts of an entry in stored order.
constexpr IndexText TvxMailMessage::* kTexts[] = {
    &TvxMailMessage::Account,  &TvxMailMessage::DateText, &TvxMailMessage::FromName, &TvxMailMessage::FullFrom,
    &TvxMailMessage::ReservedText, &TvxMailMessage::SizeText, &TvxMailMessage::Status, &TvxMailMessage::Subject,
    &TvxMailMessage::ToList,   &TvxMailMessage::MessageID,
};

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
    out.writeByte(m.NotSent);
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

TvxMailMessage::TvxMailMessage(const TvxMailMessage& other) : TvxMailMessageValues(other), Hold(other.Hold)
{
    for (IndexText TvxMailMessage::*field : kTexts)
        (this->*field).ShareFrom(other.*field);
}

TvxMailMessage::TvxMailMessage(TvxMailMessage&& other) noexcept
    : TvxMailMessageValues(other), Hold(std::move(other.Hold))
{
    for (IndexText TvxMailMessage::*field : kTexts)
        (this->*field).TakeFrom(other.*field);
}

TvxMailMessage& TvxMailMessage::operator=(const TvxMailMessage& other)
{
    if (this == &other)
        return *this;
    TvxMailMessageValues::operator=(other);
    // Texts first: the old hold may keep what the old texts point into.
    for (IndexText TvxMailMessage::*field : kTexts)
        (this->*field).ShareFrom(other.*field);
    Hold = other.Hold;
    return *this;
}

TvxMailMessage& TvxMailMessage::operator=(TvxMailMessage&& other) noexcept
{
    if (this == &other)
        return *this;
    TvxMailMessageValues::operator=(other);
    for (IndexText TvxMailMessage::*field : kTexts)
        (this->*field).TakeFrom(other.*field);
    Hold = std::move(other.Hold);
    return *this;
}

bool TvxMailMessage::operator==(const TvxMailMessage& other) const
{
    if (!TvxMailMessageValues::operator==(other))
        return false;
    for (IndexText TvxMailMessage::*field : kTexts)
        if (this->*field != other.*field)
            return false;
    return true;
}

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
    if (lookupReady_)
        lookup_.add(Working.MessageID, items_.size());
    items_.push_back(Working);
}

void TvxMailMessages::ClearMessages()
{
    items_.clear();
    lookup_.clear();
    lookupReady_ = true;
    damage_.clear();
    counted_ = 0;
    file_.reset();
}

const IdLookup& TvxMailMessages::lookup() const
{
    if (!lookupReady_) {
        rebuildLookup();
        lookupReady_ = true;
    }
    return lookup_;
}

void TvxMailMessages::rebuildLookup() const
{
    // The ids lie far apart in a loaded file's bytes: each is asked for a
    // few entries before it is hashed.
    constexpr std::size_t kAhead = 8;
    std::vector<std::uint64_t> hashes;
    hashes.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i + kAhead < items_.size())
            __builtin_prefetch(items_[i + kAhead].MessageID.data());
        hashes.push_back(IdLookup::hash(items_[i].MessageID));
    }
    lookup_.Rebuild(hashes);
}

std::vector<const TvxMailMessage*> TvxMailMessages::FindAll(std::string_view id) const
{
    std::vector<std::size_t> positions;
    lookup().candidates(id, [&](std::size_t i) {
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
    lookup().candidates(id, [&](std::size_t i) {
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
    if (std::erase_if(items_, pick) > 0) {
        file_.reset();
        lookupReady_ = false;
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
