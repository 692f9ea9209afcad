/*
 * Computes MD5 and HMAC-MD5 through OpenSSL's EVP and HMAC calls and returns them as lower-case
 * hex. Any OpenSSL failure throws a runtime_error that carries OpenSSL's reason, so no digest is
 * ever returned empty. Base64Line runs the shared encoder with line breaks suppressed, so a token
 * always fits on one protocol line.
 */
#include "mail/Digest.h"

#include "mail/Encoder.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace brimwell {
namespace {

std::string hex(const unsigned char* bytes, unsigned int n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        // High nibble first, so the byte 0xA5 gives "a5".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// A digest that cannot be made (MD5 switched off by the system's crypto
// policy) must fail the log-on, never send an empty answer.
std::string opensslReason()
{
    char buf[256];
    // Takes the earliest queued OpenSSL error. Clearing the queue keeps it from showing up in a
    // later, unrelated failure.
    ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
    ERR_clear_error();
    return buf;
}

}  // namespace

std::string Md5Hex(std::string_view data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(data.data(), data.size(), md, &n, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available for the log-on: " + opensslReason());
    return hex(md, n);
}

std::string HmacMd5Hex(std::string_view key, std::string_view data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
             data.size(), md, &n)
        == nullptr)
        throw std::runtime_error("HMAC-MD5 is not available for the log-on: " + opensslReason());
    return hex(md, n);
}

std::string Base64Line(std::string_view data)
{
    TclEncoder encoder;
    encoder.SuppressCrlf = true;
    return encoder.Encode(data, cmMIMEBase64);
}

}  // namespace brimwell
