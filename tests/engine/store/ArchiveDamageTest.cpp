// An index that does not agree with its mailbox: found, refused, repaired.
#include "common/FileError.h"
#include "store/Archive.h"
#include "store/ArchiveCheck.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace brimwell {
namespace {

// Every entry is stored with this one time, so a guessed entry's Received can be checked against
// it.
const DateTime kStored = EncodeDateTime(2026, 12, 13, 12, 0, 0);

// Collects reported errors instead of showing them, so compaction and purging can run in a test.
class SilentObserver : public StoreReporter {
public:
    void ShowError(const std::string& text, const std::string&, const std::string& detail) override
    {
        errors.push_back(text + " " + detail);
    }
    std::vector<std::string> errors;
};

struct Stored {
    std::string id, from, subject, status;
    std::vector<std::string> body;
};

// Messages in the mailbox, each with its entry in the saved index.
const std::vector<Stored> kThree = {
    {"uid-1", "Ann <ann@example.org>", "Lunch", kStatusJunk, {"See you."}},
    // A body line that looks like a separator, after an empty line.
    {"uid-2", "Bob <bob@example.org>", "Quoting", kStatusClean,
     {"As he wrote:", "", "From carl@example.org Mon Jan 01 00:00:00 2024", "old text"}},
    {"uid-3", "Cid <cid@example.org>", "Last", kStatusClean, {"The end."}},
};

// Appends each message to the mailbox and records the returned span in the index, then saves the
// index once at the end. Those Offset and Length values are what the later checks compare against
// the mailbox.
void buildArchive(const ArchivePaths& paths, const std::vector<Stored>& messages)
{
    TvxMailMessages index;
    OpenArchive(paths, index);
    for (const auto& m : messages) {
        // Header lines come first, then an empty line, then the body lines.
        std::vector<std::string> lines = {"From: " + m.from, "To: me@example.org", "Subject: " + m.subject, ""};
        lines.insert(lines.end(), m.body.begin(), m.body.end());
        const MailboxSpan span = AppendEntry(paths.mailbox, m.from, lines, kStored);
        index.ResetWorkingMessage(kStored);
        index.Working.MessageID = m.id;
        index.Working.FullFrom = m.from;
        index.Working.Subject = m.subject;
        index.Working.Status = m.status;
        // StatusCode follows the Status text: kJunkRead for junk and kCleanRead otherwise.
        index.Working.StatusCode = m.status == kStatusJunk ? kJunkRead : kCleanRead;
        index.Working.Offset = span.Offset;
        index.Working.Length = span.Length;
        index.AddWorkingMessage();
    }
    SaveArchiveIndex(paths, index);
}

struct Damage {
    const char* name;
    std::function<void(const ArchivePaths&)> apply;
    const char* reported;  // part of what the opening reports
};

void cutFile(const std::filesystem::path& p, std::size_t bytesOff)
{
    // Shortens the file in place by bytesOff bytes at its end.
    std::filesystem::resize_file(p, std::filesystem::file_size(p) - bytesOff);
}

// Each case damages a freshly built three-entry archive in one way and gives a phrase that must
// appear in the detail OpenArchive reports.
const std::vector<Damage> kDamage = {
    {"index cut inside its last record", [](const ArchivePaths& p) { cutFile(p.index, 10); },
     "ends after 2 of its 3 entries"},
    {"empty index", [](const ArchivePaths& p) { test::WriteFile(p.index, ""); }, "empty"},
    {"records after the count that point inside the entries before",
     [](const ArchivePaths& p) {
         std::string data = test::ReadFile(p.index);
         // Sets the stored entry count to 1, which leaves the last two records after the count.
         data[0] = 1;
         const std::int32_t offset = 10;  // the last record's Offset field
         // The last record is made to point at byte 10, which lies inside the first entry, before
         // the end of the entries that come earlier.
         std::memcpy(data.data() + data.size() - 8, &offset, sizeof offset);
         test::WriteFile(p.index, data);
     },
     "after the index's count, lies before the end"},
    {"records after the count that the mailbox does not hold",
     [](const ArchivePaths& p) {
         std::string data = test::ReadFile(p.index);
         // A count of 2 leaves only the third record after the count. The changed mailbox byte
         // means that record no longer matches any entry.
         data[0] = 2;
         test::WriteFile(p.index, data);
         std::string mailbox = test::ReadFile(p.mailbox);
         mailbox[mailbox.size() - 3] = 'x';  // the last entry no longer ends with an empty line
         test::WriteFile(p.mailbox, mailbox);
     },
     "does not lie where an entry of the mailbox does"},
    {"bytes after the records that are no record",
     [](const ArchivePaths& p) {
         std::string data = test::ReadFile(p.index);
         // 0xFFFFFFFF read as a string length is negative, so the bytes cannot be read as a
         // further record.
         test::WriteFile(p.index, data + std::string("\xff\xff\xff\xff", 4) + std::string(200, 'x'));
     },
     "negative string length"},
    {"mailbox shorter than its index", [](const ArchivePaths& p) { cutFile(p.mailbox, 30); },
     "lies outside the mailbox"},
    {"entries not where the index says",
     [](const ArchivePaths& p) { test::WriteFile(p.mailbox, "junk bytes\r\n" + test::ReadFile(p.mailbox)); },
     "does not lie where an entry of the mailbox does"},
    {"no index for a mailbox", [](const ArchivePaths& p) { std::filesystem::remove(p.index); },
     "there is no index"},
};

TEST(ArchiveDamage, IsReportedAtOpeningAndRefusesCompactionAppendsAndSaves)
{
    for (const auto& d : kDamage) {
        test::TempDir dir;
        const ArchivePaths paths(dir.path());
        buildArchive(paths, kThree);
        d.apply(paths);
        const std::string mailboxBefore = test::ReadFile(paths.mailbox);
        // Recorded so the checks below can confirm that the refused save did not create an index
        // where none existed.
        const bool hadIndex = std::filesystem::exists(paths.index);
        const std::string indexBefore = test::ReadFile(paths.index);

        TvxMailMessages index;
        try {
            OpenArchive(paths, index);
            ADD_FAILURE() << d.name << ": not reported";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), kReadIndexError) << d.name;
            EXPECT_NE(e.detail().find(d.reported), std::string::npos) << d.name << ": " << e.detail();
            EXPECT_NE(e.detail().find("archive --repair"), std::string::npos) << d.name;
        }
        // The damage stays recorded on the index even though opening threw.
        EXPECT_FALSE(index.Damage().empty()) << d.name;

