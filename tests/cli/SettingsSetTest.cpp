// brimwell-cli settings set: one setting changed, read as the dialog reads it.
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <cctype>

namespace brimwell {
namespace {

TEST(CliSettingsSet, ChangesOneSettingOrRefusesWithTheConversionError)
{
    // Each case runs in a fresh folder; stored is the setting's JSON afterwards, the default when
    // refused, and error is looked for in stderr, where an empty one always matches.
    struct Case {
        const char* name;
        const char* value;
        int exitCode;
        const char* stored;  // JSON of the setting afterwards
        const char* error;
    } cases[] = {
        {"IgnoreSize", "250", 0, "250", ""},
        {"IgnoreSize", " $1F", 0, "31", ""},
        {"IgnoreSize", "12a", 1, "10", "'12a' is not a valid integer value"},
        {"IgnoreSize", "", 1, "10", "'' is not a valid integer value"},
        {"DeleteDays", "99999999999", 1, "3", "'99999999999' is not a valid integer value"},
        {"JunkLevel", "4", 0, "4", ""},
        {"JunkLevel", "5", 1, "2", "JunkLevel is 0 to 4"},
        {"junkLevel", "3", 0, "3", ""},  // the name as JSON gives it
        {"UseTimer", "on", 0, "true", ""},
        {"ArchiveMessages", "No", 0, "false", ""},
        {"UseTimer", "maybe", 1, "false", "'maybe' is not on or off"},
        {"JunkColor", "clRed", 0, "255", ""},
        {"JunkColor", "reddish", 1, "128", "'reddish' is not a valid integer value"},
        {"MessageFont", "\"Courier\", 12, Bold, clWindowText", 0, "\"\\\"Courier\\\", 12, Bold, clWindowText\"", ""},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const test::CliResult r = test::RunCli(dir, {"settings", "set", c.name, c.value});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << " " << c.value << ": " << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        const test::CliResult shown = test::RunCli(dir, {"settings", "--json"});
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        // Only the first letter is lowered: "JunkLevel" becomes "junkLevel", and a name already
        // starting in lower case stays as it is.
        std::string key = c.name;  // JSON's keys are camelCase
        key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
        EXPECT_EQ(nlohmann::json::parse(shown.out)[key].dump(), c.stored) << c.name << " " << c.value;
    }
}

TEST(CliSettingsSet, UnknownNameOrMissingValueIsBadUsage)
{
    test::TempDir dir;
    EXPECT_EQ(test::RunCli(dir, {"settings", "set", "Colour", "1"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(dir, {"settings", "set", "IgnoreSize"}).exitCode, 2);
    // Neither refused call may create the settings file.
    EXPECT_FALSE(std::filesystem::exists(dir / "brimwell.dat"));
}

}  // namespace
}  // namespace brimwell
