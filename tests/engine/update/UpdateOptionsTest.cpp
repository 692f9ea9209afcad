/*
 * Checks how UpdateOptionsFor fills UpdateOptions from a data folder and an install folder. Only
 * the update source is taken from the settings stored in the data folder; version, key, paths and
 * flags come from the build and the folders passed in. UseSource is checked as a way to change the
 * source afterwards: it refuses unknown schemes and keeps what was set before.
 */
#include "update/UpdateOptions.h"

#include "support/TempDir.h"
#include "brimwell/Version.h"
#include "update/Signature.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// The stored update source as the program reads it.
TEST(UpdateOptionsFor, TakesTheStoredSource)
{
    // Each row stores a source text, or nothing, and gives the protocol, folder part and file part
    // it must split into. Without a scheme the source counts as http, without a file name
    // update_01.inf is used, and an unknown scheme gives the same result as nothing stored.
    const struct {
        const char* name;
        std::string stored;
        URLProtocol protocol;
        std::string path, file;
    } cases[] = {
        {"none stored", "", URLProtocol::pHTTP, "", "update_01.inf"},
        {"bare folder is http", "updates.example.org/brimwell/", URLProtocol::pHTTP, "updates.example.org/brimwell/",
         "update_01.inf"},
        {"https folder", "https://updates.example.org/b/", URLProtocol::pHTTPS, "updates.example.org/b/",
         "update_01.inf"},
        {"ftp with its own file", "ftp://ftp.example.org/pub/update_02.inf", URLProtocol::pFTP, "ftp.example.org/pub/",
         "update_02.inf"},
        {"local folder", "file:///srv/updates/", URLProtocol::pFILE, "/srv/updates/", "update_01.inf"},
        {"another scheme is no source", "gopher://example.org/", URLProtocol::pHTTP, "", "update_01.inf"},
    };
    for (const auto& k : cases) {
        // A fresh folder for each row keeps one row's stored source out of the next row's read.
        test::TempDir data;
        if (!k.stored.empty())
            UpdateSettings(data.path()).SetURLPath(k.stored);
        const UpdateOptions o = UpdateOptionsFor(data.path(), "/opt/brimwell");
        EXPECT_EQ(o.Protocol, k.protocol) << k.name;
        EXPECT_EQ(o.URLPath, k.path) << k.name;
        EXPECT_EQ(o.URLFile, k.file) << k.name;
    }
}

TEST(UpdateOptionsFor, UnreadableSettingsLeaveNoSource)
{
    test::TempDir data;
    // A folder where the settings file belongs makes the settings unreadable; the test expects an
    // empty source rather than an exception.
    fs::create_directory(data / kUpdateSettingsFileName);  // a folder where the file belongs
    EXPECT_EQ(UpdateOptionsFor(data.path(), "/opt/brimwell").URLPath, "");
}

// Everything else comes from the program itself, whatever is stored.
TEST(UpdateOptionsFor, TakesTheBuildsVersionKeyAndFolders)
{
    test::TempDir data;
    UpdateSettings(data.path()).SetURLPath("https://updates.example.org/");
    // The stored check date and version are written only to show they are not used: the version
    // fields below still equal kVersion and kVersionDate.
    UpdateSettings(data.path()).SetVersions("update_01", {.CheckedDate = "2030-01-01 00:00:00",
                                                          .CheckedVersion = "9.0"});
    const UpdateOptions o = UpdateOptionsFor(data.path(), "/opt/brimwell");
    EXPECT_EQ(o.DataDir, data.path());
    EXPECT_EQ(o.AppDir, "/opt/brimwell");
    EXPECT_EQ(o.VersionNumber, kVersion) << "an update installed since is the start's to find";
    EXPECT_EQ(o.VersionDate, kVersionDate);
    EXPECT_EQ(o.CompareBy, VersionControl::byVersion);
    EXPECT_EQ(o.PublicKey, BuiltInUpdateKey());
    // Both paths join the install folder passed in with a fixed program or updater name.
    EXPECT_EQ(o.ProgramPath, "/opt/brimwell/brimwell");
    EXPECT_EQ(o.UpdaterPath, "/opt/brimwell/brimwell-updater");
    EXPECT_FALSE(o.WriteLog);
    EXPECT_FALSE(o.RestartProgram);
    EXPECT_FALSE(o.Silent);
    EXPECT_FALSE(o.ReportMissingFiles);
    EXPECT_TRUE(o.CloseProgram);
    EXPECT_FALSE(o.WaitForUpdater);
}

// A source as a user writes it: an unknown scheme changes nothing.
TEST(UpdateOptions, UseSourceRefusesOtherSchemesAndKeepsWhatWasSet)
{
    UpdateOptions o("/data", "/app");
    ASSERT_TRUE(o.UseSource("ftp://host/dir/update_05.inf"));
    // A copy taken after an accepted source lets operator== show that the refused call changed no
    // field.
    const UpdateOptions before = o;
    EXPECT_FALSE(o.UseSource("gopher://host/dir/update_06.inf"));
    EXPECT_EQ(o, before);
    // A bare folder keeps the protocol of the last accepted source, ftp here, and because it names
    // no file it keeps update_05.inf too.
    ASSERT_TRUE(o.UseSource("host2/other/"));
    EXPECT_EQ(o.Protocol, URLProtocol::pFTP) << "a bare folder keeps the protocol";
    EXPECT_EQ(o.URLPath, "host2/other/");
    EXPECT_EQ(o.URLFile, "update_05.inf");
}

}  // namespace
}  // namespace brimwell
