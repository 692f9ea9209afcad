/*
 * Checks Classify, which takes a parsed message together with the junk lists, user filters, mail
 * accounts, a sensitivity level and the account's name and address, and returns a Verdict. The
 * Verdict holds the deciding step, the score, the points that make up the score and whether the
 * message is junk. Test messages are written as header and body lines by parse and loaded through
 * SetMessageSource. The fixture keeps the classifier's inputs as fields that each test changes
 * between calls. Its classify helper checks on every verdict that the points add up to the score
 * and that the step agrees with the junk flag. The built-in word lists are checked as stored.
 */
#include "junk/Classifier.h"
#include "junk/Pattern.h"
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <numeric>
#include <optional>

namespace brimwell {
namespace {

// Defaults describe a plain message: a sender with a display name and a .net address, a subject, a
// declared charset and a short body. Each test changes only the fields it is about; moving the
// sender to a .fr address adds a point in ScoringSteps.
struct Mail {
    std::string from = "Sam <sam@example.net>";
    std::string to = "me@home.org";
    std::string subject = "x";
    std::string charset = "us-ascii";
    std::string body = "hello";
    // Raw header lines, placed after MIME-Version and before Content-Type.
    std::vector<std::string> extraHeader;
};

// A single-part message, or with an attachment when asked.
std::unique_ptr<TclMailMessage> parse(const Mail& mail, bool withAttachment = false)
{
    Lines lines;
    // An empty sender leaves out the From header altogether, which is what the no-sender step
    // reacts to.
    if (!mail.from.empty())
        lines.push_back("From: " + mail.from);
    lines.push_back("To: " + mail.to);
    lines.push_back("Subject: " + mail.subject);
    lines.push_back("MIME-Version: 1.0");
    for (const auto& h : mail.extraHeader)
        lines.push_back(h);
    // With an attachment the charset goes on the outer multipart header only. The text part
    // carries no charset, the second part holds a PDF, and the closing "--b--" ends the message.
    if (withAttachment) {
        lines.push_back("Content-Type: multipart/mixed; boundary=\"b\"" +
                        (mail.charset.empty() ? std::string() : "; charset=" + mail.charset));
        // The empty string ends the top-level headers; the text part then opens with its own
        // header and blank line before the body.
        lines.insert(lines.end(), {"", "--b", "Content-Type: text/plain", ""});
        AddTextStr(lines, mail.body);
        lines.insert(lines.end(), {"--b", "Content-Type: application/pdf; name=a.pdf", "", "JVBERg==", "--b--"});
    } else {
        // Leaving the charset empty drops the charset parameter; ScoringSteps shows this scores
        // the same as utf-8.
        lines.push_back("Content-Type: text/plain" + (mail.charset.empty() ? std::string() : "; charset=" + mail.charset));
        lines.push_back("");
        AddTextStr(lines, mail.body);
    }
    auto m = std::make_unique<TclMailMessage>();
    m->SetMessageSource(lines);
    return m;
}

// The verdict each deciding step stands for.
const std::map<std::string, bool> kStepVerdicts = {
    {"black-list", true},      {"level-0", false},        {"forged-address", true}, {"white-list", false},
    {"domain-list", false},    {"keyword-list", false},   {"level-4", true},        {"dollar-word", true},
    {"broken-word", true},     {"disguised-word", true},  {"spam-word", true},      {"http-host", true},
    {"no-sender", true},       {"attachment-without-text", true},
};

// Holds the classifier's inputs as fields, so each test can set lists, filters, accounts, level
// and account identity before calling classify. They start empty, with the level at 2.
class ClassifierTest : public testing::Test {
protected:
    JunkLists lists;
    TvxJunkFilters filters;
    TvxMailAccounts accounts;
    int level = 2;
    std::string accountName, accountAddress;