        SilentObserver observer;
        // Compaction and purging refuse by returning false, while appending and saving throw. None
        // of them may change either file.
        EXPECT_FALSE(CompactMailbox(paths, index, observer)) << d.name;
        EXPECT_FALSE(PurgeOldMessages(paths, index, 3, kStored + 30, observer)) << d.name;
        EXPECT_THROW(AppendArchiveEntry(paths, index, "x@example.org", {"Subject: new", "", "x"}, kStored),
                     std::runtime_error)
            << d.name;
        EXPECT_THROW(SaveArchiveIndex(paths, index), FileError) << d.name;
        EXPECT_EQ(test::ReadFile(paths.mailbox), mailboxBefore) << d.name << ": the mailbox was changed";
        EXPECT_EQ(std::filesystem::exists(paths.index), hadIndex) << d.name;
        EXPECT_EQ(test::ReadFile(paths.index), indexBefore) << d.name << ": the index was saved over";
        // VerifyArchive still finds the disagreement, so nothing above repaired or hid it.
        EXPECT_FALSE(VerifyArchive(paths, index).empty()) << d.name;
    }
}

TEST(ArchiveDamage, BytesAfterTheLastEntryAreCutOffByAWriterOnly)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    buildArchive(paths, kThree);
    const std::string whole = test::ReadFile(paths.mailbox);
    // Killed appends: a whole entry and part of one that no index entry points to.
    const std::string killed = whole + MailboxEntry("x@example.org", {"Subject: new", "", "x"}, kStored)
                               + "From y@example.org Sun Dec 13 12:00:00 2026\r\nSubj";
    test::WriteFile(paths.mailbox, killed);
    TvxMailMessages index;
    // Opened as a reader, the tail is left in place and is not counted as damage.
    OpenArchive(paths, index, ArchiveOpening::Reader);
    EXPECT_TRUE(index.Damage().empty());
    EXPECT_EQ(test::ReadFile(paths.mailbox), killed) << "a reader changes nothing";
    // The default opening truncates the mailbox back to where the last indexed entry ends.
    OpenArchive(paths, index);
    EXPECT_TRUE(index.Damage().empty());
    EXPECT_EQ(test::ReadFile(paths.mailbox), whole);
    EXPECT_TRUE(VerifyArchive(paths, index).empty());

    // The next append starts where the index's entries end.
    const MailboxSpan span = AppendArchiveEntry(paths, index, "z@example.org", {"Subject: z", "", "z"}, kStored);
    EXPECT_EQ(static_cast<std::size_t>(span.Offset), whole.size());
}

