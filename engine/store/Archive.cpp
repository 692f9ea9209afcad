#include "store/Archive.h"

#include "common/BinaryStream.h"
#include "common/DataFile.h"
#include "common/FileError.h"
#include "common/FileIo.h"
#include "common/UniqueFd.h"
#include "store/ArchiveCheck.h"
#include "store/Mailbox.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Compaction protocol. The mailbox (M) and the index (I) must always belong
// together: the index may never point into a mailbox it was not written for.
//
//   1. Copy the live entries into mailbox.bbb (B) and flush it.
//   2. Write the new index to mailbox.idx.new (N), atomically: from the
//      moment N exists the compaction is committed.
//   3. Rename B over M.
//   4. Rename N over I.
//
// At start-up RecoverCompaction looks at what is there: N present means
// committed, so B (if still there) replaces M and N replaces I; N absent
// means not committed, so a leftover B is deleted and M with I are the old,
// intact pair. Every rename replaces its target in one step, so a crash
// between any two operations leaves one of these states.

namespace brimwell {
namespace {

std::function<void(std::string_view)>& stepHook()
{
    static std::function<void(std::string_view)> hook;
    return hook;
}

void step(std::string_view name)
{
    if (stepHook())
        stepHook()(name);
}

bool fileExists(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

void renameOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw std::runtime_error("cannot rename " + from.string() + " to " + to.string() + ": "
                                 + std::strerror(errno));
}

// Copies length bytes at offset of in to the end of out, in the kernel when it can.
void copySpan(int in, int out, std::int64_t offset, std::int64_t length)
{
    off_t from = static_cast<off_t>(offset);
    std::int64_t left = length;
    while (left > 0) {
        ssize_t n = ::copy_file_range(in, &from, out, nullptr, static_cast<std::size_t>(left), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            char buf[1 << 16];
            n = ::pread(in, buf, std::min<std::int64_t>(left, sizeof buf), from);
            if (n > 0) {
                for (ssize_t done = 0; done < n;) {
                    ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0)
                        throw std::runtime_error(std::string("cannot write the new mailbox: ")
                                                 + std::strerror(w < 0 ? errno : ENOSPC));
                    done += w;
                }
                from += n;
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(std::string("cannot copy an entry: ") + std::strerror(errno));
        if (n == 0)
            throw std::runtime_error("the entry at offset " + std::to_string(offset)
                                     + " runs past the end of the mailbox");
        left -= n;
    }
}

// First the live entries go into B. Returns each entry's offset in B (for
// the entries marked "_Delete", nothing that is used).
std::vector<std::int32_t> writeNewMailbox(const ArchivePaths& paths, const TvxMailMessages& index)
{
    const UniqueFd in(OpenRegularFile(paths.mailbox, O_RDONLY));
    if (!in && errno != ENOENT)  // no mailbox yet reads as an empty one
        throw std::runtime_error("cannot open " + paths.mailbox.string() + ": " + OpenErrorText(errno));
    UniqueFd out(::open(paths.newMailbox.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out)
        throw std::runtime_error("cannot create " + paths.newMailbox.string() + ": "
                                 + std::strerror(errno));
    step("create new mailbox");
    std::vector<std::int32_t> newOffsets(index.size());
    std::int64_t written = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const IndexEntryView m = index.View(i);
        if (m.Status == kStatusDelete)
            continue;
        newOffsets[i] = static_cast<std::int32_t>(written);
        if (m.Length > 0) {
            if (!in || m.Offset < 0)
                throw std::runtime_error("the entry of message " + std::string(m.MessageID)
                                         + " lies outside the mailbox");
            copySpan(in.get(), out.get(), m.Offset, m.Length);
            written += m.Length;
            step("copy entry");
        }
    }
    if (::fsync(out.get()) != 0 || out.close() != 0)  // the owner closes it either way
        throw std::runtime_error("cannot flush " + paths.newMailbox.string() + ": "
                                 + std::strerror(errno));
    SyncDirectory(paths.folder);
    step("flush new mailbox");
    return newOffsets;
}

// Then the new index, atomically, written straight from the old one:
// the kept entries in order, each with its offset in B (as its working
// field too, which a compaction leaves holding it).
void writeNewIndex(const ArchivePaths& paths, const TvxMailMessages& index, const std::vector<std::int32_t>& newOffsets)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < index.size(); ++i)
        kept += index.StatusOf(i) != kStatusDelete;
    WriteDataFile(paths.newIndex, kSaveIndexError, [&](BinaryWriter& out) {
        out.writeInt32(static_cast<std::int32_t>(kept));
        for (std::size_t i = 0; i < index.size(); ++i) {
            IndexEntryView m = index.View(i);
            if (m.Status == kStatusDelete)
                continue;
            m.Offset = m.NewOffset = newOffsets[i];
            WriteIndexRecord(out, m);
        }
    });
}

// With an index that agrees with the mailbox: bytes after the last stored
// entry are an append stopped before its index entry was written, a message
// the server still holds. The next append must start where the index's
// entries end, so they go. An archive with no index yet gets an empty one,
// so that such a stop in the very first append is not taken for damage.
// Never called for a damaged index: it may not know where the entries end.
void settleMailboxEnd(const ArchivePaths& paths, TvxMailMessages& index)
{
    struct stat st {};
    const bool haveMailbox = ::stat(paths.mailbox.c_str(), &st) == 0;
    if (!fileExists(paths.index)) {
        if (haveMailbox && st.st_size > 0)
            return;  // QuickArchiveCheck reports this
        index.SaveIndex(paths.index);
    }
    const std::int64_t end = IndexedMailboxEnd(index);
    if (!haveMailbox || st.st_size <= end)
        return;
    const UniqueFd fd(OpenRegularFile(paths.mailbox, O_WRONLY));
    if (!fd || ::ftruncate(fd.get(), static_cast<off_t>(end)) != 0 || ::fsync(fd.get()) != 0)
        throw FileError(kReadIndexError, "cannot cut the " + std::to_string(st.st_size - end)
                                             + " bytes no index entry points to off " + paths.mailbox.string() + ": "
                                             + std::strerror(errno));
}

void refuseDamagedSave(const ArchivePaths& paths, const TvxMailMessages& index)
{
    if (!index.Damage().empty())
        throw FileError(kSaveIndexError, "the archive is damaged (" + index.Damage() + "), so "
                                             + paths.index.string() + " is not saved over; " + kRepairHint);
}

}  // namespace

