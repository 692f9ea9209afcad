#pragma once

#include "mail/HeaderLines.h"

#include <optional>
#include <string_view>

namespace brimwell {

struct ArchivePaths;
class TvxMailMessages;

// The source lines of an archived message: the first index entry with that
// unique id that has its text in the mailbox, read from there (the mailbox's
// separator line first). Nothing when no entry has it. Throws
// FileError(kMailboxReadError) when the mailbox cannot give the entry's bytes.
std::optional<Lines> ReadStoredMessage(const ArchivePaths& paths, const TvxMailMessages& index,
                                       std::string_view messageId);

}  // namespace brimwell
