#pragma once

#include "mail/Transport.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brimwell {

inline constexpr const char* kAcceptedCertificatesFileName = "accepted-certificates.txt";
// Heads the certificate question when the server shows another certificate
// than the one the user accepted for it before.
inline constexpr const char* kCertificateChanged = "The server's certificate has changed since you accepted it.";

// What an accepted certificate holds for: the protocol ("pop3" or "smtp"),
// the account's name (empty for SMTP), the server's host name and port.
struct TrustedServer {
    std::string protocol, account, host;
    int port = 0;
};

// The certificates the user accepted although they did not verify, one for
// each account and server, in the data folder's accepted-certificates.txt:
// a line each, the four fields of TrustedServer and the SHA-256 fingerprint,
// separated by tabs, with "%", tabs and line ends in them written as "%25",
// "%09", "%0D" and "%0A". Read afresh at each look-up, so the desktop
// program and the command-line tool see each other's answers; no other file
// changes, so older versions read their data as before.
class AcceptedCertificates {
public:
    explicit AcceptedCertificates(const std::filesystem::path& dataDir);

    // The fingerprint accepted for the server, or nothing (also when the
    // file cannot be read: the user is asked then).
    std::optional<std::string> Find(const TrustedServer& server) const;
    // Keeps `sha256` as the server's accepted certificate in place of an
    // earlier one. Throws std::runtime_error naming the file when it cannot
    // be written.
    void Remember(const TrustedServer& server, const std::string& sha256) const;

private:
    std::filesystem::path path_;
};

// Puts a certificate that did not verify to the user: the question's text
// in, true to go on.
using AskAboutCertificate = std::function<bool(const ServerCertificate& cert, const std::string& question)>;

// The certificate handler of one connection to `server`. A certificate that
// verifies passes; one whose fingerprint the user accepted for this server
// before passes without a question; any other is put to `ask` (the reason,
// then `proceed`, headed by kCertificateChanged when another one had been
// accepted) and remembered when the user accepts it. A failure to remember
// goes to `storeFailed`, and the connection goes on.
VerifyServerHandler RememberingTrust(const std::filesystem::path& dataDir, TrustedServer server, std::string proceed,
                                     AskAboutCertificate ask,
                                     std::function<void(const std::string&)> storeFailed = {});

}  // namespace brimwell
