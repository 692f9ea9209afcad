/*
 * Checks and repairs how an index of entries matches the mailbox file it points into. separatorAt
 * and entryStartsAt set where an entry may begin: at offset 0 or right after a CR LF CR LF, on a
 * "From " line ending in a time tail. QuickArchiveCheck reads, with pread, only the bytes around
 * the furthest entry and around entries past the index's count. VerifyArchive loads the whole
 * mailbox and runs entryProblem on each stored entry. RepairArchive keeps old entries that still
 * fit and splits the uncovered gaps at entry starts. It matches each piece to a leftover old entry
 * or describes it through the caller's describer, then saves the rebuilt index and swaps it in.
 */
#include "store/ArchiveCheck.h"

#include "common/DateTime.h"
#include "common/FileError.h"
#include "common/FileIo.h"
#include "common/UniqueFd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell {
namespace {

// The empty line that closes every entry; any entry not at offset 0 must follow one directly.
constexpr std::string_view kEntryEnd = "\r\n\r\n";
constexpr std::string_view kSeparator = "From ";
// "hh:mm:ss yyyy": how every separator line ends.
constexpr std::size_t kTimeTailBytes = 13;
// A separator line is the sender's address and a date: far shorter than this.
constexpr std::size_t kMaxSeparatorBytes = 4096;

// Accepts exactly 13 bytes with ':' at positions 2 and 5, a space at 8 and digits at the ten other
// positions, so "14:05:09 2023" passes and "14:05:09 23" fails on size alone.
bool isTimeTail(std::string_view s)
{
    if (s.size() != kTimeTailBytes)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
        const bool wanted = i == 2 || i == 5 ? s[i] == ':' : i == 8 ? s[i] == ' ' : digit;
        if (!wanted)
            return false;
    }
    return true;
}

// The separator line at pos (without its CR LF), or nothing.
std::optional<std::string_view> separatorAt(std::string_view data, std::size_t pos)
{
    // substr clamps at the end of data, so a pos at the very end compares an empty view and fails.
    if (data.substr(pos, kSeparator.size()) != kSeparator)
        return std::nullopt;
    // The line must end in CR LF within kMaxSeparatorBytes and hold at least "From " plus the
    // 13-byte tail, so the tail slice below never reaches back before pos; the shortest accepted
    // line is 18 bytes.
    const std::size_t end = data.find("\r\n", pos);
    if (end == std::string_view::npos || end - pos > kMaxSeparatorBytes
        || end - pos < kSeparator.size() + kTimeTailBytes)
        return std::nullopt;
    const std::string_view line = data.substr(pos, end - pos);
    // Only the final 13 bytes are tested; the sender and weekday text between them is not.
    if (!isTimeTail(line.substr(line.size() - kTimeTailBytes)))
        return std::nullopt;
    return line;
}

bool entryStartsAt(std::string_view data, std::size_t pos)
{
    // The pos >= 4 test keeps the subtraction from wrapping; a start at 0 needs no empty line
    // before it.
    return (pos == 0 || (pos >= kEntryEnd.size() && data.substr(pos - kEntryEnd.size(), kEntryEnd.size()) == kEntryEnd))
           && separatorAt(data, pos).has_value();
}

std::string describeEntry(const IndexEntryView& m)
{
    return "the entry of message " + std::string(m.MessageID) + " at offset " + std::to_string(m.Offset) + " (length "
           + std::to_string(m.Length) + ")";
}

// What is wrong with a stored entry in the mailbox's bytes, or nothing.
std::optional<std::string> entryProblem(std::string_view data, const IndexEntryView& m)
{
    // Tests run in this order and the first failure is returned, so each entry reports one
    // problem; the bounds test comes before entryStartsAt so the substrings below stay inside
    // data.
    if (m.Offset < 0 || m.Length < 0)
        return describeEntry(m) + " has a negative offset or length";
    // The sum is taken in 64 bits so it cannot wrap; offset 100 and length 50 in a 120-byte
    // mailbox fail here.
    if (static_cast<std::uint64_t>(m.Offset) + static_cast<std::uint64_t>(m.Length) > data.size())
        return describeEntry(m) + " runs past the end of the mailbox (" + std::to_string(data.size())
               + " bytes)";
    if (!entryStartsAt(data, static_cast<std::size_t>(m.Offset)))
        return describeEntry(m) + " does not start where an entry starts";
    const std::string_view text = data.substr(static_cast<std::size_t>(m.Offset), static_cast<std::size_t>(m.Length));
    if (!text.ends_with(kEntryEnd))
        return describeEntry(m) + " does not end with an empty line";
    return std::nullopt;
}

