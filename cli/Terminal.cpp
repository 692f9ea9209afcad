#include "Terminal.h"

#include "common/Text.h"

#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace brimwell::cli {

std::optional<std::string> ReadPassword(bool fromStdin, const std::string& prompt)
{
    std::string password;
    if (fromStdin) {
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        return StoredText(password);
    }
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    std::cerr << prompt << std::flush;
    termios old{};
    ::tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::getline(std::cin, password);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::cerr << "\n";
    return StoredText(password);
}

namespace {

std::string normalized(std::string fingerprint)
{
    std::string out;
    for (char c : fingerprint)
        if (c != ':' && c != ' ')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

VerifyServerHandler TrustHandler(const std::optional<std::string>& fingerprint)
{
    return [fingerprint](const ServerCertificate& cert, bool& verified) {
        if (verified)
            return;
        if (fingerprint && normalized(*fingerprint) == normalized(cert.sha256)) {
            verified = true;
            return;
        }
        std::cerr << "brimwell-cli: " << cert.statusText << "\n"
                  << "  subject: " << cert.subject << "\n"
                  << "  issuer:  " << cert.issuer << "\n"
                  << "  SHA-256: " << cert.sha256 << "\n"
                  << "  (--trust-fingerprint " << cert.sha256 << " accepts this server)\n";
    };
}

}  // namespace brimwell::cli
