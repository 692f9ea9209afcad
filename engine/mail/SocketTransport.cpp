// The transport on POSIX sockets and OpenSSL 3. Every wait is a series of
// short poll() slices with the idle hook between them, and the time-out
// counts silence, not the whole operation.
#include "mail/SocketError.h"
#include "mail/Transport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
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

std::string hexFingerprint(X509* cert)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(cert, EVP_sha256(), md, &n);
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
    X509_NAME_oneline(name, buf, sizeof buf);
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
        connectTcp(resolve(host, port));
        if (tls)
            StartTls();
    }

    void StartTls() override
    {
        if (fd_ < 0)
            throw EclSocketError(kNotActive, -1);
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(ctx_);
        if (!options_.caFile.empty())
            SSL_CTX_load_verify_locations(ctx_, options_.caFile.c_str(), nullptr);
        // The handshake always completes; what the certificate is worth is
        // decided afterwards, so the user can be asked about it.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        if (isIpAddress(host_)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl_, host_.c_str());
            SSL_set1_host(ssl_, host_.c_str());
        }
        for (;;) {
            const int rc = SSL_connect(ssl_);
            if (rc == 1)
                break;
            const int err = SSL_get_error(ssl_, rc);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                waitFor(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
                continue;
            }
            const std::string why = opensslError();
            Close();
            throw EclSocketError("The TLS handshake with " + host_ + " failed: " + why, -1);
        }
        verifyServer();
    }

    void Write(std::string_view data) override
    {
        if (fd_ < 0)
            throw EclSocketError(kNotActive, -1);
        while (!data.empty()) {
            const std::size_t n = std::min<std::size_t>(data.size(), static_cast<std::size_t>(options_.batchSize));
            const std::size_t sent = ssl_ ? writeTls(data.substr(0, n)) : writePlain(data.substr(0, n));
            data.remove_prefix(sent);
        }
    }

    std::string Read() override
    {
        if (fd_ < 0)
            throw EclSocketError(kNotActive, -1);
        std::string buf(kReadChunk, '\0');
        for (;;) {
            if (!ssl_ || SSL_pending(ssl_) == 0)
                waitFor(POLLIN);
            const ssize_t n = ssl_ ? readTls(buf) : ::recv(fd_, buf.data(), buf.size(), 0);
            if (n > 0) {
                buf.resize(static_cast<std::size_t>(n));
                return buf;
            }
            if (n == 0) {
                Close();
                throw EclSocketError("The server closed the connection", -1);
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
        if (ssl_) {
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
        if (ctx_) {
            SSL_CTX_free(ctx_);
            ctx_ = nullptr;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool Active() const override { return fd_ >= 0; }
    bool Secure() const override { return ssl_ != nullptr; }

private:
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
            pollfd p{fd_, events, 0};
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

    addrinfo* resolve(const std::string& host, int port)
    {
        struct Lookup {
            addrinfo* result = nullptr;
            int rc = 0;
        };
        auto lookup = std::make_shared<Lookup>();
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ready = done->get_future();
        const std::string service = std::to_string(port);
        // getaddrinfo() has no time limit of its own: it runs beside us, and
        // is left behind when it takes longer than the time-out.
        std::thread([lookup, done, host, service] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            lookup->rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &lookup->result);
            done->set_value();
        }).detach();
        const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
        while (ready.wait_for(std::chrono::milliseconds(kSliceMs)) != std::future_status::ready) {
            idle();
            if (Clock::now() >= deadline)
                throw EclSocketError("The server name " + host + " could not be resolved in time", -1);
        }
        if (lookup->rc != 0)
            throw EclSocketError("The server name " + host + " cannot be resolved: " + gai_strerror(lookup->rc),
                                 lookup->rc);
        addrinfo* result = lookup->result;
        lookup->result = nullptr;
        return result;
    }

    void connectTcp(addrinfo* addresses)
    {
        std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(addresses, freeaddrinfo);
        int lastError = ECONNREFUSED;
        for (addrinfo* a = addresses; a; a = a->ai_next) {
            fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd_ < 0) {
                lastError = errno;
                continue;
            }
            const int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0)
                return;
            if (errno == EINPROGRESS) {
                waitFor(POLLOUT);
                int err = 0;
                socklen_t len = sizeof err;
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err == 0)
                    return;
                lastError = err;
            } else {
                lastError = errno;
            }
            ::close(fd_);
            fd_ = -1;
        }
        throw systemError("Cannot connect to " + host_, lastError);
    }

    void verifyServer()
    {
        ServerCertificate cert;
        X509* peer = SSL_get1_peer_certificate(ssl_);
        const long result = peer ? SSL_get_verify_result(ssl_) : X509_V_ERR_UNSPECIFIED;
        bool verified = peer && result == X509_V_OK;
        if (peer) {
            cert.subject = nameText(X509_get_subject_name(peer));
            cert.issuer = nameText(X509_get_issuer_name(peer));
            cert.sha256 = hexFingerprint(peer);
            X509_free(peer);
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
            const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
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
            const int n = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
            if (n > 0)
                return static_cast<std::size_t>(n);
            const int err = SSL_get_error(ssl_, n);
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
        const int n = SSL_read(ssl_, buf.data(), static_cast<int>(buf.size()));
        if (n > 0)
            return n;
        const int err = SSL_get_error(ssl_, n);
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
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
};

}  // namespace

std::unique_ptr<Transport> CreateSocketTransport(const TransportOptions& options)
{
    return std::make_unique<SocketTransport>(options);
}

}  // namespace brimwell
