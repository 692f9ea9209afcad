#pragma once

#include "common/DateTime.h"
#include "store/IdLookup.h"
#include "store/IndexFileBytes.h"
#include "store/IndexText.h"
#include "store/Mailbox.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

class BinaryWriter;
class IndexFileWalk;

inline constexpr const char* kStatusClean = "_Clean";
inline constexpr const char* kStatusJunk = "_Junk";
inline constexpr const char* kStatusSent = "_Sent";
inline constexpr const char* kStatusDelete = "_Delete";

// Status codes: the row's image and its junk and read state. Odd is junk.
enum StatusCode : std::int32_t {
    kCleanUnread = 0,
    kJunkUnread = 1,
    kCleanRead = 2,
    kJunkRead = 3,
};
inline bool IsJunkCode(std::int32_t code) { return (code & 1) != 0; }

inline constexpr const char* kReadIndexError = "Error reading message archive information.";
inline constexpr const char* kSaveIndexError = "Error saving message archive information.";

// An index entry's numbers and flags, in stored order, apart from its texts
// so that copying an entry copies them all at once.
struct TvxMailMessageValues {
    bool HasAttachment = false;
    bool IsRead = false;
    // The first reserved byte of the record: kNotSentMark on a sent copy
    // whose send failed.
    std::uint8_t NotSent = 0;
    std::uint8_t Reserved2 = 0;
    std::int32_t StatusCode = -1;
    std::int32_t Reserved3 = 0;
    std::int32_t Reserved4 = 0;
    std::int32_t Priority = 0;  // 0 low, 1 normal, 2 high
    DateTime Received = 0;
    DateTime Date = 0;
    std::int32_t Length = 0;  // 0: not stored in the mailbox
    std::int32_t Offset = 0;
    std::int32_t NewOffset = 0;  // compaction's working field

    bool operator==(const TvxMailMessageValues&) const = default;
};

// The text of a ToList: the recipients one a line, CR LF between, made in
// one piece (in time and memory linear in the recipients).
std::string ToListText(const std::vector<std::string>& recipients);

// An index entry's fields where they lie, without copying: in the index
// file's bytes, or in an entry the index holds in memory. Valid while the
// index holds them, that is until the entry is changed or the index is
// changed by a removal, a load or a clear.
struct IndexEntryView : TvxMailMessageValues {
    std::string_view Account;
    std::string_view DateText;
    std::string_view FromName;
    std::string_view FullFrom;
    std::string_view ReservedText;
    std::string_view SizeText;
    std::string_view Status;
    std::string_view Subject;
    std::string_view ToList;
    std::string_view MessageID;
};

// A copy of a message whose send failed keeps the status "_Sent" and carries
// this mark in a byte the record reserves. Every version reads and writes
// that byte as it is, so an archive with marks opens anywhere, and one that
// knows nothing of the mark lists the copy as sent, as it listed every
// copy before the mark existed.
inline constexpr std::uint8_t kNotSentMark = 1;

// One index entry: a message fetched for the first time or sent, with where
// its text lies in the mailbox file. The texts come first in the file, in
// this order.
struct TvxMailMessage : TvxMailMessageValues {
    IndexText Account;
    IndexText DateText;
    IndexText FromName;
    IndexText FullFrom;
    IndexText ReservedText;  // always written empty
    IndexText SizeText;
    IndexText Status;
    IndexText Subject;
    IndexText ToList;     // one recipient a line, CR LF between
    IndexText MessageID;  // the POP3 unique id; for a sent copy, the time of storing
    // The index file's bytes, which texts read from it point into.
    std::shared_ptr<const IndexFileBytes> Hold;

    TvxMailMessage() = default;
    // The entry a view shows; its texts point where the view's do, so
    // `hold` must keep those bytes (nothing when they are owned elsewhere
    // and outlive the entry; texts without their terminating 0 are copied).
    TvxMailMessage(const IndexEntryView& view, std::shared_ptr<const IndexFileBytes> hold);
    TvxMailMessage(const TvxMailMessage& other);
    TvxMailMessage(TvxMailMessage&& other) noexcept;
    TvxMailMessage& operator=(const TvxMailMessage& other);
    TvxMailMessage& operator=(TvxMailMessage&& other) noexcept;
    ~TvxMailMessage() = default;

    IndexEntryView View() const;

    // Same values and texts; where the texts are kept does not matter.
    bool operator==(const TvxMailMessage& other) const;
};

// A copy the compose window stored after a send that failed.
inline bool IsNotSent(const TvxMailMessage& entry)
{
    return entry.NotSent == kNotSentMark && entry.Status == kStatusSent;
}

inline bool IsNotSent(const IndexEntryView& entry)
{
    return entry.NotSent == kNotSentMark && entry.Status == kStatusSent;
}

// What the index keeps of its file's records once an operation asks for
// entries: where each record starts, and what walks over every entry read
// (the id's hash for the lookup, which status it holds), so that these never
// touch the file's pages again. 13 bytes a record. For the index's own use.
struct IndexRecords {
    std::vector<std::uint64_t> starts;
    std::vector<std::uint32_t> idHashes;  // IdLookup::hash of each MessageID
    std::vector<std::uint8_t> statuses;   // which of the four status values each holds, if any
};

