#pragma once

#include "common/DateTime.h"
#include "store/MailMessages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brimwell {

// The rules of the archive window that are not drawing: which entries it
// lists, what its status bar counts, how it reads a stored date, and what
// its commands do to the index.

// Entries marked "_Delete" are never listed; junk only while junk is
// archived ("Archive messages.").
bool ListedInArchive(std::string_view status, bool archiveMessages);
bool ListedInArchive(const TvxMailMessage& entry, bool archiveMessages);

// The status bar's counts over the whole index, listed or not; a copy whose
// send failed is no sent message.
struct ArchiveCounts {
    std::size_t clean = 0, junk = 0, sent = 0;
};
ArchiveCounts CountArchive(const TvxMailMessages& index);

// The "Date" column: DateText split at "/" into three numbers, read as day,
// month, year and, when that is no date, as month, day, year. A date
// written "year-month-day" (the format used where no national one is set)
// is read as such. Anything else gives `today`. Whole days since
// 30 December 1899, so the column sorts by date.
std::int32_t ArchiveDateDays(std::string_view dateText, DateTime today);

// Marks every entry with the id "_Delete"; the next compaction removes it.
void MarkArchiveDeleted(TvxMailMessages& index, std::string_view messageId);

// Marks every "_Junk" entry "_Delete", listed or not. Returns how many.
std::size_t MarkAllJunkDeleted(TvxMailMessages& index);

}  // namespace brimwell
