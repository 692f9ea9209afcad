#include "mail/Digest.h"

#include "mail/Encoder.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace brimwell {
namespace {

std::string hex(const unsigned char* bytes, unsigned int n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string Md5Hex(std::string_view data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_md5(), nullptr);
    return hex(md, n);
}

std::string HmacMd5Hex(std::string_view key, std::string_view data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), md, &n);
    return hex(md, n);
}

std::string Base64Line(std::string_view data)
{
    TclEncoder encoder;
    encoder.SuppressCrlf = true;
    return encoder.Encode(data, cmMIMEBase64);
}

}  // namespace brimwell
