// How the update's downloads reach their server: log-ins a web server (401)
// or a proxy (407) asks for, and the proxy settings, against Python web
// servers and a forwarding proxy on loopback (update_http.py).
#include "Servers.h"

#include "common/FileIo.h"
#include "support/TempDir.h"
#include "update/Download.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// One script serves both roles: its first argument picks "site" (a folder to serve) or "proxy",
// and a user and password appended after the other arguments turn on the log-in that role asks
// for.
const std::string kScript = BRIMWELL_INTEGRATION_DIR "/update_http.py";

// Answers log-in questions from a list and records them.
class LoginHooks : public DownloadHooks {
public:
    bool Block(std::int64_t, std::int64_t) override { return true; }
    // Each question is recorded as "proxy <host>" or "server <host>" before the answer is
    // returned, so tests can check both how many questions were asked and which side asked; an
    // empty answer stands for a cancelled question.
    std::optional<Credentials> AskLogin(bool proxy, const std::string& host) override
    {
        asked.push_back((proxy ? "proxy " : "server ") + host);
        return answer;
    }

    // The same reply is given to every question; tests reset the whole object with `hooks = {}`
    // between cases so the record of questions starts empty.
    std::optional<Credentials> answer;
    std::vector<std::string> asked;
};

// One environment variable set for a test's length; libcurl reads them at
// each transfer.
class ScopedEnv {
public:
    // The previous value is read before anything is changed; a null value removes the variable, so
    // ALL_PROXY set to null here means libcurl cannot pick up a proxy from it.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back the value seen at construction, or removes the variable if it was unset then, so a
    // test leaves the environment as it found it.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    // Empty means the variable was absent at construction, which is different from a variable set
    // to the empty string.
    std::optional<std::string> old_;
};

class UpdateAccess : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder; the information file written here holds the exact
    // text that Fetched() compares against.
    UpdateAccess()
    {
        fs::create_directories(site);
        std::ofstream(site / "update_01.inf") << "the offered version";
    }

    // The web site, with a log-in when `user` is given.
    void ServeSite(const std::string& user = "", const std::string& password = "")
    {
        // The port is taken first and the test waits until something listens on it, so the first
        // Fetch does not race the server's start-up.
        sitePort = test::FreePort();
        std::vector<std::string> argv = {"/usr/bin/python3", kScript, "site", std::to_string(sitePort), site.string()};
        // With no user the site answers without a log-in; with one, it answers 401 until that user
        // and password are sent.
        if (!user.empty())
            argv.insert(argv.end(), {user, password});
        siteServer = std::make_unique<test::ChildProcess>(argv, dir / "site.log");
        ASSERT_TRUE(test::WaitForPort(sitePort));
    }
    void ServeProxy(const std::string& user = "", const std::string& password = "")
    {
        proxyPort = test::FreePort();
        std::vector<std::string> argv = {"/usr/bin/python3", kScript, "proxy", std::to_string(proxyPort)};
        if (!user.empty())
            argv.insert(argv.end(), {user, password});
        // The proxy writes its requests to proxy.log, one per line, as "proxy GET <url>
        // auth=good|bad" or "proxy CONNECT <host:port> ...", which is what ProxyLog() is searched
        // for.
        proxyServer = std::make_unique<test::ChildProcess>(argv, dir / "proxy.log");
        ASSERT_TRUE(test::WaitForPort(proxyPort));
    }

    // The address of the information file; "localhost" is not in the
    // default bypass list ("127.0.0.1,"), so a proxy set up carries it.
    std::string Url(const std::string& host = "localhost") const
    {
        return "http://" + host + ":" + std::to_string(sitePort) + "/update_01.inf";
    }
    DownloadSettings ThroughProxy() const
    {
        // Only the server and port are set: no proxy credentials and the default bypass list, so
        // any question about a proxy log-in goes to the hooks.
        DownloadSettings s;
        s.Access = AccessType::atUseProxy;
        s.ProxyServer = "127.0.0.1";
        s.ProxyPort = proxyPort;
        return s;
    }
    DownloadResult Fetch(const std::string& url, const DownloadSettings& s)
    {
        // Every fetch writes to the same `local` path and answers its questions through the
        // fixture's shared hooks.
        return Download(url, local, 0, s, hooks);
    }
    std::string ProxyLog() const
    {
        std::error_code ec;
        // The error_code overload of exists does not throw; an empty string means the proxy was
        // never started or logged nothing, which the bypass and direct tests rely on.
        return fs::exists(dir / "proxy.log", ec) ? ReadFileBytes(dir / "proxy.log") : std::string();
    }
    bool Fetched() const
    {
        std::error_code ec;
        // True only for the exact published text, so a refusal page saved at `local` counts as not
        // fetched.
        return fs::exists(local, ec) && ReadFileBytes(local) == "the offered version";
    }

    test::TempDir dir;
    fs::path site = dir / "site", local = dir / "got" / "update_01.inf";
    int sitePort = 0, proxyPort = 0;
    std::unique_ptr<test::ChildProcess> siteServer, proxyServer;
    LoginHooks hooks;
};

