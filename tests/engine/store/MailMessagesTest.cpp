#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "store/MailMessages.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brimwell {
namespace {

using test::Bytes;

// One record field by field, independently of the engine's writer.
void appendRecord(Bytes& b, const TvxMailMessage& m)
{
    b.str(m.Account).str(m.DateText).str(m.FromName).str(m.FullFrom).str("").str(m.SizeText)
        .str(m.Status).str(m.Subject).str(m.ToList).str(m.MessageID);
    b.u8(m.HasAttachment).u8(m.IsRead).u8(0).u8(0);
    b.i32(m.StatusCode).i32(0).i32(0).i32(m.Priority);
    b.f64(m.Received).f64(m.Date);
    b.i32(m.Length).i32(m.Offset).i32(m.NewOffset);
}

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
    EXPECT_EQ(index.IndexBytes(), std::string(4, '\0'));
    index.ResetWorkingMessage(1.0);
    EXPECT_EQ(index.Working.StatusCode, -1);
    index.AddWorkingMessage();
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
    EXPECT_EQ(index.IndexBytes(), b.data());

    index[0].ReservedText = "ignored";  // never written
    EXPECT_EQ(index.IndexBytes(), b.data());
}

TEST(MessageIndex, FileEndingInsideARecordKeepsTheWholeOnes)
{
    Bytes b;
    b.i32(2);
    appendRecord(b, entry("uid-1"));
    const std::size_t firstEnd = b.size();
    appendRecord(b, entry("uid-2"));
    for (std::size_t cut = 0; cut <= b.size(); ++cut) {
        TvxMailMessages index;
        try {
            index.LoadIndexBytes(b.data().substr(0, cut));
        } catch (const DamagedData&) {
            // a cut inside a string: damaged, the whole records before it stay
        }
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
        std::ofstream(dir / "mailbox.idx", std::ios::binary) << b.data();
    }
    TvxMailMessages index;
    try {
        index.LoadIndex(dir / "mailbox.idx");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Error reading message archive information.");
        EXPECT_NE(e.detail().find("mailbox.idx"), std::string::npos);
    }
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0].MessageID, "uid-1");

    Bytes huge;
    huge.i32(0x7FFFFFFF);  // far more records than the file holds: reading stops at its end
    appendRecord(huge, entry("only"));
    TvxMailMessages other;
    other.LoadIndexBytes(huge.data());
    EXPECT_EQ(other.size(), 1u);
    Bytes negative;
    negative.i32(-1);
    EXPECT_THROW(other.LoadIndexBytes(negative.data()), DamagedData);
}

TEST(MessageIndex, LookupByIdFirstMatchAndAllMatches)
{
    TvxMailMessages index;
    for (const char* id : {"a", "B", "a", "c"}) {
        index.ResetWorkingMessage(1.0);
        index.Working.MessageID = id;
        index.Working.Subject = std::string("subject ") + id + std::to_string(index.size());
        index.AddWorkingMessage();
    }
    ASSERT_NE(index.Find("a"), nullptr);
    EXPECT_EQ(index.Find("a")->Subject, "subject a0") << "the first match";
    EXPECT_EQ(index.FindAll("a").size(), 2u);
    EXPECT_EQ(index.Find("b"), nullptr) << "ids compare exactly";
    EXPECT_EQ(index.Find("A"), nullptr);

    for (auto* m : index.FindAll("a"))
        m->Status = kStatusJunk;
    EXPECT_EQ(index[2].Status, kStatusJunk);

    index.RemoveIf([](const TvxMailMessage& m) { return m.Subject == "subject a0"; });
    ASSERT_NE(index.Find("a"), nullptr);
    EXPECT_EQ(index.Find("a")->Subject, "subject a2");
    EXPECT_EQ(index.Find("c")->Subject, "subject c3");
}

TEST(MessageIndex, SaveAndLoadFile)
{
    test::TempDir dir;
    TvxMailMessages index;
    index.Working = entry("uid-1");
    index.AddWorkingMessage();
    index.SaveIndex(dir / "mailbox.idx");
    TvxMailMessages loaded;
    loaded.LoadIndex(dir / "mailbox.idx");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], entry("uid-1"));
    EXPECT_THROW(loaded.LoadIndex(dir / "missing.idx"), FileError);
    EXPECT_THROW(index.SaveIndex(dir / "no-such-folder" / "mailbox.idx"), FileError);
}

}  // namespace
}  // namespace brimwell
