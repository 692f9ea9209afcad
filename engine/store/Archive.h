#pragma once

#include "common/DateTime.h"
#include "store/StoreReporter.h"
#include "store/MailMessages.h"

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

// Start-up: finishes or undoes a compaction a crash interrupted, creates the
// folder when missing, and loads the index when it exists. Throws FileError
// (kReadIndexError) for a damaged index, with the entries read so far kept.
void OpenArchive(const ArchivePaths& paths, TvxMailMessages& index);

// Brings the mailbox and the index back to a pair that belong together after
// a compaction was interrupted at any point.
void RecoverCompaction(const ArchivePaths& paths);

// Saves the index after flushing the mailbox it points into. Throws FileError
// (kSaveIndexError).
void SaveArchiveIndex(const ArchivePaths& paths, const TvxMailMessages& index);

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
