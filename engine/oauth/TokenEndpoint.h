#pragma once

#include "oauth/Providers.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace brimwell {

// What the token endpoint grants: an access token for the mail servers,
// good until `expires`, and (at a sign-in, and at some providers' refreshes)
// a new refresh token.
struct OAuthGrant {
    std::string accessToken;
    std::string refreshToken;  // empty: the old one stays good
    std::chrono::steady_clock::time_point expires;
};

// The provider refused: a code or a refresh token that is no longer good
// (invalid_grant: revoked, expired, the password changed), a refused
// consent, a client it does not know. The user has to sign in again; what()
// holds the provider's own words.
class OAuthRefused : public std::runtime_error {
public:
    OAuthRefused(const std::string& error, const std::string& words)
        : std::runtime_error(words.empty() ? error : words), error_(error) {}
    const std::string& Error() const { return error_; }  // the provider's code, "invalid_grant"

private:
    std::string error_;
};

// Called between the short waits of a request: throws to give it up.
using OAuthIdle = std::function<void()>;

// The two requests of the token endpoint (RFC 6749, 4.1.3 and 6). Every
// other failure (no connection, a reply that is not the endpoint's) throws
// std::runtime_error naming the endpoint and what went wrong; no token,
// code or secret is ever part of a message.
//
// Tokens travel only over https, or over plain http to this machine's own
// loopback address (a provider in a test, a local relay).
OAuthGrant ExchangeAuthorizationCode(const OAuthClient& client, const std::string& code,
                                     const std::string& verifier, const std::string& redirectUri,
                                     const OAuthIdle& idle = {});
OAuthGrant RefreshAccessToken(const OAuthClient& client, const std::string& refreshToken,
                              const OAuthIdle& idle = {});

// Whether tokens may go to this address (see above).
bool TokenAddressAllowed(const std::string& url);

}  // namespace brimwell
