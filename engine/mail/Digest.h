#pragma once

#include <string>
#include <string_view>

namespace brimwell {

// Lower-case hexadecimal digests (RFC 1321, RFC 2104), for APOP and CRAM-MD5.
std::string Md5Hex(std::string_view data);
std::string HmacMd5Hex(std::string_view key, std::string_view data);

// Base64 without line breaks, for protocol lines.
std::string Base64Line(std::string_view data);

}  // namespace brimwell
