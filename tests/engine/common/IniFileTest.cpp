/*
 * Tests IniFile, which parses INI text into sections and keys, reads values with fallbacks, and
 * writes keys back while keeping every other line as it was. Parse accepts CRLF or LF line ends,
 * and Text returns the whole file with edited or added lines in place.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Holds a comment, padding around a key and its value, a second key that differs only in case, a
// quoted value, a hex value written with $ and a value that is not a number.
const char* const kIni =
    "; legacy settings\r\n"
    "[General]\r\n"
    "WindowsStart=1\r\n"
    "  IgnoreSize = 250  \r\n"
    "windowsstart=0\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Hex=$1F\r\n"
    "Bad=12abc\r\n"
    "\r\n"
    "[Junk Settings]\r\n"
    "PersonalInfo=John Smith\r\n";

TEST(IniFile, ReadsLikeTheLegacyProgram)
{
    const IniFile ini = IniFile::Parse(kIni);
    EXPECT_TRUE(ini.ReadBool("general", "WINDOWSSTART", false)) << "names ignore case; first key wins";
    EXPECT_EQ(ini.ReadInteger("General", "IgnoreSize", 10), 250);
    EXPECT_EQ(ini.ReadString("General", "Quoted", ""), "  spaced  ");
    EXPECT_EQ(ini.ReadInteger("General", "Hex", 0), 31);
    // 12abc is not a whole number, so the fallback 7 is returned.
    EXPECT_EQ(ini.ReadInteger("General", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("General", "Missing", 15), 15);
    EXPECT_FALSE(ini.Read("Nowhere", "WindowsStart"));
    EXPECT_EQ(ini.ReadString("Junk Settings", "PersonalInfo", ""), "John Smith");
}

TEST(IniFile, LineFeedOnlyFilesRead)
{
    const IniFile ini = IniFile::Parse("[A]\nk=v\n[B]\nk=w");
    EXPECT_EQ(ini.ReadString("B", "k", ""), "w");
    // Text adds a line end after the last line, which had none.
    EXPECT_EQ(ini.Text(), "[A]\nk=v\n[B]\nk=w\n");
}

TEST(IniFile, WritesKeepEveryOtherLine)
{
    IniFile ini = IniFile::Parse(kIni);
    ini.WriteString("Junk Settings", "PersonalInfo1", "John Smith");
    ini.DeleteKey("Junk Settings", "personalinfo");
    // Writing an existing key replaces its line and drops the padding. A new key goes after the
    // section's last key and before the blank line, and a new section is added at the end with
    // CRLF line ends.
    ini.WriteString("General", "IgnoreSize", "5");
    ini.WriteString("General", "NewKey", "x");
    ini.WriteString("New Section", "k", "v");
    EXPECT_EQ(ini.Text(),
              "; legacy settings\r\n"
              "[General]\r\n"
              "WindowsStart=1\r\n"
              "IgnoreSize=5\r\n"
              "windowsstart=0\r\n"
              "Quoted=\"  spaced  \"\r\n"
              "Hex=$1F\r\n"
              "Bad=12abc\r\n"
              "NewKey=x\r\n"
              "\r\n"
              "[Junk Settings]\r\n"
              "PersonalInfo1=John Smith\r\n"
              "[New Section]\r\n"
              "k=v\r\n");
}

}  // namespace
}  // namespace brimwell
