// The names attachment files get, and the folders they are saved in: the
// program's private Temp/ and a folder the user chose.
#include "view/Attachments.h"

#include "common/Text.h"
#include "support/Files.h"
#include "support/RowName.h"
#include "support/TempDir.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// One row of the name table: name labels the case, given is the name the message carries, and
// expected is the exact file name AttachmentFileName must return.
struct NameRow {
    const char* name;
    std::string given;     // as the message names it
    std::string expected;  // the file name
};

// The long-name rows expect a result of exactly kMaxAttachmentNameBytes, so this 300-byte stem
// must be longer than that cap and is cut in each row.
const std::string kLongStem(300, 'a');

// Control bytes are dropped, including escape, CR, LF, tab, delete, a two-byte UTF-8 control and a
// direction override, while the printable bytes around them stay. Leading and trailing dots and
// blanks are removed, and a separator becomes '_'. An empty name becomes unknown.dat, but a name
// that cleaning leaves empty becomes '_'. A Windows-1252 byte is turned into UTF-8. For ".pdf" the
// stem is cut to the cap minus 4 so the whole name is exactly the cap; an extension longer than
// the cap counts as part of the stem, and the name is cut at its end.
const NameRow kNames[] = {
    {"plain name kept", "report.pdf", "report.pdf"},
    {"empty name", "", "unknown.dat"},
    {"terminal escape dropped", "a\x1b]0;owned\x07" "b.txt", "a]0;ownedb.txt"},
    {"line breaks and tabs dropped", "line\r\nbreak\t.txt", "linebreak.txt"},
    {"delete character dropped", "x\x7fy.txt", "xy.txt"},
    {"C1 control in UTF-8 dropped", "csi\xc2\x9b" "2J.txt", "csi2J.txt"},
    {"direction override dropped", "invoice\xe2\x80\xae" "fdp.exe", "invoicefdp.exe"},
    {"hidden start-up file", ".bashrc", "bashrc"},
    {"several leading dots and blanks", " ..profile", "profile"},
    {"parent folder", "../x", "_x"},
    {"trailing dots and blanks", "notes. . ", "notes"},
    {"only dots", "...", "_"},
    {"only control characters", "\x01\x02", "_"},
    {"Windows-1252 name to UTF-8", "caf\xe9.txt", "caf\xc3\xa9.txt"},
    {"long name keeps its extension", kLongStem + ".pdf", std::string(kMaxAttachmentNameBytes - 4, 'a') + ".pdf"},
    {"long name without extension", kLongStem, std::string(kMaxAttachmentNameBytes, 'a')},
    {"long extension is no extension", "a." + kLongStem, "a." + std::string(kMaxAttachmentNameBytes - 2, 'a')},
};

class AttachmentNames : public testing::TestWithParam<NameRow> {};

