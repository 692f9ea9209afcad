/*
 * Checks the brimwell.dat reader and writer against a file the test builds field by field, without
 * using the engine's writer. fullFile() lays out the bytes and records in Offsets where some
 * fields begin. fullConfiguration() gives the Configuration those bytes must read into, and read()
 * wraps ReadSettingsBytes so that comparisons see only stored state. Further cases cut, damage or
 * extend that file and expect DamagedData with an offset, while fields read before the damage are
 * kept. The file-level functions are checked for the user message, the .damaged copy, owner-only
 * permissions and failed writes that leave the old file whole.
 */
#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "settings/SettingsFile.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace brimwell {
namespace {

using test::Bytes;

// Scrambled independently of the engine: byte + running offset from the start value.
std::string scrambled(std::string_view text)
{
    std::string out;
    int k = kScrambleStart;
    for (char c : text) {
        // Adds the running key to each byte modulo 256, so a high byte wraps to a low one. The key
        // itself wraps after 256 bytes, which the every-byte password test relies on.
        out.push_back(static_cast<char>((static_cast<unsigned char>(c) + k) % 256));
        k = (k + 1) % 256;
    }
    return out;
}

// Where some fields of fullFile() begin.
struct Offsets {
    // Byte offsets into fullFile(). The damage cases overwrite the four bytes at font, filterCount
    // or accountCount, and the cut and 2.13 tests use junkLevel and minimizeOnClose.
    std::size_t minimizeOnClose, junkLevel, font, filterCount, accountCount;
};

// A brimwell.dat written field by field, every setting off its first-run value.
Bytes fullFile(std::string_view version, bool withMinimizeOnClose = true, Offsets* at = nullptr)
{
    // Lets callers that want no offsets pass null, while every recording step below still writes
    // somewhere.
    Offsets ignored;
    if (at == nullptr)
        at = &ignored;
    Bytes b;
    // Each str() is a four-byte length followed by the text. That is why the product tag occupies
    // bytes 4 to 11, as the unknown-version test assumes when it replaces them.
    b.str("Brimwell").str(version);
    b.u8(1).u8(0).u8(0).u8(0);   // AutoDelete BlockImages BlockScripts CheckAtStartup
    b.i32(7);                    // DeleteDays
    b.u8(1).u8(0).u8(0).u8(0);   // IgnoreOver ArchiveMessages ShowHints ShowWatermark
    b.u8(0).u8(1).u8(1).u8(1);   // StripHTML Balloon NotifyIcon ShowIcon
    b.u8(1).u8(0);               // MinimizeStartup MinimizeToTray
    // Recorded before the optional byte, so for a file without MinimizeOnClose it still names
    // where that byte would be.
    at->minimizeOnClose = b.size();
    // A 2.13 file leaves this byte out, so the reader can tell the layout only from the version
    // string.
    if (withMinimizeOnClose)
        b.u8(1);                 // MinimizeOnClose
    b.u8(1).u8(1).u8(1);         // UseTimer ViewHTML WindowsStart
    // The last two values are GoodTotal and JunkTotal, matching the 1234 and 567 in
    // fullConfiguration().
    b.i32(0xFF).i32(250).i32(30).i32(1234).i32(567);  // JunkColor IgnoreSize CheckInterval totals
    // JunkLevel is the single byte 4 written next. The early-end test cuts the file just after it.
    at->junkLevel = b.size();
    b.u8(4).u8(0).u8(0);         // JunkLevel CheckUpdates CheckSpelling
    at->font = b.size();
    // The font is one string. Its four-byte length at offsets().font is what the damage cases
    // overwrite.
    b.str("\"Arial\", 10, Bold, clRed");
    at->filterCount = b.size();
    b.i32(2);
    // Each filter is three strings in the order fullConfiguration() passes them to filters.Add,
    // preceded by the count of 2.
    b.str("Pills").str("v[i1]agra").str("Is Junk");
    b.str("Friends").str("party").str("Not Junk");
    at->accountCount = b.size();
    b.i32(2);
    // Each POP account is six strings, a 32-bit port and five flag bytes. Its password is stored
    // scrambled.
    b.str("Home").str("Ann Smith").str("ann@example.org").str("pop.example.org").str("ann")
        .str(scrambled("s3cret")).i32(995).u8(0).u8(1).u8(0).u8(0).u8(1);
    b.str("Work").str("").str("").str("pop.work.example").str("asmith")
        .str("").i32(110).u8(1).u8(0).u8(1).u8(0).u8(0);
    // The SMTP block has no count and closes the file. It holds five strings with a scrambled
    // password, a port and five flags, then the authentication name, the scrambled authentication
    // password, one flag and the signature.
    b.str("Ann").str("ann@example.org").str("smtp.example.org").str("ann-smtp")
        .str(scrambled("pw")).i32(587).u8(0).u8(1).u8(0).u8(1).u8(0)
        .str("authname").str(scrambled("authpw")).u8(0).str("--\r\nAnn\r\n");
    return b;
}

// Returns the Configuration that fullFile("2.18") must read into and that must be written back as
// exactly those bytes. Each value mirrors the byte written for the same field.
Configuration fullConfiguration()
{
    Configuration c;
    Settings& s = c.settings;
    s.AutoDelete = true, s.BlockImages = false, s.BlockScripts = false, s.CheckAtStartup = false;
    s.DeleteDays = 7;
    s.IgnoreOver = true, s.ArchiveMessages = false, s.ShowHints = false, s.ShowWatermark = false;
    s.StripHTML = false, s.Balloon = true, s.NotifyIcon = true, s.ShowIcon = true;
    s.MinimizeStartup = true, s.MinimizeToTray = false, s.MinimizeOnClose = true;
    s.UseTimer = true, s.ViewHTML = true, s.WindowsStart = true;
    s.JunkColor = 0xFF, s.IgnoreSize = 250, s.CheckInterval = 30;
    s.GoodTotal = 1234, s.JunkTotal = 567;
    s.JunkLevel = 4, s.CheckUpdates = false, s.CheckSpelling = false;
    s.MessageFont = "\"Arial\", 10, Bold, clRed";
    c.filters.Add({"Pills", "v[i1]agra", "Is Junk"});
    c.filters.Add({"Friends", "party", "Not Junk"});
    TvxMailAccounts& a = c.accounts;
    a.Working = {"Home", "Ann Smith", "ann@example.org", "pop.example.org", "ann", "s3cret",
                 995, false, true, false, true, false};
    // AddWorking stores the Working record as a list entry, which is why Working can be
    // overwritten for the next account. ResetWorking afterwards leaves Working as read() leaves
    // it, so only the stored accounts decide equality.
    a.AddWorking();
    a.Working = {"Work", "", "", "pop.work.example", "asmith", "", 110, true, false, true, false,
                 false};
    a.AddWorking();
    a.ResetWorking();
    // The SMTP settings sit directly on the accounts object, outside the list, just as the SMTP
    // block follows the account list in the file.
    a.Name = "Ann", a.Address = "ann@example.org", a.Server = "smtp.example.org";
    a.Username = "ann-smtp", a.Password = "pw", a.Port = 587;
    a.Remember = false, a.UseTLS = true, a.UseSPA = false, a.Authentication = true;
    a.UseSame = false, a.AuthAcctName = "authname", a.AuthPassword = "authpw";
    a.AuthRemember = false, a.Signature = "--\r\nAnn\r\n";
    return c;
}

// Offsets always come from the 2.18 layout, so the 2.13 test can index its rewritten bytes with
// them.
Offsets offsets()
{
    Offsets at;
    fullFile("2.18", true, &at);
    return at;
}

// Working is reset after reading so that the comparison does not depend on whatever the reader
// leaves in it.
Configuration read(std::string_view bytes)
{
    Configuration c;
    ReadSettingsBytes(bytes, c);
    c.accounts.ResetWorking();
    return c;
}

TEST(SettingsFile, ReadsEveryFieldOfAFileWrittenByteByByte)
{
    EXPECT_EQ(read(fullFile("2.18").data()), fullConfiguration());
}

TEST(SettingsFile, WritesTheSameBytes)
{
    EXPECT_EQ(SettingsBytes(fullConfiguration()), fullFile("2.18").data());
}

TEST(SettingsFile, Version213HasNoMinimizeOnCloseAndIsRewrittenAs218)
{
    Configuration c = read(fullFile("2.13", false).data());
    Configuration expected = fullConfiguration();
    expected.settings.MinimizeOnClose = false;  // not in the file: keeps its value
    EXPECT_EQ(c, expected);

    Bytes rewritten = fullFile("2.18");
    std::string bytes = rewritten.data();
    std::string written = SettingsBytes(c);
    // The rewrite uses the 2.18 layout, so it must be exactly as long as a 2.18 file, including
    // the MinimizeOnClose byte.
    ASSERT_EQ(written.size(), bytes.size());
    // Identical but for the MinimizeOnClose byte, which now holds its value.
    const std::size_t minimizeOnClose = offsets().minimizeOnClose;
    // MinimizeOnClose stayed false, so the written byte is zero where fullFile wrote 1. Patching
    // that one byte must make the two files equal.
    EXPECT_EQ(written[minimizeOnClose], '\0');
    bytes[minimizeOnClose] = '\0';
    EXPECT_EQ(written, bytes);
}

TEST(SettingsFile, UnknownVersionReadsAs218AndTagIsNotChecked)
{
    Bytes b = fullFile("9.99");
    std::string data = b.data();
    // The new tag has the same eight letters' length, so every later offset is unchanged. Version
    // 9.99 must still be read with the 2.18 layout.
    data.replace(4, 8, "Elsewise");  // the product tag, same length
    EXPECT_EQ(read(data), fullConfiguration());
}

TEST(SettingsFile, EmptyStringIsFiveBytes)
{
    BinaryWriter w;
    w.writeString("");
    EXPECT_EQ(w.bytes(), std::string("\0\0\0\0\0", 5));
}

TEST(SettingsFile, PasswordsWithEveryByteValueRoundTrip)
{
    std::string every;
    for (int round = 0; round < 3; ++round)  // longer than 256 bytes: the offset wraps
        for (int b = 0; b < 256; ++b)
            every.push_back(static_cast<char>(b));
    Configuration c;
    c.accounts.Working.Password = every;
    c.accounts.AddWorking();
    c.accounts.Password = every;
    // Adding the starting key to 256 - kScrambleStart wraps to zero. This checks that a scrambled
    // NUL byte survives the string encoding.
    c.accounts.AuthPassword = std::string(1, static_cast<char>(256 - kScrambleStart));  // scrambles to 0
    EXPECT_EQ(ScramblePassword(c.accounts.AuthPassword), std::string(1, '\0'));
    c.accounts.ResetWorking();
    EXPECT_EQ(read(SettingsBytes(c)), c);
}

TEST(SettingsFile, FileEndingEarlyIsReportedWithWhatWasReadKept)
{
    const std::string full = fullFile("2.18").data();
    // Up to and including JunkLevel: the three fields after it keep their values.
    const std::size_t junkLevelEnd = offsets().junkLevel + 1;
    ASSERT_EQ(full[junkLevelEnd - 1], '\4');
    Configuration c;
    // The lists start non-empty, so the test can tell that an unreadable count empties them
    // instead of keeping the old entries.
    c.filters.Add({"old", "old", "Is Junk"});
    c.accounts.Working.Name = "old";
    c.accounts.AddWorking();
    EXPECT_THROW(ReadSettingsBytes(full.substr(0, junkLevelEnd), c), DamagedData);
    EXPECT_EQ(c.settings.JunkLevel, 4);
    // The file holds 0 for both flags, so reading true shows they kept the values a new
    // Configuration starts with.
    EXPECT_TRUE(c.settings.CheckUpdates);
    EXPECT_TRUE(c.settings.CheckSpelling);
    EXPECT_EQ(c.settings.MessageFont, Settings{}.MessageFont);
    // A missing count reads as zero: the lists are emptied.
    EXPECT_EQ(c.filters.Count(), 0);
    EXPECT_EQ(c.accounts.Count(), 0);
}

// Cut at every length, the file is reported damaged, and what is taken from
// it is only ever whole records: no account or SMTP block with some fields
// from the file and the rest defaults (a TLS account turned plain).
TEST(SettingsFile, EveryCutIsReportedAndTakesOnlyWholeRecords)
{
    const std::string full = fullFile("2.18").data();
    const Configuration whole = fullConfiguration();
    const TvxMailAccounts defaults;
    // n runs from 0 to one short of the full length, so every proper prefix is tried, including
    // the empty one.
    for (std::size_t n = 0; n < full.size(); ++n) {
        Configuration c;
        try {
            ReadSettingsBytes(full.substr(0, n), c);
            ADD_FAILURE() << "a cut at " << n << " was not reported";
        } catch (const DamagedData& e) {
            // The reported offset may not lie past the bytes that were supplied.
            EXPECT_LE(e.offset(), n) << "cut at " << n;
        }
        // Any account or filter left after the cut must equal the full file's entry at the same
        // index, so no half-read record is kept.
        for (int i = 0; i < c.accounts.Count(); ++i)
            EXPECT_EQ(c.accounts.At(i), whole.accounts.At(i)) << "cut at " << n;
        for (int i = 0; i < c.filters.Count(); ++i)
            EXPECT_EQ(c.filters.At(i), whole.filters.At(i)) << "cut at " << n;
        // The SMTP block ends the file, so no proper cut completes it. Its Server and UseTLS must
        // therefore stay at their defaults.
        EXPECT_EQ(c.accounts.Server, defaults.Server) << "cut at " << n;
        EXPECT_EQ(c.accounts.UseTLS, defaults.UseTLS) << "cut at " << n;
    }
}

TEST(SettingsFile, TrailingBytesEmptyAndZeroFilesAreDamaged)
{
    const std::string full = fullFile("2.18").data();
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"a byte too many", full + '\x7F'},
        {"empty", ""},
        {"one zero byte", std::string(1, '\0')},
        {"a block of zeros", std::string(4096, '\0')},
    };
    // Each case must throw. One extra byte means the reader must end exactly at the file's end,
    // and empty or all-zero data must not pass as a file.
    for (const auto& k : cases) {
        Configuration c;
        EXPECT_THROW(ReadSettingsBytes(k.data, c), DamagedData) << k.name;
    }
}

