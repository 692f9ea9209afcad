// The transport on POSIX sockets and OpenSSL 3. Every wait is a series of
// short poll() slices with the idle hook between them, and the time-out
// counts silence, not the whole operation.
#include "common/UniqueFd.h"
#include "mail/SocketError.h"
#include "mail/Transport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <unistd.h>

namespace brimwell {
namespace {

constexpr int kSliceMs = 50;
constexpr std::size_t kReadChunk = 64 * 1024;

using Clock = std::chrono::steady_clock;

EclSocketError systemError(const std::string& what, int err)
{
    return EclSocketError(what + ": " + std::strerror(err), err);
}

std::string opensslError()
{
    const unsigned long e = ERR_get_error();
    if (e == 0)
        return "unknown TLS error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

bool isIpAddress(const std::string& host)
{
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The fingerprint the user is shown and may trust; a certificate whose
// digest cannot be made cannot be named, so it fails the connection.
std::string hexFingerprint(X509* cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(cert, EVP_sha256(), md, &n) != 1)
        throw EclSocketError("The server's certificate cannot be read: " + opensslError(), -1);
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        if (i)
            out += ':';
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

std::string nameText(X509_NAME* name)
{
    char buf[512];
    if (name == nullptr || X509_NAME_oneline(name, buf, sizeof buf) == nullptr)
        return {};
    return buf;
}

class SocketTransport : public Transport {
public:
    explicit SocketTransport(TransportOptions options) : options_(std::move(options))
    {
        std::signal(SIGPIPE, SIG_IGN);  // a peer that goes away is an error, not a signal
    }
    ~SocketTransport() override { Close(); }

    void Connect(const std::string& host, int port, bool tls) override
    {
        if (options_.batchSize < 1)
            throw EclSocketError(kInvalidBatchSize, -1);
        Close();
        host_ = host;
        connectTcp(resolve(host, port), port);
        if (tls)
            StartTls();
    }

    void StartTls() override
    {
        if (!fd_)
            throw EclSocketError(kNotActive, -1);
        setUpTls();
        for (;;) {
            const int rc = SSL_connect(ssl_.get());
            if (rc == 1)
                break;
            const int err = SSL_get_error(ssl_.get(), rc);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                waitFor(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
                continue;
            }
            const bool plainText = answeredInPlainText();
            const std::string why = opensslError();
            Close();
            const std::string text = "The TLS handshake with " + host_ + " failed: " + why;
            if (plainText)
                throw EclPlainTextReply(text + " (the server answered in plain text)", -1);
            throw EclSocketError(text, -1);
        }
        verifyServer();
    }

    void Write(std::string_view data) override
    {
        if (!fd_)
            throw EclSocketError(kNotActive, -1);
        while (!data.empty()) {
            const std::size_t n = std::min<std::size_t>(data.size(), static_cast<std::size_t>(options_.batchSize));
            const std::size_t sent = ssl_ ? writeTls(data.substr(0, n)) : writePlain(data.substr(0, n));
            data.remove_prefix(sent);
        }
    }

    std::string Read() override
    {
        if (!fd_)
            throw EclSocketError(kNotActive, -1);
        // One buffer for every read, never filled in advance; a plain socket
        // is read first and waited for only when it has nothing yet, which
        // saves a poll() for each read while a server streams replies.
        buffer_.resize(kReadChunk);
        for (;;) {
            if (ssl_ && SSL_pending(ssl_.get()) == 0)
                waitFor(POLLIN);
            const ssize_t n = ssl_ ? readTls(buffer_) : ::recv(fd_.get(), buffer_.data(), buffer_.size(), 0);
            if (n > 0)
                return std::string(buffer_.data(), static_cast<std::size_t>(n));
            if (n == 0) {
                Close();
                throw EclSocketError("The server closed the connection", -1);
            }
            if (!ssl_ && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                waitFor(POLLIN);
                continue;
            }
            if (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK) {
                const int err = errno;
                Close();
                throw systemError("Reading from " + host_ + " failed", err);
            }
        }
    }

    void Close() override
    {
        ssl_.reset();
        ctx_.reset();
        fd_.reset();
    }

    bool Active() const override { return fd_.valid(); }
    bool Secure() const override { return ssl_ != nullptr; }

private:
    // Every step of setting TLS up is checked: a step that fails (above all
    // the host name to check the certificate against) fails the connection,
    // never lets it go on unchecked.
    void setUpTls()
    {
        auto check = [&](bool ok, const char* what) {
            if (!ok) {
                const std::string why = opensslError();
                Close();
                throw EclSocketError(std::string("TLS with ") + host_ + " cannot be set up (" + what + "): " + why, -1);
            }
        };
        ctx_.reset(SSL_CTX_new(TLS_client_method()));
        check(ctx_ != nullptr, "context");
        check(SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION) == 1, "protocol version");
        check(SSL_CTX_set_default_verify_paths(ctx_.get()) == 1, "the system's certificates");
        if (!options_.caFile.empty())
            check(SSL_CTX_load_verify_locations(ctx_.get(), options_.caFile.c_str(), nullptr) == 1,
                  "the certificates in the CA file");
        // The handshake always completes; what the certificate is worth is
        // decided afterwards, so the user can be asked about it.
        SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_NONE, nullptr);
        ssl_.reset(SSL_new(ctx_.get()));
        check(ssl_ != nullptr, "session");
        firstHeader_.clear();
        SSL_set_msg_callback(ssl_.get(), &SocketTransport::onTlsMessage);
        SSL_set_msg_callback_arg(ssl_.get(), this);
        check(SSL_set_fd(ssl_.get(), fd_.get()) == 1, "socket");
        if (isIpAddress(host_)) {
            check(X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), host_.c_str()) == 1, "address to verify");
        } else {
            check(SSL_set_tlsext_host_name(ssl_.get(), host_.c_str()) == 1, "server name");
            check(SSL_set1_host(ssl_.get(), host_.c_str()) == 1, "host name to verify");
        }
    }

