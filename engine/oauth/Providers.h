#pragma once

#include "settings/Accounts.h"

#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// What the program knows of a provider that signs in with OAuth 2.0: its
// endpoints and the scope that covers POP3 and SMTP, the servers and ports
// its mail is read and sent through, and the client id (and secret) the
// build was registered with, if any.
struct OAuthProvider {
    std::string name;   // as given on the command line: "google", "microsoft"
    std::string title;  // as the user reads it: "Google"
    std::string authUrl, tokenUrl, scope;
    // Extra parameters of the authorization address, "name=value&...".
    std::string authParameters;
    std::string pop3Server;
    int pop3Port = 995;
    std::string smtpServer;
    int smtpPort = 465;
    std::string clientId, clientSecret;  // the build's; empty when it has none
};

inline constexpr const char* kCustomProvider = "custom";

// Google and Microsoft, in that order.
const std::vector<OAuthProvider>& OAuthProviders();
// The preset of that name; nullptr for "custom" and any other name.
const OAuthProvider* FindOAuthProvider(std::string_view name);

// Everything a sign-in and a refresh need, with an account's own values
// where it has them and the preset's elsewhere.
struct OAuthClient {
    std::string title;  // "Google"; the token address's host for a custom provider
    std::string authUrl, tokenUrl, scope, authParameters;
    std::string clientId, clientSecret;
};

// Throws std::runtime_error saying what is missing: an unknown provider, a
// custom one without its addresses, or no client id (neither the account's
// nor the build's).
OAuthClient ResolveOAuthClient(const OAuthSettings& settings);

}  // namespace brimwell
