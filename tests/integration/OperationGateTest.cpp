// The operation gate: which long operations may run beside which, and that
// the engine turns away every request the table forbids while the first
// operation waits on its server, leaving that operation to finish.
#include "Servers.h"
#include "check/Engine.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace brimwell {
namespace {

using Step = test::ScriptedServer::Step;
constexpr auto reply = test::ScriptedServer::Reply;

constexpr Operation kAll[] = {Operation::Check, Operation::ServerDelete, Operation::ViewerFetch, Operation::Send,
                              Operation::Learn, Operation::Compact,      Operation::SignIn};

const char* nameOf(Operation op)
{
    static const char* const names[] = {"check", "server delete", "viewer fetch", "send", "learn", "compact",
                                        "sign in"};
    return names[static_cast<int>(op)];
}

TEST(OperationGate, TableIsSymmetricAndTicketsHoldUntilReleased)
{
    for (Operation running : kAll) {
        for (Operation requested : kAll) {
            const std::string pair = std::string(nameOf(running)) + " / " + nameOf(requested);
            EXPECT_EQ(OperationGate::MayOverlap(running, requested), OperationGate::MayOverlap(requested, running))
                << pair;
            OperationGate gate;
            auto first = gate.Enter(running);
            ASSERT_TRUE(first) << pair;
            const bool may = OperationGate::MayOverlap(running, requested);
            EXPECT_EQ(gate.Refusal(requested), may ? "" : OperationGate::RunningText(running)) << pair;
            std::string why;
            auto second = gate.Enter(requested, &why);
            EXPECT_EQ(second.has_value(), may) << pair;
            EXPECT_EQ(why, may ? "" : OperationGate::RunningText(running)) << pair;
            // A ticket moved on still holds; the gate opens once all are gone.
            std::optional<OperationGate::Ticket> moved(std::move(*first));
            first.reset();
            EXPECT_TRUE(gate.Running(running)) << pair;
            moved.reset();
            second.reset();
            EXPECT_TRUE(gate.Idle()) << pair;
            EXPECT_TRUE(gate.Enter(requested)) << pair;
        }
    }
    // Nothing is taken beside a check, a compaction or a sign-in waiting
    // for the browser.
    for (Operation op : kAll) {
        EXPECT_FALSE(OperationGate::MayOverlap(Operation::Check, op)) << nameOf(op);
        EXPECT_FALSE(OperationGate::MayOverlap(Operation::Compact, op)) << nameOf(op);
        EXPECT_FALSE(OperationGate::MayOverlap(Operation::SignIn, op)) << nameOf(op);
    }
}

// Records refusals from any thread, and can hold the operation under way at
// the start of a compaction or between the batches of learning.
class GateRecorder : public QuietObserver {
public:
    std::function<void()> onBusy;  // on the operation's own thread
    std::function<void()> onSignInAddress;

    void SignInAddress(const std::string&, bool) override
    {
        if (onSignInAddress)
            onSignInAddress();
    }

    void OperationRefused(const std::string& reason) override
    {
        std::lock_guard lock(mutex_);
        refusals_.push_back(reason);
    }
    void BusyChanged(bool busy) override
    {
        if (busy && onBusy)
            onBusy();
    }
    std::vector<std::string> TakeRefusals()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(refusals_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> refusals_;
};

// A point an operation reaches and waits at until the test lets it go.
struct Latch {
    std::promise<void> reached, released;
    std::shared_future<void> go = released.get_future().share();
    void Arrive()
    {
        reached.set_value();
        go.wait();
    }
};

class OperationOverlap : public testing::TestWithParam<Operation> {
protected:
    void SetUp() override
    {
        engine_.StartUp();
        Configuration& c = EngineTestAccess::Config(engine_);
        c.accounts.Clear();
        c.accounts.ResetWorking();
        c.accounts.Working.Name = "Home";
        c.accounts.Working.Server = "127.0.0.1";
        c.accounts.Working.UserName = "ann";
        c.accounts.Working.Password = "pw";
        c.accounts.AddWorking();
        c.accounts.Server = "127.0.0.1";
        c.accounts.Address = "ann@example.org";
        junkRow_ = EngineTestAccess::AddRow(engine_, junkRow());
    }

    static MessageRow junkRow()
    {
        MessageRow r;
        r.Account = "Home";
        r.MessageID = "m1";
        r.Subject = "Offer";
        r.StatusCode = kJunkUnread;
        return r;
    }