std::string readMailbox(const ArchivePaths& paths)
{
    std::error_code ec;
    // A missing mailbox reads as empty, not as an error; ec is not inspected, so a failing exists
    // call also counts as missing.
    if (!std::filesystem::exists(paths.mailbox, ec))
        return {};
    try {
        return ReadFileBytes(paths.mailbox);
    } catch (const std::exception& e) {
        // Any other read failure is rethrown as a FileError carrying the underlying message.
        throw FileError(kMailboxReadError, e.what());
    }
}

// Reads `length` bytes at `offset`; fewer where the file ends.
std::string readSpan(int fd, std::int64_t offset, std::size_t length)
{
    std::string out(length, '\0');
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so it loops; EINTR retries, while end of file (0)
    // or another error stops and the string is shrunk to what was read, so a short file makes the
    // caller's comparison fail.
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return out;
}

}  // namespace

namespace {

// Whether an entry starts and ends where entries of the mailbox do, from the
// bytes around its start and its end in place of the whole file: before the
// start the previous entry's empty line, then the separator line.
bool entryLiesInPlace(int fd, MailboxSpan m)
{
    // Up to four bytes before the entry are read; at offset 0 none are, and entryStartsAt then
    // sees position 0 and needs no empty line.
    const std::int64_t before = std::min<std::int64_t>(m.Offset, kEntryEnd.size());
    // Enough for the longest accepted separator line and its CR LF, capped at the entry's own
    // length.
    const std::size_t head = std::min<std::size_t>(static_cast<std::size_t>(m.Length), kMaxSeparatorBytes + 2);
    // Offset 1000 and Length 300 give before 4 and head 300, so 304 bytes are read from byte 996.
    const std::string start = readSpan(fd, m.Offset - before, static_cast<std::size_t>(before) + head);
    // The entry's last four bytes, which must be its closing empty line.
    const std::string end = readSpan(fd, m.Offset + m.Length - static_cast<std::int64_t>(kEntryEnd.size()), kEntryEnd.size());
    // The piece read stands for the file: the entry starts at `before`.
    return entryStartsAt(start, static_cast<std::size_t>(before)) && end == kEntryEnd;
}

}  // namespace

