#pragma once

#include "oauth/TokenEndpoint.h"

#include <chrono>
#include <map>
#include <string>

namespace brimwell {

// The address the provider sends the browser back to after the user signed
// in: http://127.0.0.1:PORT/ on a port of the system's choosing (RFC 8252,
// 7.3), listened on by this object and by nothing reachable from elsewhere.
class LoopbackRedirect {
public:
    // Throws std::runtime_error when no port can be had.
    LoopbackRedirect();
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    int Port() const { return port_; }
    std::string Uri() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Waits for the browser's request that carries `state` and returns its
    // query parameters ("code", or "error" and "error_description"). The
    // browser is answered with a short page saying whether to go back to
    // the program. Requests for other paths (an icon) and with another
    // state (an old tab) are answered and passed over. `idle` runs between
    // short waits and may throw to give up; after `timeout` without the
    // answer, std::runtime_error.
    std::map<std::string, std::string> Wait(const std::string& state, const OAuthIdle& idle,
                                            std::chrono::seconds timeout);

    // The request line's target split into its query parameters; empty for
    // another path than "/".
    static std::map<std::string, std::string> QueryOf(const std::string& target);

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace brimwell