    // A POP3 session that logs on, then holds its first command after the
    // log-on until the latch is released, answering it with `held`.
    std::unique_ptr<test::ScriptedServer> pop3Holding(const std::string& held)
    {
        Step hold;
        hold.answer = [this, held](const std::string&) {
            latch_.Arrive();
            return held;
        };
        return std::make_unique<test::ScriptedServer>(std::vector<Step>{
            reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), hold, reply("+OK bye\r\n")});
    }

    void usePop3(const test::ScriptedServer& server)
    {
        TvxMailAccounts& a = EngineTestAccess::Config(engine_).accounts;
        a.Working = a.At(0);
        a.Working.Port = server.port();
        a.UpdateAccount(0);
    }

    // The first operation, on a thread of its own, held at its wait; returns
    // that thread once the operation waits there.
    std::thread startHeld(Operation op)
    {
        std::function<void()> run;
        switch (op) {
        case Operation::Check:
            server_ = pop3Holding("+OK 0 0\r\n");  // the STAT
            usePop3(*server_);
            run = [this] { engine_.CheckMail(); };
            break;
        case Operation::ServerDelete:
            server_ = pop3Holding("+OK\r\n.\r\n");  // the UIDL: nothing on the server
            usePop3(*server_);
            run = [this] { engine_.DeleteAllJunkOnServer(); };
            break;
        case Operation::ViewerFetch:
            server_ = pop3Holding("+OK\r\n.\r\n");
            usePop3(*server_);
            run = [this] { engine_.FetchForViewer("Home", "m1"); };
            break;
        case Operation::Send: {
            Step hold;
            hold.answer = [this](const std::string&) {
                latch_.Arrive();
                return std::string("421 closing\r\n");
            };
            server_ = std::make_unique<test::ScriptedServer>(std::vector<Step>{reply("220 ready\r\n"), hold});
            EngineTestAccess::Config(engine_).accounts.Port = server_->port();
            run = [this] { engine_.Send({"ann@example.org", "bob@example.org", "", "s", "b", {}, false, false, {}, {}, {}}); };
            break;
        }
        case Operation::Learn:
            // More than one batch: the progress is reported between batches.
            std::filesystem::create_directories(data_.path() / "folder");
            for (int n = 0; n < 150; ++n)
                test::WriteFile(data_.path() / "folder" / (std::to_string(n) + ".eml"),
                                "From: a@b.org\r\nSubject: x" + std::to_string(n) + "\r\nMessage-ID: <" + std::to_string(n)
                                    + "@b.org>\r\n\r\nhello number " + std::to_string(n) + "\r\n");
            run = [this] {
                FileLearning result;
                engine_.LearnFolders({data_.path() / "folder"}, LearnedAs::Clean, [this](const FileLearning&) {
                    latch_.Arrive();
                    return true;
                }, result);
            };
            break;
        case Operation::Compact:
            recorder_.onBusy = [this] { latch_.Arrive(); };
            run = [this] { engine_.Purge(); };
            break;
        case Operation::SignIn:
            // Held while it waits for the browser (one that never answers),
            // then given up as a Stop gives it up.
            ::setenv("BROWSER", "true", 1);
            recorder_.onSignInAddress = [this] {
                latch_.Arrive();
                engine_.RequestStop();
            };
            run = [this] { engine_.SignIn(signInSettings(), "ann@example.org"); };
            break;
        }
        std::thread thread(run);
        if (latch_.reached.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            latch_.released.set_value();
            thread.join();
            ADD_FAILURE() << nameOf(op) << " never reached its wait";
            return {};
        }
        return thread;
    }

    // The second request, from the test's thread; whether it was done.
    bool request(Operation op)
    {
        switch (op) {
        case Operation::Check:
            engine_.CheckMail();
            return recorder_.TakeRefusals().empty();
        case Operation::ServerDelete:
            engine_.DeleteSelectedOnServer({junkRow_});
            return recorder_.TakeRefusals().empty();
        case Operation::ViewerFetch:
            engine_.FetchForViewer("Home", "m1");
            return recorder_.TakeRefusals().empty();
        case Operation::Send:
            return engine_.Send({"ann@example.org", "bob@example.org", "", "s", "b", {}, false, false, {}, {}, {}})
                   != SendResult::Refused;
        case Operation::Learn: {
            FileLearning result;
            return engine_.LearnFolders({data_.path()}, LearnedAs::Clean, [](const FileLearning&) { return true; },
                                        result);
        }
        case Operation::Compact:
            return engine_.Purge() || recorder_.TakeRefusals().empty();
        case Operation::SignIn:
            return engine_.SignIn(signInSettings(), "ann@example.org").failure != "Another operation is running.";
        }
        return false;
    }

