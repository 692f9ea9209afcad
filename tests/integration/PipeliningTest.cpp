// Commands sent ahead of their replies (PIPELINING): against Dovecot, and
// against the scripted server for an error reply inside the window, a
// connection dropped inside it, a stop inside it, and servers that do not
// pipeline.
#include "Servers.h"
#include "check/Engine.h"
#include "mail/Pop3.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace brimwell {
namespace {

using Step = test::ScriptedServer::Step;
constexpr auto reply = test::ScriptedServer::Reply;

std::string message(const std::string& subject)
{
    // Builds a complete message with CRLF line ends, a fixed sender and date, a blank line, then a
    // one-line body; no line starts with ".", so it needs no dot-stuffing inside a RETR reply.
    return "From: Ann <ann@example.net>\r\nSubject: " + subject
           + "\r\nDate: Mon, 2 Mar 2026 10:00:00 +0000\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nAbout "
           + subject + ".\r\n";
}

std::string retr(const std::string& subject)
{
    // A RETR reply: the status line, the message, then the lone "." that ends a multi-line reply.
    return "+OK\r\n" + message(subject) + ".\r\n";
}

// Log-on and STAT for `count` messages, then the server's CAPA reply.
std::vector<Step> start(int count, const std::string& capa)
{
    // Five replies, in the order the command lists below expect: the greeting, then USER, PASS,
    // STAT and CAPA; for example, start(3, ...) answers STAT with "+OK 3 600".
    return {reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"),
            reply("+OK " + std::to_string(count) + " 600\r\n"), reply(capa)};
}

// A multi-line CAPA reply that names PIPELINING, which lets the client send commands ahead.
const std::string kPipelining = "+OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n";

std::vector<Step> pipelined(std::vector<Step> replies)
{
    // Three messages. With pipelining, a single LIST without an argument answers every message's
    // size, so the later replies are one UIDL and one RETR per message.
    std::vector<Step> steps = start(3, kPipelining);
    steps.push_back(reply("+OK\r\n1 200\r\n2 200\r\n3 200\r\n.\r\n"));  // LIST
    steps.insert(steps.end(), replies.begin(), replies.end());
    return steps;
}

// The commands a pipelined check of three messages sends. LIST has no argument here; compare "LIST
// 1" in the one-at-a-time test. Each test appends the QUIT.
const std::vector<std::string> kPipelinedLines = {"USER ann", "PASS pw", "STAT",   "CAPA",   "LIST",  "UIDL 1",
                                                  "RETR 1",   "UIDL 2",  "RETR 2", "UIDL 3", "RETR 3"};

// Keeps each account failure and each skipped message as "account: reason", and calls onRowAdded,
// when it is set, for every row the engine adds.
class Recorder : public QuietObserver {
public:
    std::vector<std::string> failures;
    std::vector<std::string> skipped;
    std::function<void()> onRowAdded;
    void AccountFailed(const std::string& a, const std::string& r) override { failures.push_back(a + ": " + r); }
    void MessageSkipped(const std::string& a, const std::string& r) override { skipped.push_back(a + ": " + r); }
    void RowAdded(std::size_t, const MessageRow&) override
    {
        if (onRowAdded)
            onRowAdded();
    }
};

void useServer(Engine& engine, const test::ScriptedServer& server)
{
    TvxMailAccounts& a = EngineTestAccess::Config(engine).accounts;
    // Replaces every account with a single one, so the only session goes to the scripted server;
    // the user name and password match "USER ann" and "PASS pw" in the expected command lines.
    a = TvxMailAccounts{};
    a.ResetWorking();
    a.Working.Name = "Home";
    a.Working.Server = "127.0.0.1";
    a.Working.Port = server.port();
    a.Working.UserName = "ann";
    a.Working.Password = "pw";
    a.AddWorking();
}

class PipelinedCheck : public testing::Test {
protected:
    void SetUp() override { engine_.StartUp(); }

    void check(test::ScriptedServer& server)
    {
        useServer(engine_, server);
        engine_.CheckMail();
    }

