// Reading mailbox.idx. A year of checks leaves an index of a hundred
// thousand entries and more, opened by every check and at every start, most
// of which need only a few entries of it. The file is mapped (see
// IndexFileBytes), and opening it reads it once from start to end, through a
// small buffer, to find where each record starts, to check that every
// length in it fits, and to note what later walks over every entry need
// (see TvxMailMessages::Record). A record's fields are read from the mapping
// when its entry is asked for, its texts pointing into the mapped bytes.
//
// The walk reads the file with read() rather than through the mapping: it
// touches every byte, and where each first touch of a mapped page is slow
// (seen here in a virtual machine: 0.4 s for 250 MB mapped, 0.1 s read),
// reading is what costs least everywhere.
//
// The bytes of a record never change under its reader: the program only
// appends to an index file (after the last record; the count at its start is
// read once, here) or replaces it by a rename. A record found whole when the
// file was opened is therefore read later without the checks of the walk,
// except that no length may lead outside the bytes.
#include "store/MailMessages.h"

#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "common/FileIo.h"
#include "common/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell {

// The file's bytes as the walk reads them: straight from memory, or from
// the file through a buffer that read() fills, holding the bytes from the
// last place asked for on.
class IndexFileWalk {
public:
    explicit IndexFileWalk(std::string_view memory) : inMemory_(true), memory_(memory.data()), size_(memory.size()) {}
    IndexFileWalk(int fd, std::size_t size, std::string name) : size_(size), fd_(fd), name_(std::move(name)) {}

    std::size_t size() const { return size_; }

    // The n bytes at `at`, which the caller knows to lie inside.
    const char* get(std::size_t at, std::size_t n)
    {
        if (inMemory_)
            return memory_ + at;
        if (at < base_ || at + n > base_ + filled_)
            fill(at, n);
        return buffer_.get() + (at - base_);
    }

    // The bytes at hand from `at` on: at least `want` of them (fewer where
    // the file ends), or more.
    std::string_view window(std::size_t at, std::size_t want)
    {
        if (inMemory_)
            return {memory_ + at, size_ - at};
        const std::size_t n = std::min(want, size_ - at);
        if (at < base_ || at + n > base_ + filled_)
            fill(at, n);
        return {buffer_.get() + (at - base_), base_ + filled_ - at};
    }

private:
    static constexpr std::size_t kChunk = 256 * 1024;

    void fill(std::size_t at, std::size_t n)
    {
        // What the buffer holds from `at` on stays; what lies before goes.
        std::size_t kept = 0;
        if (at >= base_ && at < base_ + filled_) {
            kept = base_ + filled_ - at;
            std::memmove(buffer_.get(), buffer_.get() + (at - base_), kept);
        }
        if (n > capacity_ || !buffer_) {
            const std::size_t capacity = std::max(kChunk, n);
            std::unique_ptr<char[]> bigger(new char[capacity]);  // not cleared: every byte used is read
            if (kept > 0)
                std::memcpy(bigger.get(), buffer_.get(), kept);
            buffer_ = std::move(bigger);
            capacity_ = capacity;
        }
        base_ = at;
        filled_ = kept;
        while (filled_ < n) {
            const std::size_t want = std::min(capacity_ - filled_, size_ - (base_ + filled_));
            const ssize_t got = ::pread(fd_, buffer_.get() + filled_, want, static_cast<off_t>(base_ + filled_));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw std::runtime_error("cannot read " + name_ + ": " + std::strerror(errno));
            if (got == 0)
                throw std::runtime_error("cannot read " + name_ + ": it was cut short while it was read");
            filled_ += static_cast<std::size_t>(got);
        }
    }

    bool inMemory_ = false;
    const char* memory_ = nullptr;
    std::size_t size_ = 0;
    int fd_ = -1;
    std::string name_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0, base_ = 0, filled_ = 0;
};