namespace {

// The last part of the quick check: the entries given (each with its place)
// start and end where entries of the mailbox do.
std::optional<std::string> entriesLieInPlace(const ArchivePaths& paths, const TvxMailMessages& index,
                                             const std::vector<std::pair<std::size_t, MailboxSpan>>& entries)
{
    // One descriptor serves every span and UniqueFd closes it on return; a failed open becomes a
    // message, not an exception.
    const UniqueFd fd(OpenRegularFile(paths.mailbox, O_RDONLY));
    if (!fd)
        return "cannot read the mailbox " + paths.mailbox.string() + ": " + OpenErrorText(errno);
    // Stops at the first entry out of place.
    for (const auto& [i, span] : entries)
        if (!entryLiesInPlace(fd.get(), span))
            return describeEntry(index.View(i)) + " does not lie where an entry of the mailbox does";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> QuickArchiveCheck(const ArchivePaths& paths, const TvxMailMessages& index)
{
    // Damage found while loading the index is reported before any mailbox test.
    if (!index.Damage().empty())
        return index.Damage();
    struct stat st {};
    // A mailbox that cannot be stat'ed counts as 0 bytes, so any stored entry then lies outside
    // it.
    const std::int64_t size = ::stat(paths.mailbox.c_str(), &st) == 0 ? st.st_size : 0;
    std::error_code ec;
    if (size > 0 && !std::filesystem::exists(paths.index, ec))
        return "there is no index, but the mailbox holds " + std::to_string(size) + " bytes";
    // Straight after loading, what the load found tells whether the walk
    // below would find anything wrong; when it would not, that walk (over
    // every entry, and a million of them are a year's archive) is left out.
    if (const IndexSpans* loaded = index.LoadedSpans();
        loaded && !loaded->negative && !loaded->appendedOdd && loaded->end <= size) {
        // With no furthest entry recorded there is nothing to read.
        if (!loaded->furthest)
            return std::nullopt;
        // Appended entries first and the furthest one last, the same order the walk below builds.
        auto entries = loaded->appended;
        entries.emplace_back(*loaded->furthest, loaded->furthestSpan);
        return entriesLieInPlace(paths, index, entries);
    }
    std::optional<std::size_t> last;
    MailboxSpan lastSpan;
    std::vector<std::pair<std::size_t, MailboxSpan>> checked;  // after the file's count: each one is checked
    std::int64_t endBefore = 0;  // the end of the entries before the appended ones
    // Entries past CountedEntries must be either placeholders (length 0, offset 0) or start at or
    // after the end of every earlier stored entry; with earlier entries ending at 5000, an
    // appended one at 4800 fails.
    for (std::size_t i = 0; i < index.size(); ++i) {
        const MailboxSpan m = index.SpanOf(i);
        if (i >= index.CountedEntries()) {
            if (m.Length == 0 && m.Offset != 0)
                return describeEntry(index.View(i)) + ", after the index's count, is not an entry";
            if (m.Length != 0 && m.Offset < endBefore)
                return describeEntry(index.View(i))
                       + ", after the index's count, lies before the end of the entries before it";
        }
        if (m.Length == 0)
            continue;
        if (m.Offset < 0 || m.Length < 0 || static_cast<std::int64_t>(m.Offset) + m.Length > size)
            return describeEntry(index.View(i)) + " lies outside the mailbox (" + std::to_string(size) + " bytes)";
        if (i >= index.CountedEntries())
            checked.emplace_back(i, m);
        // A running maximum, so entries stored out of offset order still give the true end.
        endBefore = std::max<std::int64_t>(endBefore, static_cast<std::int64_t>(m.Offset) + m.Length);
        // Keeps the greatest offset; on a tie the strict test keeps the earliest position.
        if (!last || m.Offset > lastSpan.Offset) {
            last = i;
            lastSpan = m;
        }
    }
    if (!last)
        return std::nullopt;
    // The furthest entry goes last; if it is also an appended one, it is read twice.
    checked.emplace_back(*last, lastSpan);
    return entriesLieInPlace(paths, index, checked);
}

std::int64_t IndexedMailboxEnd(const TvxMailMessages& index)
{
    // The end recorded by the load is used when present; otherwise the scan takes the greatest
    // Offset + Length over entries of positive length, so spans (0,100) and (100,250) give 350,
    // and no such entry gives 0.
    if (const IndexSpans* loaded = index.LoadedSpans())
        return loaded->end;
    std::int64_t end = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const MailboxSpan m = index.SpanOf(i);
        if (m.Length > 0)
            end = std::max<std::int64_t>(end, static_cast<std::int64_t>(m.Offset) + m.Length);
    }
    return end;
}

std::vector<std::string> VerifyArchive(const ArchivePaths& paths, const TvxMailMessages& index)
{
    // Unlike QuickArchiveCheck it reads the whole mailbox and keeps going, collecting one problem
    // per faulty entry.
    std::vector<std::string> problems;
    if (!index.Damage().empty())
        problems.push_back(index.Damage());
    const std::string data = readMailbox(paths);
    std::error_code ec;
    if (!data.empty() && !std::filesystem::exists(paths.index, ec))
        problems.push_back("there is no index, but the mailbox holds " + std::to_string(data.size()) + " bytes");
    // Zero-length entries were never stored and skip the checks; a missing mailbox reads as empty,
    // so every stored entry then runs past its end.
    for (std::size_t i = 0; i < index.size(); ++i)
        if (const IndexEntryView m = index.View(i); m.Length != 0)
            if (auto problem = entryProblem(data, m))
                problems.push_back(*problem);
    return problems;
}

namespace {

// The storing time of a separator line: "... ddd mmm dd hh:mm:ss yyyy".
std::optional<DateTime> separatorTime(std::string_view line)
{
    // Needs room for "ddd mmm dd hh:mm:ss yyyy" (24 bytes); only the last 20 are read.
    if (line.size() < 24)
        return std::nullopt;
    const std::string_view tail = line.substr(line.size() - 20);  // "mmm dd hh:mm:ss yyyy"
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (tail.substr(0, 3) == kShortMonthNames[i])
            month = i + 1;
    // Non-digits are skipped, so a day padded with a space, " 5", reads as 5.
    const auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (char c : tail.substr(at, n))
            v = std::isdigit(static_cast<unsigned char>(c)) ? v * 10 + (c - '0') : v;
        return v;
    };
    if (month == 0)
        return std::nullopt;
    // Field offsets in the tail: day at 4, hours 7, minutes 10, seconds 13, year 16.
    return EncodeDateTime(number(16, 4), month, number(4, 2), number(7, 2), number(10, 2), number(13, 2));
}

// A half-open byte range [start, end) of the mailbox.
struct Piece {
    std::size_t start, end;
};

// The pieces of [from, to) that begin at an entry start, split at every
// other entry start; what comes before the first start is orphaned.
std::vector<Piece> splitGap(std::string_view data, std::size_t from, std::size_t to, RepairReport& report)
{
    std::vector<std::size_t> starts;
    // The gap itself starts an entry only at offset 0 or right after an empty line.
    if (entryStartsAt(data, from))
        starts.push_back(from);
    const std::string needle = std::string(kEntryEnd) + std::string(kSeparator);
    // Each CR LF CR LF "From " is only a candidate; entryStartsAt also demands the time tail, and
    // the search stops once a start would reach `to`.
    for (std::size_t at = data.find(needle, from); at != std::string_view::npos && at + kEntryEnd.size() < to;
         at = data.find(needle, at + 1)) {
        const std::size_t p = at + kEntryEnd.size();
        // p > from keeps the gap's own start from being added twice.
        if (p > from && entryStartsAt(data, p))
            starts.push_back(p);
    }
    // With no start found, the whole gap is orphaned.
    const std::size_t first = starts.empty() ? to : starts.front();
    if (first > from)
        report.notes.push_back("bytes " + std::to_string(from) + " to " + std::to_string(first)
                               + " do not start an entry; they are left out of the index");
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < starts.size(); ++i)
        pieces.push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] : to});
    return pieces;
}

}  // namespace