    std::vector<std::string> stored() const
    {
        std::vector<std::string> out;
        // Pairs each stored entry's MessageID with its Subject; the tests expect the UID from the
        // UIDL reply and the subject from the RETR reply, for example "a one".
        for (const auto& e : engine_.index())
            out.push_back(e.MessageID + " " + e.Subject);
        return out;
    }

    test::TempDir data_;
    Recorder recorder_;
    // Declared after data_ and recorder_, which it is built from, because members are initialized
    // in declaration order.
    Engine engine_{data_.path(), recorder_};
};

TEST_F(PipelinedCheck, AllCommandsOfTheWindowGoOutAndRepliesAreMatchedInOrder)
{
    test::ScriptedServer server(pipelined({reply("+OK 1 a\r\n"), reply(retr("one")), reply("+OK 2 b\r\n"),
                                           reply(retr("two")), reply("+OK 3 c\r\n"), reply(retr("three")),
                                           reply("+OK bye\r\n")}));
    check(server);
    // gtest streams the message only when the assertion fails, so failures[0] is read only when
    // the vector is not empty.
    EXPECT_TRUE(recorder_.failures.empty()) << recorder_.failures[0];
    EXPECT_EQ(stored(), (std::vector<std::string>{"a one", "b two", "c three"}));
    auto lines = kPipelinedLines;
    lines.push_back("QUIT");
    EXPECT_EQ(server.Received(), lines);
}

// The error belongs to RETR 2 alone: it fails the account's check as it
// does without commands ahead, message 3's reply is read (never taken for
// message 2's), and the session still ends with QUIT.
TEST_F(PipelinedCheck, AnErrorReplyInsideTheWindowIsMessage2s)
{
    test::ScriptedServer server(pipelined({reply("+OK 1 a\r\n"), reply(retr("one")), reply("+OK 2 b\r\n"),
                                           reply("-ERR message 2 is gone\r\n"), reply("+OK 3 c\r\n"),
                                           reply(retr("three")), reply("+OK bye\r\n")}));
    check(server);
    ASSERT_EQ(recorder_.failures.size(), 1u);
    EXPECT_EQ(recorder_.failures[0], "Home: -ERR message 2 is gone");
    // Message 3's reply is read but not stored once the account has failed.
    EXPECT_EQ(stored(), (std::vector<std::string>{"a one"}));
    auto lines = kPipelinedLines;
    lines.push_back("QUIT");
    EXPECT_EQ(server.Received(), lines);
    EXPECT_TRUE(engine_.CheckFailed());
}

TEST_F(PipelinedCheck, AConnectionDroppedInsideTheWindowKeepsWhatWasStored)
{
    Step close;
    // After RETR 1's reply, the server drops the connection while the rest of the window is still
    // unanswered.
    close.close = true;
    test::ScriptedServer server(pipelined({reply("+OK 1 a\r\n"), reply(retr("one")), close}));
    check(server);
    ASSERT_EQ(recorder_.failures.size(), 1u);
    EXPECT_EQ(stored(), (std::vector<std::string>{"a one"}));
    EXPECT_TRUE(engine_.CheckFailed());
}

// A stop after the first message: the replies still coming are read (with
// the engine's events running meanwhile) and the session ends with QUIT.
TEST_F(PipelinedCheck, AStopInsideTheWindowEndsTheSessionInStep)
{
    // The stop comes when the first message's row is added, so the replies to commands 2 and 3 are
    // already on their way.
    recorder_.onRowAdded = [&] { engine_.RequestStop(); };
    test::ScriptedServer server(pipelined({reply("+OK 1 a\r\n"), reply(retr("one")), reply("+OK 2 b\r\n"),
                                           reply(retr("two")), reply("+OK 3 c\r\n"), reply(retr("three")),
                                           reply("+OK bye\r\n")}));
    check(server);
    EXPECT_TRUE(recorder_.failures.empty());
    // The one row added before the stop stays, while index() stays empty.
    EXPECT_EQ(engine_.rows().size(), 1u);
    EXPECT_TRUE(engine_.index().empty()) << "a stopped check stores nothing more";
    const auto received = server.Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "QUIT");
    // QUIT is sent once, and last, even though it waits behind the replies still due.
    EXPECT_EQ(std::count(received.begin(), received.end(), "QUIT"), 1);
}