namespace {

constexpr std::size_t kTextCount = 10;
constexpr std::size_t kStatusText = 6;  // the texts' positions in a record
constexpr std::size_t kIdText = 9;
// After the texts: four bytes, four integers, two dates, three integers.
constexpr std::size_t kTailBytes = 4 + 16 + 16 + 12;

constexpr std::string_view IndexEntryView::* kViewTexts[] = {
    &IndexEntryView::Account,  &IndexEntryView::DateText, &IndexEntryView::FromName, &IndexEntryView::FullFrom,
    &IndexEntryView::ReservedText, &IndexEntryView::SizeText, &IndexEntryView::Status, &IndexEntryView::Subject,
    &IndexEntryView::ToList,   &IndexEntryView::MessageID,
};

std::int32_t int32At(const char* p)
{
    std::int32_t n = 0;
    std::memcpy(&n, p, sizeof n);
    return n;
}

enum StatusKind : std::uint8_t { kOtherStatus, kCleanStatus, kJunkStatus, kSentStatus, kDeleteStatus };

std::uint8_t statusKind(std::string_view status)
{
    return status == kStatusClean  ? kCleanStatus
           : status == kStatusJunk ? kJunkStatus
           : status == kStatusSent ? kSentStatus
           : status == kStatusDelete ? kDeleteStatus
                                     : kOtherStatus;
}

// What a walk notes of a record: where it lies in the mailbox (at
// opening), or its id's hash and its status (when the entries are read).
struct RecordSeen {
    MailboxSpan span;
    std::uint32_t idHash = 0;
    std::uint8_t status = 0;
};

// Walks the record starting at `at` field by field: its length (0 when the
// data end inside it), noting its texts' facts (noteTexts) or its place in
// the mailbox. A
// length that cannot be throws DamagedData as the file's other readers do
// (BinaryReader): negative, or longer than the bytes left (pastEnd, which is
// also what a record cut short inside a text looks like). A text whose
// terminating byte would lie past the end is a record cut short.
std::size_t walkRecordField(IndexFileWalk& bytes, std::size_t at, bool noteTexts, RecordSeen& seen)
{
    const std::size_t end = bytes.size();
    std::size_t p = at;
    for (std::size_t k = 0; k < kTextCount; ++k) {
        if (end - p < 4)
            return 0;
        const std::int32_t n = int32At(bytes.get(p, 4));
        const std::size_t lengthAt = p;
        p += 4;
        if (n < 0)
            throw DamagedData("negative string length " + std::to_string(n), lengthAt);
        const auto length = static_cast<std::size_t>(n);
        if (length > end - p)
            throw DamagedData("string length " + std::to_string(n) + " exceeds the " + std::to_string(end - p)
                                  + " bytes left",
                              lengthAt, true);
        if (noteTexts && k == kStatusText)
            seen.status = statusKind(std::string_view(bytes.get(p, length), length));
        else if (noteTexts && k == kIdText)
            seen.idHash = IdLookup::hash(std::string_view(bytes.get(p, length), length));
        p += length;
        if (p == end)
            return 0;
        ++p;  // the terminating byte (not checked: see IndexText::Borrow)
    }
    if (end - p < kTailBytes)
        return 0;
    if (!noteTexts) {
        const char* tail = bytes.get(p, kTailBytes);
        std::memcpy(&seen.span.Length, tail + 36, 4);
        std::memcpy(&seen.span.Offset, tail + 40, 4);
    }
    return p + kTailBytes - at;
}

// The usual record, whole among the bytes at hand with every length in
// bounds, walked on those bytes; 0 for anything else, which the careful walk
// above then reads field by field.
std::size_t walkRecordAtHand(std::string_view window, bool noteTexts, RecordSeen& seen)
{
    const char* const begin = window.data();
    const char* const end = begin + window.size();
    const char* p = begin;
    for (std::size_t k = 0; k < kTextCount; ++k) {
        if (end - p < 4)
            return 0;
        const std::int32_t n = int32At(p);
        p += 4;
        if (n < 0 || n >= end - p)
            return 0;
        if (noteTexts && k == kStatusText)
            seen.status = statusKind(std::string_view(p, static_cast<std::size_t>(n)));
        else if (noteTexts && k == kIdText)
            seen.idHash = IdLookup::hash(std::string_view(p, static_cast<std::size_t>(n)));
        p += n + 1;
    }
    if (static_cast<std::size_t>(end - p) < kTailBytes)
        return 0;
    if (!noteTexts) {
        std::memcpy(&seen.span.Length, p + 36, 4);
        std::memcpy(&seen.span.Offset, p + 40, 4);
    }
    return static_cast<std::size_t>(p + kTailBytes - begin);
}

// Walks the record starting at `at` (see walkRecordField).
std::size_t walkRecord(IndexFileWalk& bytes, std::size_t at, bool noteTexts, RecordSeen& seen)
{
    // A record is a few hundred bytes; one far longer (a message to a
    // hundred thousand recipients) is read the careful way.
    constexpr std::size_t kUsualRecord = 4096;
    if (const std::size_t length = walkRecordAtHand(bytes.window(at, kUsualRecord), noteTexts, seen))
        return length;
    seen = RecordSeen();
    return walkRecordField(bytes, at, noteTexts, seen);
}

// What QuickArchiveCheck and IndexedMailboxEnd would find of entry i at
// `span` (see IndexSpans); `appended`: after the file's count.
void noteSpan(IndexSpans& spans, std::size_t i, bool appended, MailboxSpan span)
{
    if (appended) {
        if ((span.Length == 0 && span.Offset != 0) || (span.Length != 0 && span.Offset < spans.end))
            spans.appendedOdd = true;
        if (span.Length != 0)
            spans.appended.emplace_back(i, span);
    }
    if (span.Length != 0 && (span.Offset < 0 || span.Length < 0))
        spans.negative = true;
    if (span.Length > 0) {
        spans.end = std::max<std::int64_t>(spans.end, static_cast<std::int64_t>(span.Offset) + span.Length);
        if (!spans.furthest || span.Offset > spans.furthestSpan.Offset) {
            spans.furthest = i;
            spans.furthestSpan = span;
        }
    }
}

[[noreturn]] void changedUnderReader(std::size_t at)
{
    throw DamagedData("the record is no longer what it was when the index file was opened", at);
}

// The next text of a record known to be whole, moving p past it.
std::string_view nextText(const char*& p, const char* end, std::size_t record)
{
    if (end - p < 4)
        changedUnderReader(record);
    const std::int32_t n = int32At(p);
    p += 4;
    if (n < 0 || n >= end - p)
        changedUnderReader(record);
    const std::string_view text(p, static_cast<std::size_t>(n));
    p += n + 1;
    return text;
}

// The numbers and flags at p, which the caller found to lie inside the bytes.
void readTail(const char* p, TvxMailMessageValues& v)
{
    v.HasAttachment = p[0] != 0;
    v.IsRead = p[1] != 0;
    v.NotSent = static_cast<std::uint8_t>(p[2]);
    v.Reserved2 = static_cast<std::uint8_t>(p[3]);
    std::memcpy(&v.StatusCode, p + 4, 4);
    std::memcpy(&v.Reserved3, p + 8, 4);
    std::memcpy(&v.Reserved4, p + 12, 4);
    std::memcpy(&v.Priority, p + 16, 4);
    std::memcpy(&v.Received, p + 20, 8);
    std::memcpy(&v.Date, p + 28, 8);
    std::memcpy(&v.Length, p + 36, 4);
    std::memcpy(&v.Offset, p + 40, 4);
    std::memcpy(&v.NewOffset, p + 44, 4);
}

}  // namespace

