/*
 * Starts and stops the servers the integration tests talk to, all on loopback. ChildProcess forks
 * and execs a program, sends its output to a log file, and stops it when destroyed. Dovecot,
 * TokenServer, SmtpServer and KeyringSession each write their files or arguments, start such
 * children, and poll until the service answers before the constructor returns, throwing
 * std::runtime_error if it does not. ScriptedServer listens by itself and plays one script per
 * connection on a background thread. What that thread records is read only after the thread is
 * joined. FreePort, HttpRequest and the shell helpers are shared by all of these.
 */
#include "Servers.h"

#include "support/Files.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brimwell::test {

namespace fs = std::filesystem;

// Asks the kernel for an unused loopback port and gives the socket back at once, so the caller can
// hand the number to a server it starts.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialised, so sin_port is 0; binding to port 0 makes the kernel pick the port, which
    // getsockname then reports.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Tries to connect every 50 ms until the deadline. A refused connect means nothing is listening
// yet.
bool WaitForPort(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // A fresh socket on each try, because a socket whose connect failed is closed rather than
        // reused.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The parent only keeps the pid. The child takes this branch and never returns from it: it either
// becomes the program or exits with 127.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& outputFile)
{
    pid_ = ::fork();
    if (pid_ == 0) {
        // With no output file, the child keeps the test's stdout and stderr.
        if (!outputFile.empty()) {
            const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp needs a null-terminated array. args[0] is looked up on PATH, so "dovecot" or "sh"
        // need no full path.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

// Asks the program to stop and gives it about 2 s (100 checks, 20 ms apart) before killing it.
// Reaping it in every case leaves no zombie behind.
ChildProcess::~ChildProcess()
{
    // A pid of -1 means fork failed, so there is nothing to stop.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

// Makes a throwaway CA and a server certificate in dir, signed by that CA with subjectAltName
// DNS:localhost. Clients must therefore connect by that name to verify it. Each step runs only if
// the one before it succeeded (&&), so a failure anywhere shows as a non-zero status.
TestCertificates::TestCertificates(const fs::path& dir)
    : caCert(dir / "ca.pem"), serverCert(dir / "server.pem"), serverKey(dir / "server.key")
{
    const std::string d = dir.string();
    const std::string script =
        "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj /CN=Brimwell-Test-CA && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=localhost && "
        "printf 'subjectAltName=DNS:localhost\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 30 "
        "-extfile ext.cnf";
    // openssl's chatter goes into the test's own folder, not the current one.
    const fs::path log = dir / "openssl.log";
    // The whole script sits in a subshell, so the output of every openssl call lands in one log.
    if (std::system(("(" + script + ") > '" + log.string() + "' 2>&1").c_str()) != 0)
        throw std::runtime_error("cannot make the test certificates (openssl): see " + log.string());
    // The key is made readable by everyone, so the server processes that run under other users can
    // load it.
    fs::permissions(serverKey, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Picks two ports, lays out per-user maildirs and a passwd file under dir, writes dovecot.conf,
// and starts dovecot in the foreground. The object is fully usable only once both ports answer.
Dovecot::Dovecot(const fs::path& dir, const std::vector<Pop3User>& users, const std::string& authMechanisms,
                 const std::string& introspectionUrl)
    : dir_(dir), port_(FreePort()), tlsPort_(FreePort())
{
    // Dovecot's own users must reach the password file and the mail.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                             | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir / "run");
    fs::create_directories(dir / "state");
    certs_ = std::make_unique<TestCertificates>(dir);
    std::string passwd;
    for (const auto& u : users) {
        // One home per user, dir/mail/<name>, with a Maildir holding the three subfolders a
        // maildir needs.
        const fs::path maildir = dir / "mail" / u.name / "Maildir";
        for (const char* sub : {"cur", "new", "tmp"})
            fs::create_directories(maildir / sub);
        int n = 0;
        for (const auto& text : u.messages)
            WriteFile(maildir / "new" / (std::to_string(1000 + ++n) + "." + u.name + ".msg"), text);
        // APOP and CRAM-MD5 need the plain password.
        passwd += u.name + ":{PLAIN}" + u.password + "::::" + (dir / "mail" / u.name).string() + "\n";
    }
    WriteFile(dir / "passwd", passwd);
    const std::string d = dir.string();
    // Access tokens are checked by the provider's introspection endpoint,
    // at every log-on (no cache), so a revoked grant fails at once.
    std::string oauth;
    if (!introspectionUrl.empty()) {
        WriteFile(dir / "oauth2.conf.ext", "introspection_mode = post\n"
                                            "introspection_url = " + introspectionUrl + "\n"
                                            "force_introspection = yes\n"
                                            "username_attribute = username\n"
                                            "active_attribute = active\n"
                                            "active_value = true\n");
        // Goes into the config before the passwd-file passdb, so token mechanisms are checked
        // against the introspection endpoint.
        oauth = "passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n  args = " + d
                + "/oauth2.conf.ext\n}\n";
    }
    WriteFile(dir / "dovecot.conf",
              "base_dir = " + d + "/run\n"
              "state_dir = " + d + "/state\n"
              "log_path = " + d + "/dovecot.log\n"
              "protocols = pop3\n"
              "listen = 127.0.0.1\n"
              "ssl = yes\n"
              "ssl_cert = <" + certs_->serverCert.string() + "\n"
              "ssl_key = <" + certs_->serverKey.string() + "\n"
              "ssl_dh = </usr/share/dovecot/dh.pem\n"
              "disable_plaintext_auth = no\n"
              "auth_mechanisms = " + authMechanisms + "\n"
              "auth_failure_delay = 0\n"
              "default_internal_user = dovecot\n"
              "default_login_user = dovenull\n"
              "mail_uid = dovecot\n"
              "mail_gid = dovecot\n"
              "first_valid_uid = 100\n"
              "mail_location = maildir:~/Maildir\n"
              "pop3_uidl_format = %g\n"
              + oauth +
              "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + d + "/passwd\n}\n"
              "userdb {\n  driver = static\n  args = uid=dovecot gid=dovecot home=" + d + "/mail/%u\n}\n"
              "service pop3-login {\n"
              "  inet_listener pop3 {\n    port = " + std::to_string(port_) + "\n  }\n"
              "  inet_listener pop3s {\n    port = " + std::to_string(tlsPort_) + "\n    ssl = yes\n  }\n"
              "}\n");
    // The maildirs were made by the test's user. Dovecot reads and writes mail as dovecot
    // (mail_uid), so it needs to own them.
    if (std::system(("chown -R dovecot:dovecot '" + d + "/mail'").c_str()) != 0)
        throw std::runtime_error("cannot give the mail folder to the dovecot user");
    // -F keeps dovecot in the foreground, so the pid ChildProcess holds is dovecot's own and the
    // destructor stops the server.
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"dovecot", "-F", "-c", d + "/dovecot.conf"},
                                              dir / "dovecot.out");
    if (!WaitForPort(port_) || !WaitForPort(tlsPort_))
        throw std::runtime_error("dovecot did not start; see " + d + "/dovecot.log");
}

Dovecot::~Dovecot() = default;

// Counts entries in new/ and cur/ together, since a POP3 session can move messages from new to
// cur. tmp/ is not counted. directory_iterator throws if the user's maildir does not exist.
std::size_t Dovecot::MessageCount(const std::string& user) const
{
    std::size_t n = 0;
    for (const char* sub : {"cur", "new"})
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "mail" / user / "Maildir" / sub))
            ++n;
    return n;
}

// Uses HTTP/1.0, so the server closes the connection after replying. Reading until recv returns 0
// therefore collects the whole reply.
std::string HttpRequest(int port, const std::string& method, const std::string& path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request =
            method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            reply.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto body = reply.find("\r\n\r\n");
    // Everything after the first blank line is the body. A failed connect, or a reply without
    // headers, gives "".
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

// Runs token_server.py from the integration directory with the port as its first argument and any
// extra options after it, logging to dir.
TokenServer::TokenServer(const fs::path& dir, const std::vector<std::string>& options) : port_(FreePort())
{
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(BRIMWELL_INTEGRATION_DIR) + "/token_server.py",
                                     std::to_string(port_)};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<ChildProcess>(argv, dir / "token-server.log");
    if (!WaitForPort(port_))
        throw std::runtime_error("the token server did not start; see " + (dir / "token-server.log").string());
}

// A plain text search in the /stats JSON, not a parse. Example: for kind "refused" in {"refused":
// 3}, the match starts at the opening quote, and skipping 7 + 4 characters (two quotes, colon,
// space) leaves "3". A missing kind gives -1.
int TokenServer::Count(const std::string& kind) const
{
    const std::string stats = HttpRequest(port_, "GET", "/stats");
    const auto at = stats.find("\"" + kind + "\": ");
    return at == std::string::npos ? -1 : std::atoi(stats.c_str() + at + kind.size() + 4);
}

namespace {

// Runs a shell command; its standard output, and whether it succeeded.
bool shellOutput(const std::string& command, std::string& out)
{
    // popen reads the command's stdout only. stderr goes wherever the command sends it.
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose returns the command's wait status, which is 0 only for a normal exit with status 0.
    return ::pclose(p) == 0;
}

// Wraps s in single quotes for sh. Each ' inside becomes '\'' (close, escaped quote, reopen); for
// example, it's becomes 'it'\''s'.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

// Checks the tools first, then starts a private dbus-daemon and a gnome-keyring-daemon bound to
// it. The constructor returns only once the Secret Service name is owned on that bus; after about
// 5 s of waiting at each stage it throws.
KeyringSession::KeyringSession(const fs::path& dir) : dir_(dir)
{
    for (const char* program : {"dbus-daemon", "gnome-keyring-daemon", "secret-tool", "dbus-send"}) {
        std::string ignored;
        if (!shellOutput(std::string("command -v ") + program + " >/dev/null", ignored))
            throw std::runtime_error(std::string(program) + " is not installed (packages.txt)");
    }
    fs::create_directories(dir / "run");
    // Owner-only access for the runtime directory given as XDG_RUNTIME_DIR.
    fs::permissions(dir / "run", fs::perms::owner_all);
    fs::create_directories(dir / "data");
    const fs::path addressFile = dir / "bus-address";
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"}, addressFile);
    // Polls for up to 200 × 25 ms. The address counts only once its newline has arrived, so a
    // half-written line is never taken.
    for (int i = 0; i < 200 && address_.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (fs::exists(addressFile)) {
            const std::string text = ReadFile(addressFile);
            if (const auto nl = text.find('\n'); nl != std::string::npos)
                address_ = text.substr(0, nl);
        }
    }
    if (address_.empty())
        throw std::runtime_error("the private session bus did not start");
    // Its login keyring is made and unlocked with the password read from
    // standard input (an empty one makes none).
    WriteFile(dir / "unlock", "brimwell-test");
    std::string env = "env";
    // Every setting is shell-quoted, so paths with spaces or quotes survive the sh -c below.
    for (const auto& e : Environment())
        env += " " + quoted(e);
    keyring_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"sh", "-c",
                                 "exec " + env + " gnome-keyring-daemon --foreground --unlock --components=secrets < "
                                     + quoted((dir / "unlock").string())},
        dir / "keyring.log");
    for (int i = 0; i < 200; ++i) {
        std::string reply;
        // Asks the bus itself whether org.freedesktop.secrets has an owner yet. A failed call
        // simply leaves reply without "boolean true".
        shellOutput(env + " dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus"
                          " org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null",
                    reply);
        if (reply.find("boolean true") != std::string::npos)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("gnome-keyring-daemon did not come up on the private bus; see "
                             + (dir / "keyring.log").string());
}

// Stops the keyring daemon while its bus is still running, then the bus.
KeyringSession::~KeyringSession()
{
    keyring_.reset();
    bus_.reset();
}

std::vector<std::string> KeyringSession::Environment() const
{
    // HOME and XDG_DATA_HOME point into dir, so the keyring's files stay inside the test's folder.
    return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "HOME=" + dir_.string(),
            "XDG_DATA_HOME=" + (dir_ / "data").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
            "BRIMWELL_KEYRING="};
}

// Runs secret-tool with this session's environment. Its exit status is ignored, so a missing
// secret or a failure both give "".
std::string KeyringSession::Lookup(const std::string& kind, const std::string& account) const
{
    std::string env = "env";
    for (const auto& e : Environment())
        env += " " + quoted(e);
    std::string out;
    shellOutput(env + " secret-tool lookup application brimwell kind " + quoted(kind) + " account " + quoted(account)
                    + " 2>/dev/null",
                out);
    return out;
}

void KeyringSession::Lock() const
{
    std::string env = "env";
    for (const auto& e : Environment())
        env += " " + quoted(e);
    std::string out;
    // Calls the Secret Service's Lock on the login collection. A non-zero exit from dbus-send
    // becomes an exception.
    if (!shellOutput(env + " dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets"
                           " org.freedesktop.Secret.Service.Lock"
                           " array:objpath:/org/freedesktop/secrets/collection/login",
                     out))
        throw std::runtime_error("the keyring could not be locked");
}

// Starts smtp_server.py with its port and output folder, followed by the caller's options.
SmtpServer::SmtpServer(const fs::path& dir, const std::vector<std::string>& options)
    : out_(dir / "smtp-out"), port_(FreePort())
{
    fs::create_directories(out_);
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(BRIMWELL_INTEGRATION_DIR) + "/smtp_server.py",
                                     std::to_string(port_), out_.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<ChildProcess>(argv, dir / "smtp-server.log");
    if (!WaitForPort(port_))
        throw std::runtime_error("aiosmtpd did not start; see " + (dir / "smtp-server.log").string());
}

std::vector<std::string> SmtpServer::Messages() const
{
    std::vector<std::string> out;
    // Reads 1.eml, 2.eml, … and stops at the first missing number, so a gap hides every later
    // file.
    for (int n = 1; fs::exists(out_ / (std::to_string(n) + ".eml")); ++n)
        out.push_back(ReadFile(out_ / (std::to_string(n) + ".eml")));
    return out;
}

// A single script becomes the one session of the general constructor.
ScriptedServer::ScriptedServer(std::vector<Step> steps) : ScriptedServer(std::vector<std::vector<Step>>{std::move(steps)})
{
}

// receivedIn_ gets one slot per session before the thread starts, so serve() writes into existing
// vectors and never resizes them.
ScriptedServer::ScriptedServer(std::vector<std::vector<Step>> sessions)
    : sessions_(std::move(sessions)), receivedIn_(sessions_.size())
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd_, 1);
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Started last, once listenFd_ and port_ are set, because serve() reads both.
    thread_ = std::thread([this] { serve(); });
}

