#pragma once

#include "Options.h"
#include "mail/Transport.h"

#include <optional>
#include <string>
#include <vector>

namespace brimwell::cli {

// A password: from standard input with --password-stdin, else asked on the
// terminal without echo; nothing when there is no terminal to ask on.
std::optional<std::string> ReadPassword(bool fromStdin, const std::string& prompt);

// Accepts a server whose certificate does not verify only when it has one
// of the fingerprints the user named (--trust-fingerprint); otherwise says
// why it was refused and what its fingerprint is.
VerifyServerHandler TrustHandler(const std::vector<std::string>& fingerprints);

// The --trust-fingerprint values; throws UsageError for one that is no
// SHA-256 fingerprint (64 hexadecimal digits, colons and blanks allowed).
std::vector<std::string> TrustedFingerprints(const Options& options);

}  // namespace brimwell::cli
