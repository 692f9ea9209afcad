#pragma once

// Real servers for the protocol tests, each started by the test on a free
// loopback port and stopped by its pid: Dovecot for POP3, aiosmtpd for SMTP,
// and a scripted server of our own for faults real servers do not make.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brimwell::test {

int FreePort();

// A child process, killed (SIGTERM, then SIGKILL) when destroyed.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& outputFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    int pid() const { return pid_; }

private:
    int pid_ = -1;
};

// Waits until something listens on 127.0.0.1:port; false after the time.
bool WaitForPort(int port, int timeoutMs = 10000);

// A test certificate authority and a server certificate it signed for
// "localhost" (not for 127.0.0.1).
struct TestCertificates {
    explicit TestCertificates(const std::filesystem::path& dir);
    std::filesystem::path caCert, serverCert, serverKey;
};

struct Pop3User {
    std::string name;
    std::string password;
    std::vector<std::string> messages;  // each message's text, lines ended by CR LF
};

// Dovecot serving POP3 on a plain port (with STLS) and an implicit-TLS port.
// With an introspection address, it also takes OAuth 2.0 access tokens
// (XOAUTH2 and OAUTHBEARER, or those of `authMechanisms` it names), asking
// that address whether each is good.
class Dovecot {
public:
    Dovecot(const std::filesystem::path& dir, const std::vector<Pop3User>& users,
            const std::string& authMechanisms = "plain login cram-md5 apop",
            const std::string& introspectionUrl = "");
    ~Dovecot();

    int port() const { return port_; }
    int tlsPort() const { return tlsPort_; }
    const TestCertificates& certificates() const { return *certs_; }
    // How many messages lie in a user's mailbox now.
    std::size_t MessageCount(const std::string& user) const;

private:
    std::filesystem::path dir_;
    int port_, tlsPort_;
    std::unique_ptr<TestCertificates> certs_;
    std::unique_ptr<ChildProcess> process_;
};

// An HTTP request to 127.0.0.1:port; the reply's body ("" when it failed).
std::string HttpRequest(int port, const std::string& method, const std::string& path);

// The OAuth 2.0 provider of the tests (token_server.py): authorization,
// token and introspection endpoints, and the test's own controls.
class TokenServer {
public:
    TokenServer(const std::filesystem::path& dir, const std::vector<std::string>& options = {});
    int port() const { return port_; }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void RevokeAll() { HttpRequest(port_, "POST", "/revoke"); }
    void ExpireAccessTokens() { HttpRequest(port_, "POST", "/expire"); }
    // How many grants of a kind were given ("authorization_code",
    // "refresh_token") or refused ("refused").
    int Count(const std::string& kind) const;

private:
    int port_;
    std::unique_ptr<ChildProcess> process_;
};

// A private session bus with a Secret Service on it (gnome-keyring-daemon,
// its keyring unlocked, kept under dir): the desktop's keyring, for the
// programs the test starts with Environment(). Throws std::runtime_error
// saying what could not start.
class KeyringSession {
public:
    explicit KeyringSession(const std::filesystem::path& dir);
    ~KeyringSession();
    // "NAME=value" settings that put a program on this bus.
    std::vector<std::string> Environment() const;
    // The secrets the keyring holds for the program, as "kind=secret" lines
    // (secret-tool, a client of the keyring's own).
    std::string Lookup(const std::string& kind, const std::string& account) const;
    // Locks the keyring, as the desktop does when the session locks: with
    // nobody to answer its unlock prompt, it then takes no secret.
    void Lock() const;

private:
    std::filesystem::path dir_;
    std::string address_;
    std::unique_ptr<ChildProcess> bus_, keyring_;
};

// aiosmtpd storing every message it accepts as N.eml and N.json.
class SmtpServer {
public:
    SmtpServer(const std::filesystem::path& dir, const std::vector<std::string>& options);
    int port() const { return port_; }
    const std::filesystem::path& outdir() const { return out_; }
    std::vector<std::string> Messages() const;  // the stored messages, in order

private:
    std::filesystem::path out_;
    int port_;
    std::unique_ptr<ChildProcess> process_;
};

// A server that plays a script, one step per received line: each step sends
// its bytes, or waits, or closes the connection. What the client sent is
// recorded for the test to check.
class ScriptedServer {
public:
    struct Step {
        std::string reply;        // sent after the client's next line (or at once for the greeting)
        std::vector<std::string> parts;  // or these, one by one with short pauses between
        int delayMs = 0;          // wait before replying
        bool close = false;       // close instead of replying
        bool silent = false;      // never reply
        std::function<std::string(const std::string& received)> answer;  // computes the reply
    };

    // A step that sends this text.
    static Step Reply(std::string text)
    {
        Step s;
        s.reply = std::move(text);
        return s;
    }

    explicit ScriptedServer(std::vector<Step> greetingThenSteps);
    // One script per connection, the connections one after the other.
    explicit ScriptedServer(std::vector<std::vector<Step>> sessions);
    ~ScriptedServer();
    int port() const { return port_; }
    // The lines the client sent, in order (available after the client is done).
    std::vector<std::string> Received();
    // Those of one connection.
    std::vector<std::string> ReceivedIn(std::size_t session);

private:
    void serve();
    bool serveSession(const std::vector<Step>& steps, std::vector<std::string>& received);

    std::vector<std::vector<Step>> sessions_;
    std::vector<std::vector<std::string>> receivedIn_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace brimwell::test