TEST_F(UpdateAccess, ServerLogInIsAskedForOnceWhenNoneIsConfigured)
{
    ServeSite("maker", "s3cret");
    const Credentials right{"maker", "s3cret"}, wrong{"maker", "guess"};
    const struct {
        const char* name;
        std::optional<Credentials> configured, answer;
        DownloadStatus status;
        std::size_t questions;
    } cases[] = {
        {"configured", right, std::nullopt, DownloadStatus::Ok, 0},
        {"configured but wrong: not asked", wrong, right, DownloadStatus::Unauthorized, 0},
        {"asked and answered", std::nullopt, right, DownloadStatus::Ok, 1},
        {"asked, wrong twice in a row", std::nullopt, wrong, DownloadStatus::Unauthorized, 1},
        {"asked and cancelled", std::nullopt, std::nullopt, DownloadStatus::Unauthorized, 1},
    };
    // A configured log-in is used and never replaced by a question, even when it is wrong. Without
    // one, the server's first 401 asks once; a wrong or cancelled answer then ends in a second 401
    // without a second question.
    for (const auto& k : cases) {
        // Clears the questions recorded for the previous case and sets this case's answer.
        hooks = {};
        hooks.answer = k.answer;
        DownloadSettings s;
        if (k.configured) {
            s.Login = true;
            s.UserName = k.configured->UserName;
            s.Password = k.configured->Password;
        }
        const DownloadResult r = Fetch(Url("127.0.0.1"), s);
        EXPECT_EQ(r.Status, k.status) << k.name << ": " << r.Error;
        EXPECT_EQ(hooks.asked.size(), k.questions) << k.name;
        if (k.questions) {
            EXPECT_EQ(hooks.asked[0], "server 127.0.0.1") << k.name;
        }
        // Failure must leave nothing at `local`: the page sent with a 401 is not kept as the
        // download.
        EXPECT_EQ(Fetched(), k.status == DownloadStatus::Ok) << k.name << ": no refusal page is kept";
        if (!r.ok()) {
            EXPECT_EQ(r.Code, 401) << k.name;
        }
    }
}

TEST_F(UpdateAccess, ProxyCarriesTheRequestWithItsLogIn)
{
    ServeSite();
    ServeProxy("relay", "pw");
    const struct {
        const char* name;
        std::string configuredUser, configuredPassword;
        std::optional<Credentials> answer;
        DownloadStatus status;
        std::size_t questions;
    } cases[] = {
        {"configured", "relay", "pw", std::nullopt, DownloadStatus::Ok, 0},
        {"configured but wrong: not asked", "relay", "nope", Credentials{"relay", "pw"},
         DownloadStatus::ProxyUnauthorized, 0},
        {"asked and answered", "", "", Credentials{"relay", "pw"}, DownloadStatus::Ok, 1},
        {"asked, wrong twice in a row", "", "", Credentials{"relay", "nope"}, DownloadStatus::ProxyUnauthorized, 1},
    };
    // The same rules as for the server log-in, but the refusal is a 407 from the proxy and the
    // status is ProxyUnauthorized.
    for (const auto& k : cases) {
        hooks = {};
        hooks.answer = k.answer;
        DownloadSettings s = ThroughProxy();
        s.ProxyUsername = k.configuredUser;
        s.ProxyPassword = k.configuredPassword;
        const DownloadResult r = Fetch(Url(), s);
        EXPECT_EQ(r.Status, k.status) << k.name << ": " << r.Error;
        EXPECT_EQ(Fetched(), k.status == DownloadStatus::Ok) << k.name;
        EXPECT_EQ(hooks.asked.size(), k.questions) << k.name;
        if (k.questions) {
            EXPECT_EQ(hooks.asked[0], "proxy 127.0.0.1:" + std::to_string(proxyPort)) << k.name;
        }
    }
    // One log covers every case, so it must hold at least one request that carried good
    // credentials and one that carried bad ones.
    const std::string log = ProxyLog();
    EXPECT_NE(log.find("proxy GET " + Url() + " auth=good"), std::string::npos) << log;
    EXPECT_NE(log.find("proxy GET " + Url() + " auth=bad"), std::string::npos) << log;
}

