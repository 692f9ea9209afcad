#pragma once

#include <stdexcept>
#include <string>

namespace brimwell {

inline constexpr const char* kNotActive = "The connection is not active";
inline constexpr const char* kTimeout = "Timeout error occured";
inline constexpr const char* kInvalidBatchSize = "Invalid Batch Size";

// A protocol or connection failure: the server's own reply text with its
// reply code (20 for a POP3 -ERR, the three digits for SMTP), or a local
// failure with code -1 (or the system's error number for socket errors).
class EclSocketError : public std::runtime_error {
public:
    EclSocketError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    int ErrorCode() const noexcept { return code_; }

private:
    int code_;
};

// The server answered a TLS handshake in plain text (a greeting such as
// "220 ..." or "+OK ..."): it does not speak TLS from the start on that
// port, though it may offer STARTTLS after its greeting.
class EclPlainTextReply : public EclSocketError {
public:
    using EclSocketError::EclSocketError;
};

// A reply longer than any the client takes (TclTcpCommandClient::kMaxReplyBytes):
// the connection was closed before the rest arrived, so the session is over,
// but the server itself may be fine: a new one can go on with other commands.
class EclReplyTooLong : public EclSocketError {
public:
    using EclSocketError::EclSocketError;
};

}  // namespace brimwell