IndexEntryView TvxMailMessages::recordView(std::uint32_t record, std::size_t texts) const
{
    const std::uint64_t start = records_->starts[record];
    const std::string_view data = file_->bytes();
    const char* p = data.data() + start;
    const char* const end = data.data() + data.size();
    IndexEntryView v;
    for (std::size_t k = 0; k < std::min(texts, kTextCount); ++k)
        v.*kViewTexts[k] = nextText(p, end, start);
    if (texts < kTextCount)
        return v;
    if (static_cast<std::size_t>(end - p) < kTailBytes)
        changedUnderReader(start);
    readTail(p, v);
    return v;
}

IndexEntryView TvxMailMessages::Texts(std::size_t i, std::size_t texts) const
{
    const std::uint32_t record = recordOf(i);
    if (record != kNoRecord)
        return recordView(record, texts);
    IndexEntryView v = heldOf(i).View();
    static_cast<TvxMailMessageValues&>(v) = TvxMailMessageValues();
    for (std::size_t k = texts; k < kTextCount; ++k)
        v.*kViewTexts[k] = {};
    return v;
}

IndexEntryView TvxMailMessages::View(std::size_t i) const
{
    const std::uint32_t record = recordOf(i);
    return record == kNoRecord ? heldOf(i).View() : recordView(record);
}

