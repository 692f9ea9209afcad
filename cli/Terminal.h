#pragma once

#include "mail/Transport.h"

#include <optional>
#include <string>

namespace brimwell::cli {

// A password: from standard input with --password-stdin, else asked on the
// terminal without echo; nothing when there is no terminal to ask on.
std::optional<std::string> ReadPassword(bool fromStdin, const std::string& prompt);

// Accepts a server whose certificate does not verify only when it has the
// fingerprint the user named (--trust-fingerprint); otherwise says why it
// was refused and what its fingerprint is.
VerifyServerHandler TrustHandler(const std::optional<std::string>& fingerprint);

}  // namespace brimwell::cli
