// Signing in with OAuth 2.0 end to end: a provider of the test's own
// (token_server.py), Dovecot checking each access token against it, the SMTP
// test server doing the same for XOAUTH2, and a "browser" (browser.py) that
// follows the provider's redirect back to the program.
#include "Servers.h"
#include "check/Engine.h"
#include "mail/Sasl.h"
#include "settings/SettingsFile.h"
#include "settings/SignInFile.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sys/resource.h>
#include <thread>

namespace brimwell {
namespace {

const std::string kUser = "ann@example.org";
const std::string kPassword = "s3cret";  // Dovecot's password for the user, which must never be sent

std::string message(int n)
{
    return "From: Friend <friend" + std::to_string(n) + "@example.net>\r\nTo: " + kUser
           + "\r\nSubject: Hello " + std::to_string(n) + "\r\n\r\nSee you.\r\n";
}

std::string browserCommand()
{
    return "/usr/bin/python3 " + std::string(BRIMWELL_INTEGRATION_DIR) + "/browser.py";
}

// Everything the engine reports, for the checks below.
class Recorder : public EngineObserver {
public:
    std::vector<std::string> texts;  // every text the user could see
    std::vector<std::string> failures, signInRequired, asked;
    std::vector<std::string> addresses;

    void StatusText(const std::string& t) override { texts.push_back(t); }
    void ShowError(const std::string& text, const std::string& caption, const std::string& detail) override
    {
        texts.push_back(text + " " + caption + " " + detail);
        failures.push_back(text + " (" + detail + ")");
    }
    void AccountFailed(const std::string& a, const std::string& r) override
    {
        texts.push_back(a + ": " + r);
        failures.push_back(a + ": " + r);
    }
    void SignInRequired(const std::string& what, const std::string& words) override
    {
        texts.push_back(what + ": " + words);
        signInRequired.push_back(what + ": " + words);
    }
    void SignInAddress(const std::string& url, bool) override { addresses.push_back(url); }
    std::optional<std::string> AskPassword(const std::string& what) override
    {
        asked.push_back(what);
        return kPassword;  // a program that asked would get the password that works
    }
    bool ConfirmServer(const ServerCertificate&, const std::string&, const std::string&) override { return false; }
};

// A peer that cannot start (a package missing) skips the test and says why.
#define START_PEERS(...)                                          \
    do {                                                          \
        if (!start(__VA_ARGS__))                                  \
            GTEST_SKIP() << "a peer did not start: " << skipReason_; \
    } while (0)

// The provider, Dovecot taking its tokens (and the user's password, which
// the tests make sure is never used), and the SMTP server taking them too.
class OAuthPeers : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("BROWSER", browserCommand().c_str(), 1);
    }
    void TearDown() override
    {
        stop();
        ::unsetenv("BROWSER");
    }

