#pragma once

#include <string>
#include <string_view>

namespace brimwell {

// Base64 with the URL's alphabet ("-", "_") and no padding (RFC 4648, 5).
std::string Base64Url(std::string_view data);

// Proof Key for Code Exchange (RFC 7636): the verifier stays with the
// program, the challenge goes into the authorization address, so a code
// caught on its way back is of no use to anyone else.
struct Pkce {
    std::string verifier;   // 43 characters from 32 random bytes
    std::string challenge;  // Base64Url(SHA-256(verifier)), method S256
};
Pkce NewPkce();
std::string PkceChallenge(std::string_view verifier);

// A random value for the "state" parameter, which ties the answer on the
// loopback address to this sign-in.
std::string NewState();

// "%XX" for everything but RFC 3986's unreserved characters.
std::string UrlEncode(std::string_view text);
std::string UrlDecode(std::string_view text);  // "+" as a blank, as forms send it

}  // namespace brimwell
