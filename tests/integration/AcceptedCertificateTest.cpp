// A certificate the user accepted is remembered for its account and server:
// against Dovecot's TLS port, whose certificate is signed by a test
// authority the system does not know, so it never verifies on its own.
#include "Servers.h"
#include "check/AcceptedCertificates.h"
#include "check/Engine.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Answers every certificate question with the answer field and records the question text. Account
// failures are recorded as "account: reason".
class Asker : public QuietObserver {
public:
    bool answer = true;
    std::vector<std::string> questions;
    std::vector<std::string> failures;
    bool ConfirmServer(const ServerCertificate&, const std::string&, const std::string& question) override
    {
        questions.push_back(question);
        return answer;
    }
    void AccountFailed(const std::string& a, const std::string& r) override { failures.push_back(a + ": " + r); }
};

// Each test gets a fresh Dovecot on its own folder, with one POP3 user ann holding one message.
// data_ is the engine's data folder, shared by engines started within one test, so a restart sees
// what was remembered.
class AcceptedCertificate : public testing::Test {
protected:
    void SetUp() override { server_ = std::make_unique<test::Dovecot>(serverDir_.path(), users()); }

    static std::vector<test::Pop3User> users()
    {
        return {{"ann", "pw", {"From: Bob <bob@example.net>\r\nSubject: Hello\r\n\r\nHi.\r\n"}}};
    }

    // An engine on the data folder with accounts on the TLS port, as at a
    // start of the program.
    std::unique_ptr<Engine> start(Asker& asker, const std::vector<std::string>& names = {"Home"})
    {
        // StartUp runs before the accounts are replaced, so whatever accounts it loaded are
        // overwritten by the TLS accounts built here.
        auto engine = std::make_unique<Engine>(data_.path(), asker);
        engine->StartUp();
        TvxMailAccounts& a = EngineTestAccess::Config(*engine).accounts;
        a = TvxMailAccounts{};
        for (const auto& name : names) {
            // Each account is built in the Working buffer and then added. All accounts share
            // server, port and login, and differ only in name.
            a.ResetWorking();
            a.Working.Name = name;
            a.Working.Server = "127.0.0.1";
            a.Working.Port = server_->tlsPort();
            a.Working.UseTLS = true;
            a.Working.UserName = "ann";
            a.Working.Password = "pw";
            a.AddWorking();
        }
        return engine;
    }

    // This is the key under which the Home account's certificate is stored: protocol, account
    // name, host and port.
    TrustedServer home() const { return {"pop3", "Home", "127.0.0.1", server_->tlsPort()}; }

    test::TempDir serverDir_, data_;
    std::unique_ptr<test::Dovecot> server_;
};

TEST_F(AcceptedCertificate, AskedOnceForAnAccountAndServerAlsoAfterARestart)
{
    Asker asker;
    {
        auto engine = start(asker);
        // The first check meets an unknown certificate, so there is one question. Answering yes
        // lets the one message arrive.
        engine->CheckMail();
        ASSERT_EQ(asker.questions.size(), 1u);
        EXPECT_EQ(engine->rows().size(), 1u);
        engine->CheckMail();
        EXPECT_EQ(asker.questions.size(), 1u) << "the next check of the run";
    }
    // A new engine on the same data folder stands for a restart. Home must not be asked about
    // again, but Work must.
    auto again = start(asker, {"Home", "Work"});
    again->CheckMail();
    EXPECT_TRUE(asker.failures.empty()) << asker.failures[0];
    EXPECT_EQ(again->rows().size(), 2u);
    EXPECT_EQ(asker.questions.size(), 2u) << "asked once more, for the other account only";
    EXPECT_TRUE(AcceptedCertificates(data_.path()).Find({"pop3", "Work", "127.0.0.1", server_->tlsPort()}));
}

TEST_F(AcceptedCertificate, AnotherCertificateIsAskedAboutAndSaidToHaveChanged)
{
    // Remembering this fingerprint for Home makes the server's real certificate one that differs
    // from what was accepted.
    const std::string before = "AB:CD:EF";
    AcceptedCertificates(data_.path()).Remember(home(), before);
    Asker asker;
    asker.answer = false;
    auto engine = start(asker);
    engine->CheckMail();
    ASSERT_EQ(asker.questions.size(), 1u);
    // rfind at position 0 tests a prefix: the question must start with kCertificateChanged, a
    // CRLF, and then text naming the host.
    EXPECT_EQ(asker.questions[0].rfind(std::string(kCertificateChanged) + "\r\nThe certificate of 127.0.0.1", 0), 0u)
        << asker.questions[0];
    EXPECT_TRUE(engine->CheckFailed());
    EXPECT_EQ(AcceptedCertificates(data_.path()).Find(home()), before) << "No keeps what was accepted before";
    engine->CheckMail();
    EXPECT_EQ(asker.questions.size(), 2u) << "a refused certificate is asked about again";
    asker.answer = true;
    // Saying yes this time replaces the remembered fingerprint.
    engine->CheckMail();
    EXPECT_FALSE(engine->CheckFailed());
    EXPECT_NE(AcceptedCertificates(data_.path()).Find(home()), before);
}

// The file holds names as typed: blanks, tabs and percent signs come back.
TEST(AcceptedCertificates, OddNamesRoundTripAndDoNotMix)
{
    test::TempDir data;
    const AcceptedCertificates store(data.path());
    // One name holds a tab, a percent sign and a CRLF, with a host in mixed case. The other server
    // differs in name and in the case of its host.
    const TrustedServer odd{"pop3", "Mail\t100%\r\nhome", "Pop.Example.ORG", 995};
    const TrustedServer other{"pop3", "Mail", "pop.example.org", 995};
    EXPECT_FALSE(store.Find(odd));
    store.Remember(odd, "11:22");
    store.Remember(other, "33:44");
    EXPECT_EQ(store.Find(odd), "11:22");
    EXPECT_EQ(store.Find({"pop3", "Mail\t100%\r\nhome", "pop.example.org", 995}), "11:22") << "host names ignore case";
    // Protocol and port are part of the key, so changing either finds nothing.
    EXPECT_FALSE(store.Find({"smtp", "Mail\t100%\r\nhome", "pop.example.org", 995}));
    EXPECT_FALSE(store.Find({"pop3", "Mail\t100%\r\nhome", "pop.example.org", 110}));
    // Remembering again under the same key replaces that entry and leaves the other server's entry
    // untouched.
    store.Remember(odd, "55:66");
    EXPECT_EQ(store.Find(odd), "55:66");
    EXPECT_EQ(store.Find(other), "33:44");
}

}  // namespace
}  // namespace brimwell
