/*
 * Tests LoadSettings, which fills a Configuration and JunkLists from a data folder and hands each
 * failure to a callback instead of throwing. The cases follow its paths. With no files at all, it
 * writes the defaults at once. An existing brimwell.dat is read and the INI is ignored. A damaged
 * or non-regular data file is reported. A legacy brimwell.ini and its list files are converted,
 * the INI is rewritten, and the result is saved as brimwell.dat. The load helper records each
 * FileError as message and detail, so tests can check both the count of errors and their text.
 */
#include "check/LoadSettings.h"
#include "settings/SettingsFile.h"
#include "support/Bytes.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brimwell {
namespace {

// Holds everything one LoadSettings call produces, so each test can inspect settings, lists and
// errors together.
struct Loaded {
    Configuration config;
    JunkLists lists;
    std::vector<std::string> errors;  // "message | detail"
};

Loaded load(const test::TempDir& dir)
{
    Loaded l;
    // Each call of the callback appends one entry, so errors.size() is the number of failures
    // reported.
    LoadSettings(dir.path(), l.config, l.lists, [&](const FileError& e) {
        l.errors.push_back(std::string(e.what()) + " | " + e.detail());
    });
    return l;
}

TEST(LoadSettings, FirstRunUsesTheDefaultsAndWritesTheFileAtOnce)
{
    test::TempDir dir;
    Loaded l = load(dir);
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.config, Configuration{});
    EXPECT_EQ(l.lists, JunkLists{});

    // The file written, checked against the first-run values byte by byte.
    test::Bytes b;
    // Expected file contents are built from length-prefixed strings, one-byte flags and 32-bit
    // integers in the order the file must hold them. Changing a default or the field order changes
    // this sequence.
    b.str("Brimwell").str("2.18");
    b.u8(0).u8(1).u8(1).u8(1).i32(3);                   // AutoDelete..CheckAtStartup, DeleteDays
    b.u8(0).u8(1).u8(1).u8(1).u8(1);                    // IgnoreOver ArchiveMessages ShowHints ShowWatermark StripHTML
    b.u8(0).u8(0).u8(0).u8(0).u8(1).u8(0);              // Balloon NotifyIcon ShowIcon MinimizeStartup MinimizeToTray MinimizeOnClose
    b.u8(0).u8(0).u8(0);                                // UseTimer ViewHTML WindowsStart
    b.i32(128).i32(10).i32(15).i32(0).i32(0);           // JunkColor IgnoreSize CheckInterval GoodTotal JunkTotal
    b.u8(2).u8(1).u8(1).str("\"Tahoma\", 9, , clWindowText");
    // Zero counts for filters and accounts mean no records follow either count.
    b.i32(0).i32(0);                                    // no filters, no accounts
    b.str("").str("").str("").str("").str("").i32(25);  // SMTP
    b.u8(1).u8(0).u8(0).u8(0).u8(1).str("").str("").u8(1).str("");
    EXPECT_EQ(test::ReadFile(dir / "brimwell.dat"), b.data());
}

TEST(LoadSettings, ExistingFileIsReadAndTheIniIgnored)
{
    test::TempDir dir;
    Configuration stored;
    stored.settings.JunkLevel = 0;
    // The data file holds a JunkLevel of 0, which is not the default, and the INI would set
    // AutoDelete; this shows which source wins.
    WriteSettingsFile(dir / "brimwell.dat", stored);
    test::WriteFile(dir / "brimwell.ini", "[General]\r\nAutoDelete=1\r\n");
    Loaded l = load(dir);
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(l.config.settings.JunkLevel, 0);
    // AutoDelete keeps its default, false, because the INI is not consulted when brimwell.dat
    // exists.
    EXPECT_FALSE(l.config.settings.AutoDelete);
}