struct DamageCase {
    const char* name;
    // A pointer to a member of Offsets, so each case names which recorded offset receives its bad
    // 32-bit value.
    std::size_t Offsets::*field;  // where to write the bad value
    std::int32_t value;
};

void PrintTo(const DamageCase& d, std::ostream* os)
{
    *os << d.name;
}

class SettingsDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(SettingsDamage, ReportsDamageAndKeepsWhatWasRead)
{
    std::string data = fullFile("2.18").data();
    const DamageCase& d = GetParam();
    const std::size_t offset = offsets().*d.field;
    // Copies the value in host byte order over the four bytes of a string length or list count.
    std::memcpy(data.data() + offset, &d.value, 4);
    Configuration c;
    try {
        ReadSettingsBytes(data, c);
        FAIL() << "no error";
    } catch (const DamagedData& e) {
        // The offset reported must be the start of the damaged field itself, not some later byte.
        EXPECT_EQ(e.offset(), offset);
    }
    // JunkLevel comes before all four damaged fields, so it must already hold the file's 4.
    EXPECT_EQ(c.settings.JunkLevel, 4) << "fields before the damage are kept";
}

// A length of 0x7FFFFFFF is far larger than the file, and negative lengths or counts cannot be
// valid. All four must be reported at the field's own offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDamage,
    testing::Values(DamageCase{"HugeFontLength", &Offsets::font, 0x7FFFFFFF},
                    DamageCase{"NegativeFontLength", &Offsets::font, -1},
                    DamageCase{"NegativeFilterCount", &Offsets::filterCount, -5},
                    DamageCase{"NegativeAccountCount", &Offsets::accountCount, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, CountsLargerThanTheFileStopAtItsEnd)
{
    // The last account claims two billion more after it: reading stops at
    // the end of the file instead of adding empty accounts.
    Bytes b = fullFile("2.18");
    // Keeps everything before the account count, then appends a count of 0x7FFFFFFF and one
    // complete account.
    std::string data = b.data().substr(0, offsets().accountCount);
    Bytes tail;
    tail.i32(0x7FFFFFFF).str("Only").str("").str("").str("pop").str("u").str("").i32(110)
        .u8(1).u8(0).u8(0).u8(0).u8(1);
    data += tail.data();
    Configuration c;
    EXPECT_THROW(ReadSettingsBytes(data, c), DamagedData);
    // Exactly one account is taken: reading stops at the end instead of inventing empty accounts.
    ASSERT_EQ(c.accounts.Count(), 1);
    EXPECT_EQ(c.accounts.At(0).Name, "Only");
    EXPECT_EQ(c.accounts.Server, "") << "the SMTP block was never reached";
}

TEST(SettingsFile, DamagedFileReportsTheUserMessageWithDetail)
{
    test::TempDir dir;
    std::string data = fullFile("2.18").data();
    std::int32_t huge = 0x7FFFFFFF;
    const std::size_t fontAt = offsets().font;
    std::memcpy(data.data() + fontAt, &huge, 4);
    test::WriteFile(dir / "brimwell.dat", data);
    Configuration c;
    try {
        ReadSettingsFile(dir / "brimwell.dat", c);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Error reading configuration data.");
        EXPECT_NE(e.detail().find("brimwell.dat"), std::string::npos) << e.detail();
        // The detail names the offset of the damaged font length, the file and the copy set aside.
        EXPECT_NE(e.detail().find(std::to_string(fontAt)), std::string::npos) << e.detail();
        EXPECT_NE(e.detail().find("brimwell.dat.damaged"), std::string::npos) << e.detail();
    }
    EXPECT_EQ(c.settings.JunkLevel, 4);
    // The damaged bytes are kept unchanged as brimwell.dat.damaged, and c keeps the fields read
    // before the damage.
    EXPECT_EQ(test::ReadFile(dir / "brimwell.dat.damaged"), data);
}

TEST(SettingsFile, MissingFileIsAReadError)
{
    test::TempDir dir;
    Configuration c;
    EXPECT_THROW(ReadSettingsFile(dir / "brimwell.dat", c), FileError);
}

TEST(SettingsFile, WriteIsFileOwnerOnlyAndReadsBack)
{
    test::TempDir dir;
    WriteSettingsFile(dir / "brimwell.dat", fullConfiguration());
    auto perms = std::filesystem::status(dir / "brimwell.dat").permissions();
    // The permissions must be owner read and write only, with nothing for group or others, because
    // the file holds scrambled passwords.
    EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Configuration c;
    ReadSettingsFile(dir / "brimwell.dat", c);
    c.accounts.ResetWorking();
    EXPECT_EQ(c, fullConfiguration());
}

// A file-size limit makes write() fail the way a full disk does, even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
        // test process.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        // Only the soft limit is lowered, so the destructor can raise it back to the saved value.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        // Restored on scope exit, so the limit is gone once the expected exception leaves the try
        // block and before the file is read back.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int);
};

TEST(SettingsFile, FailedWriteLeavesTheOldFileWhole)
{
    test::TempDir dir;
    Configuration small;
    WriteSettingsFile(dir / "brimwell.dat", small);
    const std::string before = test::ReadFile(dir / "brimwell.dat");

    Configuration big = fullConfiguration();
    // A 10000-byte signature makes the file larger than the 4096-byte limit, so the write has to
    // fail partway.
    big.accounts.Signature.assign(10000, 'x');
    try {
        FileSizeLimit limit(4096);
        WriteSettingsFile(dir / "brimwell.dat", big);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Error saving configuration data.");
    }
    // The small configuration's bytes must survive the failed write unchanged.
    EXPECT_EQ(test::ReadFile(dir / "brimwell.dat"), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "brimwell.dat") << "temporary file left behind";
}

}  // namespace
}  // namespace brimwell
