/*
 * Tests LearnFromPaths, which trains a learner from message files and mbox files found under the
 * given paths, commits in batches of a given size and reports to a callback that can stop it. Each
 * test gets a fresh store and a mail folder of eight messages: five .eml files and an mbox of
 * three in a subfolder. Totals are read through a TokenStore::Reader while training runs, to show
 * that each committed batch can already be read.
 */
#include "learn/FileTraining.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// The number goes into the subject, the Message-ID and the body, so each of the eight messages has
// a key of its own.
std::string message(int n)
{
    return "From: Ann <ann@work.test>\r\nSubject: Minutes " + std::to_string(n) + "\r\nMessage-ID: <m" + std::to_string(n)
           + "@test>\r\n\r\nmeeting agenda item" + std::to_string(n) + "\r\n";
}

// A folder of five message files and an mbox file of three more.
class FileTrainingTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string notice;
        learner = Learner::Open(data.path(), notice);
        std::filesystem::create_directories(mail.path() / "sub");
        for (int n = 0; n < 5; ++n)
            test::WriteFile(mail.path() / ("msg" + std::to_string(n) + ".eml"), message(n));
        std::string mbox;
        for (int n = 5; n < 8; ++n)
            mbox += "From ann@work.test Mon Jan  1 00:00:00 2024\n" + message(n) + "\n";
        test::WriteFile(mail.path() / "sub" / "box.mbox", mbox);
    }

    LearnTotals totals() const { return TokenStore::Reader(learner->Store()).Totals(); }

    test::TempDir data, mail;
    std::unique_ptr<Learner> learner;
};

TEST_F(FileTrainingTest, LearnsEveryMessageOnceInBatches)
{
    FileLearning first;
    std::vector<std::size_t> seenAtCommit;
    // With eight messages in batches of three, the callback runs after the commits at three and
    // six seen. The last batch of two is committed, but the callback is not called for it.
    LearnFromPaths(*learner, {mail.path()}, LearnedAs::Clean, 3, [&](const FileLearning& r) {
        seenAtCommit.push_back(r.Seen());
        EXPECT_EQ(totals().clean, r.clean);  // committed, and readable meanwhile
        return true;
    }, first);
    EXPECT_EQ(first.clean, 8u);
    EXPECT_EQ(first.junk, 0u);
    EXPECT_FALSE(first.stopped);
    EXPECT_EQ(seenAtCommit, (std::vector<std::size_t>{3, 6}));
    EXPECT_EQ(totals().clean, 8u);

    // Again: nothing changes. As junk: every message moves over.
    FileLearning again;
    // An empty callback is accepted, and a batch size of 100 puts every message in one batch.
    LearnFromPaths(*learner, {mail.path()}, LearnedAs::Clean, 100, {}, again);
    EXPECT_EQ(again.already, 8u);
    EXPECT_EQ(again.clean, 0u);
    FileLearning moved;
    // Relearning the three mbox messages as junk moves them: clean goes from 8 to 5.
    LearnFromPaths(*learner, {mail.path() / "sub" / "box.mbox"}, LearnedAs::Junk, 100, {}, moved);
    EXPECT_EQ(moved.junk, 3u);
    EXPECT_EQ(totals().clean, 5u);
    EXPECT_EQ(totals().junk, 3u);
}

TEST_F(FileTrainingTest, StoppingKeepsWhatWasCommitted)
{
    FileLearning r;
    // The callback returns false after the first batch, so only those two messages stay learnt.
    LearnFromPaths(*learner, {mail.path()}, LearnedAs::Junk, 2, [](const FileLearning&) { return false; }, r);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.junk, 2u);
    EXPECT_EQ(totals().junk, 2u);
}

TEST_F(FileTrainingTest, AnUnreadablePathKeepsOnlyTheCommittedBatches)
{
    FileLearning r;
    // The missing path throws only after the six messages in full batches were committed, and r
    // still counts those six.
    EXPECT_THROW(LearnFromPaths(*learner, {mail.path(), mail.path() / "missing"}, LearnedAs::Clean, 3, {}, r),
                 std::runtime_error);
    // Two full batches of three; the two messages after them went with the
    // failed batch, and the counts say so.
    EXPECT_EQ(totals().clean, 6u);
    EXPECT_EQ(r.clean, 6u);
}

}  // namespace
}  // namespace brimwell
