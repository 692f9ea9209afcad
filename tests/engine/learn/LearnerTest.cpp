/*
 * Tests the learned stage of Classify, which uses a Learner trained from messages prepared with
 * PrepareForTraining. Each test compares verdicts with the learner passed in against verdicts with
 * nullptr in its place. The stage gives no opinion until twenty messages of each class are learnt.
 * It decides only when its score passes a threshold, and it comes after the user's lists, filters
 * and levels 0 and 4. The tests also check the training key and the reading and writing of the
 * settings file.
 */
#include "learn/Learner.h"
#include "mail/MailMessage.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Mail of two kinds that the heuristics alone cannot tell apart: both carry
// a link to a host without "www", which makes every message junk there.
Lines mail(const std::string& kind, int n)
{
    // Only the words, sender and subject tell the kinds apart; both end with the same kind of
    // link, so the heuristics call both junk.
    const bool junk = kind == "junk";
    const std::string words = junk ? "lottery winner claim your prize transfer fee" : "meeting agenda project minutes review";
    return {"From: " + std::string(junk ? "Promo <promo@lucky.test>" : "Ann <ann@work.test>"),
            "To: me@home.org",
            "Subject: " + std::string(junk ? "Your prize" : "Project meeting") + " " + std::to_string(n),
            "Message-ID: <" + kind + std::to_string(n) + "@test>",
            "Content-Type: text/plain; charset=us-ascii",
            "",
            words + " item" + std::to_string(n),
            "http://intranet.test/" + std::to_string(n)};
}

class LearnerTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string notice;
        learner = Learner::Open(dir.path(), notice);
    }

    // Learns messages from up to to-1 of one kind in a single batch, committed once at the end.
    void teach(const std::string& kind, int from, int to)
    {
        TokenStore::Batch batch(learner->Store());
        for (int n = from; n < to; ++n) {
            const TrainingMessage t = PrepareForTraining(mail(kind, n));
            batch.Learn(t.key, t.tokens, kind == "junk" ? LearnedAs::Junk : LearnedAs::Clean);
        }
        batch.Commit();
    }

    Verdict classify(const Lines& lines, bool withStage)
    {
        TclMailMessage m;
        m.SetMessageSource(lines);
        // A null learner pointer leaves the verdict to the plain classifiers, which gives the
        // comparison in each test.
        ClassifierInput input{lists, filters, accounts, level, {}, {}, withStage ? learner.get() : nullptr};
        return Classify(m, input);
    }

    test::TempDir dir;
    std::unique_ptr<Learner> learner;
    JunkLists lists;
    TvxJunkFilters filters;
    TvxMailAccounts accounts;
    int level = 2;
};

TEST_F(LearnerTest, BelowTwentyOfEachEveryVerdictIsThePlainClassifiers)
{
    // Nineteen clean is one short of twenty, so the stage stays silent even with forty junk, at
    // every level from 0 to 4.
    teach("clean", 0, 19);
    teach("junk", 0, 40);
    for (int l = 0; l <= 4; ++l) {
        level = l;
        // Number 3 was learnt and number 100 was not, so both cases are covered.
        for (const auto& lines : {mail("clean", 100), mail("junk", 100), mail("clean", 3)}) {
            const Verdict with = classify(lines, true), without = classify(lines, false);
            EXPECT_EQ(with.junk, without.junk) << l;
            EXPECT_EQ(with.step, without.step) << l;
            EXPECT_EQ(with.score, without.score) << l;
            EXPECT_EQ(with.points, without.points) << l;
            EXPECT_FALSE(with.learned.has_value()) << l;
        }
    }
}

TEST_F(LearnerTest, WithTwentyOfEachTheStageDecidesWhatItIsSureOf)
{
    teach("clean", 0, 20);
    teach("junk", 0, 20);
    EXPECT_TRUE(classify(mail("clean", 100), false).junk);  // the link, for the heuristics
    const Verdict clean = classify(mail("clean", 100), true);
    EXPECT_FALSE(clean.junk);
    EXPECT_EQ(clean.step, "learned");
    ASSERT_TRUE(clean.learned.has_value());
    // A learnt score at or below CleanBelow gives clean, and one at or above JunkAbove gives junk.
    EXPECT_LE(*clean.learned, learner->CleanBelow());
    const Verdict junk = classify(mail("junk", 100), true);
    EXPECT_TRUE(junk.junk);
    EXPECT_EQ(junk.step, "learned");
    EXPECT_GE(*junk.learned, learner->JunkAbove());
    // With nothing it knows, it has no opinion and the heuristics decide.
    const Verdict unknown = classify({"Subject: zzz", "", "qqqq wwww http://x.test/"}, true);
    EXPECT_NE(unknown.step, "learned");
    EXPECT_NEAR(*unknown.learned, 0.5, 0.1);
}

