#pragma once

#include "oauth/Providers.h"
#include "oauth/TokenEndpoint.h"

#include <chrono>
#include <functional>
#include <string>

namespace brimwell {

// What a sign-in tells the one who asked for it, while it waits.
struct SignInHooks {
    // The address the user signs in at: opened in a browser when one could
    // be started (`opened`), else for the user to open. Called again with
    // `opened` false when the browser's launcher failed after starting.
    std::function<void(const std::string& url, bool opened)> address;
    // Between short waits; throws to give the sign-in up.
    OAuthIdle idle;
    // How long the user has to sign in.
    std::chrono::seconds timeout{600};
};

// The authorization address of a sign-in (RFC 6749, 4.1.1, with RFC 7636's
// challenge): the client, the loopback redirect, the scope, the state and,
// as a hint for the provider's page, the user's address.
std::string AuthorizationUrl(const OAuthClient& client, const std::string& redirectUri, const std::string& state,
                             const std::string& challenge, const std::string& loginHint);

// The whole sign-in: the provider's page opened in the browser, the answer
// taken on the loopback address, the code exchanged for tokens. Throws
// OAuthRefused with the provider's words (consent refused, code not taken),
// std::runtime_error for every other failure, and whatever hooks.idle throws.
OAuthGrant SignInWithBrowser(const OAuthClient& client, const std::string& loginHint, const SignInHooks& hooks);

}  // namespace brimwell
