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

// Keeps each error as its text and detail joined by a space, so tests can search both; every other
// notice goes to QuietObserver.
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
        // StartUp opens the learning store; every test here works through the learner, so a null
        // one ends the test at once.
        engine_.StartUp();
        ASSERT_NE(engine_.learner(), nullptr);
    }

    // A row, its index entry and, when archived, its text in the mailbox.
    std::uint64_t addMessage(const std::string& id, bool junk, bool archived = true, const std::string& body = "",
                             const std::string& sender = "")
    {
        // Without a given sender each message gets its own address built from id, so a list entry
        // made from one row matches no other row.
        const std::string from = sender.empty() ? "Sender " + id + " <" + id + "@example.net>" : sender;
        const Lines lines = {"From: " + from, "Subject: about " + id, "Message-ID: <" + id + "@mail>", "",
                             body.empty() ? "words of message " + id : body};
        MessageRow row;
        row.MessageID = id;
        row.FullFrom = from;
        row.StatusCode = junk ? kJunkUnread : kCleanUnread;
        // As a check leaves it: the status is the classifier's verdict.
        row.ClassifiedJunk = junk;
        row.Step = "score";
        const std::uint64_t serial = EngineTestAccess::AddRow(engine_, row);
        TvxMailMessages& index = EngineTestAccess::Index(engine_);
        index.ResetWorkingMessage(46000);
        index.Working.MessageID = id;
        index.Working.StatusCode = row.StatusCode;
        index.Working.Status = junk ? kStatusJunk : kStatusClean;
        // Only an archived message gets its text appended to the mailbox and a span in its index
        // entry; without one there is nothing to learn or classify it from.
        if (archived) {
            const MailboxSpan span = AppendEntry(engine_.Archive().mailbox, id + "@example.net", lines, 46000);
            index.Working.Offset = span.Offset;
            index.Working.Length = span.Length;
        }
        index.AddWorkingMessage();
        // The training key comes from the same lines as the mailbox text, so learnedAs can later
        // ask the store what this message was learnt as; keys_.at throws for an id never added.
        keys_[id] = PrepareForTraining(lines).key;
        return serial;
    }

    LearnedAs learnedAs(const std::string& id)
    {
        // Opens a reader on the learner's store for each query.
        return TokenStore::Reader(engine_.learner()->Store()).Learned(keys_.at(id));
    }
    LearnTotals totals() { return TokenStore::Reader(engine_.learner()->Store()).Totals(); }

    test::TempDir dir_;
    ErrorRecorder observer_;
    // engine_ takes dir_'s path and observer_, so both must stay declared above it.
    Engine engine_{dir_.path(), observer_};
    std::map<std::string, std::string> keys_;
};

TEST_F(EngineLearningTest, TogglingMovesAMessageBetweenTheClasses)
{
    const auto a = addMessage("a", true), b = addMessage("b", false);
    // The heuristics' verdicts are never learnt: nothing yet.
    EXPECT_EQ(learnedAs("a"), LearnedAs::None);
    // Toggling learns the user's new verdict: a, junk before, is learnt clean, and b is learnt
    // junk.
    engine_.ToggleJunk({a, b});
    EXPECT_EQ(learnedAs("a"), LearnedAs::Clean);
    EXPECT_EQ(learnedAs("b"), LearnedAs::Junk);
    EXPECT_EQ(totals().clean, 1u);
    EXPECT_EQ(totals().junk, 1u);
    engine_.ToggleJunk({a});
    EXPECT_EQ(learnedAs("a"), LearnedAs::Junk);
    // Toggling a again moves it from one class to the other instead of adding it twice: clean goes
    // from 1 to 0 and junk from 1 to 2.
    EXPECT_EQ(totals().clean, 0u);
    EXPECT_EQ(totals().junk, 2u);
    EXPECT_TRUE(observer_.errors.empty());
}

TEST_F(EngineLearningTest, StatusFromTheViewerOrArchiveAndListsFromARowAreLearnt)
{
    addMessage("v", false);
    // Setting the index status by message ID from the viewer or archive also teaches the store.
    engine_.SetIndexStatus("v", true);
    EXPECT_EQ(learnedAs("v"), LearnedAs::Junk);

    const auto s = addMessage("s", false);
    addMessage("t", true);
    // Blacklisting from s's row learns that row as junk; t, from its own address, stays unlearnt.
    engine_.AddToList(ListKind::Black, s, "s@example");
    EXPECT_EQ(learnedAs("s"), LearnedAs::Junk);
    EXPECT_EQ(learnedAs("t"), LearnedAs::None);  // another sender
    const auto w = addMessage("w", true);
    engine_.AddToList(ListKind::White, w, "w@example");
    EXPECT_EQ(learnedAs("w"), LearnedAs::Clean);
}