// Without PIPELINING in the CAPA reply, or without CAPA, one command at a
// time, as before.
TEST_F(PipelinedCheck, WithoutPipeliningOneCommandAtATime)
{
    // Both cases lack PIPELINING: a server that refuses CAPA, and one whose list omits it.
    for (const char* capa : {"-ERR unknown command\r\n", "+OK\r\nTOP\r\nUIDL\r\n.\r\n"}) {
        std::vector<Step> steps = start(2, capa);
        // The steps after start's five take indexes 5 to 10. The empty strings stand at 7 and 10
        // because this list holds only string literals, and retr() returns a std::string.
        for (const auto& r : {"+OK 1 200\r\n", "+OK 1 a\r\n", "", "+OK 2 200\r\n", "+OK 2 b\r\n", ""})
            steps.push_back(reply(r));
        // Index 7 is the third reply after start: LIST 1 and UIDL 1 come first. Index 10 is RETR
        // 2's place in the same way.
        steps[7].reply = retr("one");
        steps[10].reply = retr("two");
        steps.push_back(reply("+OK bye\r\n"));
        test::ScriptedServer server(steps);
        check(server);
        EXPECT_TRUE(recorder_.failures.empty()) << capa;
        EXPECT_EQ(server.Received(), (std::vector<std::string>{"USER ann", "PASS pw", "STAT", "CAPA", "LIST 1",
                                                               "UIDL 1", "RETR 1", "LIST 2", "UIDL 2", "RETR 2", "QUIT"}))
            << capa;
        EXPECT_EQ(stored(), (std::vector<std::string>{"a one", "b two"})) << capa;
    }
}

