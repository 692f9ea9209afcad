/*
 * Checks the message index kept beside each mailbox. Test records are built byte by byte with the
 * test Bytes helper, loaded through LoadIndexBytes or LoadIndex, and compared field by field and
 * byte for byte with what IndexBytes and SaveIndex write. Entries are added by filling Working and
 * calling AddWorkingMessage, and are changed through Edit, EditFirst, EditAll or RemoveIf; the
 * save test shows that these changes decide whether SaveIndex appends or rewrites. Other tests
 * cover cut or damaged input, lookups by message id while the index grows, and loaded texts that
 * outlive the index they came from.
 */
#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "store/MailMessages.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace brimwell {
namespace {

using test::Bytes;

// One record field by field, independently of the engine's writer.
void appendRecord(Bytes& b, const TvxMailMessage& m)
{
    // Ten length-prefixed texts in this fixed order. The fifth is written empty whatever the entry
    // holds, which matches ReservedText never reaching the bytes.
    b.str(m.Account).str(m.DateText).str(m.FromName).str(m.FullFrom).str("").str(m.SizeText)
        .str(m.Status).str(m.Subject).str(m.ToList).str(m.MessageID);
    // Two flag bytes, then two bytes this layout always writes as zero.
    b.u8(m.HasAttachment).u8(m.IsRead).u8(0).u8(0);
    // Four 32-bit integers; the middle two are written as zero.
    b.i32(m.StatusCode).i32(0).i32(0).i32(m.Priority);
    b.f64(m.Received).f64(m.Date);
    // The record ends here and the next one starts straight after it, with no padding.
    b.i32(m.Length).i32(m.Offset).i32(m.NewOffset);
}

// Fills every stored field with a distinct non-default value, including a non-ASCII byte in
// Subject and CRLF in ToList. A field read from the wrong place, or a text cut at a control byte,
// therefore shows up as a mismatch.
TvxMailMessage entry(const std::string& id, const std::string& status = kStatusClean)
{
    TvxMailMessage m;
    m.Account = "Home";
    m.DateText = "13/12/2026";
    m.FromName = "Ann Smith";
    m.FullFrom = "Ann Smith <ann@example.org>";
    m.SizeText = "4KB";
    m.Status = status;
    m.Subject = "Caf\xe9 tonight?";
    m.ToList = "bob@example.org\r\ncarol@example.org";
    m.MessageID = id;
    m.HasAttachment = true;
    m.IsRead = true;
    m.StatusCode = 2;
    m.Priority = 1;
    m.Received = 46000.5;
    m.Date = 45999.25;
    m.Length = 4321;
    m.Offset = 1234;
    m.NewOffset = 77;
    return m;
}

TEST(MessageIndex, SizesOfEmptyIndexAndEmptyRecord)
{
    TvxMailMessages index;
    // An index with no entries is only its 32-bit count of zero.
    EXPECT_EQ(index.IndexBytes(), std::string(4, '\0'));
    index.ResetWorkingMessage(1.0);
    // A reset working message starts with StatusCode -1, not 0.
    EXPECT_EQ(index.Working.StatusCode, -1);
    index.AddWorkingMessage();
    // The 4 count bytes plus one empty record of 98 bytes. Ten empty texts take 50 bytes, at 4
    // length bytes plus a terminator each. Add 4 flag bytes, 28 for seven 32-bit integers and 16
    // for two doubles.
    EXPECT_EQ(index.IndexBytes().size(), 4u + 98u);
}

TEST(MessageIndex, ReadsAndWritesTheByteLayout)
{
    Bytes b;
    b.i32(2);
    appendRecord(b, entry("uid-1"));
    appendRecord(b, entry("uid-2", kStatusJunk));
    TvxMailMessages index;
    index.LoadIndexBytes(b.data());
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0], entry("uid-1"));
    EXPECT_EQ(index[1], entry("uid-2", kStatusJunk));
    // Writing the loaded entries back unchanged reproduces the input exactly, so reader and writer
    // agree on every field and on the zeroed parts.
    EXPECT_EQ(index.IndexBytes(), b.data());

    index.Edit(0).ReservedText = "ignored";  // never written
    EXPECT_EQ(index.IndexBytes(), b.data());
}