// Shutting down the listening socket makes a pending poll on it return, so the thread finishes its
// current session and exits before the join.
ScriptedServer::~ScriptedServer()
{
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    if (thread_.joinable())
        thread_.join();
}

// Joining first means the thread is done writing receivedIn_. This waits until every session has
// ended, or until a 15 s wait gives up.
std::vector<std::string> ScriptedServer::Received()
{
    if (thread_.joinable())
        thread_.join();
    std::vector<std::string> all;
    for (const auto& lines : receivedIn_)
        all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

std::vector<std::string> ScriptedServer::ReceivedIn(std::size_t session)
{
    if (thread_.joinable())
        thread_.join();
    // An index past the last session gives an empty list.
    return session < receivedIn_.size() ? receivedIn_[session] : std::vector<std::string>{};
}

void ScriptedServer::serve()
{
    // Sessions are served in order. The first one that gets no connection ends the thread, and
    // later sessions stay empty.
    for (std::size_t i = 0; i < sessions_.size(); ++i)
        if (!serveSession(sessions_[i], receivedIn_[i]))
            return;
}

bool ScriptedServer::serveSession(const std::vector<Step>& steps, std::vector<std::string>& received)
{
    // Waits up to 15 s for the client to connect.
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 15000) <= 0)
        return false;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0)
        return false;
    std::string pending;
    // Returns the next CRLF-terminated line without its CRLF. Bytes past the line stay in pending
    // for the next call. It fails on 15 s of silence, on EOF or on an error.
    auto readLine = [&](std::string& line) {
        for (;;) {
            const auto nl = pending.find("\r\n");
            if (nl != std::string::npos) {
                line = pending.substr(0, nl);
                pending.erase(0, nl + 2);
                return true;
            }
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 15000) <= 0)
                return false;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            pending.append(buf, static_cast<std::size_t>(n));
        }
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        std::string line;
        // Step 0 is the greeting, sent before the client says anything. Every later step first
        // reads one line and answers it. A client that is gone ends the script early.
        if (i > 0) {
            if (!readLine(line))
                break;
            received.push_back(line);
        }
        if (step.delayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
        if (step.close) {
            ::close(fd);  // dropped, as a failing server does
            // true: the session counts as served, so the next session is still waited for.
            return true;
        }
        if (step.silent) {
            std::string ignored;
            // A silent step never answers. It records every line until the client gives up or goes
            // quiet for 15 s, and no later step runs.
            while (readLine(ignored))
                received.push_back(ignored);
            break;
        }
        // parts go out first, 30 ms apart, so the client sees a reply arrive in pieces. reply or
        // answer then follows.
        for (std::size_t k = 0; k < step.parts.size(); ++k) {
            if (k)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ::send(fd, step.parts[k].data(), step.parts[k].size(), MSG_NOSIGNAL);
        }
        // answer, if set, wins over reply and sees the line just read (empty for the greeting).
        const std::string reply = step.answer ? step.answer(line) : step.reply;
        if (!reply.empty())
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    // Whatever else arrives is recorded until the client goes.
    std::string rest;
    // Lines sent after the script ran out are kept too, so Received() shows commands such as QUIT.
    while (readLine(rest))
        received.push_back(rest);
    ::close(fd);
    return true;
}

}  // namespace brimwell::test
