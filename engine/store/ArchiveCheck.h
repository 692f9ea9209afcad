#pragma once

#include "store/Archive.h"
#include "store/MailMessages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// Whether an index and its mailbox belong together. An entry of the mailbox
// is a "From " separator line ending in the storing time ("hh:mm:ss yyyy"),
// at the start of the file or right after the previous entry's empty line,
// and it ends with an empty line (CR LF CR LF).

// The check made whenever the archive is opened, cheap at any size: every
// stored entry lies inside the mailbox, and the entry furthest into the file
// starts and ends where entries do (a mailbox cut short or replaced shows
// there), as does each entry the index holds after its count (appended by a
// save stopped before it rewrote the count). A mailbox with no index at all
// disagrees too. Returns what is wrong, or nothing.
std::optional<std::string> QuickArchiveCheck(const ArchivePaths& paths, const TvxMailMessages& index);

// Where the last stored entry ends: the mailbox's bytes after it belong to
// no entry.
std::int64_t IndexedMailboxEnd(const TvxMailMessages& index);

// Every entry checked against the mailbox's bytes; one line per problem
// (the index file's own damage first), empty when the archive is sound.
std::vector<std::string> VerifyArchive(const ArchivePaths& paths, const TvxMailMessages& index);

// The fields of an index entry that can be read from an entry's text (the
// sender, subject, recipients, dates...), for entries the repair finds in
// the mailbox that no old entry accounts for.
using EntryDescriber = std::function<void(std::string_view entryText, TvxMailMessage& entry)>;

struct RepairReport {
    std::size_t kept = 0;     // old entries that checked out, unchanged
    std::size_t matched = 0;  // old entries found at a new place or length
    std::size_t guessed = 0;  // entries made from the mailbox alone
    std::size_t dropped = 0;  // old entries whose text is not in the mailbox
    std::vector<std::string> notes;  // what was guessed or dropped, and where
};

// Rebuilds the index from the mailbox. Old entries that still check out are
// kept as they are, with their status and read mark. The rest of the file is
// split at the separator lines found in it; each piece takes the old entry
// that started there, or else an old unplaced entry with the same sender and
// subject, or else becomes a new entry described from its text (status
// "_Clean", unread, its id "repaired:" and its offset). A body line that only
// looks like a separator splits a message in two; the report says where it
// guessed. The new index is saved atomically and replaces `index`.
// Throws FileError when the mailbox cannot be read or the index not saved.
RepairReport RepairArchive(const ArchivePaths& paths, TvxMailMessages& index,
                           const EntryDescriber& describe);

}  // namespace brimwell
