/*
 * Builds the client's side of the two OAuth 2.0 SASL mechanisms, XOAUTH2 and OAUTHBEARER, as raw
 * bytes that the caller base64-encodes. ChooseOAuthMechanism picks one of the names a server
 * announced. The two response builders join key-value pairs with ^A separators and end with ^A^A.
 * After a refused token, the caller sends OAuthErrorAnswer for the chosen mechanism and reports
 * OAuthChallengeText of the server's decoded challenge.
 */
#include "mail/Sasl.h"

#include <cctype>

namespace brimwell {
namespace {

// RFC 5801's saslname: "," and "=" may not appear as themselves.
std::string saslName(std::string_view user)
{
    std::string out;
    // Each "," becomes "=2C" and each "=" becomes "=3D", so the user can't break the GS2 header's
    // fields: "a,b=c" gives "a=2Cb=3Dc".
    for (const char c : user) {
        if (c == ',')
            out += "=2C";
        else if (c == '=')
            out += "=3D";
        else
            out += c;
    }
    return out;
}

// The string value of `"key":"value"` in a flat JSON object, without a
// JSON library below the mail layer: enough for the few fields a server
// puts there.
std::string jsonString(std::string_view json, std::string_view key)
{
    const std::string quoted = "\"" + std::string(key) + "\"";
    // The first place the quoted key appears is taken. For {"status":"invalid_token"} with key
    // status, the steps find the key, then the colon, then the opening quote, and copy
    // invalid_token.
    auto at = json.find(quoted);
    if (at == std::string_view::npos)
        return {};
    at = json.find(':', at + quoted.size());
    if (at == std::string_view::npos)
        return {};
    at = json.find('"', at);
    if (at == std::string_view::npos)
        return {};
    std::string value;
    for (std::size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
        // The character after a backslash is copied as it stands, so an escaped quote doesn't end
        // the value.
        if (json[i] == '\\' && i + 1 < json.size())
            ++i;
        value += json[i];
    }
    return value;
}

}  // namespace

std::string ChooseOAuthMechanism(const std::vector<std::string>& offered)
{
    auto offers = [&](std::string_view mechanism) {
        for (const auto& m : offered) {
            if (m.size() != mechanism.size())
                continue;
            bool same = true;
            // Only the offered name is uppercased, because both constants are uppercase already;
            // "oauthbearer" therefore matches.
            for (std::size_t i = 0; i < m.size() && same; ++i)
                same = std::toupper(static_cast<unsigned char>(m[i])) == mechanism[i];
            if (same)
                return true;
        }
        return false;
    };
    // OAUTHBEARER wins when a server offers both mechanisms.
    if (offers(kOAuthBearer))
        return kOAuthBearer;
    if (offers(kXoauth2))
        return kXoauth2;
    return {};
}

std::string Xoauth2Response(std::string_view user, std::string_view token)
{
    return "user=" + std::string(user) + "\x01" + "auth=Bearer " + std::string(token) + "\x01\x01";
}

std::string OAuthBearerResponse(std::string_view user, std::string_view host, int port, std::string_view token)
{
    // A user "a,b" gives "n,a=a=2Cb," followed by ^A and the host, port and token pairs.
    return "n,a=" + saslName(user) + ",\x01" + "host=" + std::string(host) + "\x01" + "port=" + std::to_string(port)
           + "\x01" + "auth=Bearer " + std::string(token) + "\x01\x01";
}

std::string OAuthErrorAnswer(std::string_view mechanism)
{
    return mechanism == kOAuthBearer ? std::string("\x01") : std::string();
}

std::string OAuthChallengeText(std::string_view decoded)
{
    const std::string status = jsonString(decoded, "status");
    // Without a "status" field the challenge is treated as plain text and returned as it came.
    if (status.empty())
        return std::string(decoded);
    const std::string scope = jsonString(decoded, "scope");
    // {"status":"invalid_token","scope":"mail"} gives "the server refused the access token
    // (invalid_token, scope mail)".
    return "the server refused the access token (" + status + (scope.empty() ? "" : ", scope " + scope) + ")";
}

}  // namespace brimwell
