#pragma once

#include "common/DateTime.h"
#include "store/StoreReporter.h"
#include "store/MailMessages.h"
#include "store/Mailbox.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace brimwell {

inline constexpr const char* kCompactError = "There was an error while compacting the mailbox.";
inline constexpr const char* kCompactCaption = "Compacting Mailbox";

// The archive's files in the data folder's "mailbox" folder.
struct ArchivePaths {
    explicit ArchivePaths(const std::filesystem::path& dataDir);

    std::filesystem::path folder;      // mailbox/
    std::filesystem::path mailbox;     // mailbox.mbb: the messages
    std::filesystem::path index;       // mailbox.idx: the index
    std::filesystem::path newMailbox;  // mailbox.bbb: compaction's new mailbox
    std::filesystem::path newIndex;    // mailbox.idx.new: compaction's committed new index
    std::filesystem::path oldMailbox;  // mailbox.tmp: the older program's swap file
};

// What a damaged archive's messages add.
inline constexpr const char* kRepairHint =
    "the archive takes no new messages and is not compacted until it is repaired "
    "(brimwell-cli archive --repair)";

// How the archive is opened: by the holder of the data folder's lock, which
// may finish an interrupted compaction, or by a reader, which changes nothing
// (another process may be in the middle of one).
enum class ArchiveOpening { Writer, Reader };

// Start-up: finishes or undoes a compaction a crash interrupted (a writer
// only), creates the folder (0700) when missing, loads the index when it
// exists and checks that it agrees with the mailbox (QuickArchiveCheck).
// A writer then cuts off mailbox bytes after the last stored entry (an
// append stopped before its entry reached the index) and creates an empty
// index for an empty archive.
// Throws FileError (kReadIndexError) for a damaged index or one that
// disagrees with the mailbox, with the entries read so far kept and the
// index marked damaged.
void OpenArchive(const ArchivePaths& paths, TvxMailMessages& index,
                 ArchiveOpening opening = ArchiveOpening::Writer);

// Appends a message's entry to the mailbox (AppendEntry), refused with
// std::runtime_error when the index is damaged: an index that does not know
// where the mailbox's entries are would point the new entry at the wrong bytes.
MailboxSpan AppendArchiveEntry(const ArchivePaths& paths, const TvxMailMessages& index,
                               std::string_view senderAddress, const std::vector<std::string>& lines,
                               DateTime storedAt);

// Brings the mailbox and the index back to a pair that belong together after
// a compaction was interrupted at any point.
void RecoverCompaction(const ArchivePaths& paths);

// Saves the index after flushing the mailbox it points into. Throws FileError
// (kSaveIndexError), also, without writing, for a damaged index: saving it
// would make the damage look whole.
void SaveArchiveIndex(const ArchivePaths& paths, TvxMailMessages& index);

// Records the entries added since the last save in the index file without
// waiting for the disk (appends only; any other change is saved whole, as by
// SaveArchiveIndex): a process stopped at any later point leaves them
// recorded. SaveArchiveIndex makes them durable, and must come before
// anything relies on them surviving a power loss, such as a deletion on a
// server. Throws as SaveArchiveIndex does.
void RecordArchiveIndex(const ArchivePaths& paths, TvxMailMessages& index);

// Rewrites the mailbox with only the entries not marked "_Delete", removes
// those from the index and moves the others' offsets. On failure it reports
// kCompactError through the reporter and changes nothing: the index and the
// mailbox stay as they were. Returns whether it compacted.
bool CompactMailbox(const ArchivePaths& paths, TvxMailMessages& index, StoreReporter& observer);

// Marks entries never stored in the mailbox, and junk received more than
// deleteDays days before now, "_Delete"; saves the index; compacts.
bool PurgeOldMessages(const ArchivePaths& paths, TvxMailMessages& index, int deleteDays,
                      DateTime now, StoreReporter& observer);

// Called after each file operation of a compaction; tests use it to stop
// the process at every step.
void SetCompactionStepHook(std::function<void(std::string_view step)> hook);

}  // namespace brimwell
