// Reading mailbox.idx in place: entries read from the mapped file when they
// are asked for must be what reading the whole file at once gave, for every
// archive, whole, cut short or damaged, through memory or through the file
// (which is walked through a buffer, so records straddle its refills); and a
// reader keeps reading the file it opened while a compaction replaces it.
#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "store/Archive.h"
#include "store/ArchiveView.h"
#include "store/MailMessages.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace brimwell {
namespace {

using test::Bytes;

// What the reader did before it read in place: the whole file into entries,
// each text copied, as it stands in its history. The reference the lazy
// reader is compared with.
struct WholeRead {
    std::vector<TvxMailMessage> entries;
    std::size_t counted = 0;
    std::string damage;
    std::string error;  // what a DamagedData thrown said, if one was
};

bool readWholeRecord(BinaryReader& in, TvxMailMessage& m)
{
    std::string text;
    for (IndexText* field : {&m.Account, &m.DateText, &m.FromName, &m.FullFrom, &m.ReservedText, &m.SizeText,
                             &m.Status, &m.Subject, &m.ToList, &m.MessageID}) {
        if (!in.readString(text))
            return false;
        *field = text;
    }
    return in.readBool(m.HasAttachment) && in.readBool(m.IsRead) && in.readByte(m.NotSent)
           && in.readByte(m.Reserved2) && in.readInt32(m.StatusCode) && in.readInt32(m.Reserved3)
           && in.readInt32(m.Reserved4) && in.readInt32(m.Priority) && in.readDouble(m.Received)
           && in.readDouble(m.Date) && in.readInt32(m.Length) && in.readInt32(m.Offset) && in.readInt32(m.NewOffset);
}

WholeRead readWhole(std::string_view data)
{
    WholeRead r;
    BinaryReader in(data);
    std::size_t loaded = 0;
    if (data.empty())
        r.damage = "the index file is empty";
    std::int32_t count = 0;
    try {
        count = in.readCount();
    } catch (const DamagedData& e) {
        r.error = e.what();
        return r;
    }
    auto readOne = [&] {
        TvxMailMessage m;
        if (!readWholeRecord(in, m))
            return false;
        r.entries.push_back(m);
        loaded = in.offset();
        return true;
    };
    try {
        for (std::int32_t i = 0; i < count; ++i)
            if (!readOne())
                break;
    } catch (const DamagedData& e) {
        r.damage = "the index is damaged at offset " + std::to_string(e.offset()) + ": " + e.what();
        r.error = e.what();
        return r;
    }
    r.counted = r.entries.size();
    if (r.entries.size() < static_cast<std::size_t>(count)) {
        r.damage = "the index ends after " + std::to_string(r.entries.size()) + " of its " + std::to_string(count)
                   + " entries";
        return r;
    }
    try {
        while (!in.atEnd() && readOne()) {
        }
    } catch (const DamagedData& e) {
        if (!e.pastEnd()) {
            r.damage = std::to_string(data.size() - loaded) + " bytes that are no entry follow the last of the index's "
                       + std::to_string(r.entries.size()) + " entries";
            r.error = e.what();
        }
    }
    return r;
}

// Random entries as a year of checks leaves them, with the odd ones among
// them: empty texts, texts with bytes above 127, a record of 300 KB (a
// message to thousands of recipients), statuses of no kind.
std::string randomText(std::mt19937& random, std::size_t most)
{
    std::string text(std::uniform_int_distribution<std::size_t>(0, most)(random), ' ');
    for (char& c : text)
        c = static_cast<char>(std::uniform_int_distribution<int>(32, 255)(random));
    return text;
}

TvxMailMessage randomEntry(std::mt19937& random, int i)
{
    static const char* const kStatuses[] = {kStatusClean, kStatusJunk, kStatusSent, kStatusDelete, "_Other", ""};
    TvxMailMessage m;
    m.Account = randomText(random, 12);
    m.DateText = randomText(random, 10);
    m.FromName = randomText(random, 30);
    m.FullFrom = randomText(random, 60);
    m.SizeText = std::to_string(i % 300) + "KB";
    m.Status = kStatuses[random() % std::size(kStatuses)];
    m.Subject = randomText(random, 80);
    m.ToList = i == 2500 ? std::string(300 * 1024, 't') : randomText(random, 40);
    m.MessageID = "id-" + std::to_string(random() % 5000);  // some ids twice
    m.HasAttachment = random() % 2;
    m.IsRead = random() % 2;
    m.StatusCode = static_cast<std::int32_t>(random() % 4);
    m.Priority = static_cast<std::int32_t>(random() % 3);
    m.Received = 46000 + static_cast<double>(random() % 100000) / 7;
    m.Date = 45000 + static_cast<double>(random() % 100000) / 3;
    m.Length = static_cast<std::int32_t>(random() % 50000);
    m.Offset = static_cast<std::int32_t>(random() % 1000000);
    m.NewOffset = static_cast<std::int32_t>(random() % 1000);
    return m;
}

void appendRecord(Bytes& b, const TvxMailMessage& m)
{
    b.str(m.Account).str(m.DateText).str(m.FromName).str(m.FullFrom).str(m.ReservedText).str(m.SizeText)
        .str(m.Status).str(m.Subject).str(m.ToList).str(m.MessageID);
    b.u8(m.HasAttachment).u8(m.IsRead).u8(m.NotSent).u8(m.Reserved2);
    b.i32(m.StatusCode).i32(m.Reserved3).i32(m.Reserved4).i32(m.Priority);
    b.f64(m.Received).f64(m.Date);
    b.i32(m.Length).i32(m.Offset).i32(m.NewOffset);
}

// An archive of `entries` records whose count says `counted`.
std::string archiveBytes(int entries, int counted, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes b;
    b.i32(counted);
    for (int i = 0; i < entries; ++i)
        appendRecord(b, randomEntry(random, i));
    return b.data();
}

// Everything the index tells of its entries, as the lazy reader gives it
// (views, copies, the walks' shortcuts, the lookup, the bytes written),
// against the whole read.
void expectSameAsWholeRead(const TvxMailMessages& index, const WholeRead& whole, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(index.size(), whole.entries.size());
    EXPECT_EQ(index.CountedEntries(), whole.counted);
    EXPECT_EQ(index.Damage(), whole.damage);
    std::int64_t end = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const TvxMailMessage& expected = whole.entries[i];
        ASSERT_EQ(index[i], expected) << "entry " << i;
        const IndexEntryView view = index.View(i);
        EXPECT_EQ(view.ReservedText, expected.ReservedText.view()) << "entry " << i;
        EXPECT_EQ(index.StatusOf(i), expected.Status.view()) << "entry " << i;
        EXPECT_EQ(index.SpanOf(i).Offset, expected.Offset);
        EXPECT_EQ(index.SpanOf(i).Length, expected.Length);
        if (expected.Length > 0)
            end = std::max<std::int64_t>(end, static_cast<std::int64_t>(expected.Offset) + expected.Length);
        const std::optional<std::size_t> first = index.FindFirst(expected.MessageID);
        ASSERT_TRUE(first) << "entry " << i;
        EXPECT_LE(*first, i);
        EXPECT_EQ(whole.entries[*first].MessageID, expected.MessageID);
    }
    if (const IndexSpans* spans = index.LoadedSpans()) {
        EXPECT_EQ(spans->end, end);
    }
    Bytes written;
    written.i32(static_cast<std::int32_t>(whole.entries.size()));
    for (TvxMailMessage m : whole.entries) {
        m.ReservedText = "";  // never written
        m.HasAttachment = m.HasAttachment != 0;
        appendRecord(written, m);
    }
    EXPECT_TRUE(index.IndexBytes() == written.data()) << "the bytes written";
}

