// brimwell-cli as a user runs it: a data folder, commands, output and exit codes.
#include "contacts/Contacts.h"
#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace brimwell {
namespace {

// On an empty folder the settings command exits 0 and prints the built-in defaults as JSON. The
// last check shows that even this read-only command leaves a brimwell.dat behind.
TEST(Cli, SettingsOnAFreshFolderShowsDefaultsAndCreatesTheFile)
{
    test::TempDir dir;
    test::CliResult r = test::RunCli(dir, {"settings", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["deleteDays"], 3);
    EXPECT_EQ(j["junkLevel"], 2);
    EXPECT_EQ(j["junkColor"], 128);
    // The message font comes back as the one stored string, its empty third field included, not
    // split into separate JSON values.
    EXPECT_EQ(j["messageFont"], "\"Tahoma\", 9, , clWindowText");
    EXPECT_EQ(j["accounts"].size(), 0u);
    EXPECT_EQ(j["filters"].size(), 0u);
    EXPECT_EQ(j["smtp"]["port"], 25);
    EXPECT_TRUE(std::filesystem::exists(dir / "brimwell.dat"));
}

// Passwords from brimwell.ini never reach the output. The account password and the SMTP password
// are both set here, and both the JSON and the text form are checked.
TEST(Cli, SettingsHidesPasswords)
{
    test::TempDir dir;
    test::WriteFile(dir / "brimwell.ini",
                    "[POP3Accts]\r\nAccounts=1\r\nAccount1=Home\r\n"
                    "[Home]\r\nServer=pop.example.org\r\nPassword=topsecret\r\n"
                    "[SMTP Server]\r\nPassword=alsosecret\r\n");
    test::CliResult r = test::RunCli(dir, {"settings", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["accounts"][0]["name"], "Home");
    EXPECT_EQ(j["accounts"][0]["password"], "***");
    EXPECT_EQ(j["smtp"]["password"], "***");
    // An unset password stays empty rather than masked, so the mask still tells a set password
    // from none.
    EXPECT_EQ(j["smtp"]["authPassword"], "");
    test::CliResult text = test::RunCli(dir, {"settings"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("Server: pop.example.org"), std::string::npos) << text.out;
    // Both passwords contain "secret", so searching both outputs for that one word covers every
    // place either could leak.
    EXPECT_EQ(text.out.find("secret"), std::string::npos);
    EXPECT_EQ(r.out.find("secret"), std::string::npos);
}

// A settings file that cannot be read ends the command with exit code 1. The message goes to
// stderr and nothing goes to stdout.
TEST(Cli, DamagedSettingsFileFailsWithTheMessage)
{
    test::TempDir dir;
    // The bytes are given with an explicit length of 17 because they hold NUL bytes, where
    // building the string from the literal alone would stop.
    test::WriteFile(dir / "brimwell.dat", std::string("\x08\0\0\0Brimwell\0\xff\xff\xff\x7f", 17));
    test::CliResult r = test::RunCli(dir, {"settings"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error reading configuration data."), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// The binary is run through the shell so that --data-dir can stand ahead of the command, in both
// its spaced and its "=" form. ShellQuote keeps a temp path as one word.
TEST(Cli, DataFolderMayComeBeforeTheCommand)
{
    test::TempDir first, second;
    const std::string cli = BRIMWELL_CLI;
    const std::string quiet = " >/dev/null 2>&1";
    EXPECT_EQ(std::system((cli + " --data-dir " + test::ShellQuote(first.path().string()) + " settings" + quiet).c_str()), 0);
    EXPECT_EQ(std::system((cli + " --data-dir=" + test::ShellQuote(second.path().string()) + " settings" + quiet).c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(first / "brimwell.dat"));
    EXPECT_TRUE(std::filesystem::exists(second / "brimwell.dat"));
    // A folder and no command is still a usage error.
    const int status = std::system((cli + " --data-dir " + test::ShellQuote(first.path().string()) + quiet).c_str());
    // std::system returns a wait status, not the exit code, so the 2 is unpacked with
    // WIFEXITED/WEXITSTATUS. The checks against 0 above hold only because a clean exit has status
    // 0.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// Usage errors exit with 2: an unknown option, an unknown command, or an unknown list name such as
// "purple". Asking a command for --help is no error and prints its usage.
TEST(Cli, BadUsageExitsWithTwo)
{
    test::TempDir dir;
    EXPECT_EQ(test::RunCli(dir, {"settings", "--bogus"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(dir, {"nonsense"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(dir, {"lists", "add", "purple", "x"}).exitCode, 2);
    test::CliResult help = test::RunCli(dir, {"lists", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: brimwell-cli lists"), std::string::npos);
}

// Both programs name the version the project is built as, so a new VERSION in
// the build reaches what they print without another edit.
TEST(Cli, ProgramsReportTheProjectVersion)
{
    test::TempDir dir;
    const test::CliResult cli = test::RunCli(dir, {"--version"});
    EXPECT_EQ(cli.exitCode, 0);
    EXPECT_EQ(cli.out, "brimwell-cli " BRIMWELL_PROJECT_VERSION "\n");

    // The updater is run with no arguments and 2>&1, so its banner is captured whether it writes
    // to stdout or stderr. It must still exit 0.
    FILE* updater = ::popen(BRIMWELL_UPDATER " 2>&1", "r");
    ASSERT_NE(updater, nullptr);
    std::array<char, 4096> buf{};
    // A single fread takes at most the first 4096 bytes, which must hold the banner's start.
    const std::string banner(buf.data(), std::fread(buf.data(), 1, buf.size(), updater));
    EXPECT_EQ(::pclose(updater), 0);
    // Only the text before the first " - " is compared. If there is none, find gives npos and
    // substr keeps the whole output, which then fails the check.
    EXPECT_EQ(banner.substr(0, banner.find(" - ")), "brimwell-updater " BRIMWELL_PROJECT_VERSION) << banner;
}

// With --from, an entry is suggested from the sender: the lowercased address for the white list
// and its domain for the domain list. A keyword is lowercased too, and a case-only duplicate is
// reported with "already" but still exits 0.
TEST(Cli, ListsAddSuggestsNormalisesAndRefusesDuplicates)
{
    test::TempDir dir;
    ASSERT_EQ(test::RunCli(dir, {"lists", "add", "white", "--from", "Ann Smith <Ann@Example.ORG>"}).exitCode, 0);
    ASSERT_EQ(test::RunCli(dir, {"lists", "add", "domain", "--from", "Ann Smith <Ann@Example.ORG>"}).exitCode, 0);
    ASSERT_EQ(test::RunCli(dir, {"lists", "add", "keyword", "Project Zebra"}).exitCode, 0);
    test::CliResult dup = test::RunCli(dir, {"lists", "add", "keyword", "PROJECT ZEBRA"});
    EXPECT_EQ(dup.exitCode, 0);
    EXPECT_NE(dup.out.find("already"), std::string::npos);
    // Each list file holds one entry per CRLF-ended line. The duplicate keyword was not written a
    // second time.
    EXPECT_EQ(test::ReadFile(dir / "whitelist.dat"), "ann@example.org\r\n");
    EXPECT_EQ(test::ReadFile(dir / "domainlist.dat"), "example.org\r\n");
    EXPECT_EQ(test::ReadFile(dir / "keywordlist.dat"), "project zebra\r\n");
    EXPECT_EQ(test::ReadFile(dir / "blacklist.dat"), "");

    test::CliResult shown = test::RunCli(dir, {"lists", "--json"});
    auto j = nlohmann::json::parse(shown.out);
    EXPECT_EQ(j["keyword"], nlohmann::json::array({"project zebra"}));
}

TEST(Cli, ListsImportExportAndRemove)
{
    test::TempDir dir;
    test::WriteFile(dir / "in.txt", "Spam@X.com\n\nwin.*prize\n  \n(draft\nok+\n");
    const test::CliResult imported = test::RunCli(dir, {"lists", "import", "black", (dir / "in.txt").string()});
    EXPECT_EQ(imported.exitCode, 1) << "one entry was refused";
    EXPECT_NE(imported.out.find("imported 3 entries into the black list; refused 1"), std::string::npos)
        << imported.out;
    EXPECT_NE(imported.err.find("line 5: the black list entry \"(draft\" cannot be used: missing closing parenthesis (at offset 6)"),
              std::string::npos) << imported.err;
    // Imported entries keep their case, unlike suggested ones, and are written with CRLF although
    // the input used LF. Export writes the same bytes back out.
    EXPECT_EQ(test::ReadFile(dir / "blacklist.dat"), "Spam@X.com\r\nwin.*prize\r\nok+\r\n");
    test::CliResult exported = test::RunCli(dir, {"lists", "export", "black", (dir / "out.txt").string()});
    EXPECT_EQ(exported.out, "BlackList exported successfully\n");
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "Spam@X.com\r\nwin.*prize\r\nok+\r\n");
    EXPECT_EQ(test::RunCli(dir, {"lists", "remove", "black", "Spam@X.com"}).exitCode, 0);
    EXPECT_EQ(test::ReadFile(dir / "blacklist.dat"), "win.*prize\r\nok+\r\n");
    // Removing an entry the list does not hold exits 1 and says so on stderr.
    test::CliResult missing = test::RunCli(dir, {"lists", "remove", "black", "nothere"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("not in the black list"), std::string::npos);
}

// An entry suggested from a sender always matches that sender; an entry that
// is no pattern is refused with PCRE2's words and where in the entry it fails.
TEST(Cli, ListEntriesAreCheckedWhenAdded)
{
    test::TempDir dir;
    ASSERT_EQ(test::RunCli(dir, {"lists", "add", "black", "--from", "News <John+News@example.net>"}).exitCode, 0);
    // The "+" is escaped so that the entry, read as a pattern, matches a literal plus. Unescaped,
    // "john+news" would match "johnnews" or "johnnnews" but not the sender, and the black-list
    // step below would not decide.
    EXPECT_EQ(test::ReadFile(dir / "blacklist.dat"), "john\\+news@example.net\r\n");
    test::WriteFile(dir / "news.eml", "From: News <john+news@example.net>\r\nSubject: Weekly\r\n\r\nHello\r\n");
    const test::CliResult classified = test::RunCli(dir, {"classify", "--json", (dir / "news.eml").string()});
    ASSERT_EQ(classified.exitCode, 0) << classified.err;
    EXPECT_EQ(nlohmann::json::parse(classified.out)["step"], "black-list") << classified.out;

    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The offset is where PCRE2 stopped reading. That is the end of "(draft" (6) and of "a[b" (3),
    // and the closing brace of "x{2,1}" (5).
    const std::vector<Case> refused = {
        {{"keyword", "(draft"}, "the keyword list entry \"(draft\" cannot be used: missing closing parenthesis (at offset 6)"},
        {{"white", "a[b"}, "the white list entry \"a[b\" cannot be used: missing terminating ] for character class (at offset 3)"},
        {{"black", "x{2,1}"}, "the black list entry \"x{2,1}\" cannot be used: numbers out of order in {} quantifier (at offset 5)"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"lists", "add"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::CliResult r = test::RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    // Refused entries leave the files as they were: the keyword list stays empty and the black
    // list keeps only the suggested entry.
    EXPECT_EQ(test::ReadFile(dir / "keywordlist.dat"), "");
    EXPECT_EQ(test::ReadFile(dir / "blacklist.dat"), "john\\+news@example.net\r\n");
}

// The archive index is built through the engine: one junk entry dated ten units before now and one
// fresh clean entry, each with its text appended to the mailbox. The CLI then lists it and
// compacts it.
TEST(Cli, ArchiveListsTheIndexAndCompactPurges)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    OpenArchive(paths, index);
    const DateTime now = NowDateTime();
    for (const char* id : {"old-junk", "fresh-clean"}) {
        const bool junk = std::string(id) == "old-junk";
        // For each entry the working record is reset with its date, filled in, given the mailbox
        // span of its text, and only then added to the index.
        index.ResetWorkingMessage(junk ? now - 10 : now);
        index.Working.MessageID = id;
        index.Working.Status = junk ? kStatusJunk : kStatusClean;
        index.Working.StatusCode = junk ? 1 : 0;
        index.Working.Subject = std::string("About ") + id;
        const MailboxSpan span = AppendEntry(paths.mailbox, "a@b.c", {"Subject: x", "", "hello"}, now);
        index.Working.Offset = span.Offset;
        index.Working.Length = span.Length;
        index.AddWorkingMessage();
    }
    // The index is saved so that the separate CLI process reads these two entries.
    SaveArchiveIndex(paths, index);

    test::CliResult listed = test::RunCli(dir, {"archive", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    auto j = nlohmann::json::parse(listed.out);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["messageId"], "old-junk");
    EXPECT_EQ(j[0]["status"], "_Junk");
    EXPECT_EQ(j[1]["subject"], "About fresh-clean");
    EXPECT_GT(j[1]["length"].get<int>(), 0);

    // Compact keeps only the fresh clean entry. Its offset drops to 0 although its text was
    // appended second, so the kept text now starts the mailbox.
    test::CliResult compacted = test::RunCli(dir, {"compact"});
    ASSERT_EQ(compacted.exitCode, 0) << compacted.err;
    EXPECT_NE(compacted.out.find("kept 1 of 2 entries"), std::string::npos) << compacted.out;
    auto after = nlohmann::json::parse(test::RunCli(dir, {"archive", "--json"}).out);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["messageId"], "fresh-clean");
    EXPECT_EQ(after[0]["offset"], 0);

    // An index file the reader refuses makes archive exit 1 with the archive's read error. The 8
    // bytes carry an explicit length because they hold NULs.
    test::WriteFile(paths.index, std::string("\x01\0\0\0\xff\xff\xff\x7f", 8));
    test::CliResult damaged = test::RunCli(dir, {"archive"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find("Error reading message archive information."), std::string::npos);
}

// Code points of UTF-8 text: the terminal columns of the Latin, Polish and
// Cyrillic text below, one each.
std::size_t columnsOf(std::string_view utf8)
{
    // This counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example,
    // "Grüße" is 7 bytes but gives 5.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// What a message says reaches the terminal as visible text: no control
// character is passed on raw, every row stays one line, and the columns line
// up by the columns the text takes, not by its bytes.
TEST(Cli, TablesEscapeControlsAndAlignByColumns)
{
    // Each subject doubles as the message id, and every row has the account "Home" so the test can
    // find where the Account column starts in it.
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    OpenArchive(paths, index);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Plain subject", "Ann"},
        {"Evil \x1b]0;owned\x07\x1b[31mred\r\nsecond line", "Mal\tlory"},
        {"Gr\xfc\xdf""e \x80 \x84quoted\x93", "B\xf6""b"},  // Windows-1252 bytes
        {"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440 \u0438 \u0435\u0449\u0451 \u0434\u043b\u0438\u043d\u043d\u0430\u044f \u0442\u0435\u043c\u0430 \u043f\u0438\u0441\u044c\u043c\u0430", "\u0418\u0432\u0430\u043d\u0020\u0418\u0432\u0430\u043d\u043e\u0432\u0438\u0447\u0020\u041f\u0435\u0442\u0440\u043e\u0432"},  // UTF-8, too wide for their columns
        {"C1 \u009b31m control", "x"},
    };
    for (const auto& [subject, from] : entries) {
        index.ResetWorkingMessage(NowDateTime());
        index.Working.MessageID = subject;
        index.Working.Subject = subject;
        index.Working.FromName = from;
        index.Working.Account = "Home";
        index.AddWorkingMessage();
    }
    SaveArchiveIndex(paths, index);

    const test::CliResult listed = test::RunCli(dir, {"archive"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // No raw ESC, BEL, tab or CR appears in the output, and neither does U+009B in its UTF-8 form
    // C2 9B.
    EXPECT_EQ(listed.out.find('\x1b'), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find('\x07'), std::string::npos);
    EXPECT_EQ(listed.out.find('\t'), std::string::npos);
    EXPECT_EQ(listed.out.find('\r'), std::string::npos);
    EXPECT_EQ(listed.out.find("\xc2\x9b"), std::string::npos);
    // Controls show as \x escapes. The expected text stops at "~" right after the escaped ESC
    // [31m, so the rest of that subject, its CR LF included, never reaches the row.
    EXPECT_NE(listed.out.find("Evil \\x1b]0;owned\\x07\\x1b[31m~"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Mal\\tlory"), std::string::npos);
    // Bytes that are not valid UTF-8 are read as Windows-1252: 0xFC becomes ü, 0x80 the euro sign,
    // and 0x84 and 0x93 the low and high double quotes.
    EXPECT_NE(listed.out.find("Gr\u00fc\u00dfe \u20ac \u201equoted\u201c"), std::string::npos);
    EXPECT_NE(listed.out.find("C1 \\u009b31m control"), std::string::npos);

    std::vector<std::string> lines;
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // There is one header line, one line per entry and a closing count line. A CR LF left raw in
    // the second subject would have split its row and broken this count.
    ASSERT_EQ(lines.size(), entries.size() + 2) << "a header, one line a row, the count";
    // The Account column is measured in code points up to the header word. Each row must reach
    // "Home" at the same count. Padding by bytes would misplace the Cyrillic rows, whose letters
    // take two bytes each.
    const std::size_t accountColumn = columnsOf(lines[0].substr(0, lines[0].find("Account")));
    for (std::size_t r = 1; r <= entries.size(); ++r) {
        const std::size_t at = lines[r].find("  Home  ");
        ASSERT_NE(at, std::string::npos) << lines[r];
        EXPECT_EQ(columnsOf(lines[r].substr(0, at + 2)), accountColumn) << lines[r];
    }
}

// Classify prints one JSON object per message on its own line. The single file gives one line and
// the two-message mbox gives two, so there are three in all.
TEST(Cli, ClassifyPrintsAVerdictPerMessage)
{
    test::TempDir dir;
    test::WriteFile(dir / "one.eml",
                    "From: Sam <sam@example.net>\r\nSubject: Cheap meds\r\nContent-Type: text/plain; charset=us-ascii\r\n"
                    "\r\nBuy now, only 24/7 at low price\r\n");
    test::WriteFile(dir / "box.mbox",
                    "From a@b Mon Jan  1 00:00:00 2024\nFrom: a@b.org\nSubject: hi\n\nviagra\n\n"
                    "From c@d Mon Jan  1 00:00:00 2024\nFrom: c@d.org\nSubject: hi\n\nhello\n");
    test::CliResult r = test::RunCli(dir, {"classify", "--json", "--level", "3", (dir / "one.eml").string(), (dir / "box.mbox").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<nlohmann::json> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["verdict"], "junk");
    // At level 3 a score of 7 makes the message junk. In the --level 2 run below the same 7 leaves
    // it clean.
    EXPECT_EQ(lines[0]["score"], 7);
    EXPECT_EQ(lines[0]["step"], "score");
    // Messages taken from an mbox carry their 1-based position; the first one is decided by the
    // disguised-word step.
    EXPECT_EQ(lines[1]["message"], 1);
    EXPECT_EQ(lines[1]["step"], "disguised-word");
    EXPECT_EQ(lines[2]["verdict"], "clean");

    test::CliResult medium = test::RunCli(dir, {"classify", "--explain", "--level", "2", (dir / "one.eml").string()});
    EXPECT_NE(medium.out.find("clean  7  score"), std::string::npos) << medium.out;
    // In text form a verdict line reads "clean  7  score", and --explain adds a points line per
    // step such as "junk-words +7: ".
    EXPECT_NE(medium.out.find("junk-words +7: "), std::string::npos) << medium.out;

    // --explain says what the deciding pattern found and which junk words
    // were counted how often.
    test::CliResult explained = test::RunCli(dir, {"classify", "--json", "--explain", "--level", "3",
                                                   (dir / "one.eml").string(), (dir / "box.mbox#1").string()});
    ASSERT_EQ(explained.exitCode, 0) << explained.err;
    std::istringstream both(explained.out);
    std::string first, second;
    std::getline(both, first);
    std::getline(both, second);
    const auto scored = nlohmann::json::parse(first), decided = nlohmann::json::parse(second);
    ASSERT_FALSE(scored["junkWords"].empty());
    int counted = 0;
    for (const auto& [word, n] : scored["junkWords"].items())
        counted += n.get<int>();
    // Each counted occurrence is worth one point: the counts in junkWords add up to the junk-words
    // points.
    EXPECT_EQ(counted, scored["points"]["junk-words"]) << scored.dump();
    EXPECT_EQ(decided["step"], "disguised-word");
    EXPECT_EQ(decided["matched"], "viagra");
    test::CliResult explainedText = test::RunCli(dir, {"classify", "--explain", "--level", "3", (dir / "box.mbox#1").string()});
    EXPECT_NE(explainedText.out.find("found \"viagra\""), std::string::npos) << explainedText.out;

    // A list entry that is no pattern makes classify fail with exit 1, naming the list and the
    // entry. A --level of 7 is refused as a usage error.
    test::WriteFile(dir / "blacklist.dat", "ok\r\nbroken[\r\n");
    test::CliResult bad = test::RunCli(dir, {"classify", (dir / "one.eml").string()});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("black list entry \"broken[\""), std::string::npos) << bad.err;
    EXPECT_EQ(test::RunCli(dir, {"classify", "--level", "7", (dir / "one.eml").string()}).exitCode, 2);
}

// parse and classify read the same inputs: a message file with or without
// its envelope line, every message of an mbox file, or "FILE#N".
TEST(Cli, ParseAndClassifyReadMessageFilesAndMboxEntries)
{
    test::TempDir dir;
    // The Subject is folded over two lines with a tab. Parse must return it as one line with a
    // single space where the break and tab were.
    const std::string one = "From: a@b.org\nSubject: automated recovery\n\tfrom attacks\n\nviagra\n";
    const std::string two = "From: c@d.org\nSubject: second\n\nhello\n";
    test::WriteFile(dir / "plain.eml", one);
    test::WriteFile(dir / "enveloped.eml", "From a@b Mon Jan  1 00:00:00 2024\n" + one);
    test::WriteFile(dir / "box.mbox", "From a@b Mon Jan  1 00:00:00 2024\n" + one + "\nFrom c@d Mon Jan  1 00:00:00 2024\n" + two);

    for (const char* file : {"plain.eml", "enveloped.eml", "box.mbox#1"}) {
        const test::CliResult parsed = test::RunCli(dir, {"parse", (dir / file).string()});
        ASSERT_EQ(parsed.exitCode, 0) << file << ": " << parsed.err;
        const auto j = nlohmann::json::parse(parsed.out);
        EXPECT_EQ(j["from"], "a@b.org") << file;
        EXPECT_EQ(j["subject"], "automated recovery from attacks") << file;
        // The mbox envelope line "From a@b ..." is not taken as a header field.
        EXPECT_TRUE(j["extraFields"].empty()) << file << ": the envelope line is no header field";
    }
    // A whole mbox parses to a JSON array. "#2" picks the second message, and "#3" of a
    // two-message box exits 1 and gives the count it holds.
    const auto box = nlohmann::json::parse(test::RunCli(dir, {"parse", (dir / "box.mbox").string()}).out);
    ASSERT_TRUE(box.is_array());
    ASSERT_EQ(box.size(), 2u);
    EXPECT_EQ(box[1]["subject"], "second");
    EXPECT_EQ(nlohmann::json::parse(test::RunCli(dir, {"parse", (dir / "box.mbox#2").string()}).out)["subject"], "second");
    const test::CliResult beyond = test::RunCli(dir, {"parse", (dir / "box.mbox#3").string()});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("holds no message 3 (it holds 2)"), std::string::npos) << beyond.err;

    // An unreadable file is reported; the others are classified all the same.
    const test::CliResult classified = test::RunCli(
        dir, {"classify", "--json", "--level", "3", (dir / "enveloped.eml").string(), (dir / "missing.eml").string(),
              (dir / "box.mbox#2").string(), (dir / "box.mbox").string()});
    // The missing file makes the exit code 1 and is named on stderr. The other arguments still
    // yield their rows, in argument order.
    EXPECT_EQ(classified.exitCode, 1);
    EXPECT_NE(classified.err.find("missing.eml"), std::string::npos) << classified.err;
    std::vector<nlohmann::json> rows;
    std::istringstream in(classified.out);
    for (std::string line; std::getline(in, line);)
        rows.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(rows.size(), 4u) << classified.out;
    EXPECT_EQ(rows[0]["verdict"], "junk");
    // A single-message file has no "message" field, even when it starts with an envelope line.
    EXPECT_FALSE(rows[0].contains("message"));
    EXPECT_EQ(rows[1]["message"], 2);
    EXPECT_EQ(rows[1]["verdict"], "clean");
    EXPECT_EQ(rows[2]["message"], 1);
    EXPECT_EQ(rows[3]["message"], 2);
}

TEST(Cli, ClassifyExplainsEveryRealMessage)
{
    // The test skips when the corpus folder is absent. Otherwise every file under ham and spam is
    // classified with --explain.
    const std::filesystem::path corpus = std::filesystem::path(BRIMWELL_CORPUS_DIR) / "csdmc";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus";
    test::TempDir dir;
    std::vector<std::string> files;
    for (const char* kind : {"ham", "spam"})
        for (const auto& e : std::filesystem::directory_iterator(corpus / kind))
            files.push_back(e.path().string());
    std::size_t verdicts = 0;
    // std::min caps the last batch at the files that remain. For example, 1234 files run as 500,
    // 500 and 234.
    for (std::size_t start = 0; start < files.size(); start += 500) {  // a command line has its limits
        std::vector<std::string> args = {"classify", "--explain"};
        args.insert(args.end(), files.begin() + static_cast<std::ptrdiff_t>(start),
                    files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), start + 500)));
        test::CliResult r = test::RunCli(dir, args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            verdicts += line.rfind("junk ", 0) == 0 || line.rfind("clean", 0) == 0;
    }
    // Exactly one verdict line per file: none skipped and none doubled.
    EXPECT_EQ(verdicts, files.size());
}

TEST(Cli, ContactsListsTheBookWithGroups)
{
    test::TempDir dir;
    // With no contacts.dat at all, the JSON listing still holds an empty contacts array.
    EXPECT_EQ(nlohmann::json::parse(test::RunCli(dir, {"contacts", "--json"}).out)["contacts"].size(), 0u);
    TvxContacts book;
    book.Contact.DisplayName = "Ann Smith";
    book.Contact.Email = "ann@example.org";
    // The contact is filled in the book's Contact record and pushed as a copy. The group is built
    // in Group and enters the book through AddGroup.
    book.Contacts.push_back(book.Contact);
    book.Group.New("Family");
    book.Group.Add("ann@example.org");
    book.AddGroup();
    book.Store(dir / "contacts.dat");
    test::CliResult r = test::RunCli(dir, {"contacts", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["contacts"][0]["email"], "ann@example.org");
    // An unnamed custom field still shows its default caption, "Custom 1".
    EXPECT_EQ(j["contacts"][0]["custom1Caption"], "Custom 1");
    EXPECT_EQ(j["groups"][0]["name"], "Family");
    EXPECT_EQ(j["groups"][0]["members"][0], "ann@example.org");
    test::CliResult text = test::RunCli(dir, {"contacts"});
    EXPECT_NE(text.out.find("Ann Smith <ann@example.org>"), std::string::npos);

    // A contacts file the reader refuses makes the command exit 1 with the contact read error.
    test::WriteFile(dir / "contacts.dat", std::string("\x01\0\0\0\xf0\xff\xff\x7f", 8));
    test::CliResult damaged = test::RunCli(dir, {"contacts"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find("Error reading contact information."), std::string::npos);
}

}  // namespace
}  // namespace brimwell