// Deletions sent ahead of a refused DELE's reply are made at QUIT all the
// same: each DELE's own reply decides its row, so the rows left are exactly
// the messages still on the server. The scripted server refuses the DELEs
// of the messages numbered in `refused`, and deletes what it accepted once
// QUIT comes. More rows than a window: DELEs not yet sent when the refusal
// comes are not sent at all, and their rows stay.
TEST(PipelinedDeletion, EachDeleteReplyDecidesItsOwnRow)
{
    constexpr int kRows = 20;
    // The refusals fall on the first row, the second, two rows (2 and 5), and the last row; a set
    // keeps them sorted, so *begin() is the first one refused.
    for (const std::set<int>& refused : std::vector<std::set<int>>{{1}, {2}, {2, 5}, {kRows}}) {
        const std::string which = "refused first: " + std::to_string(*refused.begin());
        test::TempDir data;
        Recorder recorder;
        Engine engine(data.path(), recorder);
        engine.StartUp();
        std::vector<std::uint64_t> serials;
        std::string uidl = "+OK\r\n";
        for (int k = 1; k <= kRows; ++k) {
            MessageRow row;
            row.Subject = "note " + std::to_string(k);
            row.Account = "Home";
            row.MessageID = "id-" + std::to_string(k);
            serials.push_back(EngineTestAccess::AddRow(engine, row));
            // Message k's UID is id-k, the same as row k's MessageID, so each number the server
            // lists matches one row.
            uidl += std::to_string(k) + " id-" + std::to_string(k) + "\r\n";
        }
        Step answer;
        // One handler answers every command after CAPA, choosing its reply from the command line
        // itself: a single-message UIDL, a DELE, or anything else, which is answered as QUIT.
        answer.answer = [&refused](const std::string& line) -> std::string {
            if (line.starts_with("UIDL "))  // each DELE's number is confirmed first
                return "+OK " + line.substr(5) + " id-" + line.substr(5) + "\r\n";
            if (!line.starts_with("DELE "))
                return "+OK bye\r\n";
            // Row 5 under {2, 5}, for example, gets "-ERR message is locked"; every other DELE is
            // accepted.
            return refused.count(std::stoi(line.substr(5))) ? "-ERR message is locked\r\n" : "+OK\r\n";
        };
        std::vector<Step> steps = {reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), reply(uidl + ".\r\n"),
                                   reply(kPipelining)};
        // 2 * 20 + 1 = 41 answers: one UIDL and one DELE per row, and the QUIT.
        steps.insert(steps.end(), 2 * kRows + 1, answer);
        test::ScriptedServer server(steps);
        useServer(engine, server);
        engine.DeleteSelectedOnServer(serials);

        const auto received = server.Received();
        ASSERT_FALSE(received.empty()) << which;
        ASSERT_EQ(received.back(), "QUIT") << which << ": the session ends properly";
        std::set<std::string> deleted, sent;
        for (const auto& line : received)
            if (line.starts_with("DELE ")) {
                const int k = std::stoi(line.substr(5));
                sent.insert("id-" + std::to_string(k));
                if (!refused.count(k))
                    deleted.insert("id-" + std::to_string(k));
            }
        std::set<std::string> listed;
        for (const auto& row : engine.rows())
            listed.insert(row.MessageID);
        for (int k = 1; k <= kRows; ++k) {
            const std::string id = "id-" + std::to_string(k);
            // Both counts are 0 or 1, so this holds only when each id is either still listed or
            // deleted, never both and never neither. That includes ids whose DELE was never sent.
            EXPECT_NE(listed.count(id), deleted.count(id)) << which << ": " << id << " is listed or deleted, not both";
            // Every row before the first refusal was deleted.
            if (k < *refused.begin()) {
                EXPECT_TRUE(deleted.count(id)) << which << ": " << id;
            }
        }
        for (int k : refused)
            EXPECT_TRUE(listed.count("id-" + std::to_string(k))) << which;
        if (*refused.begin() < kRows) {
            // The DELE after the first refused one was sent before its refusal came back. The
            // check is skipped when the last row is the one refused.
            EXPECT_TRUE(sent.count("id-" + std::to_string(*refused.begin() + 1))) << which << ": the window went ahead";
        }
        // Only when more than twice the window's worth of rows follows the first refusal is it
        // certain that some DELEs were never sent, so fewer than 20 went out.
        if (*refused.begin() + 2 * static_cast<int>(TclPop3::kWindow) < kRows) {
            EXPECT_LT(sent.size(), static_cast<std::size_t>(kRows)) << which << ": nothing sent after the refusal";
        }
        EXPECT_TRUE(engine.DeleteFailed()) << which;
        // Only the first refusal fails the account.
        ASSERT_EQ(recorder.failures.size(), 1u) << which;
        EXPECT_EQ(recorder.failures[0], "Home: -ERR message is locked") << which;
        // A second refusal among those sent ahead is told with its row's subject.
        ASSERT_EQ(recorder.skipped.size(), refused.size() - 1) << which;
        if (refused.size() > 1) {
            // Under {2, 5}, row 5's refusal arrives while the account has already failed, so it is
            // reported as a skipped message under its row's subject.
            EXPECT_EQ(recorder.skipped[0],
                      "Home: \"note 5\" was not deleted on the server: the server refused: -ERR message is locked");
        }
    }
}

class PipelinedDovecot : public testing::Test {
protected:
    static constexpr int kCount = 20;  // more than a window

    void SetUp() override
    {
        std::vector<std::string> texts;
        for (int i = 1; i <= kCount; ++i)
            texts.push_back(message("note " + std::to_string(i)) + std::string(static_cast<std::size_t>(i) * 997, 'x') + "\r\n");
        texts_ = texts;
        server_ = std::make_unique<test::Dovecot>(dir_.path(), std::vector<test::Pop3User>{{"ann", "pw", texts}});
    }

