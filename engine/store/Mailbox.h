#pragma once

#include "common/DateTime.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

inline constexpr const char* kMailboxReadError = "There was an error reading message from mailbox.";
inline constexpr const char* kMailboxReadCaption = "Reading Message";

// Where an entry lies in the mailbox file.
struct MailboxSpan {
    std::int32_t Offset = 0;
    std::int32_t Length = 0;
};

// The text of one entry: "From <sender> <date>", the message's lines as they
// are (a body line beginning "From " included), and one empty line, every
// line ended by CR LF.
std::string MailboxEntry(std::string_view senderAddress, const std::vector<std::string>& lines,
                         DateTime storedAt);

// Appends an entry at the end of the mailbox file (created when missing).
// Throws std::runtime_error, naming the file and the reason, when it cannot:
// the file then holds only whole entries, as before. Offsets and lengths are
// signed 32-bit in the index, so the file never grows past 2^31 - 1 bytes.
MailboxSpan AppendEntry(const std::filesystem::path& mailbox, std::string_view senderAddress,
                        const std::vector<std::string>& lines, DateTime storedAt);

// Reads an entry back. Throws FileError(kMailboxReadError) when the file
// cannot be read or does not hold the whole span.
std::string ReadEntry(const std::filesystem::path& mailbox, MailboxSpan span);

// Flushes the mailbox to disk before an index that points into it is saved.
// Throws std::runtime_error when it cannot: an index must never be saved
// over entries that may not have reached the disk.
void SyncMailbox(const std::filesystem::path& mailbox);

}  // namespace brimwell