TEST(MessageIndex, FileEndingInsideARecordKeepsTheWholeOnes)
{
    Bytes b;
    b.i32(2);
    appendRecord(b, entry("uid-1"));
    const std::size_t firstEnd = b.size();
    appendRecord(b, entry("uid-2"));
    // Loads every prefix of the two-record data into a fresh index, from empty to complete. Any
    // exception other than DamagedData fails the test.
    for (std::size_t cut = 0; cut <= b.size(); ++cut) {
        TvxMailMessages index;
        try {
            index.LoadIndexBytes(b.data().substr(0, cut));
        } catch (const DamagedData&) {
            // a cut inside a string: damaged, the whole records before it stay
        }
        // Only whole records count. A cut exactly at firstEnd keeps one record, and so does a cut
        // one byte short of the end. Only the full length keeps two, and a cut inside the count
        // leaves none.
        const std::size_t expected = cut >= b.size() ? 2 : cut >= firstEnd ? 1 : 0;
        EXPECT_EQ(index.size(), expected) << "cut at " << cut;
    }
}

TEST(MessageIndex, DamagedFileKeepsEntriesReadSoFar)
{
    test::TempDir dir;
    Bytes b;
    b.i32(3);
    appendRecord(b, entry("uid-1"));
    b.i32(0x7FFFFFF0);  // an impossible string length
    b.raw(std::string(200, 'x'));
    {
        // The stream closes at the end of this block, so the bytes are on disk before LoadIndex
        // opens the file.
        std::ofstream(dir / "mailbox.idx", std::ios::binary) << b.data();
    }
    TvxMailMessages index;
    try {
        // From a file, damage surfaces as a FileError whose detail names the file. LoadIndexBytes
        // instead throws DamagedData.
        index.LoadIndex(dir / "mailbox.idx");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Error reading message archive information.");
        EXPECT_NE(e.detail().find("mailbox.idx"), std::string::npos);
    }
    // The record read before the bad length stays in the index after the throw.
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].MessageID, "uid-1");

    Bytes huge;
    huge.i32(0x7FFFFFFF);  // far more records than the file holds: reading stops at its end
    appendRecord(huge, entry("only"));
    TvxMailMessages other;
    // A count larger than the records present is not an error when the data ends on a record
    // boundary.
    other.LoadIndexBytes(huge.data());
    EXPECT_EQ(other.size(), 1u);
    Bytes negative;
    negative.i32(-1);
    // A negative count is rejected outright.
    EXPECT_THROW(other.LoadIndexBytes(negative.data()), DamagedData);
}

TEST(MessageIndex, LookupByIdFirstMatchAndAllMatches)
{
    TvxMailMessages index;
    // Each subject records the entry's position, because size() is read before the add: subject
    // a0, subject B1, subject a2, subject c3.
    for (const char* id : {"a", "B", "a", "c"}) {
        index.ResetWorkingMessage(1.0);
        index.Working.MessageID = id;
        index.Working.Subject = std::string("subject ") + id + std::to_string(index.size());
        index.AddWorkingMessage();
    }
    ASSERT_TRUE(index.Find("a"));
    EXPECT_EQ(index.Find("a")->Subject, "subject a0") << "the first match";
    EXPECT_EQ(index.FindAll("a").size(), 2u);
    EXPECT_EQ(index.FindPositions("a"), (std::vector<std::size_t>{0, 2}));
    EXPECT_FALSE(index.Find("b")) << "ids compare exactly";
    EXPECT_FALSE(index.Find("A"));

    // EditAll hands out pointers to every matching entry, here positions 0 and 2.
    for (auto* m : index.EditAll("a"))
        m->Status = kStatusJunk;
    EXPECT_EQ(index[2].Status, kStatusJunk);

    // Removing position 0 shifts the rest down, and lookups must follow: the first "a" is now the
    // former position 2.
    index.RemoveIf([](const TvxMailMessage& m) { return m.Subject == "subject a0"; });
    ASSERT_TRUE(index.Find("a"));
    EXPECT_EQ(index.Find("a")->Subject, "subject a2");
    EXPECT_EQ(index.Find("c")->Subject, "subject c3");
}