TEST(LoadSettings, DamagedFileIsReportedAndWhatWasReadKept)
{
    test::TempDir dir;
    // Ends inside DeleteDays: the three flags before it are read, the rest kept.
    test::WriteFile(dir / "brimwell.dat",
                    test::Bytes().str("Brimwell").str("2.18").u8(1).u8(0).u8(0).u8(0).u8(9).data());
    Loaded l = load(dir);
    ASSERT_EQ(l.errors.size(), 1u) << "a short file is damaged";
    EXPECT_EQ(l.errors[0].substr(0, 33), "Error reading configuration data.");
    // AutoDelete takes the first byte, 1, and the following flags take 0. The lone byte 9 is too
    // short to be DeleteDays, so DeleteDays keeps its default of 3.
    EXPECT_TRUE(l.config.settings.AutoDelete);
    EXPECT_FALSE(l.config.settings.BlockImages);
    EXPECT_FALSE(l.config.settings.CheckAtStartup);
    EXPECT_EQ(l.config.settings.DeleteDays, 3);

    // The version string's length prefix claims 1000 bytes that the file does not have, which must
    // also count as damage.
    test::WriteFile(dir / "brimwell.dat", test::Bytes().str("Brimwell").i32(1000).data());
    Loaded damaged = load(dir);
    ASSERT_EQ(damaged.errors.size(), 1u);
    EXPECT_EQ(damaged.errors[0].substr(0, 33), "Error reading configuration data.");

    // An empty file is a damaged one, not a first run: nothing is imported
    // or written over it.
    test::WriteFile(dir / "brimwell.dat", "");
    test::WriteFile(dir / "brimwell.ini", "[General]\r\nAutoDelete=1\r\n");
    Loaded empty = load(dir);
    ASSERT_EQ(empty.errors.size(), 1u);
    EXPECT_EQ(empty.errors[0].substr(0, 33), "Error reading configuration data.");
    EXPECT_EQ(test::ReadFile(dir / "brimwell.dat"), "");
    // A file with the .damaged suffix appears beside the data file, while brimwell.dat itself
    // stays empty.
    EXPECT_TRUE(std::filesystem::exists(dir / "brimwell.dat.damaged"));
}

TEST(LoadSettings, DataFilesThatAreNotRegularFilesAreRefused)
{
    test::TempDir dir;
    // Reading from /dev/zero never reaches an end, so the loader must refuse the link rather than
    // read through it.
    std::filesystem::create_symlink("/dev/zero", dir / "brimwell.dat");
    Loaded zero = load(dir);
    ASSERT_EQ(zero.errors.size(), 1u);
    EXPECT_NE(zero.errors[0].find("not a regular file"), std::string::npos) << zero.errors[0];

    std::filesystem::remove(dir / "brimwell.dat");
    // A FIFO is the other non-regular case: opening it for reading blocks until a writer appears.
    ASSERT_EQ(::mkfifo((dir / "brimwell.dat").c_str(), 0600), 0);
    Loaded fifo = load(dir);  // would wait for a writer for ever
    ASSERT_EQ(fifo.errors.size(), 1u);
    EXPECT_NE(fifo.errors[0].find("not a regular file"), std::string::npos) << fifo.errors[0];
}

// A legacy INI with CRLF line ends, covering the general, junk, display, statistics, POP3 account
// and SMTP sections. The section names for the two accounts come from the Account1 and Account2
// keys.
const char* const kLegacyIni =
    "[General]\r\n"
    "WindowsStart=1\r\n"
    "CheckAtStartup=0\r\n"
    "IgnoreOver=1\r\n"
    "IgnoreSize=40\r\n"
    "Balloon=1\r\n"
    "[Junk Settings]\r\n"
    "PersonalInfo=John Smith\r\n"
    "PersonalInfo2=Acme Widgets\r\n"
    "[Display Settings]\r\n"
    "StripHTML=0\r\n"
    "Color=255\r\n"
    "[MailStats]\r\n"
    "GoodTotal=12\r\n"
    "JunkTotal=34\r\n"
    "[POP3Accts]\r\n"
    "Accounts=2\r\n"
    "Account1=Home\r\n"
    "Account2=Work\r\n"
    "[Home]\r\n"
    "Server=pop.home.example\r\n"
    "UserName=ann\r\n"
    "Include=1\r\n"
    "UseTLS=1\r\n"
    "[Work]\r\n"
    "Server=pop.work.example\r\n"
    "Port=995\r\n"
    "[SMTP Server]\r\n"
    "Server=smtp.home.example\r\n"
    "Authentication=1\r\n"
    "UseSame=0\r\n";

