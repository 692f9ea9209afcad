/*
 * Tests finding other mail programs' stores under a home folder, reading mbox folders with their
 * quoting, and training from found folders with LearnSortedMail. BuildMailHome makes a test home
 * and returns the stores that should be found, in order. snapshot records every file's bytes and
 * time to prove that finding writes nothing. Sorted training learns each folder as its class, only
 * the newest messages of each class, in batches. It names each folder it cannot read and keeps
 * whatever was committed when the callback stops it.
 */
#include "learn/MailStores.h"
#include "learn/MessageFiles.h"
#include "learn/SortedTraining.h"
#include "learn/StoredMail.h"
#include "support/MailHome.h"
#include "support/TempDir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

MailPlaces placesOf(const fs::path& home)
{
    // In order: the home, a data folder and a cache folder under it, and a spool file for the
    // user.
    return {home, home / ".local/share", home / ".cache", home / "spool/tester"};
}

// Every file's bytes and times, to show that nothing was written.
std::map<fs::path, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& home)
{
    // Keyed by path and covering regular files only, so two snapshots compare equal only if no
    // file was added, changed or touched.
    std::map<fs::path, std::pair<std::string, fs::file_time_type>> files;
    for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.is_regular_file())
            files[e.path()] = {test::ReadFile(e.path()), e.last_write_time()};
    return files;
}

TEST(ClassOfFolderName, ByNameInAnyCase)
{
    // The whole name is matched in any case. Junk names give junk, Trash, Drafts, Templates and
    // Unsent give skipped, and any other name gives clean.
    const std::pair<const char*, FolderClass> rows[] = {
        {"Inbox", FolderClass::Clean},      {"Sent", FolderClass::Clean},        {"sent-mail", FolderClass::Clean},
        {"Archives", FolderClass::Clean},   {"Projects", FolderClass::Clean},    {"Junk", FolderClass::Junk},
        {"SPAM", FolderClass::Junk},        {"Bulk Mail", FolderClass::Junk},    {"Junk E-mail", FolderClass::Junk},
        {"Trash", FolderClass::Skipped},    {"Deleted Items", FolderClass::Skipped}, {"drafts", FolderClass::Skipped},
        {"Templates", FolderClass::Skipped}, {"Unsent Messages", FolderClass::Skipped},
        {"Junkyard", FolderClass::Clean},  // a name holding "junk" is not the junk folder
    };
    for (const auto& [name, cls] : rows)
        EXPECT_EQ(ClassOfFolderName(name), cls) << name;
}

TEST(FindSortedMail, FindsEveryStoreReadOnly)
{
    test::TempDir home;
    const auto expected = test::BuildMailHome(home.path());
    const auto before = snapshot(home.path());
    const auto found = FindSortedMail(placesOf(home.path()));
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(found[i].program, expected[i].program);
        EXPECT_EQ(found[i].path, home.path() / expected[i].path);
        // The expected class is a string, so the learnt class is turned into "junk" or "clean" to
        // compare.
        EXPECT_EQ(found[i].as == LearnedAs::Junk ? "junk" : "clean", std::string(expected[i].cls));
        EXPECT_EQ(found[i].messages, expected[i].messages);
        EXPECT_TRUE(found[i].error.empty()) << found[i].error;
    }
    EXPECT_EQ(snapshot(home.path()), before) << "nothing written, not even a time stamp";
    // Finding creates no index file next to the junk folder.
    EXPECT_FALSE(fs::exists(home / ".thunderbird/x1y2z3.default-release/Mail/Local Folders/Junk.msf"));
}

TEST(FindSortedMail, NothingThereFindsNothing)
{
    test::TempDir home;
    EXPECT_TRUE(FindSortedMail(placesOf(home.path())).empty());
    // A home of plain files where the stores would be.
    test::WriteFile(home / ".thunderbird", "not a folder");
    test::WriteFile(home / "Maildir", "not a folder");
    EXPECT_TRUE(FindSortedMail(placesOf(home.path())).empty());
}

// A quoted ">From " in a body starts no message, and the message reads back
// with the quoting taken off, as its sender wrote it.
TEST(StoredMail, MboxQuotingIsHonoured)
{
    test::TempDir dir;
    // One level of ">" is taken off: ">From" reads back as "From" and ">>From" as ">From".
    const std::string body = "Subject: a\nMessage-ID: <q@x>\n\nfirst line\n\n>From the archive\n>>From deeper\n";
    // An unquoted "From " line that follows no blank line is body text too.
    const std::string second = "Subject: b\n\nsome text\nFrom here on, more\n";
    test::WriteFile(dir / "box", test::MboxOf({body, second}));
    // A folder given by hand: program, path, layout, class, a message count of 0 and no error.
    SortedFolder folder{"mbox", dir / "box", FolderLayout::Mbox, LearnedAs::Clean, 0, {}};
    const auto messages = ListFolderMessages(folder);
    ASSERT_EQ(messages.size(), 2u);
    const auto first = ReadStoredMessage(messages[0]);
    EXPECT_EQ(first, (std::vector<std::string>{"Subject: a", "Message-ID: <q@x>", "", "first line", "",
                                                "From the archive", ">From deeper"}));
    const auto other = ReadStoredMessage(messages[1]);
    EXPECT_EQ(other.back(), "From here on, more");
}