// Entries read from a file point into the file's bytes: every way an entry
// or one of its texts leaves the index must keep or copy what it points
// into, since the index may be reloaded or destroyed first. (The sanitizer
// run turns a dangling text into a failure here.)
TEST(MessageIndex, LoadedTextsOutliveTheIndexTheyCameFrom)
{
    Bytes b;
    b.i32(2);
    appendRecord(b, entry("uid-1"));
    appendRecord(b, entry("uid-2"));
    auto index = std::make_unique<TvxMailMessages>();
    index->LoadIndexBytes(b.data());
    ASSERT_EQ(index->size(), 2u);
    // borrowed() is true for a text that points into the loaded bytes instead of holding its own
    // copy.
    EXPECT_TRUE((*index)[0].Subject.borrowed()) << "a load copies no texts";

    // Takes an entry or text out by copy, move, conversion to std::string and assignment. Each
    // result must own its text once the index is gone.
    TvxMailMessage copied = (*index)[0];
    TvxMailMessage moved = std::move(index->Edit(1));
    IndexText loneCopy = (*index)[0].FullFrom;
    IndexText loneMove = std::move(index->Edit(0).ToList);
    std::string plain = (*index)[0].Subject;
    TvxMailMessage assigned;
    assigned = copied;

    index->LoadIndexBytes(Bytes().i32(0).data());  // the first file's bytes are let go by the index
    // With the index destroyed as well, every check below can only read what the copies themselves
    // hold.
    index.reset();
    EXPECT_EQ(copied, entry("uid-1"));
    EXPECT_EQ(moved, entry("uid-2"));
    EXPECT_EQ(assigned, entry("uid-1"));
    EXPECT_EQ(loneCopy, "Ann Smith <ann@example.org>");
    // Moving a borrowed text out still leaves the result owning its bytes.
    EXPECT_FALSE(loneMove.borrowed());
    EXPECT_EQ(loneMove, "bob@example.org\r\ncarol@example.org");
    EXPECT_EQ(plain, "Caf\xe9 tonight?");

    // Changing one copy must leave a copy made from it untouched.
    copied.Subject = "changed";
    EXPECT_EQ(assigned.Subject, "Caf\xe9 tonight?") << "copies share no owned text";
}

TEST(MessageIndex, TextWithoutItsTerminatingZeroStillEndsAsACString)
{
    Bytes b;
    b.i32(1);
    appendRecord(b, entry("uid-1"));
    std::string bytes = b.data();
    // The byte after the account name "Home" is its terminator.
    const std::size_t terminator = 4 + 4 + 4;
    ASSERT_EQ(bytes[terminator], '\0');
    // With its terminator overwritten, the account text is still bounded by its stored length.
    // c_str still ends after "Home", and the next field is read from its own place.
    bytes[terminator] = 'X';
    TvxMailMessages index;
    index.LoadIndexBytes(bytes);
    ASSERT_EQ(index.size(), 1u);
    EXPECT_STREQ(index[0].Account.c_str(), "Home");
    EXPECT_STREQ(index[0].DateText.c_str(), "13/12/2026");
}

// Many entries, the id table built at the first lookup (before or after
// more entries are added) and then growing: every id must still lead to
// its own entries.
TEST(MessageIndex, LookupHoldsThroughLoadAndGrowth)
{
    Bytes b;
    const int loaded = 3000;
    b.i32(loaded);
    for (int i = 0; i < loaded; ++i)
        appendRecord(b, entry("id-" + std::to_string(i % 2000)));  // ids 0..999 twice
    // Runs twice. The first pass builds the id table by a lookup right after the load, before
    // 10000 entries are added. The second makes its first lookup only after the adds.
    for (const bool lookUpFirst : {true, false}) {
        SCOPED_TRACE(lookUpFirst ? "looked up before adding" : "first lookup after adding");
        TvxMailMessages index;
        index.LoadIndexBytes(b.data());
        ASSERT_EQ(index.size(), static_cast<std::size_t>(loaded));
        if (lookUpFirst) {
            // id-5 first appears at position 5.
            EXPECT_EQ(index.FindFirst("id-5"), 5u);
        }
        for (int i = 0; i < 10000; ++i) {
            index.ResetWorkingMessage(1.0);
            index.Working.MessageID = "new-" + std::to_string(i);
            index.AddWorkingMessage();
        }
        for (int i = 0; i < 2000; ++i) {
            const std::string id = "id-" + std::to_string(i);
            const auto all = index.FindPositions(id);
            // Ids 0 to 999 sit at positions i and i + 2000; ids 1000 to 1999 sit only at i.
            ASSERT_EQ(all.size(), i < 1000 ? 2u : 1u) << id;
            EXPECT_EQ(all[0], static_cast<std::size_t>(i));
            EXPECT_EQ(index.FindFirst(id), static_cast<std::size_t>(i));
        }
        for (int i = 0; i < 10000; i += 7) {
            // Added entries follow the 3000 loaded ones, so new-i sits at 3000 + i.
            EXPECT_EQ(index.FindFirst("new-" + std::to_string(i)), static_cast<std::size_t>(loaded + i));
        }
        // The first number past each range finds nothing.
        EXPECT_FALSE(index.FindFirst("id-2000"));
        EXPECT_FALSE(index.FindFirst("new-10000"));
        index.RemoveIf([](const TvxMailMessage& m) { return m.MessageID == "id-0"; });
        EXPECT_FALSE(index.FindFirst("id-0"));
        // Removing both id-0 entries, at positions 0 and 2000, moves id-1 from position 1 to 0,
        // and lookups must report the shifted position.
        EXPECT_EQ(index.FindFirst("id-1"), 0u) << "positions after a removal";
    }
}

