#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace brimwell {

// What the transport tells about the server's certificate after a TLS
// handshake: the handler may accept a server that did not verify.
struct ServerCertificate {
    std::string subject;
    std::string issuer;
    std::string sha256;      // fingerprint, upper-case hex pairs joined by ":"
    std::string statusText;  // "ok", or why verification failed
    long statusCode = 0;     // OpenSSL's verification result
};
using VerifyServerHandler = std::function<void(const ServerCertificate& cert, bool& verified)>;

// Called between the short waits of every network operation, so a window
// can keep handling events while a command runs. A hook may throw to end the
// wait (an operation cancelled from another thread): the error leaves the
// call as a failed connection would, and the connection is to be closed.
using IdleHook = std::function<void()>;

struct TransportOptions {
    int timeoutMs = 60000;
    int batchSize = 8192;
    std::string caFile;  // extra trusted certificates (besides the system's), for tests and private servers
    VerifyServerHandler onVerifyServer;
    IdleHook idle;
};

// A TCP connection to a server, optionally inside TLS.
class Transport {
public:
    virtual ~Transport() = default;
    // Resolves and connects within the time-out; TLS at once when asked.
    virtual void Connect(const std::string& host, int port, bool tls) = 0;
    // The TLS handshake on the open connection (after STLS or STARTTLS).
    virtual void StartTls() = 0;
    virtual void Write(std::string_view data) = 0;
    // Whatever data arrives next; throws EclSocketError(kTimeout, -1) after
    // the time-out of silence, and when the server closed the connection.
    virtual std::string Read() = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;
    virtual bool Secure() const = 0;
};

std::unique_ptr<Transport> CreateSocketTransport(const TransportOptions& options);

}  // namespace brimwell