// Reads the bytes both ways the program does: given in memory, and from a
// file (mapped, and walked through a buffer).
void expectBothWaysAsWholeRead(const std::string& bytes, const std::string& what)
{
    const WholeRead whole = readWhole(bytes);
    TvxMailMessages inMemory;
    std::string error;
    try {
        inMemory.LoadIndexBytes(bytes);
    } catch (const DamagedData& e) {
        error = e.what();
    }
    EXPECT_EQ(error, whole.error) << what;
    expectSameAsWholeRead(inMemory, whole, what + ", from memory");

    test::TempDir dir;
    const auto path = dir / "mailbox.idx";
    std::ofstream(path, std::ios::binary) << bytes;
    TvxMailMessages fromFile;
    bool failed = false;
    try {
        fromFile.LoadIndex(path);
    } catch (const FileError& e) {
        failed = true;
        EXPECT_NE(e.detail().find(whole.error), std::string::npos) << e.detail();
    }
    EXPECT_EQ(failed, !whole.error.empty()) << what;
    expectSameAsWholeRead(fromFile, whole, what + ", from the file");
}

TEST(IndexReading, EntriesReadWhenAskedForAreThoseOfTheWholeFile)
{
    const struct {
        const char* what;
        int entries, counted;
    } kArchives[] = {
        {"a whole archive, records across the reader's buffer, some of 300 KB", 3000, 3000},
        {"records after the count, as a save stopped before the count leaves them", 400, 390},
        {"a count above the records", 50, 60},
        {"no entries", 0, 0},
    };
    unsigned seed = 1;
    for (const auto& a : kArchives)
        expectBothWaysAsWholeRead(archiveBytes(a.entries, a.counted, seed++), a.what);
}