    // Starts the peers; false, with the reason kept, when one cannot start
    // (the test then skips, saying so).
    bool start(const std::vector<std::string>& providerOptions = {},
               const std::string& mechanisms = "plain login xoauth2 oauthbearer")
    {
        try {
            startPeers(providerOptions, mechanisms);
            return true;
        } catch (const std::exception& e) {
            skipReason_ = e.what();
            return false;
        }
    }
    void startPeers(const std::vector<std::string>& providerOptions, const std::string& mechanisms)
    {
        stop();
        // Each start in a folder of its own, kept with BRIMWELL_KEEP_TEST_DIRS.
        const auto peers = dir_.path() / ("peers" + std::to_string(++starts_));
        std::filesystem::create_directories(peers / "dovecot");
        // Dovecot's own users pass through on their way to the mail.
        for (const auto& d : {dir_.path(), peers})
            std::filesystem::permissions(d, std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
        provider_ = std::make_unique<test::TokenServer>(peers, providerOptions);
        pop3_ = std::make_unique<test::Dovecot>(peers / "dovecot",
                                                std::vector<test::Pop3User>{{kUser, kPassword, {message(1), message(2)}}},
                                                mechanisms, provider_->Url("/introspect"));
        smtp_ = std::make_unique<test::SmtpServer>(peers,
                                                   std::vector<std::string>{"--oauth-introspect", provider_->Url("/introspect")});
    }
    void stop()
    {
        smtp_.reset();
        pop3_.reset();
        provider_.reset();
    }

    OAuthSettings provider() const
    {
        OAuthSettings o;
        o.Provider = "custom";
        o.AuthUrl = provider_->Url("/authorize");
        o.TokenUrl = provider_->Url("/token");
        o.ClientId = "brimwell-test";
        o.Scope = "mail";
        return o;
    }

    // An engine on a fresh data folder whose one account signs in with the
    // provider (plain POP3 on loopback, as a TLS-less account may) and
    // still has the password stored from before; so do the SMTP settings.
    std::unique_ptr<Engine> engine(Recorder& r)
    {
        std::filesystem::remove(data_.path() / kSettingsFileName);
        std::filesystem::remove(data_.path() / kSignInFileName);
        auto e = std::make_unique<Engine>(data_.path(), r);
        e->UseSecretStore(nullptr);
        EXPECT_TRUE(e->StartUp());
        Configuration& c = EngineTestAccess::Config(*e);
        TvxMailAccount a;
        a.Name = "Work";
        a.Server = "127.0.0.1";
        a.Port = pop3_->port();
        a.UserName = kUser;
        a.Password = kPassword;
        a.SignIn = SignInKind::OAuth2;
        a.OAuth = provider();
        c.accounts.Working = a;
        c.accounts.AddWorking();
        c.accounts.Server = "127.0.0.1";
        c.accounts.Port = smtp_->port();
        c.accounts.Address = kUser;
        c.accounts.Username = kUser;
        c.accounts.Password = kPassword;
        c.accounts.SignIn = SignInKind::OAuth2;
        c.accounts.OAuth = a.OAuth;
        return e;
    }

    // Signs in as the configuration dialog does, and gives the account and
    // the SMTP settings the grant.
    std::string signIn(Engine& e)
    {
        const SignInResult r = e.SignIn(provider(), kUser);
        EXPECT_TRUE(r.signedIn) << r.failure;
        Configuration& c = EngineTestAccess::Config(e);
        c.accounts.SelectAccount(0);
        c.accounts.Working.OAuth.RefreshToken = r.refreshToken;
        c.accounts.UpdateAccount(0);
        c.accounts.OAuth.RefreshToken = r.refreshToken;
        return r.refreshToken;
    }

    // No token, code or password in anything the user was shown.
    static void expectNoSecrets(const Recorder& r, const std::string& refreshToken)
    {
        const std::regex accessToken("at-[A-Za-z0-9_-]{20}");
        for (const auto& t : r.texts) {
            EXPECT_EQ(t.find(refreshToken), std::string::npos) << t;
            EXPECT_EQ(t.find(kPassword), std::string::npos) << t;
            EXPECT_FALSE(std::regex_search(t, accessToken)) << t;
        }
    }

    test::TempDir dir_, data_;
    int starts_ = 0;
    std::string skipReason_;
    std::unique_ptr<test::TokenServer> provider_;
    std::unique_ptr<test::Dovecot> pop3_;
    std::unique_ptr<test::SmtpServer> smtp_;
};

TEST_F(OAuthPeers, AnAccountSignedInWithTheProviderChecksAndSends)
{
    START_PEERS();
    Recorder r;
    auto e = engine(r);
    const std::string token = signIn(*e);
    ASSERT_FALSE(r.addresses.empty());
    EXPECT_NE(r.addresses[0].find("code_challenge_method=S256"), std::string::npos);
    EXPECT_NE(r.addresses[0].find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);

    e->CheckMail();
    EXPECT_EQ(e->rows().size(), 2u) << (r.failures.empty() ? "" : r.failures[0]);
    OutgoingMessage m;
    m.From = kUser;
    m.To = "bob@example.net";
    m.Subject = "Signed in";
    m.Body = "Sent with a token.";
    EXPECT_EQ(e->Send(m), SendResult::Sent) << (r.failures.empty() ? "" : r.failures[0]);
    ASSERT_EQ(smtp_->Messages().size(), 1u);
    EXPECT_NE(test::ReadFile(smtp_->outdir() / "1.json").find("\"token_user\": \"" + kUser + "\""), std::string::npos);
    EXPECT_TRUE(r.asked.empty()) << "asked for " << r.asked[0];
    EXPECT_TRUE(r.failures.empty()) << r.failures[0];
    // The sign-in's access token served both: no refresh was needed.
    EXPECT_EQ(provider_->Count("refresh_token"), 0);
    expectNoSecrets(r, token);
}

// Dovecot offering one mechanism at a time: the client takes what is offered.
TEST_F(OAuthPeers, EachMechanismTheServerOffersIsUsed)
{
    for (const std::string mechanism : {"xoauth2", "oauthbearer"}) {
        SCOPED_TRACE(mechanism);
        START_PEERS({}, "plain " + mechanism);
        Recorder r;
        auto e = engine(r);
        signIn(*e);
        e->CheckMail();
        EXPECT_EQ(e->rows().size(), 2u) << (r.failures.empty() ? "" : r.failures[0]);
    }
}

// An access token that has ended is replaced with one got with the refresh
// token, without a question: one the program knows has run out, and one the
// server ended early (the server says so when it is used).
TEST_F(OAuthPeers, AnEndedAccessTokenIsRefreshedWithoutAQuestion)
{
    struct Row {
        const char* name;
        std::vector<std::string> providerOptions;
        bool endedByServer;
    };
    for (const Row& row : {Row{"it ran out (30 s tokens)", {"--expires-in", "30"}, false},
                           Row{"the server ended it", {}, true},
                           Row{"the provider replaces the refresh token", {"--rotate"}, true}}) {
        SCOPED_TRACE(row.name);
        START_PEERS(row.providerOptions);
        Recorder r;
        auto e = engine(r);
        const std::string token = signIn(*e);
        if (row.endedByServer)
            provider_->ExpireAccessTokens();
        e->CheckMail();
        EXPECT_EQ(e->rows().size(), 2u) << (r.failures.empty() ? "" : r.failures[0]);
        EXPECT_EQ(provider_->Count("refresh_token"), 1);
        EXPECT_TRUE(r.asked.empty());
        EXPECT_TRUE(r.failures.empty()) << r.failures[0];
        expectNoSecrets(r, token);
        if (row.providerOptions == std::vector<std::string>{"--rotate"}) {
            // The new refresh token is kept at once; the old one is no longer good.
            const auto kept = e->config().accounts.At(0).OAuth.RefreshToken;
            EXPECT_NE(kept, token);
            Configuration stored;
            ReadSettingsFile(data_.path() / kSettingsFileName, stored);
            ReadSignInFile(data_.path(), stored);
            ASSERT_EQ(stored.accounts.Count(), 1);
            EXPECT_EQ(stored.accounts.At(0).OAuth.RefreshToken, kept);
        }
    }
}

// A grant the user revoked (or the provider let expire): the account asks to
// sign in again with the provider's words, and never logs on with the
// password it still has, though the server would take it.
TEST_F(OAuthPeers, ARevokedGrantAsksToSignInAgainAndSendsNoPassword)
{
    START_PEERS();
    Recorder r;
    auto e = engine(r);
    const std::string token = signIn(*e);
    e->CheckMail();
    ASSERT_EQ(e->rows().size(), 2u);
    provider_->RevokeAll();  // the access token in hand ends with the grant

    e->CheckMail();
    EXPECT_TRUE(e->rows().empty()) << "logged on without the grant";
    ASSERT_EQ(r.signInRequired.size(), 1u);
    EXPECT_NE(r.signInRequired[0].find("Work: "), std::string::npos);
    EXPECT_NE(r.signInRequired[0].find("Token has been expired or revoked."), std::string::npos);
    ASSERT_FALSE(r.failures.empty());
    EXPECT_NE(r.failures.back().find("Sign in again"), std::string::npos);

    OutgoingMessage m;
    m.From = kUser;
    m.To = "bob@example.net";
    m.Body = "x";
    EXPECT_EQ(e->Send(m), SendResult::OpenFailed);
    EXPECT_TRUE(smtp_->Messages().empty());
    EXPECT_EQ(r.signInRequired.back(), "SMTP Account.: 127.0.0.1 refused the sign-in: Token has been expired or revoked.");
    EXPECT_TRUE(r.asked.empty());
    expectNoSecrets(r, token);
}

// A server that offers no OAuth 2.0 mechanism gets neither the token nor the password.
TEST_F(OAuthPeers, AServerWithoutOAuthMechanismsIsRefusedWithoutAPassword)
{
    START_PEERS({}, "plain login");
    Recorder r;
    auto e = engine(r);
    signIn(*e);
    e->CheckMail();
    EXPECT_TRUE(e->rows().empty());
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].find(kNoOAuthMechanism), std::string::npos) << r.failures[0];
    EXPECT_TRUE(r.asked.empty());
}

