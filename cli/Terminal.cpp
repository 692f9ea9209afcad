#include "Terminal.h"

#include "Table.h"
#include "common/Text.h"

#include <array>
#include <csignal>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace brimwell::cli {
namespace {

// The signals that end a prompt. Each gives the terminal its echo back
// first, then goes on as it would have without the prompt.
constexpr std::array<int, 4> kPromptSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
termios gTerminal{};
std::array<struct sigaction, kPromptSignals.size()> gPrevious{};

void restoreEchoAndPassOn(int sig)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gTerminal);
    for (std::size_t i = 0; i < kPromptSignals.size(); ++i) {
        if (kPromptSignals[i] != sig)
            continue;
        const struct sigaction& before = gPrevious[i];
        if ((before.sa_flags & SA_SIGINFO) != 0) {
            before.sa_sigaction(sig, nullptr, nullptr);
        } else if (before.sa_handler == SIG_DFL) {
            ::sigaction(sig, &before, nullptr);
            ::raise(sig);  // ends the process, as it would have
        } else if (before.sa_handler != SIG_IGN) {
            before.sa_handler(sig);
        }
    }
}

// Echo off for as long as it lives, and back on however the prompt ends: by
// a line, by the end of input, or by a signal.
class EchoOff {
public:
    EchoOff()
    {
        ::tcgetattr(STDIN_FILENO, &gTerminal);
        struct sigaction action {};
        action.sa_handler = restoreEchoAndPassOn;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a handled signal ends the read
        for (std::size_t i = 0; i < kPromptSignals.size(); ++i)
            ::sigaction(kPromptSignals[i], &action, &gPrevious[i]);
        termios quiet = gTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    ~EchoOff()
    {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &gTerminal);
        for (std::size_t i = 0; i < kPromptSignals.size(); ++i)
            ::sigaction(kPromptSignals[i], &gPrevious[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

}  // namespace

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
    bool answered = false;
    {
        const EchoOff quiet;  // before the prompt, so nothing typed after it shows
        std::cerr << prompt << std::flush;
        answered = static_cast<bool>(std::getline(std::cin, password));
    }
    std::cerr << "\n";
    if (!answered) {  // interrupted, or the input ended: no answer
        std::cin.clear();
        return std::nullopt;
    }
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

VerifyServerHandler TrustHandler(const std::vector<std::string>& fingerprints)
{
    return [fingerprints](const ServerCertificate& cert, bool& verified) {
        if (verified)
            return;
        for (const auto& f : fingerprints)
            if (normalized(f) == normalized(cert.sha256)) {
                verified = true;
                return;
            }
        std::cerr << "brimwell-cli: " << Shown(cert.statusText) << "\n"
                  << "  subject: " << Shown(cert.subject) << "\n"
                  << "  issuer:  " << Shown(cert.issuer) << "\n"
                  << "  SHA-256: " << cert.sha256 << "\n"
                  << "  (--trust-fingerprint " << cert.sha256 << " accepts this server)\n";
    };
}

std::vector<std::string> TrustedFingerprints(const Options& options)
{
    std::vector<std::string> fingerprints = options.values("trust-fingerprint");
    for (const auto& f : fingerprints) {
        const std::string digits = normalized(f);
        if (digits.size() != 64 || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos)
            throw UsageError("--trust-fingerprint '" + Shown(f)
                             + "' is no SHA-256 fingerprint (64 hexadecimal digits, as printed for a refused server)");
    }
    return fingerprints;
}

}  // namespace brimwell::cli
