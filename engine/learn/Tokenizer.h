#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace brimwell {

class TclMailMessage;

// Receives the tokens of a message one by one: the field a token comes from
// ("subject", "from", "to", "received", "type", "url"; empty for body words)
// and the token itself, lower-cased.
class TokenSink {
public:
    virtual ~TokenSink() = default;
    virtual void Token(std::string_view field, std::string_view word) = 0;
};

// Limits: words outside 3 to 40 bytes are not tokens (shorter ones carry no
// meaning, longer ones are encoded data or glued links), and a message gives
// at most kMaxTokens, so a huge message costs no more than a large one.
inline constexpr std::size_t kMinWordBytes = 3;
inline constexpr std::size_t kMaxWordBytes = 40;
inline constexpr std::size_t kMaxTokens = 2000;

// Splits a message into the tokens the learning stage counts: the words of
// the Subject, From and To header fields, the host names of the Received
// fields, the content types of the message and its parts, the host names of
// links, and the words of `contentText` (the text the classifier reads) with
// HTML tags removed. Repeated tokens are passed repeatedly.
void Tokenize(const TclMailMessage& message, std::string_view contentText, TokenSink& sink);

// The tokens as 64-bit hashes of field and word, sorted, each once: what the
// token store keeps and the combining reads.
std::vector<std::uint64_t> TokenHashes(const TclMailMessage& message, std::string_view contentText);

std::uint64_t TokenHash(std::string_view field, std::string_view word);

}  // namespace brimwell