    TclPop3 client()
    {
        TclPop3 c;
        c.Server = "127.0.0.1";
        c.Port = server_->port();
        c.UserName = "ann";
        c.Password = "pw";
        c.TimeOut = 5000;
        c.OnSendCommand = [this](const std::string& line) { log_.push_back("> " + line); };
        // Logs only the first line of each reply, or an empty line when the reply has none.
        c.OnReceiveResponse = [this](const Lines& lines) { log_.push_back("< " + (lines.empty() ? "" : lines[0])); };
        return c;
    }

    std::size_t logged(const std::string& line) const
    {
        // The position of the first matching entry, or log_.size() when there is none, so a
        // missing line counts as later than any logged one.
        return static_cast<std::size_t>(std::find(log_.begin(), log_.end(), line) - log_.begin());
    }

    test::TempDir dir_;
    std::unique_ptr<test::Dovecot> server_;
    std::vector<std::string> texts_;
    std::vector<std::string> log_;
};

TEST_F(PipelinedDovecot, TakesCommandsAheadAndEveryReplyIsItsMessages)
{
    TclPop3 c = client();
    c.Open();
    ASSERT_TRUE(c.Pipelining()) << "Dovecot lists PIPELINING";
    const int count = c.GetMessageCount();
    ASSERT_EQ(count, kCount);
    c.FetchAhead(count, 1 << 20);
    std::vector<std::string> uids;
    for (int i = 0; i < count; ++i) {
        // GetSize and GetUID take indexes from zero, while POP3 numbers messages from one.
        EXPECT_EQ(c.GetSize(i), static_cast<int>(texts_[static_cast<std::size_t>(i)].size()));
        uids.push_back(c.GetUID(i));
        c.Retrieve(i);
        std::string text;
        // ResponseLines holds the message without the status line or the terminator, so joining
        // them with CRLF rebuilds the text exactly.
        for (const auto& line : c.ResponseLines())
            text += line + "\r\n";
        EXPECT_EQ(text, texts_[static_cast<std::size_t>(i)]) << i;
    }
    // The window's commands went out before the first message's reply came.
    const std::size_t lastOfWindow = logged("> RETR " + std::to_string(TclPop3::kWindow));
    // "+OK <size> octets" is the first RETR's reply, so the last RETR of the window was logged
    // before that reply arrived.
    EXPECT_LT(lastOfWindow, logged("< +OK " + std::to_string(texts_[0].size()) + " octets"));
    // Every message's size came from a single LIST.
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(), [](const std::string& l) { return l.starts_with("> LIST"); }), 1);

    // Deletions ahead too; they are made when the session ends.
    c.DeleteAhead({0, 1, 2});
    c.Delete(0);
    c.Delete(1);
    c.Delete(2);
    // The three deletions take effect at Close; the server then holds 20 - 3 = 17 messages.
    c.Close();
    EXPECT_EQ(server_->MessageCount("ann"), static_cast<std::size_t>(kCount - 3));
    TclPop3 again = client();
    again.Open();
    EXPECT_EQ(again.GetMessageCount(), kCount - 3);
    // A new session's first message is the old fourth one, so exactly messages 1 to 3 were
    // removed.
    EXPECT_EQ(again.GetUID(0), uids[3]);
    again.Close();
}

// A check of more messages than a window stores each once, in order.
TEST_F(PipelinedDovecot, ACheckStoresEveryMessage)
{
    test::TempDir data;
    Recorder recorder;
    Engine e(data.path(), recorder);
    e.StartUp();
    TvxMailAccounts& a = EngineTestAccess::Config(e).accounts;
    a = TvxMailAccounts{};
    a.ResetWorking();
    a.Working.Name = "Home";
    a.Working.Server = "127.0.0.1";
    a.Working.Port = server_->port();
    a.Working.UserName = "ann";
    a.Working.Password = "pw";
    a.AddWorking();
    e.CheckMail();
    EXPECT_FALSE(e.CheckFailed());
    // Twenty messages span more than one window; each is stored once, in the server's order, as
    // "note 1" to "note 20".
    ASSERT_EQ(e.index().size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(e.index()[static_cast<std::size_t>(i)].Subject, "note " + std::to_string(i + 1));
}

}  // namespace
}  // namespace brimwell
