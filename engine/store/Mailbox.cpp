/*
 * Stores messages in the mailbox file as mbox-style entries, reads one back by its offset and
 * length, and flushes the file to disk. AppendEntry builds the text with MailboxEntry, writes it
 * at the file's end and returns the span the index records for it. ReadEntry checks a span against
 * the file's size before reading it. StoreStep reports named steps to the hook SetStoreStepHook
 * installs, after an entry is written and after a flush, and does nothing when no hook is set.
 */
#include "store/Mailbox.h"

#include "common/FileError.h"
#include "common/FileIo.h"
#include "common/UniqueFd.h"
#include "store/StoreSteps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell {
namespace {

// Spans hold Offset and Length as int32, so the file may not grow past the largest int32 value.
constexpr std::int64_t kMaxMailboxBytes = std::numeric_limits<std::int32_t>::max();

std::runtime_error mailboxError(const char* action, const std::filesystem::path& path, int err)
{
    return std::runtime_error(std::string("cannot ") + action + " the mailbox " + path.string()
                              + ": " + std::strerror(err));
}

}  // namespace

std::string MailboxEntry(std::string_view senderAddress, const std::vector<std::string>& lines,
                         DateTime storedAt)
{
    // Only an estimate: 40 bytes cover "From ", the date and line endings, and each line adds its
    // CR LF. Appending grows the string if it falls short.
    std::size_t size = senderAddress.size() + 40;
    for (const auto& line : lines)
        size += line.size() + 2;
    std::string entry;
    entry.reserve(size);
    entry += "From ";
    entry += senderAddress;
    entry += ' ';
    entry += FormatMboxDate(storedAt);
    entry += "\r\n";
    for (const auto& line : lines) {
        entry += line;
        entry += "\r\n";
    }
    // A blank line ends the entry: lines {"a", "b"} give "From x <date>\r\na\r\nb\r\n\r\n".
    entry += "\r\n";
    return entry;
}

MailboxSpan AppendEntry(const std::filesystem::path& mailbox, std::string_view senderAddress,
                        const std::vector<std::string>& lines, DateTime storedAt)
{
    const std::string entry = MailboxEntry(senderAddress, lines, storedAt);
    UniqueFd fd(OpenRegularFile(mailbox, O_RDWR | O_CREAT));
    if (!fd)
        throw std::runtime_error("cannot open the mailbox " + mailbox.string() + ": " + OpenErrorText(errno));
    // The entry starts at the old end. That offset becomes the span's Offset and the size to
    // truncate back to if a write fails.
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0)
        throw mailboxError("seek in", mailbox, errno);
    // Checked before any byte is written, so a full mailbox is left as it was.
    if (end + static_cast<std::int64_t>(entry.size()) > kMaxMailboxBytes) {
        throw std::runtime_error("the mailbox " + mailbox.string()
                                 + " is full: it cannot grow past 2 GiB; compact it or delete old messages");
    }
    std::size_t done = 0;
    while (done < entry.size()) {
        const ssize_t n = ::write(fd.get(), entry.data() + done, entry.size() - done);
        // A write interrupted by a signal is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as no space left.
            const int err = n < 0 ? errno : ENOSPC;
            // Take back the part written, so the file keeps only whole entries.
            if (::ftruncate(fd.get(), end) != 0) { /* nothing more to do: the index never points here */ }
            throw mailboxError("write to", mailbox, err);
        }
        done += static_cast<std::size_t>(n);
    }
    StoreStep("write mailbox entry");
    // The close is checked, since it can report an error for the data written.
    if (fd.close() != 0)
        throw mailboxError("close", mailbox, errno);
    // Both casts fit, because the check above keeps end plus the size within the int32 range.
    return {static_cast<std::int32_t>(end), static_cast<std::int32_t>(entry.size())};
}

std::string ReadEntry(const std::filesystem::path& mailbox, MailboxSpan span)
{
    auto fail = [&](const std::string& why) {
        return FileError(kMailboxReadError, mailbox.string() + ": " + why);
    };
    // Rejected before the Length is cast to size_t, where a negative value would become a huge
    // size.
    if (span.Offset < 0 || span.Length < 0)
        throw fail("negative offset or length in the index");
    const UniqueFd fd(OpenRegularFile(mailbox, O_RDONLY));
    if (!fd)
        throw fail(OpenErrorText(errno));
    struct stat st {};
    // The sum is taken in 64 bits, so a large Offset plus Length cannot overflow.
    if (::fstat(fd.get(), &st) != 0
        || static_cast<std::int64_t>(span.Offset) + span.Length > st.st_size) {
        throw fail("the entry at offset " + std::to_string(span.Offset) + " with length "
                   + std::to_string(span.Length) + " runs past the end of the file");
    }
    std::string text(static_cast<std::size_t>(span.Length), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pread(fd.get(), text.data() + done, text.size() - done,
                                  static_cast<off_t>(span.Offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // pread returns 0 at the end of the file, which happens if the file shrank after fstat.
        if (n <= 0) {
            const std::string why = n < 0 ? std::strerror(errno)
                                          : "the entry at offset " + std::to_string(span.Offset)
                                                + " runs past the end of the file";
            throw fail(why);
        }
        done += static_cast<std::size_t>(n);
    }
    return text;
}

void SyncMailbox(const std::filesystem::path& mailbox)
{
    const UniqueFd fd(OpenRegularFile(mailbox, O_RDONLY));
    if (!fd) {
        // A mailbox that does not exist yet is not an error.
        if (errno == ENOENT)
            return;  // nothing stored yet: nothing to flush
        throw std::runtime_error("cannot flush the mailbox " + mailbox.string() + ": " + OpenErrorText(errno));
    }
    if (::fsync(fd.get()) != 0)
        throw mailboxError("flush", mailbox, errno);
    StoreStep("flush mailbox");
}

namespace {

std::function<void(std::string_view)>& storeStepHook()
{
    static std::function<void(std::string_view)> hook;
    return hook;
}

}  // namespace

void SetStoreStepHook(std::function<void(std::string_view)> hook)
{
    storeStepHook() = std::move(hook);
}

void StoreStep(std::string_view step)
{
    // An empty hook is skipped, so steps cost only this test.
    if (storeStepHook())
        storeStepHook()(step);
}

}  // namespace brimwell
