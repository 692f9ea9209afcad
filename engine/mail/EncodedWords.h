#pragma once

#include "mail/Encoder.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace brimwell {

inline constexpr const char* kWrongEncodingMethod = "Wrong encoding method in field";

class EclMailMessageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Header text with RFC 2047 encoded words ("=?charset?Q?...?=") decoded into
// the local 8-bit set. Text without a decodable word is translated from the
// message's charset instead. Never throws: what cannot be decoded stays as
// it was written.
std::string DecodeField(std::string_view text, std::string_view charSet);

// Header text as encoded words when it needs them (8-bit bytes, control
// characters or a line longer than 76), in the given charset.
std::string EncodeField(std::string_view text, std::string_view charSet, TclEncodeMethod method,
                        int charsPerLine);

}  // namespace brimwell
