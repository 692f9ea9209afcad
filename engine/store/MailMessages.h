#pragma once

#include "common/DateTime.h"
#include "store/IdLookup.h"
#include "store/IndexText.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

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
    // The loaded file's bytes, which texts read from it point into.
    IndexBytesHold Hold;

    TvxMailMessage() = default;
    TvxMailMessage(const TvxMailMessage& other);
    TvxMailMessage(TvxMailMessage&& other) noexcept;
    TvxMailMessage& operator=(const TvxMailMessage& other);
    TvxMailMessage& operator=(TvxMailMessage&& other) noexcept;
    ~TvxMailMessage() = default;

    // Same values and texts; where the texts are kept does not matter.
    bool operator==(const TvxMailMessage& other) const;
};

// A copy the compose window stored after a send that failed.
inline bool IsNotSent(const TvxMailMessage& entry)
{
    return entry.NotSent == kNotSentMark && entry.Status == kStatusSent;
}

// The message index: every entry in insertion order (the file's order), with
// a hash of the ids beside the list, so finding a message by its id does not
// walk the list.
//
// The index knows what its file holds: when the only change since the last
// load or save is entries added at the end, saving appends their records and
// then rewrites the count; any other change rewrites the whole file. So every
// change to an entry goes through the Edit calls below, which mark it.
class TvxMailMessages {
public:
    TvxMailMessage Working;

    // Fresh values, both dates now (or the given time).
    void ResetWorkingMessage();
    void ResetWorkingMessage(DateTime now);
    void AddWorkingMessage();
    void ClearMessages();

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const TvxMailMessage& operator[](std::size_t i) const { return items_[i]; }
    auto begin() const { return items_.cbegin(); }
    auto end() const { return items_.cend(); }

    // The first entry with exactly this id, or nullptr.
    const TvxMailMessage* Find(std::string_view id) const;
    // Every entry with exactly this id, in list order.
    std::vector<const TvxMailMessage*> FindAll(std::string_view id) const;

    // Entries to change in place (never their MessageID); the next save
    // rewrites the whole file.
    TvxMailMessage& Edit(std::size_t i);
    TvxMailMessage* EditFirst(std::string_view id);
    std::vector<TvxMailMessage*> EditAll(std::string_view id);
    std::vector<TvxMailMessage>& EditEvery();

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

    void LoadIndexBytes(std::string_view data);  // throws DamagedData
    void LoadIndexBytes(IndexBytesHold data);     // keeps the bytes for the texts
    std::string IndexBytes() const;

    // How many of the loaded entries the file's count covers; the entries
    // after them are to be confirmed against the mailbox by whoever opens
    // the archive.
    std::size_t CountedEntries() const { return counted_; }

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

    const IdLookup& lookup() const;
    void rebuildLookup() const;
    void readRecords(const IndexBytesHold& hold);
    bool appendToFile(const std::filesystem::path& path, bool flush);
    void rememberFile(const std::filesystem::path& path, std::uint64_t bytes, std::size_t count);

    std::string damage_;
    std::vector<TvxMailMessage> items_;
    // Built at the first lookup after a load or a removal: many loads never
    // look an id up (the archive window, the command-line tool's listings).
    mutable IdLookup lookup_;
    mutable bool lookupReady_ = true;
    std::size_t counted_ = 0;
    // Set while the file holds every entry before items_.size() unchanged
    // up to file_.records (only appends since): then saving may append.
    std::optional<FileState> file_;
    std::size_t loadedBytes_ = 0;  // whole records' bytes of the last LoadIndexBytes
};

}  // namespace brimwell