// Message files given by hand read the same way.
TEST(StoredMail, SplitMessageFileTakesTheQuotingOffToo)
{
    // SplitMessageFile works on the file's bytes in memory and takes the quoting off the same way.
    const auto messages = SplitMessageFile(test::MboxOf({"Subject: a\n\n>From the archive\n>>From deeper\n", "Subject: b\n\nx\n"}));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (std::vector<std::string>{"Subject: a", "", "From the archive", ">From deeper"}));
}

class SortedTrainingTest : public testing::Test {
protected:
    void SetUp() override
    {
        test::BuildMailHome(home.path());
        std::string notice;
        learner = Learner::Open(data.path(), notice);
        folders = FindSortedMail(placesOf(home.path()));
    }
    LearnTotals totals() const { return TokenStore::Reader(learner->Store()).Totals(); }

    test::TempDir home, data;
    std::unique_ptr<Learner> learner;
    std::vector<SortedFolder> folders;
};

TEST_F(SortedTrainingTest, LearnsEachFolderAsItsClassOnceInBatches)
{
    SortedLearning first;
    int commits = 0;
    // The 24 chosen messages go in batches of four, so six commits and six callbacks. Between
    // commits, the totals match what the batches reported.
    LearnSortedMail(*learner, folders, kNewestPerClass, 4, [&](const SortedLearning& r) {
        ++commits;
        EXPECT_EQ(totals().clean + totals().junk, r.clean + r.junk);  // committed, readable meanwhile
        return true;
    }, first);
    EXPECT_EQ(first.clean, 16u);
    EXPECT_EQ(first.junk, 8u);
    EXPECT_EQ(first.chosen, 24u);
    EXPECT_EQ(first.older, 0u);
    EXPECT_TRUE(first.failures.empty());
    EXPECT_EQ(commits, 6);
    EXPECT_EQ(totals().clean, 16u);
    EXPECT_EQ(totals().junk, 8u);

    SortedLearning again;
    // On a second run all 24 are found already learnt, and the totals are unchanged.
    LearnSortedMail(*learner, folders, kNewestPerClass, 100, {}, again);
    EXPECT_EQ(again.clean + again.junk, 0u);
    EXPECT_EQ(again.already, 24u);
    EXPECT_EQ(totals().clean, 16u);
    EXPECT_EQ(totals().junk, 8u);
}

TEST_F(SortedTrainingTest, OnlyTheNewestOfEachClass)
{
    test::TempDir mail;
    std::vector<std::string> messages;
    for (int day = 1; day <= 9; ++day)
        messages.push_back(test::SortedMessage("clean", 100 + day, "",
                                               "Mon, 0" + std::to_string(day) + " Jan 2024 10:00:00 +0000"));
    // After the swap the file begins with day 9 and ends with day 1, so the newest must be chosen
    // by the Date header, not by place in the file.
    std::swap(messages[0], messages[8]);  // the file's order is not the dates' order
    test::WriteFile(mail / "Inbox", test::MboxOf(messages));
    const std::vector<SortedFolder> inbox = {{"mbox", mail / "Inbox", FolderLayout::Mbox, LearnedAs::Clean, 9, {}}};
    SortedLearning r;
    // A limit of 3 per class learns three and counts the other six as older.
    LearnSortedMail(*learner, inbox, 3, 100, {}, r);
    EXPECT_EQ(r.clean, 3u);
    EXPECT_EQ(r.older, 6u);
    // The three newest are learnt already; the oldest is not.
    const TokenStore::Reader reader(learner->Store());
    for (int day : {7, 8, 9, 1}) {
        const TrainingMessage t = PrepareForTraining(
            ReadStoredMessage(ListFolderMessages(inbox[0])[static_cast<std::size_t>(day == 9 ? 0 : day == 1 ? 8 : day - 1)]));
        EXPECT_EQ(reader.Learned(t.key), day == 1 ? LearnedAs::None : LearnedAs::Clean) << day;
    }
}

TEST_F(SortedTrainingTest, AStoreThatCannotBeReadIsNamedAndTheRestLearnt)
{
    // The junk folder went away between finding and learning (its program
    // compacted or moved it): a FIFO stands in its place.
    const fs::path junk = home / ".thunderbird/x1y2z3.default-release/Mail/Local Folders/Junk";
    // A FIFO in the junk mbox's place makes that folder fail. The failure names its path, and its
    // message mentions Junk.
    fs::remove(junk);
    ASSERT_EQ(::mkfifo(junk.c_str(), 0600), 0);
    SortedLearning r;
    LearnSortedMail(*learner, folders, kNewestPerClass, 100, {}, r);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].first, junk.string());
    EXPECT_NE(r.failures[0].second.find("Junk"), std::string::npos) << r.failures[0].second;
    EXPECT_EQ(r.clean, 16u);
    // The other stores are still learnt: all 16 clean, and 6 of the 8 junk, without the 2 in the
    // failed folder.
    EXPECT_EQ(r.junk, 6u);
}

TEST_F(SortedTrainingTest, StoppingKeepsWhatWasCommitted)
{
    SortedLearning r;
    // With batches of five and a callback that stops at once, exactly the first batch is kept.
    LearnSortedMail(*learner, folders, kNewestPerClass, 5, [](const SortedLearning&) { return false; }, r);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.Seen(), 5u);
    EXPECT_EQ(totals().clean + totals().junk, 5u);
}

}  // namespace
}  // namespace brimwell