TEST(ArchiveDamage, ADamagedIndexKeepsTheMailboxsTail)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    buildArchive(paths, kThree);
    cutFile(paths.index, 10);  // the third entry's record is cut short: its bytes may be pointed to
    const auto size = std::filesystem::file_size(paths.mailbox);
    TvxMailMessages index;
    EXPECT_THROW(OpenArchive(paths, index), FileError);
    // A damaged index leaves the mailbox at full length, because bytes after its counted entries
    // may belong to the lost record.
    EXPECT_EQ(std::filesystem::file_size(paths.mailbox), size);
}

// A save that appended records and was stopped before it rewrote the count:
// the records that check out against the mailbox are the archive's, a
// record cut short is dropped.
TEST(ArchiveDamage, RecordsAfterTheCountAreKept)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    buildArchive(paths, kThree);
    const std::string whole = test::ReadFile(paths.index);
    // Cut 0 keeps both records after the count. Cutting 1 or 30 bytes shortens the last record,
    // which is dropped, leaving 2 entries.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{30}}) {
        std::string stopped = whole.substr(0, whole.size() - cut);
        stopped[0] = 1;
        test::WriteFile(paths.index, stopped);
        TvxMailMessages index;
        ASSERT_NO_THROW(OpenArchive(paths, index)) << cut;
        ASSERT_EQ(index.size(), cut == 0 ? 3u : 2u) << cut;
        // CountedEntries is the count stored in the file, 1 here, while size() also includes the
        // records found after it.
        EXPECT_EQ(index.CountedEntries(), 1u);
        EXPECT_EQ(index[1].MessageID, "uid-2");
        EXPECT_TRUE(VerifyArchive(paths, index).empty());
        // Saved again: the whole file as a save that was not stopped writes it.
        SaveArchiveIndex(paths, index);
        // The save must write what IndexBytes gives. In the uncut case this is byte for byte the
        // original, so the count is rewritten to cover every record.
        EXPECT_EQ(test::ReadFile(paths.index), index.IndexBytes()) << cut;
        if (cut == 0) {
            EXPECT_EQ(test::ReadFile(paths.index), whole);
        }
    }
}

// Passed to RepairArchive to fill in From and Subject for an entry that no index record describes.
void describeFromHeaders(std::string_view text, TvxMailMessage& e)
{
    // The two headers the fixture writes, enough to tell its messages apart.
    auto header = [&](std::string_view name) {
        // The search looks for the header after a CRLF, so the separator line at the start of the
        // entry never matches.
        const auto at = text.find("\r\n" + std::string(name) + ": ");
        if (at == std::string_view::npos)
            return std::string();
        // Example: for From, the value starts after the CRLF (2), the name (4) and ": " (2), which
        // is at + 4 + name.size().
        const auto start = at + 4 + name.size();
        // If no CRLF follows, npos minus start is huge, and substr takes the rest of the text.
        return std::string(text.substr(start, text.find("\r\n", start) - start));
    };
    e.FullFrom = header("From");
    e.Subject = header("Subject");
}

struct Repaired {
    TvxMailMessages index;
    RepairReport report;
};

Repaired repair(const ArchivePaths& paths)
{
    Repaired r;
    // Opening throws on a damaged archive, and whatever it read into r.index is still handed to
    // RepairArchive.
    try {
        OpenArchive(paths, r.index);
    } catch (const FileError&) {
        // repaired next
    }
    r.report = RepairArchive(paths, r.index, describeFromHeaders);
    return r;
}

// A repaired archive must open without error and verify clean.
void expectSound(const ArchivePaths& paths)
{
    TvxMailMessages reopened;
    EXPECT_NO_THROW(OpenArchive(paths, reopened));
    EXPECT_TRUE(VerifyArchive(paths, reopened).empty());
}