    // Whether the handshake failed on a record that was no TLS at all but
    // text: OpenSSL shows each record's first five bytes to the message
    // callback before it checks them, and calls what follows a greeting in
    // plain text a wrong version number.
    bool answeredInPlainText() const
    {
        const unsigned long e = ERR_peek_error();
        if (ERR_GET_LIB(e) != ERR_LIB_SSL || ERR_GET_REASON(e) != SSL_R_WRONG_VERSION_NUMBER || firstHeader_.empty())
            return false;
        return std::all_of(firstHeader_.begin(), firstHeader_.end(),
                           [](unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n'; });
    }

    static void onTlsMessage(int write, int, int contentType, const void* data, std::size_t length, SSL*, void* arg)
    {
        auto* self = static_cast<SocketTransport*>(arg);
        if (!write && contentType == SSL3_RT_HEADER && self->firstHeader_.empty())
            self->firstHeader_.assign(static_cast<const char*>(data), length);
    }

    void idle()
    {
        if (options_.idle)
            options_.idle();
    }

    // Waits until the socket is ready, in slices; throws after the time-out.
    void waitFor(short events)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
        for (;;) {
            pollfd p{fd_.get(), events, 0};
            const int rc = ::poll(&p, 1, kSliceMs);
            if (rc > 0)
                return;
            if (rc < 0 && errno != EINTR)
                throw systemError("Waiting for " + host_ + " failed", errno);
            idle();
            if (Clock::now() >= deadline)
                throw EclSocketError(kTimeout, -1);
        }
    }

    using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

    AddressList resolve(const std::string& host, int port)
    {
        // getaddrinfo() has no time limit of its own: it runs beside us, and
        // is left behind when it takes longer than the time-out. A lookup
        // left behind frees its own result when it ends, as nobody takes it.
        struct Lookup {
            std::mutex mutex;
            std::condition_variable ended;
            addrinfo* result = nullptr;
            int rc = 0;
            bool done = false;
            bool abandoned = false;
        };
        auto lookup = std::make_shared<Lookup>();
        const std::string service = std::to_string(port);
        std::thread([lookup, host, service] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
            const std::lock_guard lock(lookup->mutex);
            if (lookup->abandoned) {
                if (rc == 0 && result)
                    ::freeaddrinfo(result);
                return;
            }
            lookup->result = rc == 0 ? result : nullptr;
            lookup->rc = rc;
            lookup->done = true;
            lookup->ended.notify_one();
        }).detach();
        const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
        std::unique_lock lock(lookup->mutex);
        while (!lookup->ended.wait_for(lock, std::chrono::milliseconds(kSliceMs), [&] { return lookup->done; })) {
            lock.unlock();
            try {
                idle();
            } catch (...) {
                // The wait was ended from outside: the lookup is left
                // behind, as at its time-out.
                lock.lock();
                lookup->abandoned = true;
                if (lookup->result)
                    ::freeaddrinfo(std::exchange(lookup->result, nullptr));
                throw;
            }
            lock.lock();
            if (!lookup->done && Clock::now() >= deadline) {
                lookup->abandoned = true;
                throw EclSocketError("The server name " + host + " could not be resolved in time", -1);
            }
        }
        if (lookup->rc != 0)
            throw EclSocketError("The server name " + host + " cannot be resolved: " + gai_strerror(lookup->rc),
                                 lookup->rc);
        return AddressList(std::exchange(lookup->result, nullptr), ::freeaddrinfo);
    }