    // Parses the mail, classifies it with no learned opinion, and checks the rules every verdict
    // must keep before handing it back.
    Verdict classify(const Mail& mail, bool withAttachment = false)
    {
        auto m = parse(mail, withAttachment);
        // The options are given positionally: lists, filters, accounts, level, account name,
        // account address; the learned opinion is left out here.
        const Verdict v = Classify(*m, {lists, filters, accounts, level, accountName, accountAddress});
        // The explanation adds up to the score it explains.
        int sum = 0;
        for (const auto& p : v.points)
            sum += p.second;
        EXPECT_EQ(sum, v.score) << v.step;
        EXPECT_FALSE(v.step.empty());
        if (v.step == "score") {
            // At the score step the verdict is junk only when the score is strictly above the
            // level's limit: 12 at level 1, 8 at level 2, 5 at any other level. A score of 7 is
            // clean at levels 1 and 2 and junk at 3.
            EXPECT_EQ(v.junk, level == 1 ? v.score > 12 : level == 2 ? v.score > 8 : v.score > 5);
        } else if (const auto it = kStepVerdicts.find(v.step); it != kStepVerdicts.end()) {
            EXPECT_EQ(v.junk, it->second) << v.step;
        } else {  // these decide either way, by what matched; their own tests say which
            EXPECT_TRUE(v.step == "personal-name" || v.step == "filter") << "unknown step " << v.step;
        }
        return v;
    }
};

// Links-free plain text with junk words and a digit-letter mix: seven
// points, junk only at the level whose threshold is below that.
TEST_F(ClassifierTest, CheapMedsOfferScoresSevenAndIsJunkOnlyAtHigh)
{
    Mail mail;
    mail.subject = "Cheap meds";
    mail.body = "Buy now, only 24/7 at low price";
    // The same message is classified at each level: the score stays 7 and only the limit it is
    // compared with changes.
    for (int l : {1, 2, 3}) {
        level = l;
        const Verdict v = classify(mail);
        EXPECT_EQ(v.score, 7);
        EXPECT_EQ(v.step, "score");
        EXPECT_EQ(v.junk, l == 3) << "level " << l;
    }
}

TEST_F(ClassifierTest, ThresholdEqualIsClean)
{
    struct Case {
        int level, limit;
    };
    // Each case pairs a level with its limit. A score equal to the limit must stay clean, and one
    // point more must be junk.
    for (const Case c : {Case{1, 12}, Case{2, 8}, Case{3, 5}}) {
        level = c.level;
        for (int words : {c.limit, c.limit + 1}) {
            Mail mail;
            // The default body is cleared so the text holds only the repeated word, each copy
            // adding one point. Eight copies at level 2 are clean; nine are junk.
            mail.body.clear();
            for (int i = 0; i < words; ++i)
                mail.body += "deal ";
            const Verdict v = classify(mail);
            EXPECT_EQ(v.score, words);
            EXPECT_EQ(v.junk, words > c.limit) << "level " << c.level << " score " << words;
        }
    }
}

TEST_F(ClassifierTest, ListsAndLevels)
{
    // The black entry is a pattern with an escaped dot while the white list holds the same
    // address, so the black list must be consulted first.
    lists.Black = {"spammer@bad\\.example"};
    lists.White = {"friend@good.example", "spammer@bad.example"};
    lists.Domain = {"partner.example"};
    lists.Keyword = {"art"};
    Mail black;
    black.from = "X <spammer@bad.example>";
    EXPECT_EQ(classify(black).step, "black-list") << "the black list wins over the white list";
    EXPECT_TRUE(classify(black).junk);

    // At level 0 the spammy body stays clean without scoring, yet the black list still marks its
    // sender junk.
    level = 0;
    Mail spammy;
    spammy.body = "viagra viagra http://pills";
    EXPECT_FALSE(classify(spammy).junk);
    EXPECT_EQ(classify(spammy).step, "level-0");
    EXPECT_TRUE(classify(black).junk);

    level = 2;
    // A white-listed address found in the subject is enough to clear the message.
    Mail whiteInSubject = spammy;
    whiteInSubject.subject = "fwd from friend@good.example";
    EXPECT_EQ(classify(whiteInSubject).step, "white-list");
    EXPECT_FALSE(classify(whiteInSubject).junk);
    Mail domain = spammy;
    // The domain entry also matches a sender under a subdomain of it.
    domain.from = "Bob <bob@mail.partner.example>";
    EXPECT_EQ(classify(domain).step, "domain-list");

    // The keyword "art" inside "party" does not count, so keywords match as whole words, and the
    // spam word decides instead. "Art" with a capital below still matches the keyword.
    Mail party = spammy;
    party.body = "a party tonight, horny";
    EXPECT_EQ(classify(party).step, "spam-word") << "the keyword art is not in party";
    Mail artShow = spammy;
    artShow.body = "the Art show, viagra";
    EXPECT_EQ(classify(artShow).step, "keyword-list");

    // Level 4 marks as junk a message that nothing earlier clears; the keyword list still clears
    // artShow.
    level = 4;
    Mail plain;
    EXPECT_EQ(classify(plain).step, "level-4");
    EXPECT_TRUE(classify(plain).junk);
    EXPECT_FALSE(classify(artShow).junk);
}

TEST_F(ClassifierTest, ForgedOwnAddress)
{
    accounts.Working.YourName = "Ann Smith";
    accounts.Working.Address = "ann@home.org";
    accounts.Working.Include = false;  // every account counts, checked or not
    // AddWorking takes the fields set on Working into the accounts Classify is given.
    accounts.AddWorking();
    lists.White = {"ann@home.org"};
    Mail forged;
    // The own address under another display name is forged, and that step comes before the white
    // list.
    forged.from = "Support <ann@home.org>";
    EXPECT_EQ(classify(forged).step, "forged-address") << "even when white-listed";
    Mail own;
    // With the account's own name in front, the address passes on to the white list.
    own.from = "Ann Smith <ann@home.org>";
    EXPECT_EQ(classify(own).step, "white-list");
    Mail bare;
    bare.from = "ann@home.org";
    EXPECT_EQ(classify(bare).step, "white-list") << "a bare address is not split";
}

TEST_F(ClassifierTest, DecidingPatterns)
{
    struct Case {
        const char* body;
        const char* step;
    };
    const Case cases[] = {
        {"in this document you find", "spam-word"},  // cum inside a word
        {"only $cash today", "dollar-word"},
        {"b|ue pills", "broken-word"},
        {"get v1@gra now", "disguised-word"},
        {"c-i-a-l-i-s", "disguised-word"},
        {"p.e.n.1.s", "disguised-word"},
        {"see http://example.com/x", "http-host"},
        {"see http://\\xhk", "spam-word"},  // the doubled backslashes as stored
        {"go to docmaildirect now", "spam-word"},
    };
    // Each body on its own must make the message junk at the named step.
    for (const auto& c : cases) {
        Mail mail;
        mail.body = c.body;
        const Verdict v = classify(mail);
        EXPECT_TRUE(v.junk) << c.body;
        EXPECT_EQ(v.step, c.step) << c.body;
    }
    // Links to www hosts and over https only add points. Each of http, www and the http inside
    // https counts once, giving 3 with no deciding step.
    Mail www;
    www.body = "see http://www.example.com and https://example.com";
    const Verdict v = classify(www);
    EXPECT_EQ(v.step, "score");
    EXPECT_EQ(v.score, 3) << "three links: http, www and http in https";
    Mail safeAt;
    // A short everyday phrase with a digit must not reach any deciding step.
    safeAt.body = "meet at 5";
    EXPECT_EQ(classify(safeAt).step, "score");
}

TEST_F(ClassifierTest, ScoringSteps)
{
    struct Case {
        const char* name;
        std::string charset, subject, body;
        int score;
    };
    const Case cases[] = {
        {"dollar junk word never matches", "us-ascii", "x", "$ $ $", 0},
        {"utf-8 charset", "utf-8", "x", "hello", 3},
        {"no charset", "", "x", "hello", 3},
        {"six accented letters", "iso-8859-1", "x", "\xe9\xe9\xe9\xe9\xe9\xe9", 1},
        {"five accented letters", "iso-8859-1", "x", "\xe9\xe9\xe9\xe9\xe9", 0},
        {"postal code", "us-ascii", "x", "k1a 0b1", 0},
        {"one letter-digit contact", "us-ascii", "x", "a1", 2},
        {"three contacts", "us-ascii", "x", "a1 b2 c3", 4},
        {"three line breaks", "us-ascii", "x", "a\r\n\r\n\r\nb", 1},
        {"colour codes, black and white excepted", "us-ascii", "x", "#a0b1c2 000000 ffffff", 1},
        {"tags removed before words", "us-ascii", "x", "<font face=free>hi</font>", 0},
        {"empty subject", "us-ascii", "", "hello", 1},
        {"no body", "us-ascii", "x", "", 1},
        {"overlapping junk words count apart", "us-ascii", "x", "lower", 2},
    };
    // Every case must end at the score step with exactly the expected total, so each row isolates
    // one scoring rule against the default sender.
    for (const auto& c : cases) {
        Mail mail;
        mail.charset = c.charset;
        mail.subject = c.subject;
        mail.body = c.body;
        const Verdict v = classify(mail);
        EXPECT_EQ(v.score, c.score) << c.name;
        EXPECT_EQ(v.step, "score") << c.name;
    }
    Mail noNet;
    noNet.from = "Sam <sam@example.fr>";
    // Changing only the sender's top-level domain to one outside the listed set adds one point.
    EXPECT_EQ(classify(noNet).score, 1) << "no co, com, edu, net, nom or org";
    Mail multipart;
    multipart.charset = "";  // the parts' charsets do not count
    // With no charset on the outer header the multipart message scores 3, the same as the
    // single-part "no charset" row.
    EXPECT_EQ(classify(multipart, true).score, 3);
}

TEST_F(ClassifierTest, AttachmentWithoutTextAndNoSender)
{
    Mail noSubject;
    noSubject.subject = "";
    // An attachment with an empty subject decides junk, an empty body does the same, and with both
    // present the message goes on to scoring.
    EXPECT_EQ(classify(noSubject, true).step, "attachment-without-text");
    Mail noBody;
    noBody.body = "";
    EXPECT_EQ(classify(noBody, true).step, "attachment-without-text");
    Mail both;
    EXPECT_EQ(classify(both, true).step, "score");
    Mail noFrom;
    noFrom.from = "";
    EXPECT_EQ(classify(noFrom).step, "no-sender");
}

TEST_F(ClassifierTest, Filters)
{
    // Both filters match "a limited offer". The Probably Junk filter, added first, adds one point,
    // then the Is Junk filter decides. So filters run in the order added, and points gained before
    // the decision stay in the score.
    filters.Add({"maybe", "offer", kFilterProbablyJunk});
    filters.Add({"surely", "limited offer", kFilterIsJunk});
    Mail offer;
    offer.body = "a limited offer";
    Verdict v = classify(offer);
    EXPECT_EQ(v.step, "filter");
    EXPECT_TRUE(v.junk);
    EXPECT_EQ(v.score, 1) << "the Probably Junk point came first";

    filters.Clear();
    filters.Add({"friends", "viagra", kFilterNotJunk});
    Mail spam;
    spam.body = "viagra";
    EXPECT_FALSE(classify(spam).junk) << "Not Junk beats a spam word";
    // "sam@" matches the default sender, so the black list overrides the Not Junk filter.
    lists.Black = {"sam@"};
    EXPECT_TRUE(classify(spam).junk) << "but not the black list";
    lists.Black.clear();

    filters.Clear();
    filters.Add({"markup", "<blink>", kFilterIsJunk});
    // "is junk" is not one of the three result constants, so this filter matches but changes
    // nothing.
    filters.Add({"odd result", "hello", "is junk"});
    Mail tag;
    tag.body = "<blink>hello</blink>";
    EXPECT_EQ(classify(tag).step, "filter") << "filters see the tags";
    Mail hello;
    EXPECT_EQ(classify(hello).step, "score") << "a result other than the three has no effect";

    filters.Clear();
    filters.Add({"never", "viagra", kFilterIsJunk});
    // Filters are not consulted at level 0 or level 4, so some other step decides there.
    for (int l : {0, 4}) {
        level = l;
        EXPECT_NE(classify(spam).step, "filter") << "no filter runs at level " << l;
    }
}

// A learnt opinion that says the same probability of every message.
class FixedOpinion : public LearnedOpinion {
public:
    // An empty probability leaves the learned stage inactive, so the heuristics and lists decide
    // alone.
    explicit FixedOpinion(std::optional<double> p) : p_(p) {}
    std::optional<double> JunkProbability(const TclMailMessage&, std::string_view) const override { return p_; }
    // Above 0.99 the stage says junk and below 0.4 clean; between them the heuristics decide, and
    // their junk holds from 0.6 up.
    double JunkAbove() const override { return 0.99; }
    double CleanBelow() const override { return 0.4; }
    double HeuristicsFrom() const override { return 0.6; }

private:
    std::optional<double> p_;
};

// Between the stage's two thresholds the heuristics decide, but their junk
// stands only where the stage leans junk: a link to a host without "www"
// alone does not make junk of a message the stage leans clean on.
TEST_F(ClassifierTest, UnsureBandKeepsHeuristicJunkOnlyWhereTheStageLeansJunk)
{
    Mail link;
    link.body = "see http://intranet.test/x";
    Mail plain;
    plain.body = "the minutes";
    // "minutes" only adds a point to plain, while "lottery" lets a filter decide filtered before
    // the learned stage can.
    filters.Add({"mine", "minutes", kFilterProbablyJunk});
    filters.Add({"surely", "lottery", kFilterIsJunk});
    Mail filtered;
    filtered.body = "lottery http://intranet.test/x";
    struct Row {
        const char* name;
        std::optional<double> p;
        const Mail* mail;
        bool junk;
        const char* step;
    };
    // Traced against the thresholds: 0.995 is above 0.99 and 0.3 below 0.4, so the stage alone
    // decides. 0.45 and 0.599 lie below 0.6, so the http-host junk is overruled as learned-lean.
    // At 0.6 the heuristic junk stands, and at 0.9 plain falls to the clean score step.
    const Row rows[] = {
        {"inactive: the heuristics and lists decide alone", std::nullopt, &link, true, "http-host"},
        {"sure of junk", 0.995, &plain, true, "learned"},
        {"sure of clean", 0.3, &link, false, "learned"},
        {"unsure, leans clean: the heuristic alone is not enough", 0.45, &link, false, "learned-lean"},
        {"unsure, just under the lean", 0.599, &link, false, "learned-lean"},
        {"unsure, leans junk: the heuristic decides", 0.6, &link, true, "http-host"},
        {"unsure, heuristics say clean", 0.9, &plain, false, "score"},
        {"the user's filter comes first", 0.45, &filtered, true, "filter"},
    };
    for (const auto& row : rows) {
        const FixedOpinion opinion(row.p);
        auto m = parse(*row.mail);
        // This call passes an empty account name and address and the opinion as a seventh option.
        // It skips the helper's checks, since the learned steps are not in their tables.
        const Verdict v = Classify(*m, {lists, filters, accounts, level, {}, {}, &opinion});
        EXPECT_EQ(v.junk, row.junk) << row.name;
        EXPECT_EQ(v.step, row.step) << row.name;
        // A probability is recorded whenever the stage is active, except when a user filter
        // decided first.
        EXPECT_EQ(v.learned.has_value(), row.p.has_value() && std::string(row.step) != "filter") << row.name;
        if (v.step == "learned-lean") {
            // Even when the stage overrules it, the heuristic's step name stays in the detail and
            // its matched text in matched.
            EXPECT_NE(v.detail.find("http-host"), std::string::npos) << v.detail;
            EXPECT_EQ(v.matched, "http://i") << "what the heuristic found stays said";
        }
    }
}

TEST_F(ClassifierTest, PersonalName)
{
    accountName = "Ann Smith";
    accountAddress = "asmith77@home.org";
    Mail byName;
    byName.body = "Dear Ann, viagra";
    // A greeting by the account's first name clears a message that holds a spam word.
    EXPECT_EQ(classify(byName).step, "personal-name");
    EXPECT_FALSE(classify(byName).junk);
    Mail byMailbox;
    byMailbox.body = "Dear asmith77 you won";
    EXPECT_EQ(classify(byMailbox).step, "personal-name");
    // Greeting by the mailbox name from the address decides junk.
    EXPECT_TRUE(classify(byMailbox).junk);

    accountAddress = "ann@home.org";  // the mailbox name is part of the name: no test
    EXPECT_NE(classify(byMailbox).step, "personal-name");

    accountAddress = "no-at-sign";  // no mailbox name: only the first-name half runs
    Mail plain;
    plain.body = "a b c";
    EXPECT_EQ(classify(plain).step, "score");
    accountName = " leading blank";
    accountAddress = "x7@home.org";
    EXPECT_EQ(classify(plain).step, "score") << "no first name: that half is skipped";
}

TEST_F(ClassifierTest, BadPatternsNameTheEntry)
{
    // The first entry compiles; the error names the second, the one that fails, with the
    // compiler's reason.
    lists.Black = {"good", "bad("};
    Mail mail;
    try {
        classify(mail);
        FAIL() << "no error";
    } catch (const PatternError& e) {
        EXPECT_EQ(e.pattern(), "bad(");
        EXPECT_NE(std::string(e.what()).find("black list entry \"bad(\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos) << e.what();
    }
    lists.Black.clear();
    lists.Keyword = {""};
    EXPECT_THROW(classify(mail), PatternError) << "an empty keyword between \\b assertions";
    lists.Keyword.clear();
    // An empty filter pattern is refused the same way.
    filters.Add({"empty", "", kFilterIsJunk});
    EXPECT_THROW(classify(mail), PatternError);
}

TEST_F(ClassifierTest, CatastrophicBacktrackingCountsAsNoMatch)
{
    // Nested repetition over forty a's followed by "!b" cannot match and drives backtracking to
    // its limit. The filter then counts as not matching rather than failing the classification.
    filters.Add({"evil", "(a+)+b", kFilterIsJunk});
    Mail mail;
    mail.body = std::string(40, 'a') + "!b";
    // LimitHits is a running count shared across patterns, so it is compared before and after
    // rather than with a fixed number.
    const std::size_t hitsBefore = Pattern::LimitHits();
    const Verdict v = classify(mail);
    EXPECT_NE(v.step, "filter");
    EXPECT_GT(Pattern::LimitHits(), hitsBefore);
}

TEST(BuiltinLists, AsStored)
{
    // Entries are compared in stored form, with regex backslashes doubled. JunkWords keeps
    // "quality" twice, and SpamWords is sorted apart from its last entry.
    EXPECT_EQ(SpamWords().size(), 23u);
    EXPECT_EQ(JunkWords().size(), 148u);
    EXPECT_EQ(SpamWords()[8], R"(http://[\\S\\s]*\\.hk)");
    EXPECT_EQ(SpamWords()[22], R"([\\S\\s]*docmaildirect[\\S\\s]*)");
    EXPECT_EQ(std::count(JunkWords().begin(), JunkWords().end(), "quality"), 2);
    EXPECT_TRUE(std::is_sorted(SpamWords().begin(), SpamWords().end() - 1));
}

}  // namespace
}  // namespace brimwell