TEST(IndexReading, CutOrDamagedAnywhereReadsAsTheWholeFileDid)
{
    const std::string bytes = archiveBytes(5, 4, 7);  // one record after the count
    for (std::size_t cut = 0; cut <= bytes.size(); cut += cut < 64 || bytes.size() - cut < 300 ? 1 : 37)
        expectBothWaysAsWholeRead(bytes.substr(0, cut), "cut at " + std::to_string(cut));
    // Lengths that cannot be, in a counted record and after the count.
    for (const std::size_t at : {std::size_t{4}, bytes.size() / 2, bytes.size() - 60})
        for (const std::int32_t length : {-1, 0x7FFFFFF0}) {
            std::string damaged = bytes;
            std::memcpy(damaged.data() + at, &length, 4);
            expectBothWaysAsWholeRead(damaged, "length " + std::to_string(length) + " at " + std::to_string(at));
        }
    expectBothWaysAsWholeRead(bytes + "garbage after the last record", "bytes after the last record");
}

// A reader holds the index while the writer compacts the archive (the index
// replaced by a rename) and then adds to it (appended in place, and its
// count rewritten): the reader keeps reading the file it opened, also the
// entries it reads only afterwards.
TEST(IndexReading, AReaderKeepsTheFileItOpenedWhileItIsCompactedAndGrows)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages writer;
    OpenArchive(paths, writer);
    for (int i = 0; i < 300; ++i) {
        writer.ResetWorkingMessage(46000);
        writer.Working.MessageID = "m" + std::to_string(i);
        writer.Working.Subject = "subject " + std::to_string(i);
        writer.Working.Status = i % 2 ? kStatusJunk : kStatusClean;
        const MailboxSpan span = AppendArchiveEntry(paths, writer, "a@example.org", {"Subject: x", "", "text"}, 46000);
        writer.Working.Offset = span.Offset;
        writer.Working.Length = span.Length;
        writer.AddWorkingMessage();
    }
    SaveArchiveIndex(paths, writer);
    const std::string before = test::ReadFile(paths.index);

    TvxMailMessages reader;
    reader.LoadIndex(paths.index);  // nothing read of the entries yet
    const TvxMailMessages window = reader;  // a copy, as a window gets one

    MarkAllJunkDeleted(writer);
    StoreReporter quiet;
    ASSERT_TRUE(CompactMailbox(paths, writer, quiet));
    ASSERT_EQ(writer.size(), 150u);
    writer.ResetWorkingMessage(46000);
    writer.Working.MessageID = "new";
    writer.AddWorkingMessage();
    SaveArchiveIndex(paths, writer);
    ASSERT_NE(test::ReadFile(paths.index), before);

    for (const TvxMailMessages* held : {static_cast<const TvxMailMessages*>(&reader), &window}) {
        ASSERT_EQ(held->size(), 300u);
        EXPECT_EQ(held->IndexBytes(), before);
        EXPECT_EQ((*held)[299].Subject, "subject 299");
        EXPECT_EQ(held->StatusOf(1), kStatusJunk) << "as the file it opened says";
        EXPECT_FALSE(held->FindFirst("new"));
    }
    TvxMailMessages later;
    later.LoadIndex(paths.index);
    EXPECT_EQ(later.size(), 151u);
    EXPECT_EQ(later[150].MessageID, "new");
}

}  // namespace
}  // namespace brimwell