ArchivePaths::ArchivePaths(const std::filesystem::path& dataDir)
    : folder(dataDir / "mailbox"),
      mailbox(folder / "mailbox.mbb"),
      index(folder / "mailbox.idx"),
      newMailbox(folder / "mailbox.bbb"),
      newIndex(folder / "mailbox.idx.new"),
      oldMailbox(folder / "mailbox.tmp")
{
}

void SetCompactionStepHook(std::function<void(std::string_view)> hook)
{
    stepHook() = std::move(hook);
}

void RecoverCompaction(const ArchivePaths& paths)
{
    // The older program swapped through mailbox.tmp after saving the new
    // index: with mailbox.mbb gone, the new mailbox is still mailbox.bbb.
    if (fileExists(paths.oldMailbox)) {
        if (!fileExists(paths.mailbox) && fileExists(paths.newMailbox))
            renameOver(paths.newMailbox, paths.mailbox);
        if (fileExists(paths.mailbox))
            std::filesystem::remove(paths.oldMailbox);
    }
    if (fileExists(paths.newIndex)) {
        if (fileExists(paths.newMailbox))
            renameOver(paths.newMailbox, paths.mailbox);
        renameOver(paths.newIndex, paths.index);
        SyncDirectory(paths.folder);
    } else if (fileExists(paths.newMailbox)) {
        std::filesystem::remove(paths.newMailbox);
    }
}