TEST(LoadSettings, LegacyImportConvertsSettingsAccountsAndLists)
{
    test::TempDir dir;
    test::WriteFile(dir / "brimwell.ini", kLegacyIni);
    // The white list mixes full addresses, domain entries starting with @ and a bare word. The
    // import lower-cases them and sorts each into the white, domain or keyword list.
    test::WriteFile(dir / "whitelist.dat", "@Example.com\r\nFriend@Mail.com\r\nHello\r\n@second.org\r\n");
    test::WriteFile(dir / "blacklist.dat", "SPAM@X.com\r\n");
    test::WriteFile(dir / "signature.txt", "--\nAnn");

    Loaded l = load(dir);
    EXPECT_TRUE(l.errors.empty());
    const Settings& s = l.config.settings;
    EXPECT_TRUE(s.WindowsStart);
    EXPECT_FALSE(s.CheckAtStartup);
    EXPECT_TRUE(s.IgnoreOver);
    EXPECT_EQ(s.IgnoreSize, 40);
    EXPECT_TRUE(s.Balloon);
    EXPECT_FALSE(s.StripHTML);
    EXPECT_EQ(s.JunkColor, 255);
    EXPECT_EQ(s.GoodTotal, 12);
    EXPECT_EQ(s.JunkTotal, 34);
    // The INI has no junk level key, so 2 is the level the import gives.
    EXPECT_EQ(s.JunkLevel, 2);

    ASSERT_EQ(l.config.accounts.Count(), 2);
    const TvxMailAccount home = l.config.accounts.At(0);
    EXPECT_EQ(home.Name, "Home");
    EXPECT_EQ(home.Server, "pop.home.example");
    EXPECT_TRUE(home.UseTLS);
    EXPECT_TRUE(home.Include);
    // YourName has no INI key and stays empty.
    EXPECT_EQ(home.YourName, "");
    const TvxMailAccount work = l.config.accounts.At(1);
    EXPECT_EQ(work.Port, 995);
    EXPECT_FALSE(work.Include) << "the INI's Include defaults to off";
    EXPECT_EQ(l.config.accounts.Server, "smtp.home.example");
    EXPECT_TRUE(l.config.accounts.Authentication);
    EXPECT_FALSE(l.config.accounts.UseSame);
    // The signature's bare LF becomes CRLF, and a final CRLF is added.
    EXPECT_EQ(l.config.accounts.Signature, "--\r\nAnn\r\n");

    // Entries visited last to first: those that move arrive reversed.
    EXPECT_EQ(l.lists.White, JunkList{"friend@mail.com"});
    EXPECT_EQ(l.lists.Domain, (JunkList{"second.org", "example.com"}));
    // The two PersonalInfo values come first in the keyword list, ahead of the word moved from the
    // white list.
    EXPECT_EQ(l.lists.Keyword, (JunkList{"john smith", "acme widgets", "hello"}));
    EXPECT_EQ(l.lists.Black, JunkList{"spam@x.com"});
    EXPECT_EQ(test::ReadFile(dir / "domainlist.dat"), "second.org\r\nexample.com\r\n");
    EXPECT_EQ(test::ReadFile(dir / "keywordlist.dat"), "john smith\r\nacme widgets\r\nhello\r\n");

    const std::string ini = test::ReadFile(dir / "brimwell.ini");
    // The import rewrites the INI, renaming PersonalInfo to PersonalInfo1 and leaving no
    // PersonalInfo key behind.
    EXPECT_NE(ini.find("PersonalInfo1=John Smith\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("PersonalInfo="), std::string::npos) << ini;

    // brimwell.dat now exists: the next load reads it, not the INI.
    Configuration reread;
    ReadSettingsFile(dir / "brimwell.dat", reread);
    // The working account record is reset on both sides before comparing, so only the stored data
    // has to match.
    reread.accounts.ResetWorking();
    l.config.accounts.ResetWorking();
    EXPECT_EQ(reread, l.config);
}

TEST(LoadSettings, LegacyImportKeepsExistingDomainAndKeywordFiles)
{
    test::TempDir dir;
    test::WriteFile(dir / "domainlist.dat", "kept.org\r\n");
    test::WriteFile(dir / "keywordlist.dat", "kept word\r\n");
    test::WriteFile(dir / "whitelist.dat", "@moved.org\r\n");
    Loaded l = load(dir);
    // Existing domain and keyword files are read first, and the moved domain is added after
    // kept.org.
    EXPECT_EQ(l.lists.Domain, (JunkList{"kept.org", "moved.org"}));
    EXPECT_EQ(l.lists.Keyword, JunkList{"kept word"});
}

TEST(LoadSettings, LegacyImportFailureIsReportedAndTheFileStillWritten)
{
    test::TempDir dir;
    test::WriteFile(dir / "brimwell.ini", "[General]\r\nAutoDelete=1\r\n");
    // A directory in place of whitelist.dat makes the list import fail after the INI settings have
    // been read.
    std::filesystem::create_directory(dir / "whitelist.dat");  // cannot be read
    Loaded l = load(dir);
    ASSERT_EQ(l.errors.size(), 1u);
    EXPECT_EQ(l.errors[0].substr(0, 34), "Error reading initialization file.");
    EXPECT_TRUE(l.config.settings.AutoDelete) << "what was read before the failure is kept";
    Configuration written;
    ReadSettingsFile(dir / "brimwell.dat", written);
    // The data file is written despite the failure, so the next load reads it instead of the INI.
    EXPECT_TRUE(written.settings.AutoDelete);
}

TEST(LoadSettings, DamagedAccountCountInTheIniIsBounded)
{
    test::TempDir dir;
    // The declared count is far beyond the keys present. The test only requires that few accounts
    // result and that the one named account comes first.
    test::WriteFile(dir / "brimwell.ini", "[POP3Accts]\r\nAccounts=2000000000\r\nAccount1=A\r\n");
    Loaded l = load(dir);
    EXPECT_LE(l.config.accounts.Count(), 3);
    EXPECT_EQ(l.config.accounts.At(0).Name, "A");
}

}  // namespace
}  // namespace brimwell
