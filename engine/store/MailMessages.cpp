#include "store/MailMessages.h"

#include "common/BinaryStream.h"
#include "common/DataFile.h"
#include "common/FileError.h"

#include "common/FileIo.h"
#include "common/UniqueFd.h"
#include "store/StoreSteps.h"

#include <algorithm>
#include <stdexcept>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell {
namespace {

// The texts of an entry in stored order, and of a view.
constexpr IndexText TvxMailMessage::* kTexts[] = {
    &TvxMailMessage::Account,  &TvxMailMessage::DateText, &TvxMailMessage::FromName, &TvxMailMessage::FullFrom,
    &TvxMailMessage::ReservedText, &TvxMailMessage::SizeText, &TvxMailMessage::Status, &TvxMailMessage::Subject,
    &TvxMailMessage::ToList,   &TvxMailMessage::MessageID,
};
constexpr std::string_view IndexEntryView::* kViews[] = {
    &IndexEntryView::Account,  &IndexEntryView::DateText, &IndexEntryView::FromName, &IndexEntryView::FullFrom,
    &IndexEntryView::ReservedText, &IndexEntryView::SizeText, &IndexEntryView::Status, &IndexEntryView::Subject,
    &IndexEntryView::ToList,   &IndexEntryView::MessageID,
};
static_assert(std::size(kTexts) == std::size(kViews));

}  // namespace

void WriteIndexRecord(BinaryWriter& out, const IndexEntryView& m)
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

std::string ToListText(const std::vector<std::string>& recipients)
{
    std::size_t bytes = 0;
    for (const std::string& r : recipients)
        bytes += r.size() + 2;
    std::string text;
    text.reserve(bytes);
    for (std::size_t k = 0; k < recipients.size(); ++k) {
        if (k > 0)
            text += "\r\n";
        text += recipients[k];
    }
    return text;
}

TvxMailMessage::TvxMailMessage(const IndexEntryView& view, std::shared_ptr<const IndexFileBytes> hold)
    : TvxMailMessageValues(view), Hold(std::move(hold))
{
    for (std::size_t k = 0; k < std::size(kTexts); ++k) {
        if (Hold)
            (this->*kTexts[k]).Borrow(view.*kViews[k]);
        else
            this->*kTexts[k] = view.*kViews[k];
    }
}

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