// What reading an index file found of its entries' places in the mailbox:
// enough for the checks made when the archive is opened, so that opening it
// needs no memory for each entry.
struct IndexSpans {
    bool negative = false;   // an entry with Length not 0 and a negative Offset or Length
    std::int64_t end = 0;    // the largest Offset + Length of an entry with Length above 0
    std::optional<std::size_t> furthest;  // the first entry with Length above 0 at the largest Offset
    MailboxSpan furthestSpan;
    // The entries after the file's count: whether any of them is not where
    // an entry added after the others lies (Length 0 with an Offset, or
    // before the end of the entries before it), and those stored.
    bool appendedOdd = false;
    std::vector<std::pair<std::size_t, MailboxSpan>> appended;
};

// One record of mailbox.idx as SaveIndex writes it (the reserved text always
// empty, whatever the view holds).
void WriteIndexRecord(BinaryWriter& out, const IndexEntryView& entry);

// The message index: every entry in insertion order (the file's order), with
// a hash of the ids beside the list, so finding a message by its id does not
// walk the list.
//
// An index read from its file keeps the file's bytes (mapped, see
// IndexFileBytes) and reads an entry from its record when it is asked for,
// its texts pointing into those bytes. Loading reads the file once, to check
// it and to count its records, and keeps nothing for each entry; the first
// operation that asks for entries reads it once more and keeps 24 bytes an
// entry (IndexRecord). A check that cannot connect, or one in an archive of
// a million entries, thus pays for what it uses. Entries added or changed
// are held in memory. So entries are handed out by value (operator[],
// iteration, Find) or as views; Edit gives the one way to change an entry in
// place.
//
// The index knows what its file holds: when the only change since the last
// load or save is entries added at the end, saving appends their records and
// then rewrites the count; any other change rewrites the whole file. So every
// change to an entry goes through the Edit calls below, which mark it.
//
// Not safe for use from two threads at once, also through const calls (they
// may read the file the first time). A copy is fully read: hand a copy to
// another thread.
class TvxMailMessages {
public:
    TvxMailMessage Working;

    TvxMailMessages() = default;
    // A copy shares the file's bytes and what was read of its records, and
    // copies the order and the entries held in memory; the id table is built
    // again when the copy is first asked for an id (a copy handed to a
    // window rarely is).
    TvxMailMessages(const TvxMailMessages& other);
    TvxMailMessages& operator=(const TvxMailMessages& other);
    TvxMailMessages(TvxMailMessages&&) noexcept = default;
    TvxMailMessages& operator=(TvxMailMessages&&) noexcept = default;
    ~TvxMailMessages() = default;

    // Fresh values, both dates now (or the given time).
    void ResetWorkingMessage();
    void ResetWorkingMessage(DateTime now);
    void AddWorkingMessage();
    void ClearMessages();

    std::size_t size() const { return read_ ? list_.size() : fileEntries_; }
    bool empty() const { return size() == 0; }
    // The entry at i (a copy whose texts point into the file's bytes, which
    // it holds).
    TvxMailMessage operator[](std::size_t i) const;
    // Its fields where they lie, without a copy: for walks over many entries.
    IndexEntryView View(std::size_t i) const;
    // Its first `texts` texts only, in stored order (the rest empty, the
    // numbers and flags left as a fresh entry has them): a walk that needs
    // no more reads no more of a record.
    IndexEntryView Texts(std::size_t i, std::size_t texts) const;
    // Its numbers and flags alone.
    TvxMailMessageValues Values(std::size_t i) const;
    // Where it lies in the mailbox, and its Status: for walks over every
    // entry, which these cost next to nothing.
    MailboxSpan SpanOf(std::size_t i) const;
    std::string_view StatusOf(std::size_t i) const;