    void connectTcp(AddressList addresses, int port)
    {
        int lastError = ECONNREFUSED;
        for (addrinfo* a = addresses.get(); a; a = a->ai_next) {
            UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (!fd) {
                lastError = errno;
                continue;
            }
            const int one = 1;
            // Only a delay if it fails: small commands may wait to be sent.
            (void)::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) {
                fd_ = std::move(fd);
                return;
            }
            if (errno != EINPROGRESS) {
                lastError = errno;
                continue;
            }
            fd_ = std::move(fd);
            waitFor(POLLOUT);
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            if (err == 0)
                return;
            lastError = err;
            fd_.reset();
        }
        // The port too: a server that answers on one port may not on another.
        throw systemError("Cannot connect to " + host_ + " on port " + std::to_string(port), lastError);
    }

    void verifyServer()
    {
        ServerCertificate cert;
        const X509Ptr peer(SSL_get1_peer_certificate(ssl_.get()));
        const long result = peer ? SSL_get_verify_result(ssl_.get()) : X509_V_ERR_UNSPECIFIED;
        bool verified = peer && result == X509_V_OK;
        if (peer) {
            cert.subject = nameText(X509_get_subject_name(peer.get()));
            cert.issuer = nameText(X509_get_issuer_name(peer.get()));
            try {
                cert.sha256 = hexFingerprint(peer.get());
            } catch (...) {
                Close();
                throw;
            }
        }
        cert.statusCode = result;
        cert.statusText = verified ? "The certificate of " + host_ + " is valid."
                                   : "The certificate of " + host_ + " cannot be trusted: "
                                         + (peer ? X509_verify_cert_error_string(result) : "the server sent none");
        if (options_.onVerifyServer)
            options_.onVerifyServer(cert, verified);
        if (!verified) {
            Close();
            throw EclSocketError(cert.statusText, static_cast<int>(result));
        }
    }

    std::size_t writePlain(std::string_view data)
    {
        for (;;) {
            const ssize_t n = ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
            if (n > 0)
                return static_cast<std::size_t>(n);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                waitFor(POLLOUT);
                continue;
            }
            const int err = errno;
            Close();
            throw systemError("Writing to " + host_ + " failed", err);
        }
    }

    std::size_t writeTls(std::string_view data)
    {
        for (;;) {
            const int n = SSL_write(ssl_.get(), data.data(), static_cast<int>(data.size()));
            if (n > 0)
                return static_cast<std::size_t>(n);
            const int err = SSL_get_error(ssl_.get(), n);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                waitFor(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
                continue;
            }
            const std::string why = opensslError();
            Close();
            throw EclSocketError("Writing to " + host_ + " failed: " + why, -1);
        }
    }

    ssize_t readTls(std::string& buf)
    {
        const int n = SSL_read(ssl_.get(), buf.data(), static_cast<int>(buf.size()));
        if (n > 0)
            return n;
        const int err = SSL_get_error(ssl_.get(), n);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            errno = EAGAIN;
            return -1;
        }
        if (err == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
            return 0;  // the peer went away without a TLS goodbye
        errno = EIO;
        ERR_clear_error();
        return -1;
    }

    TransportOptions options_;
    std::string host_;
    std::string buffer_;  // what each read fills
    UniqueFd fd_;
    SslCtxPtr ctx_;  // declared before ssl_: a session is freed before its context
    SslPtr ssl_;
    std::string firstHeader_;  // the first record header the server sent in a handshake
};

}  // namespace

std::unique_ptr<Transport> CreateSocketTransport(const TransportOptions& options)
{
    return std::make_unique<SocketTransport>(options);
}

}  // namespace brimwell