TEST_P(AttachmentNames, BecomeSafeFileNames)
{
    EXPECT_EQ(AttachmentFileName(GetParam().given), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, AttachmentNames, testing::ValuesIn(kNames), test::NameOfRow());

// 150 two-byte characters make 300 bytes, and a cut at an odd count would split one. The result
// must stay valid UTF-8, keep .txt, and end no more than five bytes under the cap.
TEST(AttachmentNameTest, LongUtf8NameIsCutBetweenCharacters)
{
    std::string name;
    for (int i = 0; i < 150; ++i)
        name += "\xc3\xa9";  // é
    const std::string file = AttachmentFileName(name + ".txt");
    EXPECT_LE(file.size(), kMaxAttachmentNameBytes);
    EXPECT_TRUE(IsValidUtf8(file));
    EXPECT_EQ(file.substr(file.size() - 4), ".txt");
    EXPECT_GT(file.size(), kMaxAttachmentNameBytes - 6);
}

// Wraps a fixed set as the NameTaken callback that AttachmentFileName asks about each candidate;
// the set is moved into the lambda so it outlives this call.
NameTaken inSet(std::set<std::string> names)
{
    return [names = std::move(names)](const std::string& name) { return names.contains(name); };
}

TEST(AttachmentNameTest, NamesAlikeGetTheirOwn)
{
    struct Row {
        std::set<std::string> taken;
        std::string given, expected;
    };
    // The counter starts at (2), goes on until a name is free, and sits before the extension.
    // Clashes are judged on the cleaned name, which is why .bashrc collides with bashrc.
    const Row rows[] = {
        {{"report.pdf"}, "report.pdf", "report (2).pdf"},
        {{"report.pdf", "report (2).pdf"}, "report.pdf", "report (3).pdf"},
        {{"README"}, "README", "README (2)"},
        {{"bashrc"}, ".bashrc", "bashrc (2)"},  // alike once made safe
        {{"report.pdf"}, "other.pdf", "other.pdf"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AttachmentFileName(row.given, inSet(row.taken)), row.expected) << row.given;

    // A name already at the cap still has room made for " (2)": the stem is cut further so the
    // result stays within the cap and ends "a (2).pdf".
    const std::string longName = AttachmentFileName(kLongStem + ".pdf");
    const std::string second = AttachmentFileName(kLongStem + ".pdf", inSet({longName}));
    EXPECT_NE(second, longName);
    EXPECT_LE(second.size(), kMaxAttachmentNameBytes);
    EXPECT_EQ(second.substr(second.size() - 9), "a (2).pdf");
}

TEST(AttachmentNameTest, FreeNameInAFolder)
{
    TempDir dir;
    TempFolder folder(dir / "saved", FolderUse::UserChosen);
    WriteFile(dir / "saved" / "a.txt", "mine");
    WriteFile(dir / "saved" / "a (2).txt", "mine too");
    // The folder's own entries act as the callback, so the two files written above push the new
    // name to (3).
    const auto taken = [&folder](const std::string& name) { return folder.Exists(name); };
    EXPECT_EQ(AttachmentFileName("a.txt", taken), "a (3).txt");
    EXPECT_EQ(AttachmentFileName("b.txt", taken), "b.txt");
}

// lstat describes the entry itself, not the target of a link, and the 07777 mask keeps the
// permission, setuid, setgid and sticky bits while dropping the file type.
mode_t modeOf(const fs::path& file)
{
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

// Sets the umask for one test and gives the old one back.
struct Umask {
    // umask returns the previous mask; it is kept so the destructor can put it back for later
    // tests.
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

TEST(UserFolderTest, IsReachedThroughALinkButFilesAreNot)
{
    TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "Downloads");
    WriteFile(dir / "precious", "kept");
    fs::create_symlink(dir / "precious", dir / "real" / "trap.txt");
    WriteFile(dir / "source", "data");

    const TempFolder folder(dir / "Downloads", FolderUse::UserChosen);
    ASSERT_TRUE(folder.CopyIn(dir / "source", "new.txt", false));
    EXPECT_EQ(ReadFile(dir / "real" / "new.txt"), "data");

    // A link of that name is an entry the user has: not replaced unless
    // asked, and when asked the link goes, never its target.
    EXPECT_TRUE(folder.Exists("trap.txt"));
    // errno is cleared first so that the EEXIST check reflects this call alone.
    errno = 0;
    EXPECT_FALSE(folder.CopyIn(dir / "source", "trap.txt", false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(fs::is_symlink(dir / "real" / "trap.txt"));
    ASSERT_TRUE(folder.CopyIn(dir / "source", "trap.txt", true));
    EXPECT_FALSE(fs::is_symlink(dir / "real" / "trap.txt"));
    EXPECT_EQ(ReadFile(dir / "real" / "trap.txt"), "data");
    EXPECT_EQ(ReadFile(dir / "precious"), "kept");
}

TEST(UserFolderTest, FilesAndAMissingFolderGetTheUsersUsualMode)
{
    // Under umask 022, a folder the user chose gets 0755 and its files get 0644 when the folder
    // has to be created. The program's Temp/, made without a FolderUse, stays 0700 with 0600 files
    // even under the same mask.
    const Umask mask(022);
    TempDir dir;
    WriteFile(dir / "source", "data");
    const TempFolder saved(dir / "saved", FolderUse::UserChosen);  // created
    ASSERT_TRUE(saved.CopyIn(dir / "source", "a.txt"));
    EXPECT_EQ(modeOf(dir / "saved"), 0755u);
    EXPECT_EQ(modeOf(dir / "saved" / "a.txt"), 0644u);

    const TempFolder temp(dir / "Temp");  // the program's own stays private
    ASSERT_TRUE(temp.CopyIn(dir / "source", "a.txt"));
    EXPECT_EQ(modeOf(dir / "Temp"), 0700u);
    EXPECT_EQ(modeOf(dir / "Temp" / "a.txt"), 0600u);
}

TEST(UserFolderTest, FailureSaysWhy)
{
    TempDir dir;
    WriteFile(dir / "source", "data");
    const TempFolder folder(dir / "saved", FolderUse::UserChosen);
    errno = 0;
    EXPECT_FALSE(folder.CopyIn(dir / "absent", "a.txt"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(folder.Exists("a.txt"));
    errno = 0;
    // A 300-byte name is over the usual 255-byte limit for one path component, and the failure is
    // expected to report ENAMETOOLONG.
    EXPECT_FALSE(folder.CopyIn(dir / "source", std::string(300, 'a')));
    EXPECT_EQ(errno, ENAMETOOLONG);

    WriteFile(dir / "file", "not a folder");
    // The constructor is expected to throw std::runtime_error with both the path and the system's
    // error text in the message; ADD_FAILURE marks the case where it returns normally.
    try {
        TempFolder bad(dir / "file", FolderUse::UserChosen);
        ADD_FAILURE() << "a file taken for a folder";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "file").string()), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace brimwell
