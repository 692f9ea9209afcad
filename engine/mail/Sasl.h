#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// The two SASL mechanisms that carry an OAuth 2.0 access token, as the
// client's response before base64. Providers take one or both: Google both,
// Microsoft XOAUTH2, Dovecot both.
inline constexpr const char* kXoauth2 = "XOAUTH2";
inline constexpr const char* kOAuthBearer = "OAUTHBEARER";

inline constexpr const char* kNoOAuthMechanism =
    "The server offers no OAuth 2.0 sign-in (XOAUTH2 or OAUTHBEARER); no password was sent instead";

// The mechanism to use of those a server announces: OAUTHBEARER, the
// standard one, else XOAUTH2; empty when it announces neither.
std::string ChooseOAuthMechanism(const std::vector<std::string>& offered);

// XOAUTH2 (Google's and Microsoft's): "user=" U ^A "auth=Bearer " T ^A ^A.
std::string Xoauth2Response(std::string_view user, std::string_view token);

// OAUTHBEARER (RFC 7628, 3.1): the GS2 header naming the user (with "," and
// "=" escaped), then host, port and the bearer token as key-value pairs.
std::string OAuthBearerResponse(std::string_view user, std::string_view host, int port, std::string_view token);

// After a refused token both mechanisms send a challenge holding a JSON
// object ({"status":"invalid_token",...}); the client answers it before the
// server ends the exchange. The answer, before base64: empty for XOAUTH2,
// a single ^A for OAUTHBEARER (RFC 7628, 3.2.3).
std::string OAuthErrorAnswer(std::string_view mechanism);

// The server's words in such a challenge, decoded: its "status" and, when
// there, its scope; the challenge itself when it is not JSON.
std::string OAuthChallengeText(std::string_view decoded);

}  // namespace brimwell
