#pragma once

#include "check/EngineObserver.h"

#include <optional>

#include <string>
#include <vector>

namespace brimwell::cli {

// The engine's reports on a terminal: status texts as a progress line on
// standard error when it is a terminal, errors always.
class TerminalObserver : public EngineObserver {
public:
    TerminalObserver();
    ~TerminalObserver() override;

    void StatusText(const std::string& text) override;
    void ShowError(const std::string& text, const std::string& caption,
                   const std::string& detail) override;
    void AccountFailed(const std::string& account, const std::string& reason) override;
    void MessageSkipped(const std::string& account, const std::string& reason) override;
    // Says how to sign in again (account edit NAME --sign-in, smtp --sign-in).
    void SignInRequired(const std::string& what, const std::string& words) override;
    // Servers whose certificate does not verify are trusted only by these
    // fingerprints (there is nobody to ask).
    bool ConfirmServer(const ServerCertificate& cert, const std::string& caption,
                       const std::string& question) override;
    // A password is asked for on the terminal when askPasswords is set;
    // otherwise (or without a terminal) the account is skipped.
    std::optional<std::string> AskPassword(const std::string& what) override;

    std::vector<std::string> trustedFingerprints;
    bool askPasswords = false;

    bool failed() const { return failed_; }
    // Clears the progress line, so that what follows starts on a clean line.
    void EndProgressLine() { endProgressLine(); }

private:
    void endProgressLine();

    bool interactive_;
    bool lineOpen_ = false;
    bool failed_ = false;
};

}  // namespace brimwell::cli
