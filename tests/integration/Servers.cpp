#include "Servers.h"

#include "support/Files.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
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

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool WaitForPort(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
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

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& outputFile)
{
    pid_ = ::fork();
    if (pid_ == 0) {
        if (!outputFile.empty()) {
            const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess()
{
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
    if (std::system(("(" + script + ") > '" + log.string() + "' 2>&1").c_str()) != 0)
        throw std::runtime_error("cannot make the test certificates (openssl): see " + log.string());
    fs::permissions(serverKey, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

Dovecot::Dovecot(const fs::path& dir, const std::vector<Pop3User>& users, const std::string& authMechanisms)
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
              "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + d + "/passwd\n}\n"
              "userdb {\n  driver = static\n  args = uid=dovecot gid=dovecot home=" + d + "/mail/%u\n}\n"
              "service pop3-login {\n"
              "  inet_listener pop3 {\n    port = " + std::to_string(port_) + "\n  }\n"
              "  inet_listener pop3s {\n    port = " + std::to_string(tlsPort_) + "\n    ssl = yes\n  }\n"
              "}\n");
    if (std::system(("chown -R dovecot:dovecot '" + d + "/mail'").c_str()) != 0)
        throw std::runtime_error("cannot give the mail folder to the dovecot user");
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"dovecot", "-F", "-c", d + "/dovecot.conf"},
                                              dir / "dovecot.out");
    if (!WaitForPort(port_) || !WaitForPort(tlsPort_))
        throw std::runtime_error("dovecot did not start; see " + d + "/dovecot.log");
}

Dovecot::~Dovecot() = default;

std::size_t Dovecot::MessageCount(const std::string& user) const
{
    std::size_t n = 0;
    for (const char* sub : {"cur", "new"})
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "mail" / user / "Maildir" / sub))
            ++n;
    return n;
}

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
    for (int n = 1; fs::exists(out_ / (std::to_string(n) + ".eml")); ++n)
        out.push_back(ReadFile(out_ / (std::to_string(n) + ".eml")));
    return out;
}

ScriptedServer::ScriptedServer(std::vector<Step> steps) : ScriptedServer(std::vector<std::vector<Step>>{std::move(steps)})
{
}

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
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer()
{
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    if (thread_.joinable())
        thread_.join();
}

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
    return session < receivedIn_.size() ? receivedIn_[session] : std::vector<std::string>{};
}

void ScriptedServer::serve()
{
    for (std::size_t i = 0; i < sessions_.size(); ++i)
        if (!serveSession(sessions_[i], receivedIn_[i]))
            return;
}

bool ScriptedServer::serveSession(const std::vector<Step>& steps, std::vector<std::string>& received)
{
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 15000) <= 0)
        return false;
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0)
        return false;
    std::string pending;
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
        if (i > 0) {
            if (!readLine(line))
                break;
            received.push_back(line);
        }
        if (step.delayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
        if (step.close) {
            ::close(fd);  // dropped, as a failing server does
            return true;
        }
        if (step.silent) {
            std::string ignored;
            while (readLine(ignored))
                received.push_back(ignored);
            break;
        }
        for (std::size_t k = 0; k < step.parts.size(); ++k) {
            if (k)
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ::send(fd, step.parts[k].data(), step.parts[k].size(), MSG_NOSIGNAL);
        }
        const std::string reply = step.answer ? step.answer(line) : step.reply;
        if (!reply.empty())
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    // Whatever else arrives is recorded until the client goes.
    std::string rest;
    while (readLine(rest))
        received.push_back(rest);
    ::close(fd);
    return true;
}

}  // namespace brimwell::test