void OpenArchive(const ArchivePaths& paths, TvxMailMessages& index, ArchiveOpening opening)
{
    // The folder holds every message: its owner's only, whatever the umask.
    if (::mkdir(paths.folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw FileError(kReadIndexError, "cannot create the folder " + paths.folder.string() + ": "
                                             + std::strerror(errno));
    if (opening == ArchiveOpening::Writer) {
        try {
            RecoverCompaction(paths);
        } catch (const std::exception& e) {
            throw FileError(kReadIndexError, std::string("an interrupted compaction cannot be finished: ")
                                                 + e.what());
        }
    }
    index.ClearMessages();
    if (fileExists(paths.index)) {
        try {
            index.LoadIndex(paths.index);
        } catch (const FileError& e) {
            throw FileError(e.what(), e.detail() + "; " + kRepairHint);
        }
    }
    if (auto problem = QuickArchiveCheck(paths, index)) {
        index.MarkDamaged(*problem);
        throw FileError(kReadIndexError, paths.index.string() + ": " + *problem + "; " + kRepairHint);
    }
    if (opening == ArchiveOpening::Writer)
        settleMailboxEnd(paths, index);
}

MailboxSpan AppendArchiveEntry(const ArchivePaths& paths, const TvxMailMessages& index,
                               std::string_view senderAddress, const std::vector<std::string>& lines,
                               DateTime storedAt)
{
    if (!index.Damage().empty())
        throw std::runtime_error("the archive is damaged (" + index.Damage() + "): " + kRepairHint);
    return AppendEntry(paths.mailbox, senderAddress, lines, storedAt);
}

void RecordArchiveIndex(const ArchivePaths& paths, TvxMailMessages& index)
{
    refuseDamagedSave(paths, index);
    index.SaveIndex(paths.index, false);
}

void SaveArchiveIndex(const ArchivePaths& paths, TvxMailMessages& index)
{
    refuseDamagedSave(paths, index);
    try {
        SyncMailbox(paths.mailbox);
    } catch (const std::exception& e) {
        throw FileError(kSaveIndexError, e.what());  // the old index stays
    }
    index.SaveIndex(paths.index);
    // A committed index whose mailbox is already in place is now outdated by
    // the one just saved (it is left only when its final rename failed).
    if (fileExists(paths.newIndex) && !fileExists(paths.newMailbox)) {
        std::error_code ec;
        std::filesystem::remove(paths.newIndex, ec);
    }
}

bool CompactMailbox(const ArchivePaths& paths, TvxMailMessages& index, StoreReporter& observer)
{
    observer.StatusText(" Compacting mailbox...");
    observer.Heartbeat();
    // Compacting by an index that does not know every entry would cut the
    // mailbox down to the entries it knows.
    if (!index.Damage().empty()) {
        observer.ShowError(kCompactError, kCompactCaption,
                           "the archive is damaged (" + index.Damage() + "); " + kRepairHint);
        return false;
    }
    try {
        RecoverCompaction(paths);
        writeNewIndex(paths, index, writeNewMailbox(paths, index));  // the commit
        SyncDirectory(paths.folder);
        step("commit new index");
    } catch (const std::exception& e) {
        std::error_code ec;
        std::filesystem::remove(paths.newMailbox, ec);
        const auto* fileError = dynamic_cast<const FileError*>(&e);
        observer.ShowError(kCompactError, kCompactCaption, fileError ? fileError->detail() : e.what());
        return false;
    }
    // The index from now on is the one just written, read as any index is.
    TvxMailMessages next;
    try {
        next.LoadIndex(paths.newIndex);
    } catch (const FileError& e) {
        // Committed: the next start puts the new pair in place. Until then
        // this index is no guide to either mailbox, so nothing may use it.
        index.ClearMessages();
        index.MarkDamaged("the compacted index cannot be read (" + e.detail() + ")");
        observer.ShowError(kCompactError, kCompactCaption, e.detail());
        return false;
    }
    try {
        renameOver(paths.newMailbox, paths.mailbox);
        step("replace mailbox");
    } catch (const std::exception& e) {
        // Not yet swapped: undo the commit, and the old pair stays in force.
        // Should the commit not go away, the new mailbox stays for the next
        // start to finish the swap with.
        std::error_code ec;
        std::filesystem::remove(paths.newIndex, ec);
        if (!fileExists(paths.newIndex))
            std::filesystem::remove(paths.newMailbox, ec);
        observer.ShowError(kCompactError, kCompactCaption, e.what());
        return false;
    }
    index = std::move(next);
    try {
        renameOver(paths.newIndex, paths.index);
        index.FileRenamed(paths.index);
        SyncDirectory(paths.folder);
        step("replace index");
    } catch (const std::exception& e) {
        // The mailbox is the new one and so is the index in memory; the next
        // save of the index, or the next start, puts the new index in place.
        observer.ShowError(kCompactError, kCompactCaption, e.what());
    }
    return true;
}

bool PurgeOldMessages(const ArchivePaths& paths, TvxMailMessages& index, int deleteDays,
                      DateTime now, StoreReporter& observer)
{
    observer.StatusText(" Deleting old messages...");
    observer.Heartbeat();
    const DateTime cutOff = now - deleteDays;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const std::string_view status = index.StatusOf(i);
        if (status != kStatusDelete
            && (index.SpanOf(i).Length == 0 || (status == kStatusJunk && index.Values(i).Received < cutOff)))
            index.Edit(i).Status = kStatusDelete;
    }
    try {
        SaveArchiveIndex(paths, index);
    } catch (const FileError& e) {
        observer.ShowError(e.what(), kFileErrorCaption, e.detail());
    }
    return CompactMailbox(paths, index, observer);
}

}  // namespace brimwell
