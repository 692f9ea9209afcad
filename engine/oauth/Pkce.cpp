/*
 * Makes the random values and text encodings for the sign-in. OpenSSL's RAND_bytes supplies 32
 * bytes for the PKCE verifier and 16 bytes for the state, and Base64Url turns both into text. The
 * challenge is the SHA-256 of the verifier's text, also encoded with Base64Url. UrlEncode builds
 * the parameters of the authorization address, and UrlDecode reads the redirect's query.
 */
#include "oauth/Pkce.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdio>
#include <stdexcept>

namespace brimwell {
namespace {

std::string randomBytes(std::size_t n)
{
    std::string bytes(n, '\0');
    // Any result other than 1 throws, so unfilled bytes are never used.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(n)) != 1)
        throw std::runtime_error("the system gave no random numbers for the sign-in");
    return bytes;
}

// -1 marks a non-hex character, so UrlDecode leaves that "%" as it stands.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string Base64Url(std::string_view data)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Each whole group of three bytes gives four characters.
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8
                           | static_cast<unsigned char>(data[i + 2]);
        for (int shift : {18, 12, 6, 0})
            out += alphabet[(v >> shift) & 63];
    }
    // One byte left gives two characters and two bytes give three, with no "=" padding. So 32
    // bytes become 40 + 3 = 43 characters, and 16 bytes become 20 + 2 = 22.
    if (i < data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size())
            v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (i + 1 < data.size())
            out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::string PkceChallenge(std::string_view verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // Hashes the verifier's encoded text, not the random bytes behind it.
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64Url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

Pkce NewPkce()
{
    Pkce p;
    p.verifier = Base64Url(randomBytes(32));
    p.challenge = PkceChallenge(p.verifier);
    return p;
}

std::string NewState()
{
    return Base64Url(randomBytes(16));
}

std::string UrlEncode(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            out += c;
        } else {
            char hex[4];
            // Upper-case hex: "/" becomes "%2F" and a blank "%20". hex[4] holds "%XX" and its
            // terminator.
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Since "+" turns into a blank, a literal plus must arrive as "%2B".
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace brimwell