TvxMailMessageValues TvxMailMessages::Values(std::size_t i) const
{
    return View(i);
}

MailboxSpan TvxMailMessages::SpanOf(std::size_t i) const
{
    const TvxMailMessageValues v = Values(i);
    return {v.Offset, v.Length};
}

std::string_view TvxMailMessages::StatusOf(std::size_t i) const
{
    const std::uint32_t record = recordOf(i);
    if (record == kNoRecord)
        return heldOf(i).Status.view();
    switch (records_->statuses[record]) {
    case kCleanStatus: return kStatusClean;
    case kJunkStatus: return kStatusJunk;
    case kSentStatus: return kStatusSent;
    case kDeleteStatus: return kStatusDelete;
    default: return recordView(record).Status;
    }
}

// The id alone: the tenth text, after nine skipped.
std::string_view TvxMailMessages::idAt(std::size_t i) const
{
    const std::uint32_t record = recordOf(i);
    if (record == kNoRecord)
        return heldOf(i).MessageID.view();
    const std::uint64_t start = records_->starts[record];
    const std::string_view data = file_->bytes();
    const char* p = data.data() + start;
    const char* const end = data.data() + data.size();
    for (std::size_t k = 0; k < kIdText; ++k)
        nextText(p, end, start);
    return nextText(p, end, start);
}

void TvxMailMessages::LoadIndexBytes(std::string_view data)
{
    load(IndexFileBytes::Hold(std::string(data)), -1, "the index");
}