// The request meets the proxy's 407 before the site can send its 401, so the proxy is asked for
// first and the server second, each once.
TEST_F(UpdateAccess, ProxyAndServerLogInsAreEachAskedForOnce)
{
    ServeSite("maker", "s3cret");
    ServeProxy("relay", "pw");
    class TwoLogins : public LoginHooks {
    public:
        std::optional<Credentials> AskLogin(bool proxy, const std::string& host) override
        {
            // The base call is made only to record the question; its answer is replaced by the one
            // for the side that asked.
            LoginHooks::AskLogin(proxy, host);
            return proxy ? Credentials{"relay", "pw"} : Credentials{"maker", "s3cret"};
        }
    } both;
    const DownloadResult r = Download(Url(), local, 0, ThroughProxy(), both);
    EXPECT_TRUE(r.ok()) << r.Error;
    EXPECT_TRUE(Fetched());
    ASSERT_EQ(both.asked.size(), 2u);
    EXPECT_TRUE(both.asked[0].starts_with("proxy ")) << both.asked[0];
    // The server is named "localhost" because Url() uses that host, which is not in the bypass
    // list and so goes through the proxy.
    EXPECT_EQ(both.asked[1], "server localhost");
}

// An https address through a proxy is opened with CONNECT, so the proxy asks for its log-in before
// any TLS starts. A wrong answer gives 407 after exactly one question.
TEST_F(UpdateAccess, HttpsThroughAProxyAsksForTheProxyLogIn)
{
    ServeProxy("relay", "pw");
    hooks.answer = Credentials{"relay", "nope"};
    const DownloadResult refused = Fetch("https://localhost:9/update_01.inf", ThroughProxy());
    EXPECT_EQ(refused.Status, DownloadStatus::ProxyUnauthorized) << refused.Error;
    EXPECT_EQ(refused.Code, 407);
    EXPECT_EQ(hooks.asked, std::vector<std::string>{"proxy 127.0.0.1:" + std::to_string(proxyPort)});

    hooks = {};
    hooks.answer = Credentials{"relay", "pw"};
    // With the right log-in the proxy accepts the CONNECT (its log shows auth=good), so the fetch
    // gets past the proxy and ends with some status other than ProxyUnauthorized, yet still not
    // ok.
    const DownloadResult tunnelRefused = Fetch("https://localhost:9/update_01.inf", ThroughProxy());
    EXPECT_NE(tunnelRefused.Status, DownloadStatus::ProxyUnauthorized) << "the log-in was taken";
    EXPECT_FALSE(tunnelRefused.ok());
    EXPECT_NE(ProxyLog().find("proxy CONNECT localhost:9 auth=good"), std::string::npos) << ProxyLog();
}

TEST_F(UpdateAccess, BypassListGoesDirect)
{
    ServeSite();
    ServeProxy("relay", "pw");  // would refuse whatever it is sent
    const struct {
        const char* bypass;
        const char* host;
    } cases[] = {
        {"127.0.0.1,", "127.0.0.1"},  // the component's default
        {"<local>;*.localhost; localhost", "localhost"},
        {"other.example;*.localhost", "www.localhost"},
    };
    for (const auto& k : cases) {
        DownloadSettings s = ThroughProxy();
        s.ProxyBypass = k.bypass;
        const std::string url = Url(k.host);
        const DownloadResult r = Fetch(url, s);  // libcurl takes any *.localhost for loopback
        EXPECT_TRUE(r.ok()) << k.bypass << ": " << r.Error;
    }
    // An empty log shows that no case reached the proxy at all.
    EXPECT_EQ(ProxyLog(), "");
}

TEST_F(UpdateAccess, DirectAccessIgnoresTheProxyVariablesThatPreconfigFollows)
{
    ServeSite();
    ServeProxy();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(proxyPort);
    // Only http_proxy is left set: with ALL_PROXY, no_proxy and NO_PROXY removed, nothing else in
    // the environment can choose or exempt a proxy for localhost.
    ScopedEnv http("http_proxy", proxy.c_str()), all("ALL_PROXY", nullptr), no("no_proxy", nullptr),
        noUpper("NO_PROXY", nullptr);

    DownloadSettings direct;
    direct.Access = AccessType::atDirect;
    const DownloadResult d = Fetch(Url(), direct);
    EXPECT_TRUE(d.ok()) << d.Error;
    // Direct access sends nothing to the proxy, even though http_proxy names it.
    EXPECT_EQ(ProxyLog(), "");

    DownloadSettings system;  // atPreconfig: libcurl's own reading of the variables
    const DownloadResult p = Fetch(Url(), system);
    EXPECT_TRUE(p.ok()) << p.Error;
    // The same variable does route the default settings through the proxy, which shows that the
    // empty log above is not simply an unused proxy.
    EXPECT_NE(ProxyLog().find("proxy GET " + Url()), std::string::npos) << ProxyLog();
}

TEST_F(UpdateAccess, ProxyAccessWithoutAProxyServerSaysSo)
{
    DownloadSettings s = ThroughProxy();
    // A server made only of blanks counts as none: the fetch fails with that message before any
    // connection, and nothing is written to `local`.
    s.ProxyServer = " ";
    const DownloadResult r = Fetch("http://localhost:9/update_01.inf", s);
    EXPECT_EQ(r.Status, DownloadStatus::Failed);
    EXPECT_EQ(r.Error, "no proxy server is configured");
    EXPECT_FALSE(fs::exists(local));
}

}  // namespace
}  // namespace brimwell