TEST_F(EngineLearningTest, NothingIsLearntWithTheSettingOffOrWithoutAnArchivedCopy)
{
    // n has no archived copy: the toggle happens, nothing is learnt and no error is shown.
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

// 20 clean and 20 junk messages: enough for the stage to act.
void teachEnough(Learner& learner)
{
    TokenStore::Batch batch(learner.Store());
    for (int n = 0; n < 20; ++n)
        for (const bool junk : {false, true}) {
            const Lines lines = {"From: " + std::string(junk ? "Promo <promo@lucky.test>" : "Ann <ann@work.test>"),
                                 "Subject: " + std::string(junk ? "Your prize " : "Meeting ") + std::to_string(n),
                                 "Message-ID: <taught" + std::to_string(n) + (junk ? "j" : "c") + "@test>", "",
                                 junk ? "lottery winner claim your prize transfer fee" : "meeting agenda project minutes"};
            const TrainingMessage t = PrepareForTraining(lines);
            batch.Learn(t.key, t.tokens, junk ? LearnedAs::Junk : LearnedAs::Clean);
        }
    batch.Commit();
}

TEST_F(EngineLearningTest, ClassifyingAgainTakesNewVerdictsButKeepsTheUsersStatuses)
{
    const char* prize = "lottery winner claim your prize transfer fee";
    const char* promo = "Promo <promo@lucky.test>";
    const auto classifiers = addMessage("c1", false, true, prize, promo);
    const auto toggled = addMessage("c2", false, true, prize, promo);
    const auto notArchived = addMessage("c3", false, false, prize, promo);
    const auto agreeing = addMessage("c4", false, true, "meeting agenda project minutes");
    // After two toggles the status is clean again, but now as the user's choice, which classifying
    // again must keep.
    engine_.ToggleJunk({toggled});
    engine_.ToggleJunk({toggled});  // the user's, back to clean
    teachEnough(*engine_.learner());
    // Returns how many rows changed: only c1. The status text counts 3, the rows with an archived
    // copy (c1, c2 and c4).
    EXPECT_EQ(engine_.ClassifyRowsAgain(), 1u);
    EXPECT_TRUE(engine_.Row(classifiers)->IsJunk());
    EXPECT_EQ(engine_.Row(classifiers)->Step, "learned");
    EXPECT_NE(engine_.Row(classifiers)->Why.find("Junk: learned"), std::string::npos) << engine_.Row(classifiers)->Why;
    EXPECT_EQ(EngineTestAccess::Index(engine_).Find("c1")->Status, kStatusJunk);
    EXPECT_FALSE(engine_.Row(toggled)->IsJunk());
    EXPECT_TRUE(engine_.Row(toggled)->ClassifiedJunk) << "what the classifier says now, for the tool tip";
    EXPECT_FALSE(engine_.Row(notArchived)->IsJunk()) << "nothing to classify it from";
    EXPECT_FALSE(engine_.Row(agreeing)->IsJunk());
    EXPECT_EQ(engine_.LastStatusText(), " Classified again: 1 of 3 messages changed.");
    EXPECT_EQ(engine_.ClassifyRowsAgain(), 0u) << "nothing left to change";
}

TEST_F(EngineLearningTest, LearningFromCorrectionsClassifiesAgainOnlyOnceTheStageActs)
{
    const auto row = addMessage("c1", false, true, "lottery winner claim your prize transfer fee", "Promo <promo@lucky.test>");
    const auto other = addMessage("c2", false, true, "plain words");
    // Before teaching, a correction is still learnt, but the stage does not yet act, so row keeps
    // its verdict.
    engine_.ToggleJunk({other});
    EXPECT_FALSE(engine_.Row(row)->IsJunk()) << "the stage does not act yet: verdicts stay";
    teachEnough(*engine_.learner());
    // Once the store is taught, the next correction also classifies every row again, which turns
    // row junk; the 2 in the text counts both rows, both archived.
    engine_.ToggleJunk({other});
    EXPECT_TRUE(engine_.Row(row)->IsJunk());
    EXPECT_EQ(engine_.LastStatusText(), " Classified again: 1 of 2 messages changed.");
}

TEST(EngineLearning, DamagedStoreAtStartUpIsShownAndSetAside)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "learn");
    // Fills data.mdb with 10000 repeated bytes, which the store cannot open.
    test::WriteFile(dir / "learn" / "data.mdb", std::string(10000, '\x01'));
    ErrorRecorder observer;
    Engine engine(dir.path(), observer);
    // StartUp reports failure, shows exactly one error and moves the folder to learn.damaged-1,
    // yet still leaves a learner for the rest of the run.
    EXPECT_FALSE(engine.StartUp());
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_NE(observer.errors[0].find("set aside as"), std::string::npos) << observer.errors[0];
    EXPECT_TRUE(std::filesystem::exists(dir / "learn.damaged-1" / "data.mdb"));
    ASSERT_NE(engine.learner(), nullptr);  // a fresh store to learn in
}

}  // namespace
}  // namespace brimwell
