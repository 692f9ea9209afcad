/*
 * Builds the client's two NTLM logon messages through libntlm. The first NextToken call returns
 * the negotiate message. The second copies the server's challenge into libntlm's fixed structure,
 * checks its size, signature, type and domain bounds, and returns the response. step_ records the
 * progress, so Continues() is true only between the two calls.
 */
#include "mail/Ntlm.h"

#include "mail/SocketError.h"

#include <ntlm.h>

#include <cstring>

namespace brimwell {

// "CORP\ann" yields domain "CORP" and user "ann"; without a backslash the domain stays empty and
// the negotiate message names none.
NtlmLogon::NtlmLogon(std::string user, std::string password) : password_(std::move(password))
{
    // "DOMAIN\user" names the domain as Windows does.
    const auto slash = user.find('\\');
    if (slash != std::string::npos) {
        domain_ = user.substr(0, slash);
        user_ = user.substr(slash + 1);
    } else {
        user_ = std::move(user);
    }
}

std::string NtlmLogon::NextToken(std::string_view challenge)
{
    if (step_ == 0) {
        tSmbNtlmAuthRequest request;
        buildSmbNtlmAuthRequest_noatsplit(&request, user_.c_str(), domain_.empty() ? nullptr : domain_.c_str());
        step_ = 1;
        return std::string(reinterpret_cast<const char*>(&request), SmbLength(&request));
    }
    // The challenge is copied into the fixed structure libntlm reads; its
    // own offsets must stay inside what the server sent.
    tSmbNtlmAuthChallenge parsed;
    std::memset(&parsed, 0, sizeof parsed);
    const std::size_t header = offsetof(tSmbNtlmAuthChallenge, buffer);
    // A challenge shorter than the header, or longer than the structure can take, is refused
    // before the copy reads or writes out of range.
    if (challenge.size() < header || challenge.size() > sizeof parsed - sizeof parsed.bufIndex)
        throw EclSocketError("The server's NTLM challenge is malformed", -1);
    std::memcpy(&parsed, challenge.data(), challenge.size());
    const std::size_t end = static_cast<std::size_t>(parsed.uDomain.offset) + parsed.uDomain.len;
    if (std::memcmp(parsed.ident, "NTLMSSP", 8) != 0 || parsed.msgType != 2 || end > challenge.size())
        throw EclSocketError("The server's NTLM challenge is malformed", -1);
    // libntlm reads bufIndex as the buffer's filled length, for example 40 when the challenge runs
    // 40 bytes past the header.
    parsed.bufIndex = static_cast<uint32>(challenge.size() - header);
    tSmbNtlmAuthResponse response;
    buildSmbNtlmAuthResponse_noatsplit(&parsed, &response, user_.c_str(), password_.c_str());
    step_ = 2;
    return std::string(reinterpret_cast<const char*>(&response), SmbLength(&response));
}

}  // namespace brimwell