void TvxMailMessages::LoadIndex(const std::filesystem::path& path)
{
    const UniqueFd fd(OpenRegularFile(path, O_RDONLY));
    if (!fd)
        throw FileError(kReadIndexError, "cannot open " + path.string() + ": " + OpenErrorText(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw FileError(kReadIndexError, "cannot read " + path.string() + ": " + std::strerror(errno));
    try {
        load(IndexFileBytes::Map(fd.get(), static_cast<std::size_t>(st.st_size), path.string()), fd.get(),
             path.string());
    } catch (const DamagedData& e) {
        throw FileError(kReadIndexError, path.string() + ": damaged at offset " + std::to_string(e.offset()) + ": "
                                             + e.what());
    } catch (const std::runtime_error& e) {
        throw FileError(kReadIndexError, e.what());
    }
    if (damage_.empty())
        rememberFile(path, st.st_dev, st.st_ino, loadedBytes_, counted_);
}

void TvxMailMessages::load(std::shared_ptr<const IndexFileBytes> file, int fd, const std::string& name)
{
    ResetWorkingMessage();
    ClearMessages();
    lookupReady_ = false;
    file_ = std::move(file);
    spansValid_ = true;
    // The entries are read at the first need; until then they are the
    // whole records found here, also when the reading stops at damage.
    struct Unread {
        TvxMailMessages& index;
        ~Unread() { index.read_ = index.fileEntries_ == 0; }
    } unread{*this};
    // A file read into memory (it could not be mapped) is walked there.
    IndexFileWalk bytes = fd >= 0 && file_->mapped() ? IndexFileWalk(fd, file_->bytes().size(), name)
                                                     : IndexFileWalk(file_->bytes());
    walkFile(bytes);
}

void TvxMailMessages::readEntries() const
{
    if (read_)
        return;
    // The same records again, walked the same way: the bytes are the same.
    IndexFileWalk bytes = file_->fd() >= 0 ? IndexFileWalk(file_->fd(), file_->bytes().size(), file_->name())
                                           : IndexFileWalk(file_->bytes());
    auto records = std::make_shared<IndexRecords>();
    records->starts.resize(fileEntries_);
    records->idHashes.resize(fileEntries_);
    records->statuses.resize(fileEntries_);
    std::size_t at = 4;
    for (std::size_t r = 0; r < fileEntries_; ++r) {
        RecordSeen seen;
        const std::size_t length = walkRecord(bytes, at, true, seen);
        if (length == 0)
            changedUnderReader(at);
        records->starts[r] = at;
        records->idHashes[r] = seen.idHash;
        records->statuses[r] = seen.status;
        at += length;
    }
    list_.resize(fileEntries_);
    for (std::size_t r = 0; r < fileEntries_; ++r)
        list_[r] = static_cast<std::uint32_t>(r);
    records_ = std::move(records);
    read_ = true;
}

// Walks the file's records as far as they are whole, checking every length
// and counting them, and notes where the entries lie in the mailbox.
void TvxMailMessages::walkFile(IndexFileWalk& bytes)
{
    const std::size_t size = bytes.size();
    loadedBytes_ = 0;
    if (size == 0)
        MarkDamaged("the index file is empty");
    std::int32_t count = 0;
    std::size_t at = std::min<std::size_t>(4, size);  // a missing count reads as zero
    if (size >= 4) {
        count = int32At(bytes.get(0, 4));
        if (count < 0)
            throw DamagedData("negative record count " + std::to_string(count), 0);
    }
    auto readOne = [&] {
        RecordSeen seen;
        const std::size_t length = walkRecord(bytes, at, false, seen);
        if (length == 0)
            return false;
        // Held entries and records share list_'s positions below kHeld.
        if (fileEntries_ + 1 >= kHeld)
            throw DamagedData("the index holds more entries than can be read", at);
        noteSpan(spans_, fileEntries_, fileEntries_ >= static_cast<std::size_t>(count), seen.span);
        ++fileEntries_;
        at += length;
        loadedBytes_ = at;
        return true;
    };
    try {
        for (std::int32_t i = 0; i < count; ++i)
            if (!readOne())
                break;
    } catch (const DamagedData& e) {
        MarkDamaged(std::string("the index is damaged at offset ") + std::to_string(e.offset()) + ": " + e.what());
        throw;
    }
    counted_ = fileEntries_;
    // A count higher than the records: the index does not say where the
    // archive ends, so it is not trusted to.
    if (fileEntries_ < static_cast<std::size_t>(count)) {
        MarkDamaged("the index ends after " + std::to_string(fileEntries_) + " of its " + std::to_string(count)
                    + " entries");
        return;
    }
    // Records after the counted ones: a save that appended them and was
    // stopped before it rewrote the count. The last one may be cut short.
    try {
        while (at < size && readOne()) {
        }
    } catch (const DamagedData& e) {
        if (!e.pastEnd()) {
            MarkDamaged(std::to_string(size - loadedBytes_) + " bytes that are no entry follow the last of the index's "
                        + std::to_string(fileEntries_) + " entries");
            throw;
        }
    }
}

}  // namespace brimwell
