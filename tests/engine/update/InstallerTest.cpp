/*
 * Checks the update installer. ReplaceFiles swaps downloaded files into the application folder as
 * one step, and RunUpdater drives a whole update from an install-info file written by
 * WriteInstallInfo. The fixture lays out an application folder with an old program and readme,
 * plus a download folder with their replacements and a new script. Tests cover kept permissions,
 * rollback when any file cannot be replaced, RunUpdater's progress lines and exit codes, the
 * Completed line it appends, and running an external setup program.
 */
#include "update/InstallInfo.h"
#include "update/Installer.h"

#include "common/FileIo.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders, writes the text as it is, then sets the permissions. The default
// is owner read and write.
void Write(const fs::path& p, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
}

// Lists everything below dir as sorted relative paths, so a leftover backup or temporary file
// anywhere shows up in the comparison.
std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

class Installer : public ::testing::Test {
protected:
    Installer()
    {
        // The old program gets unusual permissions so the test can check that they survive
        // replacement.
        Write(app / "brimwell", "\x7f" "ELF old program", fs::perms::owner_all | fs::perms::group_read);
        Write(app / "readme.txt", "old readme");
        Write(dl / "brimwell", "\x7f" "ELF new program");
        Write(dl / "readme.txt", "new readme");
        // tool has no counterpart in app, so replacing it creates a new file.
        Write(dl / "tool", "#!/bin/sh\n");
    }
    test::TempDir dir;
    fs::path app = dir / "app", dl = dir / "dl";
};

TEST_F(Installer, ReplacesEveryFileKeepingPermissions)
{
    // Each pair is a source followed by its target.
    ReplaceFiles({{dl / "brimwell", app / "brimwell"}, {dl / "readme.txt", app / "readme.txt"}, {dl / "tool", app / "tool"}});
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "\x7f" "ELF new program");
    EXPECT_EQ(ReadFileBytes(app / "readme.txt"), "new readme");
    EXPECT_EQ(fs::status(app / "brimwell").permissions(), fs::perms::owner_all | fs::perms::group_read);
    // The script had only read and write in the download folder, yet the installed copy must be
    // executable.
    EXPECT_EQ(fs::status(app / "tool").permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
        << "a new script is executable";
    EXPECT_EQ(Names(app), (std::vector<std::string>{"brimwell", "readme.txt", "tool"})) << "nothing left beside";
}

TEST_F(Installer, FailureHalfwayPutsBackWhatWasReplaced)
{
    // The read-only target comes last. The batch fails only after brimwell has been replaced and
    // tool created, and both must be undone.
    fs::permissions(app / "readme.txt", fs::perms::owner_read);  // marked read-only
    try {
        ReplaceFiles({{dl / "brimwell", app / "brimwell"}, {dl / "tool", app / "tool"}, {dl / "readme.txt", app / "readme.txt"}});
        FAIL() << "a read-only file was replaced";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), (app / "readme.txt").string() + " is read-only");
    }
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "\x7f" "ELF old program");
    EXPECT_EQ(ReadFileBytes(app / "readme.txt"), "old readme");
    EXPECT_EQ(Names(app), (std::vector<std::string>{"brimwell", "readme.txt"})) << "no new file, no copy left";
}

TEST_F(Installer, MissingSourceReplacesNothing)
{
    // The second source is missing; the first pair must not be applied either.
    EXPECT_THROW(ReplaceFiles({{dl / "brimwell", app / "brimwell"}, {dl / "gone", app / "readme.txt"}}), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "\x7f" "ELF old program");
    EXPECT_EQ(Names(app), (std::vector<std::string>{"brimwell", "readme.txt"}));
}

