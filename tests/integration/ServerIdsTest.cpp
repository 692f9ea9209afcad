// A server's ids decide what is deleted, so a deletion trusts them only as
// far as the server's own listings agree: against the scripted server, ids
// shared by two messages, "UIDL n" naming another message than the full
// list, a message missing from the list, a QUIT that does not confirm the
// deletions, and a LIST size that understates a message beyond any reply.
#include "Servers.h"
#include "check/Engine.h"
#include "support/EngineAccess.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace brimwell {
namespace {

using Step = test::ScriptedServer::Step;

// One POP3 session that answers each command from a maildrop: the full
// UIDL list and what "UIDL n" says are given apart, so that they can
// disagree; every DELE is accepted.
struct Maildrop {
    struct Message {
        std::string id;
        std::string text;          // the message, lines ended by CR LF
        std::string listed = "";   // what LIST n says of its size (the true size when empty)
    };
    std::vector<Message> messages;
    std::optional<std::string> uidlList;  // the full list's lines, when not the messages' ids
    std::map<int, std::string> single;    // "UIDL n" replies, when not the message's id
    std::string quit = "+OK bye\r\n";

    std::string answer(const std::string& line) const
    {
        const auto blank = line.find(' ');
        const std::string verb = line.substr(0, blank);
        const int n = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
        const bool known = n >= 1 && n <= static_cast<int>(messages.size());
        const Message* m = known ? &messages[static_cast<std::size_t>(n - 1)] : nullptr;
        if (verb == "USER" || verb == "PASS" || (verb == "DELE" && known))
            return "+OK\r\n";
        if (verb == "STAT")
            return "+OK " + std::to_string(messages.size()) + " 300\r\n";
        if (verb == "LIST" && m)
            return "+OK " + std::to_string(n) + " "
                   + (m->listed.empty() ? std::to_string(m->text.size()) : m->listed) + "\r\n";
        if (verb == "UIDL" && m)
            return "+OK " + std::to_string(n) + " " + (single.count(n) ? single.at(n) : m->id) + "\r\n";
        if (line == "UIDL") {
            std::string list = "+OK\r\n";
            if (uidlList)
                list += *uidlList;
            else
                for (std::size_t k = 0; k < messages.size(); ++k)
                    list += std::to_string(k + 1) + " " + messages[k].id + "\r\n";
            return list + ".\r\n";
        }
        if (verb == "RETR" && m)
            return "+OK\r\n" + m->text + ".\r\n";
        if (verb == "QUIT")
            return quit;
        return "-ERR no such command or message\r\n";
    }

    std::vector<Step> session() const
    {
        auto drop = std::make_shared<Maildrop>(*this);
        std::vector<Step> steps{test::ScriptedServer::Reply("+OK ready\r\n")};
        Step step;
        step.answer = [drop](const std::string& line) { return drop->answer(line); };
        steps.insert(steps.end(), 40, step);
        return steps;
    }
};

const std::string kClean = "From: Ann <ann@example.net>\r\nSubject: Lunch\r\nDate: Mon, 2 Mar 2026 10:00:00 +0000\r\n"
                           "Content-Type: text/plain; charset=us-ascii\r\n\r\nSee you at noon.\r\n";
const std::string kJunk = "From: Pills <offers@pills.example>\r\nSubject: Great offer\r\n"
                          "Content-Type: text/plain; charset=us-ascii\r\n\r\nviagra for you\r\n";

class Recorder : public QuietObserver {
public:
    std::vector<std::string> skipped, failures, removed;
    void MessageSkipped(const std::string& a, const std::string& r) override { skipped.push_back(a + ": " + r); }
    void AccountFailed(const std::string& a, const std::string& r) override { failures.push_back(a + ": " + r); }
    void RowAboutToBeRemoved(std::size_t, const MessageRow& row) override { removed.push_back(row.MessageID); }
};

void useServer(Engine& engine, const test::ScriptedServer& server)
{
    TvxMailAccounts& a = EngineTestAccess::Config(engine).accounts;
    a = TvxMailAccounts{};
    a.ResetWorking();
    a.Working.Name = "Home";
    a.Working.Server = "127.0.0.1";
    a.Working.Port = server.port();
    a.Working.UserName = "ann";
    a.Working.Password = "pw";
    a.AddWorking();
}

// An engine with its own data folder, as a run of the program.
struct EngineRun {
    test::TempDir data;
    Recorder recorder;
    Engine engine{data.path(), recorder};
    EngineRun() { engine.StartUp(); }

