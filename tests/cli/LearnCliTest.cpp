// brimwell-cli learn, and classify with what was learnt.
#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/MailHome.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// junk gives a promo sender and prize words, any other kind a clean meeting note; n varies the
// subject, Message-ID and link, so every message differs. For example message("junk", 3) has
// Message-ID <junk3@test>.
std::string message(const std::string& kind, int n)
{
    const bool junk = kind == "junk";
    return "From: " + std::string(junk ? "Promo <promo@lucky.test>" : "Ann <ann@work.test>") +
           "\nSubject: " + (junk ? "Your prize " : "Project meeting ") + std::to_string(n) + "\nMessage-ID: <" + kind +
           std::to_string(n) + "@test>\nContent-Type: text/plain; charset=us-ascii\n\n" +
           (junk ? "lottery winner claim your prize transfer fee" : "meeting agenda project minutes review") +
           "\nhttp://intranet.test/" + std::to_string(n) + "\n";
}

// 20 clean messages in a maildir (and one half-delivered in its tmp folder,
// which is no message yet), 20 junk ones in an mbox file.
void makeMail(const test::TempDir& dir)
{
    // cur, new and tmp make the folder a maildir.
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(dir / "Maildir" / sub);
    for (int n = 0; n < 20; ++n)
        test::WriteFile(dir / "Maildir" / (n % 2 ? "cur" : "new") / ("m" + std::to_string(n)), message("clean", n));
    // A message in tmp must not be learnt, which keeps the clean total at 20.
    test::WriteFile(dir / "Maildir" / "tmp" / "partial", message("clean", 99));
    std::string mbox;
    for (int n = 0; n < 20; ++n)
        mbox += "From promo@lucky.test Mon Jan  1 00:00:00 2024\n" + message("junk", n) + "\n";
    test::WriteFile(dir / "junk.mbox", mbox);
    // Kept outside both sources, so classify sees a message that was never learnt.
    test::WriteFile(dir / "new-clean.eml", message("clean", 500));
}

TEST(LearnCli, LearnsOnceShowsStatsAndClassifyUsesIt)
{
    test::TempDir dir;
    makeMail(dir);
    const std::vector<std::string> learn = {"learn", "--clean", (dir / "Maildir").string(), "--junk",
                                            (dir / "junk.mbox").string()};
    test::CliResult first = test::RunCli(dir, learn);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("Learnt 20 clean and 20 junk messages; 0 were"), std::string::npos) << first.out;
    // Repeating the same sources learns nothing new and reports all 40 as already learnt.
    test::CliResult second = test::RunCli(dir, learn);
    EXPECT_NE(second.out.find("Learnt 0 clean and 0 junk messages; 40 were"), std::string::npos) << second.out;
    test::CliResult stats = test::RunCli(dir, {"learn", "--stats"});
    EXPECT_NE(stats.out.find("Learnt: 20 clean and 20 junk messages"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("The learning stage: active"), std::string::npos) << stats.out;

    const std::string file = (dir / "new-clean.eml").string();
    auto j = nlohmann::json::parse(test::RunCli(dir, {"classify", "--json", file}).out);
    EXPECT_EQ(j["verdict"], "clean");
    EXPECT_EQ(j["step"], "learned");
    ASSERT_TRUE(j.contains("learned"));
    // Scores below 0.4 count as clean here.
    EXPECT_LT(j["learned"].get<double>(), 0.4);
    const std::string line = test::RunCli(dir, {"classify", file}).out;
    // The text line starts with the verdict, the points and the learned score, which must begin
    // with "0.".
    EXPECT_EQ(line.rfind("clean  1  learned 0.", 0), 0u) << line;  // one point for the sender's domain

    // With corrections off the learnt score is not used and no learned field appears; the verdict
    // falls back to junk.
    EXPECT_EQ(test::RunCli(dir, {"learn", "--corrections", "off"}).exitCode, 0);
    j = nlohmann::json::parse(test::RunCli(dir, {"classify", "--json", file}).out);
    EXPECT_FALSE(j.contains("learned"));
    EXPECT_EQ(j["verdict"], "junk");  // the link to a host without "www"
    EXPECT_EQ(test::RunCli(dir, {"learn", "--corrections", "on"}).exitCode, 0);

    // After --forget the stats are zero and classify no longer reports a learned score.
    EXPECT_EQ(test::RunCli(dir, {"learn", "--forget"}).exitCode, 0);
    stats = test::RunCli(dir, {"learn", "--stats"});
    EXPECT_NE(stats.out.find("Learnt: 0 clean and 0 junk messages, 0 tokens"), std::string::npos) << stats.out;
    j = nlohmann::json::parse(test::RunCli(dir, {"classify", "--json", file}).out);
    EXPECT_FALSE(j.contains("learned"));
}

