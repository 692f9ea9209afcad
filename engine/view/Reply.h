#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

class TclMailMessage;

enum class ReplyMode { Reply, ReplyAll, Forward };

// What the compose window starts a reply or a forward with, in UTF-8 for the
// screen: the fields, and the quoted original that follows the signature.
struct ReplyDraft {
    std::string Subject;          // "Re: " or "Fw: " and the subject, prefix added even when present
    std::string To;               // the sender (not for a forward)
    std::vector<std::string> Cc;  // reply to all: the recipients but the user's own addresses
    std::string Quote;            // lines separated by "\n", beginning with an empty line
    // Replies only: the message answered ("<id>"), and the thread up to it,
    // oldest first, for the In-Reply-To and References fields.
    std::string InReplyTo;
    std::vector<std::string> References;
};

// The draft for a viewed message. `ownAddresses` are the accounts'
// addresses: a CC line holding one of them is dropped whole. `dateText` is
// the message's date as the desktop writes dates. An HTML body is quoted as
// its plain-text conversion.
ReplyDraft PrepareReply(const TclMailMessage& viewed, ReplyMode mode, const std::vector<std::string>& ownAddresses,
                        std::string_view dateText);

}  // namespace brimwell