TEST_F(OAuthPeers, ARefusedConsentSaysTheProvidersWords)
{
    START_PEERS({"--refuse-consent"});
    Recorder r;
    auto e = engine(r);
    const SignInResult result = e->SignIn(provider(), kUser);
    EXPECT_FALSE(result.signedIn);
    EXPECT_TRUE(result.refreshToken.empty());
    EXPECT_EQ(result.failure, "127.0.0.1 refused the sign-in: The user did not allow Brimwell to read mail.");
}

// --- the command-line tool ----------------------------------------------

std::vector<std::string> cliEnvironment(const test::TempDir& dir)
{
    return {"BROWSER=" + browserCommand(), "BROWSER_LOG=" + (dir.path() / "browser.log").string(),
            "BRIMWELL_KEYRING=off"};
}

std::vector<std::string> providerOptions(const test::TokenServer& p)
{
    return {"--oauth2", "custom", "--auth-url", p.Url("/authorize"), "--token-url", p.Url("/token"),
            "--client-id", "brimwell-test", "--scope", "mail"};
}

// The core-file limit the tool leaves to the programs it starts: raised
// here first, so a tool that did not lower it would pass it on.
class RaisedCoreLimit {
public:
    RaisedCoreLimit()
    {
        ::getrlimit(RLIMIT_CORE, &saved_);
        rlimit raised = saved_;
        raised.rlim_cur = raised.rlim_max;
        ::setrlimit(RLIMIT_CORE, &raised);
    }
    ~RaisedCoreLimit() { ::setrlimit(RLIMIT_CORE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(OAuthPeers, TheToolAddsAnAccountThatSignsInAndChecksAndSendsWithIt)
{
    START_PEERS();
    const RaisedCoreLimit raised;
    auto args = std::vector<std::string>{"account", "add", "Work", "--server", "127.0.0.1", "--port",
                                         std::to_string(pop3_->port()), "--user", kUser, "--no-tls"};
    for (const auto& o : providerOptions(*provider_))
        args.push_back(o);
    const auto added = test::RunCli(data_, args, "", cliEnvironment(dir_));
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.err.find("Signed in with 127.0.0.1."), std::string::npos) << added.err;
    const std::string browserLog = test::ReadFile(dir_.path() / "browser.log");
    EXPECT_NE(browserLog.find("You are signed in."), std::string::npos) << browserLog;
    EXPECT_NE(browserLog.find("core-limit 0\n"), std::string::npos) << "the tool allowed core dumps: " << browserLog;

    auto smtpArgs = std::vector<std::string>{"smtp", "--server", "127.0.0.1", "--port", std::to_string(smtp_->port()),
                                             "--user", kUser, "--address", kUser};
    for (const auto& o : providerOptions(*provider_))
        smtpArgs.push_back(o);
    const auto smtp = test::RunCli(data_, smtpArgs, "", cliEnvironment(dir_));
    ASSERT_EQ(smtp.exitCode, 0) << smtp.err;
    EXPECT_NE(smtp.out.find("SignIn: custom"), std::string::npos) << smtp.out;

    const auto list = test::RunCli(data_, {"account", "list"}, "", cliEnvironment(dir_));
    EXPECT_NE(list.out.find("sign-in: custom  kept: file"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("kept in brimwell.dat (no keyring: BRIMWELL_KEYRING is off)"), std::string::npos)
        << list.out;

    const auto check = test::RunCli(data_, {"check"}, "", cliEnvironment(dir_));
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find("Hello 2"), std::string::npos) << check.out;
    const auto sent = test::RunCli(data_, {"send", "--to", "bob@example.net", "--subject", "From the tool"},
                                   "Body.\n", cliEnvironment(dir_));
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(smtp_->Messages().size(), 1u);

    // The grant is kept (scrambled) beside brimwell.dat, never shown.
    Configuration stored;
    ReadSettingsFile(data_.path() / kSettingsFileName, stored);
    ReadSignInFile(data_.path(), stored);
    const std::string token = stored.accounts.At(0).OAuth.RefreshToken;
    ASSERT_EQ(token.rfind("rt-", 0), 0u) << token;
    EXPECT_TRUE(stored.accounts.At(0).Password.empty());
    for (const auto* run : {&added, &smtp, &list, &check, &sent})
        for (const auto* text : {&run->out, &run->err})
            EXPECT_EQ(text->find(token), std::string::npos) << *text;
    EXPECT_EQ(test::ReadFile(data_.path() / "signin.conf").find(token), std::string::npos);
}

// No browser can be started: the tool prints the address and still takes
// the answer when the user opens it elsewhere.
TEST_F(OAuthPeers, WithoutABrowserTheToolPrintsTheAddressAndWaits)
{
    START_PEERS();
    auto args = std::vector<std::string>{"account", "add", "Work", "--server", "127.0.0.1", "--user", kUser};
    for (const auto& o : providerOptions(*provider_))
        args.push_back(o);
    test::CliResult added;
    std::thread tool([&] { added = test::RunCli(data_, args, "", {"BROWSER=", "PATH=/nonexistent", "BRIMWELL_KEYRING=off"}); });
    const auto errFile = data_.path().parent_path() / (data_.path().filename().string() + ".err");
    std::string url;
    for (int i = 0; i < 400 && url.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::string err = std::filesystem::exists(errFile) ? test::ReadFile(errFile) : "";
        const auto at = err.find("open this address:\n  ");
        const auto end = at == std::string::npos ? at : err.find('\n', at + 21);
        if (end != std::string::npos)
            url = err.substr(at + 21, end - at - 21);
    }
    if (!url.empty()) {
        EXPECT_EQ(std::system((browserCommand() + " " + test::ShellQuote(url)).c_str()), 0);
    } else {
        ADD_FAILURE() << "no address printed";
    }
    tool.join();
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.err.find("No browser could be started."), std::string::npos) << added.err;
}

}  // namespace
}  // namespace brimwell