IndexEntryView TvxMailMessage::View() const
{
    IndexEntryView view;
    static_cast<TvxMailMessageValues&>(view) = *this;
    for (std::size_t k = 0; k < std::size(kTexts); ++k)
        view.*kViews[k] = (this->*kTexts[k]).view();
    return view;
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

// The original's entries are read first, so that the copy shares them: a
// copy is often handed to another thread, which must then find them read.
TvxMailMessages::TvxMailMessages(const TvxMailMessages& other)
    : Working((other.readEntries(), other.Working)),
      damage_(other.damage_),
      file_(other.file_),
      fileEntries_(other.fileEntries_),
      spans_(other.spans_),
      spansValid_(other.spansValid_),
      read_(true),
      records_(other.records_),
      list_(other.list_),
      held_(other.held_),
      lookupReady_(false),
      counted_(other.counted_),
      saved_(other.saved_),
      loadedBytes_(other.loadedBytes_)
{
}

TvxMailMessages& TvxMailMessages::operator=(const TvxMailMessages& other)
{
    if (this != &other)
        *this = TvxMailMessages(other);
    return *this;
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
    changed();
    list_.push_back(nextHeldMark(list_.size()));
    held_.push_back(Working);
    if (lookupReady_)
        lookup_.add(IdLookup::hash(Working.MessageID), list_.size() - 1, [this](std::size_t i) { return idHash(i); });
}

void TvxMailMessages::ClearMessages()
{
    list_.clear();
    held_.clear();
    file_.reset();
    records_.reset();
    read_ = true;
    fileEntries_ = 0;
    spans_ = IndexSpans();
    spansValid_ = false;
    lookup_.clear();
    lookupReady_ = true;
    damage_.clear();
    counted_ = 0;
    saved_.reset();
}

TvxMailMessage TvxMailMessages::operator[](std::size_t i) const
{
    const std::uint32_t record = recordOf(i);
    if (record == kNoRecord)
        return heldOf(i);
    return TvxMailMessage(recordView(record), file_);
}

// The mark in list_ of the next entry held in memory, at position `position`.
std::uint32_t TvxMailMessages::nextHeldMark(std::size_t position)
{
    if (position >= kHeld || held_.size() >= kHeld)
        throw std::length_error("too many index entries");
    return kHeld | static_cast<std::uint32_t>(held_.size());
}

const IdLookup& TvxMailMessages::lookup() const
{
    if (!lookupReady_) {
        rebuildLookup();
        lookupReady_ = true;
    }
    return lookup_;
}

std::uint32_t TvxMailMessages::idHash(std::size_t i) const
{
    // From the hashes noted when the file was read: its pages stay untouched.
    const std::uint32_t record = recordOf(i);
    return record != kNoRecord ? records_->idHashes[record] : IdLookup::hash(heldOf(i).MessageID);
}

void TvxMailMessages::rebuildLookup() const
{
    lookup_.Rebuild(size(), [this](std::size_t i) { return idHash(i); });
}

std::vector<std::size_t> TvxMailMessages::FindPositions(std::string_view id) const
{
    std::vector<std::size_t> positions;
    lookup().candidates(id, [this](std::size_t i) { return idHash(i); }, [&](std::size_t i) {
        if (idAt(i) == id)
            positions.push_back(i);
        return true;
    });
    std::sort(positions.begin(), positions.end());
    return positions;
}

std::optional<std::size_t> TvxMailMessages::FindFirst(std::string_view id) const
{
    std::size_t first = size();
    lookup().candidates(id, [this](std::size_t i) { return idHash(i); }, [&](std::size_t i) {
        if (i < first && idAt(i) == id)
            first = i;
        return true;
    });
    return first < size() ? std::optional<std::size_t>(first) : std::nullopt;
}

std::optional<TvxMailMessage> TvxMailMessages::Find(std::string_view id) const
{
    const auto at = FindFirst(id);
    return at ? std::optional<TvxMailMessage>((*this)[*at]) : std::nullopt;
}

std::vector<TvxMailMessage> TvxMailMessages::FindAll(std::string_view id) const
{
    std::vector<TvxMailMessage> found;
    for (std::size_t i : FindPositions(id))
        found.push_back((*this)[i]);
    return found;
}

TvxMailMessage& TvxMailMessages::Edit(std::size_t i)
{
    changed();
    if (i >= list_.size())
        throw std::out_of_range("no index entry " + std::to_string(i));
    saved_.reset();
    if (const std::uint32_t record = recordOf(i); record != kNoRecord) {
        const std::uint32_t mark = nextHeldMark(i);
        held_.push_back(TvxMailMessage(recordView(record), file_));
        list_[i] = mark;
    }
    return held_[list_[i] & ~kHeld];
}

TvxMailMessage* TvxMailMessages::EditFirst(std::string_view id)
{
    const auto at = FindFirst(id);
    return at ? &Edit(*at) : nullptr;
}

std::vector<TvxMailMessage*> TvxMailMessages::EditAll(std::string_view id)
{
    std::vector<TvxMailMessage*> found;
    for (std::size_t i : FindPositions(id))
        found.push_back(&Edit(i));
    return found;
}

void TvxMailMessages::RemoveIf(const std::function<bool(const TvxMailMessage&)>& pick)
{
    std::vector<bool> picked(size());
    bool any = false;
    for (std::size_t i = 0; i < size(); ++i)
        any |= picked[i] = pick((*this)[i]);
    if (!any)
        return;
    changed();
    // The held entries that stay move along, so removed ones do not pile up.
    std::vector<std::uint32_t> kept;
    std::deque<TvxMailMessage> keptHeld;
    kept.reserve(list_.size());
    for (std::size_t i = 0; i < list_.size(); ++i) {
        if (picked[i])
            continue;
        std::uint32_t where = list_[i];
        if (where & kHeld) {
            where = kHeld | static_cast<std::uint32_t>(keptHeld.size());
            keptHeld.push_back(std::move(held_[list_[i] & ~kHeld]));
        }
        kept.push_back(where);
    }
    list_ = std::move(kept);
    held_ = std::move(keptHeld);
    saved_.reset();
    lookupReady_ = false;
}

void TvxMailMessages::writeRecords(BinaryWriter& out, std::size_t from) const
{
    for (std::size_t i = from; i < size(); ++i)
        WriteIndexRecord(out, View(i));
    out.flush();
}

namespace {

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
    out.writeInt32(static_cast<std::int32_t>(size()));
    writeRecords(out, 0);
    return out.take();
}

void TvxMailMessages::rememberFile(const std::filesystem::path& path, std::uint64_t device, std::uint64_t inode,
                                   std::uint64_t bytes, std::size_t count)
{
    saved_ = FileState{path, device, inode, bytes, size(), count, true};
}

void TvxMailMessages::FileRenamed(const std::filesystem::path& to)
{
    if (saved_)
        saved_->path = to;
}

// Appends the entries added since the file was last read or written: their
// records after the last whole one, flushed, and only then the new count,
// flushed. Stopped anywhere, the file still reads as the old entries, or the
// old ones and whole new ones after them, or all of them. False when the
// file is not the one this index knows, or not only appends happened.
bool TvxMailMessages::appendToFile(const std::filesystem::path& path, bool flush)
{
    if (!saved_ || saved_->path != path || saved_->records > size())
        return false;
    const UniqueFd fd(OpenRegularFile(path, O_WRONLY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_dev != saved_->device || st.st_ino != saved_->inode
        || static_cast<std::uint64_t>(st.st_size) != saved_->bytes)
        return false;
    const FileState before = *saved_;
    saved_.reset();  // until this save is whole, the next one rewrites the file
    std::uint64_t bytes = before.bytes;
    if (before.records < size()) {
        BinaryWriter out;
        writeRecords(out, before.records);
        try {
            writeAt(fd.get(), out.bytes(), before.bytes, path);
            StoreStep("write records");
            if (flush) {
                flushFile(fd.get(), path);
                StoreStep("flush records");
            }
        } catch (const FileError&) {
            // The count still covers the old records, and what part of the
            // new ones reached the file stays: it is not cut off again, since
            // a reader may have mapped the file with those bytes, and a file
            // cut shorter under a mapping faults (see IndexFileBytes). A
            // reader keeps whole records after the count and drops a cut one,
            // as after a crash at this point; the next save rewrites the file.
            throw;
        }
        bytes += out.bytes().size();
    }
    if (before.count != size()) {
        BinaryWriter count;
        count.writeInt32(static_cast<std::int32_t>(size()));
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
    const bool wrote = before.records < size() || before.count != size();
    saved_ = FileState{before.path, before.device, before.inode, bytes, size(), size(),
                       flush || (before.flushed && !wrote)};
    return true;
}

void TvxMailMessages::SaveIndex(const std::filesystem::path& path, bool flush)
{
    if (appendToFile(path, flush))
        return;
    WriteDataFile(path, kSaveIndexError, [&](BinaryWriter& out) {
        out.writeInt32(static_cast<std::int32_t>(size()));
        writeRecords(out, 0);
    });
    // The file just written: whole records to its end.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        rememberFile(path, st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), size());
    else
        saved_.reset();
}

}  // namespace brimwell
