/*
 * Listens on a loopback TCP port of the system's choosing and serves the browser's request after
 * sign-in. Wait polls the listener in short slices and runs idle after each one. It accepts a
 * connection, reads its request head with readTarget and splits the target with QueryOf, then
 * answers with a page built by page and sent by reply. A request with an empty query or another
 * state gets a 404, and the loop goes on; the first matching request ends it. Each accepted socket
 * is closed before Wait continues, returns or rethrows.
 */
#include "oauth/LoopbackRedirect.h"

#include "oauth/Pkce.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace brimwell {
namespace {

// A browser's request for the answer is a line and some headers; anything
// larger is not one.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
// How long one connection may take to send its request: a connection that
// sends nothing must not hold up the real answer behind it.
constexpr int kRequestMs = 5000;
// Every poll waits at most this long, so idle runs about ten times a second. The deadlines below
// are counted in these steps.
constexpr int kSliceMs = 100;

// Content-Length and "Connection: close" let the browser show the page without waiting. The loop
// resends after partial sends and stops at the first error, since the socket is closed right
// after. MSG_NOSIGNAL keeps a browser that hung up early from raising SIGPIPE.
void reply(int fd, const char* status, const std::string& body)
{
    const std::string response = std::string("HTTP/1.1 ") + status
                                 + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                                   "Connection: close\r\nContent-Length: "
                                 + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < response.size()) {
        const ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// The text goes in as given, so anything taken from the request must be escaped first.
std::string page(const std::string& text)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Brimwell</title></head>"
           "<body style=\"font-family:sans-serif;margin:3em\"><h2>Brimwell</h2><p>"
           + text + "</p></body></html>\n";
}

// The request's first line's target ("/?code=..."), or empty when the
// connection did not send a whole request head in time.
std::string readTarget(int fd, const OAuthIdle& idle)
{
    std::string head;
    // Counts slices, not time passed: at most 5000 / 100 = 50 polls, and a slice that brought data
    // counts as a whole one.
    for (int waited = 0; waited < kRequestMs; waited += kSliceMs) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kSliceMs);
        if (idle)
            idle();
        if (ready <= 0)
            continue;
        char buf[2048];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // 0 means the browser closed before the head was complete.
        if (n <= 0)
            return {};
        head.append(buf, static_cast<std::size_t>(n));
        // Checked after each read, so a head that passes the limit is rejected on the read that
        // crosses it.
        if (head.size() > kMaxRequestBytes)
            return {};
        if (head.find("\r\n\r\n") != std::string::npos || head.find("\n\n") != std::string::npos)
            break;
    }
    // With no line break, npos makes substr take the whole head.
    const auto lineEnd = head.find_first_of("\r\n");
    const std::string line = head.substr(0, lineEnd);
    // "GET /?code=...&state=... HTTP/1.1"
    if (line.rfind("GET ", 0) != 0)
        return {};
    // "GET /?code=x&state=y HTTP/1.1" gives "/?code=x&state=y". A line with no space after the
    // target gives an empty string.
    const auto end = line.find(' ', 4);
    return end == std::string::npos ? std::string() : line.substr(4, end - 4);
}

// Keeps error text that came in the request from being read as markup on the answer page.
std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

LoopbackRedirect::LoopbackRedirect()
{
    // SOCK_CLOEXEC keeps the listener out of the browser process spawned later.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error(std::string("no socket for the sign-in's answer: ") + std::strerror(errno));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose. getsockname then writes the chosen port back into `a`.
    a.sin_port = 0;
    socklen_t length = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        // errno is saved before close, which may change it.
        const int err = errno;
        ::close(fd_);
        throw std::runtime_error(std::string("no loopback port for the sign-in's answer: ") + std::strerror(err));
    }
    port_ = ntohs(a.sin_port);
}

LoopbackRedirect::~LoopbackRedirect()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::map<std::string, std::string> LoopbackRedirect::QueryOf(const std::string& target)
{
    std::map<std::string, std::string> query;
    const auto mark = target.find('?');
    // substr(0, npos) gives the whole target. "/favicon.ico" is not "/" and yields an empty map,
    // and so does a bare "/" with no "?".
    if (target.substr(0, mark) != "/")
        return query;
    if (mark == std::string::npos)
        return query;
    std::size_t start = mark + 1;
    // Empty pairs are skipped, and a key with no "=" gets "". emplace keeps the first value of a
    // repeated key. For example, "/?code=a%2Fb&state=s" gives {code: "a/b", state: "s"}.
    while (start <= target.size()) {
        std::size_t end = target.find('&', start);
        if (end == std::string::npos)
            end = target.size();
        const std::string pair = target.substr(start, end - start);
        const auto eq = pair.find('=');
        if (!pair.empty())
            query.emplace(UrlDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return query;
}

std::map<std::string, std::string> LoopbackRedirect::Wait(const std::string& state, const OAuthIdle& idle,
                                                          std::chrono::seconds timeout)
{
    // steady_clock keeps changes to the wall clock from moving the deadline.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_, POLLIN, 0};
        // Poll time-outs and errors just go round again. The deadline is checked on every pass.
        const int ready = ::poll(&p, 1, kSliceMs);
        if (idle)
            idle();
        if (ready <= 0)
            continue;
        // A failed accept is passed over, and the listener stays open.
        const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        std::string target;
        // idle may throw while the request is read. The connection is closed before the exception
        // goes on.
        try {
            target = readTarget(conn, idle);
        } catch (...) {
            ::close(conn);
            throw;
        }
        auto query = QueryOf(target);
        // A missing state compares as empty. Other paths and other states are answered here and
        // the wait goes on.
        if (query.empty() || query["state"] != state) {
            reply(conn, "404 Not Found",
                  page(query.empty() ? "Nothing here." : "This answer is not for the sign-in Brimwell is waiting for."));
            ::close(conn);
            continue;
        }
        // The page shows error_description when it has one, else the bare error code.
        if (query.count("error"))
            reply(conn, "200 OK",
                  page("The sign-in did not succeed: "
                       + escapeHtml(query["error_description"].empty() ? query["error"] : query["error_description"])
                       + ". You can close this page and go back to Brimwell."));
        else
            reply(conn, "200 OK", page("You are signed in. You can close this page and go back to Brimwell."));
        ::close(conn);
        // The map returned holds every parameter, including state.
        return query;
    }
    // Reached only when the deadline passes; a throwing idle leaves earlier.
    throw std::runtime_error("no answer came from the browser in time; the sign-in was given up");
}

}  // namespace brimwell