TEST(MessageIndex, SaveAndLoadFile)
{
    test::TempDir dir;
    TvxMailMessages index;
    // Assigning a full entry to Working, then adding it, stores every field as given.
    index.Working = entry("uid-1");
    index.AddWorkingMessage();
    index.SaveIndex(dir / "mailbox.idx");
    TvxMailMessages loaded;
    loaded.LoadIndex(dir / "mailbox.idx");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], entry("uid-1"));
    // A missing file and a save into a missing folder both surface as FileError.
    EXPECT_THROW(loaded.LoadIndex(dir / "missing.idx"), FileError);
    EXPECT_THROW(index.SaveIndex(dir / "no-such-folder" / "mailbox.idx"), FileError);
}

std::uint64_t inode(const std::filesystem::path& p)
{
    // A failed stat, as for a file not yet written, gives 0. The first save in the append test
    // therefore counts as a rewrite.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Only new entries since the file was read or written: their records are
// appended (the file is the same file); any other change, or a file that is
// not the one the index knows, rewrites it. Either way the bytes are what a
// whole rewrite writes.
TEST(MessageIndex, SavesByAppendingOnlyWhenOnlyEntriesWereAdded)
{
    test::TempDir dir;
    const auto path = dir / "mailbox.idx";
    TvxMailMessages index;
    auto add = [&](const std::string& id) {
        index.Working = entry(id);
        index.AddWorkingMessage();
    };
    // Every save, by either path, must leave the file equal to IndexBytes. A kept inode means the
    // save appended; a new inode means the file was replaced.
    auto saved = [&](const char* what, bool appended) {
        const std::uint64_t before = inode(path);
        index.SaveIndex(path);
        EXPECT_EQ(test::ReadFile(path), index.IndexBytes()) << what;
        EXPECT_EQ(inode(path) == before, appended) << what;
    };
    add("a");
    saved("the first save", false);
    add("b");
    add("c");
    saved("two added", true);
    // A save with nothing new keeps the same file.
    saved("nothing changed", true);
    // An Edit counts as a change even when only a flag moves, so the next save rewrites.
    index.Edit(1).IsRead = false;
    saved("an entry changed in place", false);
    add("d");
    saved("added after the rewrite", true);
    *index.EditFirst("d") = entry("d", kStatusJunk);
    saved("found and changed", false);
    index.RemoveIf([](const TvxMailMessage& m) { return m.MessageID == "a"; });
    saved("an entry removed", false);

    // Another copy appends first: the file is no longer the one this index wrote.
    TvxMailMessages copy = index;
    copy.Working = entry("other");
    copy.AddWorkingMessage();
    copy.SaveIndex(path);
    add("e");
    saved("the file grew behind the index's back", false);
    add("f");
    const std::uint64_t unflushed = inode(path);
    // The false argument saves without a flush. The new record still goes in by appending, and the
    // flushed save with nothing new after it keeps the same file.
    index.SaveIndex(path, false);
    EXPECT_EQ(inode(path), unflushed) << "recorded without a flush: still an append";
    EXPECT_EQ(test::ReadFile(path), index.IndexBytes());
    saved("flushed with nothing new", true);

    TvxMailMessages loaded;
    // A freshly loaded index knows its file, so its first save after an add appends.
    loaded.LoadIndex(path);
    loaded.Working = entry("f");
    loaded.AddWorkingMessage();
    const std::uint64_t before = inode(path);
    loaded.SaveIndex(path);
    EXPECT_EQ(inode(path), before) << "a loaded index appends";
    EXPECT_EQ(test::ReadFile(path), loaded.IndexBytes());
    loaded.Edit(0).Subject = "x";
    loaded.SaveIndex(path);
    EXPECT_NE(inode(path), before);
    EXPECT_EQ(test::ReadFile(path), loaded.IndexBytes());
}

}  // namespace
}  // namespace brimwell
