// brimwell-cli's commands for what the windows do: contacts, filters,
// signature and the archive's statuses, each through the engine's rules.
#include "contacts/Contacts.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace brimwell {
namespace {

// Loads contacts.dat and renders each contact as "Display <email>" in stored order, so comparisons
// check the order as well as the contents.
std::vector<std::string> emails(const test::TempDir& dir)
{
    TvxContacts book;
    book.Load(dir / "contacts.dat");
    std::vector<std::string> out;
    for (const auto& c : book.Contacts)
        out.push_back(c.DisplayName + " <" + c.Email + ">");
    return out;
}

TEST(CliCommands, ContactsFollowTheContactDialogsRules)
{
    test::TempDir dir;
    TvxContacts start;
    start.Group.New("Family");
    start.Group.Add("ann@example.org");
    start.AddGroup();
    start.Store(dir / "contacts.dat");

    // With no --display-name, the display name is built from the trimmed first and last names,
    // "Ann Smith". The first name itself is stored untrimmed, as checked further down.
    ASSERT_EQ(test::RunCli(dir, {"contacts", "add", "--email", "ann@example.org", "--first-name", " Ann ", "--last-name",
                                 "Smith"})
                  .exitCode,
              0);
    const test::CliResult bob = test::RunCli(
        dir, {"contacts", "add", "--email", "bob@example.org", "--display-name", "Bobby", "--notes", "one\ntwo"});
    ASSERT_EQ(bob.exitCode, 0) << bob.err;
    EXPECT_EQ(bob.out, "added the contact Bobby <bob@example.org>\n");

    struct Refused {
        std::vector<std::string> args;
        const char* error;
    };
    // Each refusal exits 1. A whitespace-only display name counts as blank, and an email changed
    // to a blank on edit is refused like a missing one.
    const std::vector<Refused> refused = {
        {{"add", "--first-name", "Carl"}, "Email address cannot be blank."},
        {{"add", "--email", "carl@example.org"}, "Display name cannot be blank."},
        {{"add", "--email", "carl@example.org", "--display-name", "  "}, "Display name cannot be blank."},
        {{"edit", "bob@example.org", "--email", " "}, "Email address cannot be blank."},
        {{"edit", "nobody@example.org", "--title", "Dr"}, "no contact with the address"},
        {{"remove", "nobody@example.org"}, "no contact with the address"},
    };
    for (const auto& r : refused) {
        std::vector<std::string> args = {"contacts"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const test::CliResult result = test::RunCli(dir, args);
        EXPECT_EQ(result.exitCode, 1) << r.error;
        EXPECT_NE(result.err.find(r.error), std::string::npos) << result.err;
    }
    // The refusals left the book as it was: still the two contacts added before them.
    EXPECT_EQ(emails(dir), (std::vector<std::string>{"Ann Smith <ann@example.org>", "Bobby <bob@example.org>"}));

    // A second contact with an address the book holds is warned about, as
    // the dialog warns, and kept.
    const test::CliResult twice =
        test::RunCli(dir, {"contacts", "add", "--email", "ann@example.org", "--display-name", "Other Ann"});
    EXPECT_EQ(twice.exitCode, 0);
    EXPECT_NE(twice.err.find("Email address already exists in address book."), std::string::npos) << twice.err;

    // An edit changes the first contact with the address, fills the display
    // name in again from the names, and moves the contact to the end.
    ASSERT_EQ(test::RunCli(dir, {"contacts", "edit", "ann@example.org", "--last-name", "Jones"}).exitCode, 0);
    EXPECT_EQ(emails(dir), (std::vector<std::string>{"Bobby <bob@example.org>", "Other Ann <ann@example.org>",
                                                      "Ann Jones <ann@example.org>"}));
    // With Bobby removed, Other Ann and Ann Jones remain, so Contacts[1] below is the edited one.
    ASSERT_EQ(test::RunCli(dir, {"contacts", "remove", "bob@example.org"}).exitCode, 0);
    EXPECT_EQ(emails(dir).size(), 2u);

    TvxContacts book;
    book.Load(dir / "contacts.dat");
    ASSERT_EQ(book.Groups.size(), 1u) << "the groups stay";
    EXPECT_EQ(book.Groups[0].Members, std::vector<std::string>{"ann@example.org"});
    // Only the display name is built from trimmed names; FirstName keeps the spaces it was typed
    // with.
    EXPECT_EQ(book.Contacts[1].FirstName, " Ann ") << "typed names are trimmed only in the display name";

    const test::CliResult listed = test::RunCli(dir, {"contacts", "--json"});
    const auto j = nlohmann::json::parse(listed.out);
    EXPECT_EQ(j["contacts"][1]["displayName"], "Ann Jones");
    EXPECT_EQ(j["contacts"][1]["custom1Caption"], "Custom 1");
    EXPECT_EQ(j["groups"][0]["members"][0], "ann@example.org");
}

TEST(CliCommands, ContactsNotesKeepTheirLines)
{
    test::TempDir dir;
    ASSERT_EQ(test::RunCli(dir, {"contacts", "add", "--email", "b@example.org", "--display-name", "B", "--notes",
                                 "one\n\ntwo\r\nthree"})
                  .exitCode,
              0);
    TvxContacts book;
    book.Load(dir / "contacts.dat");
    ASSERT_EQ(book.Contacts.size(), 1u);
    // Every line break is stored as CRLF: the bare LF, the empty line and the existing CRLF. The
    // existing CRLF is not doubled.
    EXPECT_EQ(book.Contacts[0].Notes, "one\r\n\r\ntwo\r\nthree");
}


TEST(CliCommands, FiltersAreCheckedAndKeepTheirOrder)
{
    test::TempDir dir;
    // The result text is given in lower case here. A filter added without --result gets "Not
    // Junk", as the listing below shows for News.
    const test::CliResult added = test::RunCli(
        dir, {"filters", "add", "--description", "Lottery", "--pattern", "you (have )?won", "--result", "is junk"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    ASSERT_EQ(test::RunCli(dir, {"filters", "add", "--description", "News", "--pattern", "newsletter"}).exitCode, 0);

    struct Refused {
        std::vector<std::string> args;
        int exitCode;
        const char* error;
    };
    // Errors in the filter's content exit 1, as does a filter number past the end. A result that
    // is no known value, a number below 1 and a non-number are usage errors and exit 2.
    const std::vector<Refused> refused = {
        {{"add", "--description", "Broken", "--pattern", "(draft"}, 1,
         "The filter is not a valid regular expression: missing closing parenthesis at offset 6"},
        {{"add", "--pattern", "x"}, 1, "Description and filter cannot be empty."},
        {{"add", "--description", "x", "--pattern", "y", "--result", "maybe"}, 2, "--result"},
        {{"edit", "3", "--result", "Is Junk"}, 1, "there is no filter 3"},
        {{"edit", "0"}, 2, "from 1"},
        {{"remove", "x"}, 2, "from 1"},
    };
    for (const auto& r : refused) {
        std::vector<std::string> args = {"filters"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const test::CliResult result = test::RunCli(dir, args);
        EXPECT_EQ(result.exitCode, r.exitCode) << r.error;
        EXPECT_NE(result.err.find(r.error), std::string::npos) << result.err;
    }

    // An edited filter keeps its place: the order is the order they are tried in.
    ASSERT_EQ(test::RunCli(dir, {"filters", "edit", "1", "--result", "Probably Junk"}).exitCode, 0);
    const auto listed = nlohmann::json::parse(test::RunCli(dir, {"filters", "--json"}).out);
    const auto expected = nlohmann::json::parse(R"([
        {"number": 1, "description": "Lottery", "pattern": "you (have )?won", "result": "Probably Junk"},
        {"number": 2, "description": "News", "pattern": "newsletter", "result": "Not Junk"}])");
    EXPECT_EQ(listed, expected);
    // Filters live in the settings, so the edited result shows there too, in the same order.
    const auto settings = nlohmann::json::parse(test::RunCli(dir, {"settings", "--json"}).out);
    ASSERT_EQ(settings["filters"].size(), 2u);
    EXPECT_EQ(settings["filters"][0]["result"], "Probably Junk");

    // Removing filter 1 renumbers the rest, so News becomes the only filter.
    ASSERT_EQ(test::RunCli(dir, {"filters", "remove", "1"}).exitCode, 0);
    const auto left = nlohmann::json::parse(test::RunCli(dir, {"filters", "--json"}).out);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["description"], "News");
}

TEST(CliCommands, SignatureIsSetAndShownAsTheDialogKeepsIt)
{
    test::TempDir dir;
    // The third argument is the command's input. Trailing blank lines are dropped and LF line
    // breaks are stored as CRLF.
    ASSERT_EQ(test::RunCli(dir, {"signature", "--set"}, "Ann Smith\n\nexample.org\n\n").exitCode, 0);
    const auto settings = nlohmann::json::parse(test::RunCli(dir, {"settings", "--json"}).out);
    EXPECT_EQ(settings["smtp"]["signature"], "Ann Smith\r\n\r\nexample.org");
    // --show turns the stored CRLF back into LF and ends the text with one newline.
    EXPECT_EQ(test::RunCli(dir, {"signature", "--show"}).out, "Ann Smith\n\nexample.org\n");
    // Empty input removes the signature, after which --show prints nothing.
    const test::CliResult removed = test::RunCli(dir, {"signature", "--set"}, "");
    EXPECT_EQ(removed.out, "removed the signature\n");
    EXPECT_EQ(test::RunCli(dir, {"signature", "--show"}).out, "");
    // Exactly one of --set and --show is required; neither or both exits 2.
    EXPECT_EQ(test::RunCli(dir, {"signature"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(dir, {"signature", "--set", "--show"}).exitCode, 2);
}

TEST(CliCommands, EveryCommandsHelpShowsAnExample)
{
    test::TempDir dir;
    const test::CliResult usage = test::RunCli(dir, {"--help"});
    // The command names are read from the "Commands:" section of the usage: each line indented by
    // two spaces, up to its next space.
    std::istringstream lines(usage.out.substr(usage.out.find("Commands:")));
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> names;
    while (std::getline(lines, line) && line.starts_with("  "))
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    // At least 19 commands must be listed, so a usage text the parsing misreads cannot pass with
    // few or none.
    EXPECT_GE(names.size(), 19u);
    for (const auto& name : names) {
        const test::CliResult help = test::RunCli(dir, {name, "--help"});
        EXPECT_EQ(help.exitCode, 0) << name;
        const auto example = help.out.find("\nexample: ");
        ASSERT_NE(example, std::string::npos) << name << ":\n" << help.out;
        // A space is appended so that an example using the command with nothing after it still
        // contains "brimwell-cli NAME ".
        const std::string line = help.out.substr(example + 1, help.out.find('\n', example + 1) - example - 1) + " ";
        EXPECT_NE(line.find("brimwell-cli " + name + " "), std::string::npos) << name << ": " << line;
    }
}

}  // namespace
}  // namespace brimwell