TEST(ArchiveRepair, KeepsEntriesThatCheckOutAndGuessesTheLostOne)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    buildArchive(paths, kThree);
    cutFile(paths.index, 10);  // the third entry is lost
    const Repaired r = repair(paths);
    // Example: the cut removes the third record, so two records are kept. The third entry, still
    // in the mailbox, is guessed from its headers.
    EXPECT_EQ(r.report.kept, 2u);
    EXPECT_EQ(r.report.guessed, 1u);
    EXPECT_EQ(r.report.dropped, 0u);
    ASSERT_EQ(r.index.size(), 3u);
    EXPECT_EQ(r.index[0].MessageID, "uid-1");
    EXPECT_EQ(r.index[0].Status, kStatusJunk) << "the status is kept";
    EXPECT_EQ(r.index[0].StatusCode, kJunkRead);
    EXPECT_EQ(r.index[1].MessageID, "uid-2") << "a body line that looks like a separator splits nothing kept";
    EXPECT_EQ(r.index[2].Subject, "Last");
    EXPECT_EQ(r.index[2].FullFrom, "Cid <cid@example.org>");
    EXPECT_EQ(r.index[2].Status, kStatusClean);
    EXPECT_EQ(r.index[2].Received, kStored) << "the storing time comes from the separator line";
    // The guessed span starts at the entry's separator line.
    EXPECT_EQ(ReadEntry(paths.mailbox, {r.index[2].Offset, r.index[2].Length}).substr(0, 5), "From ");
    ASSERT_EQ(r.report.notes.size(), 1u);
    EXPECT_NE(r.report.notes[0].find("guessed"), std::string::npos) << r.report.notes[0];
    expectSound(paths);
}

TEST(ArchiveRepair, ALostEntryWithASeparatorLikeBodyLineIsSplitAndSaysSo)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    buildArchive(paths, kThree);
    // With no index, every entry is guessed. The three entries plus the piece split off at uid-2's
    // quoted separator line make four.
    std::filesystem::remove(paths.index);
    const Repaired r = repair(paths);
    EXPECT_EQ(r.report.kept, 0u);
    EXPECT_EQ(r.report.guessed, 4u) << "the quoted separator line starts a piece of its own";
    EXPECT_EQ(r.report.notes.size(), 4u);
    expectSound(paths);
}

TEST(ArchiveRepair, EntriesMovedInTheMailboxAreMatchedWithTheirStatus)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    buildArchive(paths, kThree);
    // Bytes ending in an empty line, as an entry does, then the entries.
    test::WriteFile(paths.mailbox, "stray bytes\r\n\r\n" + test::ReadFile(paths.mailbox));
    const Repaired r = repair(paths);
    // Matched entries are found at new offsets and paired with their saved records, so status and
    // ID are kept.
    EXPECT_EQ(r.report.matched, 3u);
    EXPECT_EQ(r.report.guessed, 0u);
    ASSERT_EQ(r.index.size(), 3u);
    EXPECT_EQ(r.index[0].MessageID, "uid-1");
    EXPECT_EQ(r.index[0].Status, kStatusJunk);
    // Example: "stray bytes" is 11 bytes plus two CRLFs, so the first entry now starts at 15.
    EXPECT_EQ(r.index[0].Offset, 15);
    EXPECT_EQ(r.index[1].MessageID, "uid-2") << "its own length spans its quoted separator line";
    EXPECT_EQ(r.index[2].MessageID, "uid-3");
    EXPECT_NE(r.report.notes[0].find("bytes 0 to 15 do not start an entry"), std::string::npos)
        << r.report.notes[0];
    expectSound(paths);
}

TEST(ArchiveRepair, AMailboxCutShortDropsWhatIsGoneAndLeavesOutTheCutEntry)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    buildArchive(paths, kThree);
    // Cutting 20 bytes ends the mailbox inside the third entry. Its record is dropped, and the cut
    // piece is not guessed into an entry.
    cutFile(paths.mailbox, 20);
    const Repaired r = repair(paths);
    EXPECT_EQ(r.report.kept, 2u);
    EXPECT_EQ(r.report.dropped, 1u);
    ASSERT_EQ(r.index.size(), 2u);
    EXPECT_EQ(r.index[1].MessageID, "uid-2");
    // The notes must say the mailbox was cut short and must name the dropped message's ID.
    bool toldCut = false, toldDropped = false;
    for (const auto& n : r.report.notes) {
        toldCut = toldCut || n.find("cut short") != std::string::npos;
        toldDropped = toldDropped || n.find("uid-3") != std::string::npos;
    }
    EXPECT_TRUE(toldCut);
    EXPECT_TRUE(toldDropped);
    expectSound(paths);
}

}  // namespace
}  // namespace brimwell