    static OAuthSettings signInSettings()
    {
        OAuthSettings o;
        o.Provider = "custom";
        o.AuthUrl = "http://127.0.0.1:9/authorize";
        o.TokenUrl = "http://127.0.0.1:9/token";
        o.ClientId = "test";
        return o;
    }

    test::TempDir data_;
    GateRecorder recorder_;
    Engine engine_{data_.path(), recorder_};
    std::uint64_t junkRow_ = 0;
    // Before the server: a server thread still held at the latch is joined
    // (the server goes first) before the latch goes.
    Latch latch_;
    std::unique_ptr<test::ScriptedServer> server_;
};

TEST_P(OperationOverlap, RequestsTheTableForbidsAreRefusedWithTheRunningOnesName)
{
    const Operation running = GetParam();
    std::thread first = startHeld(running);
    ASSERT_TRUE(first.joinable());
    for (Operation requested : kAll) {
        if (OperationGate::MayOverlap(running, requested)) {
            EXPECT_EQ(engine_.Gate().Refusal(requested), "") << nameOf(requested);
            continue;
        }
        const auto before = recorder_.TakeRefusals();
        EXPECT_FALSE(request(requested)) << nameOf(requested) << " started beside " << nameOf(running);
        EXPECT_EQ(engine_.Gate().Refusal(requested), OperationGate::RunningText(running)) << nameOf(requested);
    }
    recorder_.onBusy = nullptr;
    latch_.released.set_value();
    first.join();
    EXPECT_TRUE(engine_.Gate().Idle()) << "the first operation ended and left the gate";
    recorder_.TakeRefusals();
    // The refusals stopped nothing later: a check runs once the first ended.
    test::ScriptedServer again({reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"), reply("+OK 0 0\r\n"),
                                reply("+OK bye\r\n")});
    usePop3(again);
    engine_.CheckMail();
    EXPECT_TRUE(recorder_.TakeRefusals().empty());
    EXPECT_FALSE(engine_.CheckFailed());
}

// A stop belongs to the operation it was asked of: a Stop pressed when
// nothing ran, or a close refused, must not make the next deletion fail.
TEST_F(OperationOverlap, StopAskedEarlierDoesNotStopTheNextDeletion)
{
    test::ScriptedServer server({reply("+OK ready\r\n"), reply("+OK\r\n"), reply("+OK\r\n"),
                                 reply("+OK\r\n1 m1\r\n.\r\n"), reply("+OK 1 m1\r\n"), reply("+OK deleted\r\n"),
                                 reply("+OK bye\r\n")});
    usePop3(server);
    engine_.RequestStop();
    engine_.RequestClose();
    engine_.DeleteAllJunkOnServer();
    EXPECT_FALSE(engine_.DeleteFailed());
    EXPECT_EQ(engine_.Row(junkRow_), nullptr) << "the row's message was deleted";
    const auto sent = server.Received();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "DELE 1"), sent.end());
}

// Stop ends a check that waits on a silent server at once, not at the
// time-out, and the check does not count as failed.
TEST_F(OperationOverlap, StopEndsACheckWaitingOnItsServer)
{
    server_ = pop3Holding("+OK 0 0\r\n");
    usePop3(*server_);
    std::thread check([this] { engine_.CheckMail(); });
    ASSERT_EQ(latch_.reached.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto asked = std::chrono::steady_clock::now();
    engine_.RequestStop();
    check.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10)) << "ended by the stop";
    latch_.released.set_value();
    server_.reset();  // its thread answers the closed connection and ends
    EXPECT_FALSE(engine_.CheckFailed());
    EXPECT_TRUE(engine_.Gate().Idle());
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OperationOverlap, testing::ValuesIn(kAll),
                         [](const testing::TestParamInfo<Operation>& info) {
                             std::string name = nameOf(info.param);
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

}  // namespace
}  // namespace brimwell