TEST_F(Installer, UpdaterCopiesFilesAndAppendsCompleted)
{
    const fs::path info = dir / "update_01.cvi";
    // The info holds a version, a date, the source and target pairs, an empty setup program and a
    // false completed flag.
    WriteInstallInfo(info, {"2.30", "2008-01-02 03:04:05",
                            {{(dl / "brimwell").string(), (app / "brimwell").string()},
                             {(dl / "readme.txt").string(), (app / "sub" / "readme.txt").string()}},
                            {}, false});
    fs::create_directories(app / "sub");
    std::ostringstream err;
    // Exactly seven arguments are needed; the result is 0 once every file is installed.
    EXPECT_EQ(RunUpdater({(app / "brimwell").string(), info.string(), "0", "0", "1", "+", "+"}, err), 0) << err.str();
    // One progress line is written per file, counting from 1.
    EXPECT_EQ(err.str(), "brimwell-updater: Installing file 1 of 2\nbrimwell-updater: Installing file 2 of 2\n");
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "\x7f" "ELF new program");
    EXPECT_EQ(ReadFileBytes(app / "sub" / "readme.txt"), "new readme");
    EXPECT_FALSE(fs::exists(dl / "brimwell")) << "the downloaded copy is deleted";
    const InstallInfo read = ReadInstallInfo(info);
    EXPECT_TRUE(read.Completed);
    EXPECT_EQ(read.VersionNumber, "2.30");
    // Completed is appended as the info file's last line, ending in CRLF.
    EXPECT_EQ(ReadFileBytes(info).substr(ReadFileBytes(info).size() - 11), "Completed\r\n");
}

TEST_F(Installer, UpdaterFailureLeavesNoCompletedLine)
{
    const fs::path info = dir / "update_01.cvi";
    fs::permissions(app / "readme.txt", fs::perms::owner_read);
    WriteInstallInfo(info, {"2.30", "d",
                            {{(dl / "brimwell").string(), (app / "brimwell").string()},
                             {(dl / "readme.txt").string(), (app / "readme.txt").string()}},
                            {}, false});
    std::ostringstream err;
    // A failed install returns 1, and its message names the read-only file.
    EXPECT_EQ(RunUpdater({(app / "brimwell").string(), info.string(), "0", "0", "0", "+", "+"}, err), 1);
    EXPECT_NE(err.str().find("readme.txt is read-only"), std::string::npos) << err.str();
    EXPECT_FALSE(ReadInstallInfo(info).Completed);
    EXPECT_EQ(ReadFileBytes(app / "brimwell"), "\x7f" "ELF old program");
    EXPECT_TRUE(fs::exists(dl / "brimwell")) << "the download stays for another try";
}

TEST_F(Installer, UpdaterRunsTheSetupProgramAndJudgesItsExitCode)
{
    // The setup program's exit code decides the result. Exit 0 marks the update completed and
    // returns 0; exit 3 leaves it not completed and returns 1.
    for (const auto& [exitCode, completed] : {std::pair{0, true}, std::pair{3, false}}) {
        const fs::path setup = dl / "setup.sh";
        // The script writes its arguments to a file so the test can see what it was given.
        Write(setup, "#!/bin/sh\necho \"$@\" > \"" + (dir / "ran").string() + "\"\nexit " + std::to_string(exitCode) + "\n",
              fs::perms::owner_all);
        const fs::path info = dir / "setup.cvi";
        WriteInstallInfo(info, {"2.30", "d", {}, setup.string(), false});
        std::ostringstream err;
        EXPECT_EQ(RunUpdater({(app / "brimwell").string(), info.string(), "1", "0", "0", "+", "+-q --to x"}, err),
                  completed ? 0 : 1);
        // The last argument reaches the setup program without its leading plus.
        EXPECT_EQ(ReadFileBytes(dir / "ran"), "-q --to x\n");
        EXPECT_EQ(ReadInstallInfo(info, true).Completed, completed) << exitCode;
    }
}

TEST(Updater, WrongArgumentCountIsUsageError)
{
    std::ostringstream err;
    // Any other argument count returns 2 with a usage message.
    EXPECT_EQ(RunUpdater({"a", "b"}, err), 2);
    EXPECT_NE(err.str().find("expected 7 arguments"), std::string::npos);
}

}  // namespace
}  // namespace brimwell