TEST(LearnCli, LearningAsTheOtherClassMovesMessages)
{
    test::TempDir dir;
    makeMail(dir);
    // The whole maildir is learnt as junk, then as clean; stats of 20 clean and 0 junk show the
    // messages moved instead of being counted in both classes.
    ASSERT_EQ(test::RunCli(dir, {"learn", "--junk", (dir / "Maildir").string()}).exitCode, 0);
    test::CliResult moved = test::RunCli(dir, {"learn", "--clean", (dir / "Maildir").string()});
    EXPECT_NE(moved.out.find("Learnt 20 clean and 0 junk"), std::string::npos) << moved.out;
    EXPECT_NE(test::RunCli(dir, {"learn", "--stats"}).out.find("Learnt: 20 clean and 0 junk"), std::string::npos);
}

TEST(LearnCli, DamagedStoreIsSetAsideAndSaidSo)
{
    test::TempDir dir;
    fs::create_directories(dir / "learn");
    // 9000 identical bytes stand where the store's data file should be, so it cannot be read.
    test::WriteFile(dir / "learn" / "data.mdb", std::string(9000, '\x5a'));
    // The unreadable store is moved to learn.damaged-1 with a message on stderr, and an empty
    // store is used, so the command still exits 0.
    test::CliResult r = test::RunCli(dir, {"learn", "--stats"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("learn.damaged-1"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "learn.damaged-1" / "data.mdb"));
    EXPECT_NE(r.out.find("Learnt: 0 clean and 0 junk"), std::string::npos) << r.out;
}

// Archived messages are learnt only where the stored status is not what the
// classifier says by itself: the user set it.
TEST(LearnCli, ArchiveLearnsTheStatusesTheUserSet)
{
    test::TempDir dir;
    const ArchivePaths paths(dir.path());
    TvxMailMessages index;
    OpenArchive(paths, index);
    // One archived message: its id, whether it is stored as junk, and its body text.
    struct Entry {
        const char* id;
        bool storedJunk;
        std::string body;
    };
    // The link makes the classifier say junk; a plain note it says clean.
    const Entry entries[] = {
        {"toggled-to-clean", false, "see http://intranet.test/x"},
        {"toggled-to-junk", true, "a plain note"},
        {"left-as-classified", false, "another plain note"},
        {"sent-copy", false, "see http://intranet.test/y"},
    };
    for (const auto& e : entries) {
        // Every entry uses the same time value for its index entry and its mailbox entry.
        index.ResetWorkingMessage(46000);
        index.Working.MessageID = e.id;
        // sent-copy gets the sent status; the others junk or clean by storedJunk.
        index.Working.Status = std::string(e.id) == "sent-copy" ? kStatusSent : e.storedJunk ? kStatusJunk : kStatusClean;
        index.Working.StatusCode = e.storedJunk ? 1 : 0;
        const std::vector<std::string> lines = {"From: Ann <ann@work.net>", "Subject: note", std::string("Message-ID: <") + e.id + ">",
                             "Content-Type: text/plain; charset=us-ascii", "", e.body};
        const MailboxSpan span = AppendEntry(paths.mailbox, "ann@work.net", lines, 46000);
        index.Working.Offset = span.Offset;
        index.Working.Length = span.Length;
        index.AddWorkingMessage();
    }
    SaveArchiveIndex(paths, index);
    test::CliResult r = test::RunCli(dir, {"learn", "--archive"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the two toggled entries differ from the classifier's own verdict; left-as-classified
    // matches it and sent-copy is not among the 2 counted.
    EXPECT_NE(r.out.find("Learnt 2 of the 2 archived messages"), std::string::npos) << r.out;
    // One entry was toggled each way, giving one clean and one junk.
    EXPECT_NE(test::RunCli(dir, {"learn", "--stats"}).out.find("Learnt: 1 clean and 1 junk"), std::string::npos);
    // A second run finds both already learnt and learns 0.
    r = test::RunCli(dir, {"learn", "--archive"});
    EXPECT_NE(r.out.find("Learnt 0 of the 2 archived messages"), std::string::npos) << r.out;
}

// The mail programs' stores under a home folder of the test's own, found
// through the variables a desktop session sets.
std::vector<std::string> homeEnvironment(const test::TempDir& home)
{
    // HOME, the data and cache folders and the mail spool all point into the test's home, so
    // detection never looks at the real user's mail.
    return {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
            "XDG_CACHE_HOME=" + (home / ".cache").string(), "MAIL=" + (home / "spool/tester").string()};
}

TEST(LearnCli, DetectListsTheSortedMailAndDetectedLearnsItOnce)
{
    test::TempDir dir, home;
    // BuildMailHome returns the stores in the order detect must list them.
    const auto expected = test::BuildMailHome(home.path());
    const auto env = homeEnvironment(home);
    // --json prints one JSON object per line, compared in order with expected.
    test::CliResult json = test::RunCli(dir, {"learn", "--detect", "--json"}, "", env);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    std::istringstream lines(json.out);
    std::string line;
    std::size_t i = 0;
    for (; std::getline(lines, line); ++i) {
        ASSERT_LT(i, expected.size()) << line;
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["program"], expected[i].program);
        EXPECT_EQ(j["path"], (home / expected[i].path).string());
        EXPECT_EQ(j["class"], expected[i].cls);
        EXPECT_EQ(j["messages"], expected[i].messages);
    }
    // The same count shows no expected store was left out and none was added.
    EXPECT_EQ(i, expected.size());
    test::CliResult text = test::RunCli(dir, {"learn", "--detect"}, "", env);
    // The text form gives program, path, class and message count, separated by two spaces.
    EXPECT_NE(text.out.find("KMail  " + (home / ".local/share/local-mail/.inbox.directory/spam").string() + "  junk  1\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("the newest 5000 messages of each class"), std::string::npos) << text.out;

    test::CliResult first = test::RunCli(dir, {"learn", "--detected"}, "", env);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // 16 clean and 8 junk, 24 messages from 19 folders; the second run finds the same 24 already
    // learnt.
    EXPECT_NE(first.out.find("Learnt 16 clean and 8 junk messages from 19 folders; 0 were"), std::string::npos)
        << first.out;
    test::CliResult second = test::RunCli(dir, {"learn", "--detected"}, "", env);
    EXPECT_NE(second.out.find("Learnt 0 clean and 0 junk messages from 19 folders; 24 were"), std::string::npos)
        << second.out;
    EXPECT_NE(test::RunCli(dir, {"learn", "--stats"}).out.find("Learnt: 16 clean and 8 junk"), std::string::npos);
}

TEST(LearnCli, DetectedNamesAStoreItCannotReadAndLearnsTheRest)
{
    test::TempDir dir, home;
    test::BuildMailHome(home.path());
    // A message whose reading fails, whoever reads it (root too): the
    // process's own memory at address 0.
    const fs::path spam = home / "Maildir/.Spam";
    for (const auto& e : fs::directory_iterator(spam / "cur"))
        fs::remove(e.path());
    // detect still lists the folder but marks it unreadable; detected then exits 1, names the
    // folder on stderr and still learns the other folders.
    fs::create_symlink("/proc/self/mem", spam / "cur" / "1700000005.x:2,S");
    test::CliResult listed = test::RunCli(dir, {"learn", "--detect"}, "", homeEnvironment(home));
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("Maildir  " + spam.string() + "  junk  cannot be read: "), std::string::npos) << listed.out;
    test::CliResult r = test::RunCli(dir, {"learn", "--detected"}, "", homeEnvironment(home));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(spam.string()), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Learnt 16 clean and 7 junk messages"), std::string::npos) << r.out;
}

TEST(LearnCli, BadUsageAndMissingFiles)
{
    test::TempDir dir;
    // Exit 2 marks bad usage: no action, two actions at once, a value other than on or off, or
    // --json with --stats.
    EXPECT_EQ(test::RunCli(dir, {"learn"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(dir, {"learn", "--stats", "--forget"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(dir, {"learn", "--corrections", "maybe"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(dir, {"learn", "--detect", "--detected"}).exitCode, 2);
    EXPECT_EQ(test::RunCli(dir, {"learn", "--stats", "--json"}).exitCode, 2);
    // A source that does not exist is an error of exit 1, with the path named on stderr.
    test::CliResult missing = test::RunCli(dir, {"learn", "--clean", (dir / "nowhere").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("nowhere"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace brimwell
