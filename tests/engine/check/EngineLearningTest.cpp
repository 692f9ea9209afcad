// The engine's user corrections teach the learning stage: toggles, statuses
// set from the viewer or the archive, senders put on a list from a row.
#include "check/Engine.h"
#include "store/Mailbox.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

class ErrorRecorder : public QuietObserver {
public:
    void ShowError(const std::string& text, const std::string&, const std::string& detail) override
    {
        errors.push_back(text + " " + detail);
    }
    std::vector<std::string> errors;
};

class EngineLearningTest : public testing::Test {
protected:
    void SetUp() override
    {
        engine_.StartUp();
        ASSERT_NE(engine_.learner(), nullptr);
    }

    // A row, its index entry and, when archived, its text in the mailbox.
    std::uint64_t addMessage(const std::string& id, bool junk, bool archived = true)
    {
        const std::string from = "Sender " + id + " <" + id + "@example.net>";
        const Lines lines = {"From: " + from, "Subject: about " + id, "Message-ID: <" + id + "@mail>", "",
                             "words of message " + id};
        MessageRow row;
        row.MessageID = id;
        row.FullFrom = from;
        row.StatusCode = junk ? kJunkUnread : kCleanUnread;
        const std::uint64_t serial = EngineTestAccess::AddRow(engine_, row);
        TvxMailMessages& index = EngineTestAccess::Index(engine_);
        index.ResetWorkingMessage(46000);
        index.Working.MessageID = id;
        index.Working.StatusCode = row.StatusCode;
        index.Working.Status = junk ? kStatusJunk : kStatusClean;
        if (archived) {
            const MailboxSpan span = AppendEntry(engine_.Archive().mailbox, id + "@example.net", lines, 46000);
            index.Working.Offset = span.Offset;
            index.Working.Length = span.Length;
        }
        index.AddWorkingMessage();
        keys_[id] = PrepareForTraining(lines).key;
        return serial;
    }

    LearnedAs learnedAs(const std::string& id)
    {
        return TokenStore::Reader(engine_.learner()->Store()).Learned(keys_.at(id));
    }
    LearnTotals totals() { return TokenStore::Reader(engine_.learner()->Store()).Totals(); }

    test::TempDir dir_;
    ErrorRecorder observer_;
    Engine engine_{dir_.path(), observer_};
    std::map<std::string, std::string> keys_;
};

TEST_F(EngineLearningTest, TogglingMovesAMessageBetweenTheClasses)
{
    const auto a = addMessage("a", true), b = addMessage("b", false);
    // The heuristics' verdicts are never learnt: nothing yet.
    EXPECT_EQ(learnedAs("a"), LearnedAs::None);
    engine_.ToggleJunk({a, b});
    EXPECT_EQ(learnedAs("a"), LearnedAs::Clean);
    EXPECT_EQ(learnedAs("b"), LearnedAs::Junk);
    EXPECT_EQ(totals().clean, 1u);
    EXPECT_EQ(totals().junk, 1u);
    engine_.ToggleJunk({a});
    EXPECT_EQ(learnedAs("a"), LearnedAs::Junk);
    EXPECT_EQ(totals().clean, 0u);
    EXPECT_EQ(totals().junk, 2u);
    EXPECT_TRUE(observer_.errors.empty());
}

TEST_F(EngineLearningTest, StatusFromTheViewerOrArchiveAndListsFromARowAreLearnt)
{
    addMessage("v", false);
    engine_.SetIndexStatus("v", true);
    EXPECT_EQ(learnedAs("v"), LearnedAs::Junk);

    const auto s = addMessage("s", false);
    addMessage("t", true);
    engine_.AddToList(ListKind::Black, s, "s@example");
    EXPECT_EQ(learnedAs("s"), LearnedAs::Junk);
    EXPECT_EQ(learnedAs("t"), LearnedAs::None);  // another sender
    const auto w = addMessage("w", true);
    engine_.AddToList(ListKind::White, w, "w@example");
    EXPECT_EQ(learnedAs("w"), LearnedAs::Clean);
}

TEST_F(EngineLearningTest, NothingIsLearntWithTheSettingOffOrWithoutAnArchivedCopy)
{
    const auto gone = addMessage("n", true, false);
    engine_.ToggleJunk({gone});
    EXPECT_EQ(learnedAs("n"), LearnedAs::None);
    EXPECT_TRUE(observer_.errors.empty());

    engine_.learner()->Settings().LearnFromCorrections = false;
    const auto a = addMessage("a", true);
    engine_.ToggleJunk({a});
    EXPECT_EQ(learnedAs("a"), LearnedAs::None);
    EXPECT_EQ(engine_.Row(a)->StatusCode, kCleanUnread);  // the toggle itself happened
}

TEST(EngineLearning, DamagedStoreAtStartUpIsShownAndSetAside)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "learn");
    test::WriteFile(dir / "learn" / "data.mdb", std::string(10000, '\x01'));
    ErrorRecorder observer;
    Engine engine(dir.path(), observer);
    EXPECT_FALSE(engine.StartUp());
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_NE(observer.errors[0].find("set aside as"), std::string::npos) << observer.errors[0];
    EXPECT_TRUE(std::filesystem::exists(dir / "learn.damaged-1" / "data.mdb"));
    ASSERT_NE(engine.learner(), nullptr);  // a fresh store to learn in
}

}  // namespace
}  // namespace brimwell