TEST_F(LearnerTest, TheUsersChoicesAndLevelsZeroAndFourNeverReachTheStage)
{
    teach("clean", 0, 20);
    teach("junk", 0, 20);
    for (int l : {0, 4}) {
        level = l;
        const Verdict v = classify(mail("clean", 100), true);
        // At levels 0 and 4 no learnt score is computed, and the step names the level.
        EXPECT_FALSE(v.learned.has_value()) << l;
        EXPECT_EQ(v.step, l == 0 ? "level-0" : "level-4");
    }
    level = 2;
    // A black-list entry that matches the clean sender decides the verdict before the stage is
    // reached. The white list and a filter on "agenda" below do the same.
    lists.Black.push_back("ann@work");
    EXPECT_EQ(classify(mail("clean", 100), true).step, "black-list");
    lists.Black.clear();
    lists.White.push_back("promo@lucky");
    EXPECT_EQ(classify(mail("junk", 100), true).step, "white-list");
    lists.White.clear();
    filters.Add({"mine", "agenda", kFilterIsJunk});
    EXPECT_EQ(classify(mail("clean", 100), true).step, "filter");
}

TEST_F(LearnerTest, SettingOffTurnsTheStageOff)
{
    teach("clean", 0, 20);
    teach("junk", 0, 20);
    // With LearnFromCorrections off, the heuristics' junk verdict, caused by the link, stands.
    learner->Settings().LearnFromCorrections = false;
    const Verdict v = classify(mail("clean", 100), true);
    EXPECT_FALSE(v.learned.has_value());
    EXPECT_TRUE(v.junk);
}

TEST_F(LearnerTest, TrainingKeyIsTheMessageIdElseTheText)
{
    Lines a = mail("clean", 1), b = mail("clean", 1);
    // Index 6 is the body line, so only the text differs and the Message-ID still gives the key.
    b[6] = "other words";  // same Message-ID: the same message
    EXPECT_EQ(PrepareForTraining(a).key, PrepareForTraining(b).key);
    // Index 3 is the Message-ID line. Without it the key comes from the text, which now differs
    // between a and b.
    a.erase(a.begin() + 3);
    b.erase(b.begin() + 3);
    EXPECT_NE(PrepareForTraining(a).key, PrepareForTraining(b).key);
    Lines c = a;
    c.push_back("");  // a blank line more at the end is the same text
    EXPECT_EQ(PrepareForTraining(a).key, PrepareForTraining(c).key);
}

TEST(LearnSettingsFile, RoundTripDefaultsAndErrors)
{
    test::TempDir dir;
    // With no settings file the defaults are used, and learning from corrections is on.
    const LearnSettings defaults = ReadLearnSettings(dir.path());
    EXPECT_TRUE(defaults.LearnFromCorrections);
    LearnSettings s;
    s.LearnFromCorrections = false;
    s.JunkAbove = 0.875;
    s.CleanBelow = 0.125;
    s.HeuristicsFrom = 0.5;
    s.SortedMailOffered = true;
    WriteLearnSettings(dir.path(), s);
    const LearnSettings back = ReadLearnSettings(dir.path());
    EXPECT_FALSE(back.LearnFromCorrections);
    EXPECT_DOUBLE_EQ(back.JunkAbove, 0.875);
    EXPECT_DOUBLE_EQ(back.CleanBelow, 0.125);
    EXPECT_DOUBLE_EQ(back.HeuristicsFrom, 0.5);
    EXPECT_TRUE(back.SortedMailOffered);

    // Each pair holds a bad file and a part of the error it must raise. The line count includes
    // comment lines, a value such as "yes" or "maybe" is rejected, and so is a clean threshold
    // above the junk threshold.
    const std::pair<const char*, const char*> bad[] = {
        {"LearnFromCorrections=yes\n", "line 1"},
        {"# note\nLearnedJunkAbove=high\n", "line 2"},
        {"LearnedJunkAbove=0.2\nLearnedCleanBelow=0.3\n", "must be below"},
        {"LearnedJunkAbove\n", "line 1"},
        {"LearnedHeuristicsFrom=0.2\n", "must lie from"},
        {"SortedMailOffered=maybe\n", "line 1"},
    };
    for (const auto& [text, where] : bad) {
        test::WriteFile(dir / kEngineSettingsFileName, text);
        try {
            ReadLearnSettings(dir.path());
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
        }
    }
    // An unknown key is passed over, and the keys after it are still read: "0" turns the setting
    // off.
    test::WriteFile(dir / kEngineSettingsFileName, "SomethingLater=1\nLearnFromCorrections=0\n");
    EXPECT_FALSE(ReadLearnSettings(dir.path()).LearnFromCorrections);
}

}  // namespace
}  // namespace brimwell