RepairReport RepairArchive(const ArchivePaths& paths, TvxMailMessages& index, const EntryDescriber& describe)
{
    // Read once up front; a FileError from the read escapes before index is touched.
    const std::string data = readMailbox(paths);
    RepairReport report;
    std::vector<TvxMailMessage> placed;      // entries with their text in the mailbox
    std::vector<TvxMailMessage> notStored;   // Length 0: never in the mailbox
    std::vector<const TvxMailMessage*> unplaced;

    // The old entries, read once: what follows points at them.
    const std::vector<TvxMailMessage> oldEntries(index.begin(), index.end());
    // Pointers into oldEntries, which therefore must not change while they are in use.
    std::vector<const TvxMailMessage*> byOffset;
    for (const auto& m : oldEntries) {
        if (m.Length == 0)
            notStored.push_back(m);
        else
            byOffset.push_back(&m);
    }
    // A stable sort keeps index order among equal offsets, so the first of two entries at one
    // offset is tried first and the next fails the coveredTo test.
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const auto* a, const auto* b) { return a->Offset < b->Offset; });
    std::size_t coveredTo = 0;
    for (const TvxMailMessage* m : byOffset) {
        // Sound means it passes entryProblem and does not overlap the last kept entry; negative
        // lengths already fail entryProblem, and max only guards the cast.
        const bool sound = !entryProblem(data, m->View()) && static_cast<std::size_t>(m->Offset) >= coveredTo;
        const std::size_t end = static_cast<std::size_t>(m->Offset) + static_cast<std::size_t>(std::max(0, m->Length));
        // An entry ends where the next one starts or at the end of the file.
        if (sound && (end == data.size() || entryStartsAt(data, end))) {
            placed.push_back(*m);
            coveredTo = end;
            ++report.kept;
        } else {
            unplaced.push_back(m);
        }
    }
    // Unstored entries are kept as they are.
    report.kept += notStored.size();

    // The gaps between the kept entries.
    std::vector<Piece> gaps;
    // placed is in offset order and does not overlap here, so this yields every uncovered range in
    // order, including the tail after the last kept entry.
    std::size_t at = 0;
    for (const auto& m : placed) {
        if (static_cast<std::size_t>(m.Offset) > at)
            gaps.push_back({at, static_cast<std::size_t>(m.Offset)});
        at = static_cast<std::size_t>(m.Offset) + static_cast<std::size_t>(m.Length);
    }
    if (at < data.size())
        gaps.push_back({at, data.size()});

    // Removes what it returns, so one old entry serves at most one piece.
    auto take = [&](auto pick) -> const TvxMailMessage* {
        const auto found = std::find_if(unplaced.begin(), unplaced.end(), pick);
        if (found == unplaced.end())
            return nullptr;
        const TvxMailMessage* m = *found;
        unplaced.erase(found);
        return m;
    };
    // Whether an old entry's length, from a new start, spans whole entries.
    auto spansWhole = [&](std::size_t start, const TvxMailMessage& old, std::size_t limit) {
        // The old length must stay inside the gap, end in an empty line, and stop at an entry
        // start or the file's end.
        const std::size_t end = start + static_cast<std::size_t>(old.Length);
        return end <= limit && std::string_view(data).substr(start, end - start).ends_with(kEntryEnd)
               && (end == data.size() || entryStartsAt(data, end));
    };
    for (const Piece& gap : gaps) {
        std::size_t skipTo = 0;  // the end of an old entry taken whole
        for (Piece piece : splitGap(data, gap.start, gap.end, report)) {
            // Pieces swallowed by an earlier old entry's length are skipped.
            if (piece.start < skipTo)
                continue;
            std::string_view text(data.data() + piece.start, piece.end - piece.start);
            // A piece must end in an empty line or it is left out entirely.
            if (!text.ends_with(kEntryEnd)) {
                report.notes.push_back("an entry cut short at offset " + std::to_string(piece.start) + " ("
                                       + std::to_string(text.size()) + " bytes) is left out of the index");
                continue;
            }
            TvxMailMessage found;
            found.Received = found.Date = NowDateTime();
            // Every piece is described, matched or not, because the fallback match compares the
            // described sender and subject.
            describe(text, found);
            const auto offset = static_cast<std::int32_t>(piece.start);
            // By offset first, then by sender and subject, which finds an old entry that has
            // moved.
            const TvxMailMessage* old = take([&](const TvxMailMessage* m) { return m->Offset == offset; });
            if (old == nullptr)
                old = take([&](const TvxMailMessage* m) {
                    return m->FullFrom == found.FullFrom && m->Subject == found.Subject;
                });
            TvxMailMessage entry;
            if (old != nullptr) {
                entry = *old;
                // Its own length may span pieces a body line split it into.
                if (spansWhole(piece.start, *old, gap.end)) {
                    piece.end = piece.start + static_cast<std::size_t>(old->Length);
                    text = std::string_view(data.data() + piece.start, piece.end - piece.start);
                    skipTo = piece.end;
                }
                ++report.matched;
                report.notes.push_back(describeEntry(old->View()) + " is now at offset " + std::to_string(offset)
                                       + " with length " + std::to_string(text.size()));
            } else {
                entry = std::move(found);
                // Offsets of pieces differ, so each guessed id differs.
                entry.MessageID = "repaired:" + std::to_string(offset);
                entry.Status = kStatusClean;
                entry.StatusCode = kCleanUnread;
                // Whole kilobytes, at least one: 500 bytes gives "1KB", 3000 bytes "2KB".
                entry.SizeText = std::to_string(std::max<std::size_t>(1, text.size() / 1024)) + "KB";
                // The separator's time, when it parses, replaces the current time as Received.
                if (auto line = separatorAt(data, piece.start))
                    if (auto when = separatorTime(*line))
                        entry.Received = *when;
                ++report.guessed;
                report.notes.push_back("guessed a new entry at offset " + std::to_string(offset) + " ("
                                       + std::to_string(text.size()) + " bytes): From " + entry.FullFrom
                                       + ", Subject " + entry.Subject + ", status " + kStatusClean);
            }
            // Offset and length are narrowed to 32 bits.
            entry.Offset = offset;
            entry.Length = static_cast<std::int32_t>(text.size());
            placed.push_back(std::move(entry));
        }
    }
    // Old entries no piece took are dropped.
    for (const TvxMailMessage* m : unplaced) {
        ++report.dropped;
        report.notes.push_back(describeEntry(m->View()) + " is not in the mailbox; it is dropped");
    }

    // Pieces were appended after the kept entries, so placed is sorted again.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.Offset < b.Offset; });
    TvxMailMessages rebuilt;
    // Stored entries go first in offset order, then the unstored ones in their old order.
    for (auto* list : {&placed, &notStored})
        for (auto& m : *list) {
            rebuilt.Working = std::move(m);
            rebuilt.AddWorkingMessage();
        }
    // Saved before the swap, so a failing save throws and leaves index as it was.
    SaveArchiveIndex(paths, rebuilt);
    index = std::move(rebuilt);
    return report;
}

}  // namespace brimwell