    // The entries in order, each by value as operator[] gives it.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TvxMailMessage;
        using difference_type = std::ptrdiff_t;
        using reference = TvxMailMessage;
        using pointer = void;
        const_iterator() = default;
        const_iterator(const TvxMailMessages* index, std::size_t at) : index_(index), at_(at) {}
        TvxMailMessage operator*() const { return (*index_)[at_]; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        const TvxMailMessages* index_ = nullptr;
        std::size_t at_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The position of the first entry with exactly this id.
    std::optional<std::size_t> FindFirst(std::string_view id) const;
    // The positions of every entry with exactly this id, in list order.
    std::vector<std::size_t> FindPositions(std::string_view id) const;
    // Those entries.
    std::optional<TvxMailMessage> Find(std::string_view id) const;
    std::vector<TvxMailMessage> FindAll(std::string_view id) const;

    // Entries to change in place (never their MessageID); the next save
    // rewrites the whole file. A reference stays valid until the next
    // removal, load or clear.
    TvxMailMessage& Edit(std::size_t i);
    TvxMailMessage* EditFirst(std::string_view id);
    std::vector<TvxMailMessage*> EditAll(std::string_view id);

    // Removes the entries the predicate picks, keeping the others' order.
    void RemoveIf(const std::function<bool(const TvxMailMessage&)>& pick);

    // The mailbox.idx format. LoadIndex replaces the entries; a file that
    // ends early keeps the whole records before the end. Records after the
    // counted ones were appended by a save that did not get to rewrite the
    // count: they are kept (see CountedEntries), and a partial last record
    // is dropped. Both throw FileError (kReadIndexError, kSaveIndexError)
    // with a detail naming the file, the offset and the reason; a failed load
    // keeps the entries read so far, a failed save leaves the entries the old
    // file held whole.
    // With flush false, an append is not waited for to reach the disk (it
    // survives the process, not a power loss); the next flushing save
    // flushes it.
    void LoadIndex(const std::filesystem::path& path);
    void SaveIndex(const std::filesystem::path& path, bool flush = true);

    // The file this index was read from or last saved to has been renamed
    // (the same file under another name): saving there may still append.
    void FileRenamed(const std::filesystem::path& to);

    void LoadIndexBytes(std::string_view data);  // throws DamagedData
    std::string IndexBytes() const;

    // How many of the loaded entries the file's count covers; the entries
    // after them are to be confirmed against the mailbox by whoever opens
    // the archive.
    std::size_t CountedEntries() const { return counted_; }
    // Reads what operations on the entries need of the file (see the class
    // comment) now, instead of at the first such operation: for a program
    // that will use its index and has time now.
    void ReadEntries() const { readEntries(); }

    // What loading found of the entries' places in the mailbox, while the
    // entries are still those of the file (nothing added, changed or
    // removed since); otherwise nothing.
    const IndexSpans* LoadedSpans() const { return spansValid_ ? &spans_ : nullptr; }

    // Why these entries cannot be trusted to match the mailbox (the file
    // ended before its last entry, bytes followed it, or it disagrees with
    // the mailbox); empty when they can. Loading sets it, ClearMessages
    // clears it. A damaged archive takes no new entries, is not compacted
    // and is not saved over until it is repaired.
    const std::string& Damage() const { return damage_; }
    void MarkDamaged(std::string why) { damage_ = std::move(why); }

private:
    // The file as this index last read or wrote it: which file, how many
    // bytes of it are whole records, how many records and what count.
    struct FileState {
        std::filesystem::path path;
        std::uint64_t device = 0, inode = 0;
        std::uint64_t bytes = 0;
        std::size_t records = 0;
        std::size_t count = 0;
        bool flushed = true;
    };

    // An entry of list_ with this bit is held_[the rest]; without it, it is
    // the record of that number in records_.
    static constexpr std::uint32_t kHeld = std::uint32_t(1) << 31;
    static constexpr std::uint32_t kNoRecord = 0xFFFFFFFF;

    // Reads the file's records into records_ and list_, once.
    void readEntries() const;
    // The record of entry i, or kNoRecord when it is held in memory.
    std::uint32_t recordOf(std::size_t i) const
    {
        readEntries();
        const std::uint32_t where = list_[i];
        return where & kHeld ? kNoRecord : where;
    }
    const TvxMailMessage& heldOf(std::size_t i) const { return held_[list_[i] & ~kHeld]; }
    void load(std::shared_ptr<const IndexFileBytes> file, int fd, const std::string& name);
    void walkFile(IndexFileWalk& bytes);
    IndexEntryView recordView(std::uint32_t record, std::size_t texts = 10) const;
    std::uint32_t nextHeldMark(std::size_t position);
    std::string_view idAt(std::size_t i) const;
    std::uint32_t idHash(std::size_t i) const;
    const IdLookup& lookup() const;
    void rebuildLookup() const;
    void writeRecords(BinaryWriter& out, std::size_t from) const;
    bool appendToFile(const std::filesystem::path& path, bool flush);
    void rememberFile(const std::filesystem::path& path, std::uint64_t device, std::uint64_t inode,
                      std::uint64_t bytes, std::size_t count);
    void changed()
    {
        readEntries();
        spansValid_ = false;
    }

    std::string damage_;
    std::shared_ptr<const IndexFileBytes> file_;
    std::size_t fileEntries_ = 0;  // the whole records found in file_
    IndexSpans spans_;
    bool spansValid_ = false;
    // Read at the first need (read_ false until then): the file's records, and the
    // entries in order, each a record or an entry held in memory.
    mutable bool read_ = true;
    mutable std::shared_ptr<const IndexRecords> records_;
    mutable std::vector<std::uint32_t> list_;
    std::deque<TvxMailMessage> held_;  // a deque: Edit's references stay put as entries are added
    // Built at the first lookup after a load or a removal: many loads never
    // look an id up (the archive window, the command-line tool's listings).
    mutable IdLookup lookup_;
    mutable bool lookupReady_ = true;
    std::size_t counted_ = 0;
    // Set while the file holds every entry before size() unchanged up to
    // saved_.records (only appends since): then saving may append.
    std::optional<FileState> saved_;
    std::size_t loadedBytes_ = 0;  // whole records' bytes of the last load
};

}  // namespace brimwell