    // A row as the check leaves it: listed and stored.
    std::uint64_t row(const std::string& id, bool junk)
    {
        MessageRow r;
        r.Subject = junk ? "Great offer" : "Lunch";
        r.Account = "Home";
        r.MessageID = id;
        r.StatusCode = junk ? kJunkUnread : kCleanUnread;
        return EngineTestAccess::AddRow(engine, r);
    }
};

std::vector<std::string> deletesSent(test::ScriptedServer& server)
{
    std::vector<std::string> deletes;
    for (const auto& line : server.Received())
        if (line.starts_with("DELE"))
            deletes.push_back(line);
    return deletes;
}

// "Delete All" with one clean and one junk row: each row names what the
// server's listings say, and only a junk message whose number and id agree
// in both listings, under an id no other message has, is deleted; the row
// leaves the list only once the session's end confirmed the deletion.
TEST(ServerIds, OnlyAMessageTheListingsAgreeOnIsDeleted)
{
    struct Case {
        const char* name;
        std::string cleanId, junkId;  // the rows' ids, as the check got them
        Maildrop drop;
        std::vector<std::string> deletes;  // the DELE commands expected
        bool junkGone;
        std::string why;  // the reason the junk row gives for staying
    };
    const Maildrop plain{{{"c-1", kClean, ""}, {"j-1", kJunk, ""}}, {}, {}};
    Maildrop shared = plain;
    shared.messages[1].id = "c-1";
    Maildrop disagreeing = plain;
    disagreeing.uidlList = "1 j-1\r\n2 c-1\r\n";  // "UIDL 1" says c-1 and "UIDL 2" says j-1
    Maildrop missing = plain;
    missing.uidlList = "1 c-1\r\n";
    Maildrop numberTwice = plain;
    numberTwice.uidlList = "1 c-1\r\n2 j-1\r\n2 x-9\r\n";
    Maildrop quitRefused = plain;
    quitRefused.quit = "-ERR some deleted messages not removed\r\n";
    const std::vector<Case> cases{
        {"agreeing listings", "c-1", "j-1", plain, {"DELE 2"}, true, ""},
        {"an id shared by two messages", "c-1", "c-1", shared, {}, false,
         "the server lists 2 messages under its id c-1"},
        {"UIDL n disagreeing with the list", "c-1", "j-1", disagreeing, {}, false,
         "the server's lists disagree: the full list has it as message 1, \"UIDL 1\" names c-1"},
        {"the junk missing from the list", "c-1", "j-1", missing, {}, false,
         "it is not in the server's list of messages"},
        {"a number listed twice", "c-1", "j-1", numberTwice, {}, false,
         "the server lists its number 2 under more than one id"},
        {"QUIT not confirming", "c-1", "j-1", quitRefused, {"DELE 2"}, false,
         "the server did not confirm the deletion when the session ended: -ERR some deleted messages not removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRun run;
        Engine& engine = run.engine;
        const Recorder& recorder = run.recorder;
        run.row(c.cleanId, false);
        const std::uint64_t junk = run.row(c.junkId, true);
        test::ScriptedServer server(c.drop.session());
        useServer(engine, server);
        engine.DeleteAllJunkOnServer();

        EXPECT_EQ(deletesSent(server), c.deletes);
        EXPECT_EQ(engine.Row(junk) == nullptr, c.junkGone);
        ASSERT_EQ(engine.rows().empty() ? "" : engine.rows()[0].MessageID, c.cleanId) << "the clean row stays";
        EXPECT_EQ(recorder.removed, c.junkGone ? std::vector<std::string>{c.junkId} : std::vector<std::string>{})
            << "only what the server confirmed leaves the list";
        EXPECT_EQ(engine.DeleteFailed(), !c.junkGone);
        if (!c.junkGone) {
            ASSERT_NE(engine.Row(junk), nullptr);
            EXPECT_EQ(engine.Row(junk)->NotDeleted, c.why);
            ASSERT_EQ(recorder.skipped.size(), 1u);
            EXPECT_EQ(recorder.skipped[0], "Home: \"Great offer\" was not deleted on the server: " + c.why);
        }
    }
}

// The viewer's one message, when no row lists it: the same rules.
TEST(ServerIds, AnArchivedMessageUnderASharedIdIsNotDeleted)
{
    EngineRun run;
    TvxMailMessages& index = EngineTestAccess::Index(run.engine);
    index.ResetWorkingMessage();
    index.Working.Account = "Home";
    index.Working.MessageID = "j-1";
    index.Working.Length = 10;
    index.AddWorkingMessage();
    Maildrop drop{{{"j-1", kJunk, ""}, {"j-1", kClean, ""}}, {}, {}};
    test::ScriptedServer server(drop.session());
    useServer(run.engine, server);
    run.engine.DeleteOnServer("Home", "j-1");
    EXPECT_TRUE(deletesSent(server).empty());
    EXPECT_TRUE(run.engine.DeleteFailed());
    ASSERT_EQ(run.recorder.skipped.size(), 1u);
    EXPECT_EQ(run.recorder.skipped[0],
              "Home: message j-1 was not deleted on the server: the server lists 2 messages under its id j-1");
}

// A message that LIST announces as 1 KB but that is larger than any reply
// the client takes: it is passed over and said so, and the account's check
// goes on with the next message over a new connection.
TEST(ServerIds, AMessageLargerThanItsListedSizeIsSkippedAndTheCheckGoesOn)
{
    EngineRun run;
    Engine& engine = run.engine;
    const Recorder& recorder = run.recorder;
    std::string huge = "From: big@example.net\r\nSubject: big\r\n\r\n";
    const std::string line(998, 'x');
    while (huge.size() <= TclPop3::kMaxReplyBytes)
        huge += line + "\r\n";
    const Maildrop drop{{{"a-1", kClean, ""}, {"b-2", huge, "1024"}, {"c-3", kJunk, ""}}, {}, {}};
    test::ScriptedServer server(std::vector<std::vector<Step>>{drop.session(), drop.session()});
    useServer(engine, server);
    engine.CheckMail();

    EXPECT_FALSE(engine.CheckFailed()) << (recorder.failures.empty() ? "" : recorder.failures[0]);
    std::vector<std::string> ids;
    for (const auto& r : engine.rows())
        ids.push_back(r.MessageID);
    EXPECT_EQ(ids, (std::vector<std::string>{"a-1", "c-3"}));
    ASSERT_EQ(recorder.skipped.size(), 1u);
    EXPECT_EQ(recorder.skipped[0], "Home: message 2 of 3 is larger than 64 MB (the server announced 1024 bytes) "
                                    "and was not fetched");
    const auto second = server.ReceivedIn(1);
    EXPECT_EQ(std::count(second.begin(), second.end(), "RETR 2"), 0) << "not asked for again";
    EXPECT_EQ(std::count(second.begin(), second.end(), "RETR 3"), 1);
    EXPECT_EQ(engine.index().size(), 2u);
}

// brimwell-cli check --delete-junk reports as deleted only what the server
// confirmed: a junk message its list leaves out is not "deleted".
TEST(CliDeleteJunk, AMessageMissingFromTheListIsNotReportedAsDeleted)
{
    test::TempDir data;
    Maildrop check{{{"j-1", kJunk, ""}}, {}, {}};
    Maildrop deletion = check;
    deletion.uidlList = "";
    test::ScriptedServer server(std::vector<std::vector<Step>>{check.session(), deletion.session()});
    ASSERT_EQ(test::RunCli(data, {"account", "add", "Home", "--server", "127.0.0.1", "--port",
                                  std::to_string(server.port()), "--user", "ann", "--password-stdin"},
                           "pw\n")
                  .exitCode,
              0);
    const test::CliResult r = test::RunCli(data, {"check", "--delete-junk"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Home: deleted 0 junk messages on its server"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("deleted 1 junk message"), std::string::npos) << r.out;
    EXPECT_NE((r.out + r.err).find("it is not in the server's list of messages"), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(deletesSent(server).empty());
}

}  // namespace
}  // namespace brimwell
