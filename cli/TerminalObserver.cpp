/*
 * Reports engine progress and problems on standard error. Status text overwrites a single progress
 * line, and only when stderr is a terminal. Every other report first clears that line so its text
 * is not mixed into it. Passwords are asked on the terminal, and server certificates are checked
 * against the trusted fingerprints.
 */
#include "TerminalObserver.h"
#include "Table.h"

#include "Terminal.h"
#include "common/Text.h"

#include <iostream>
#include <unistd.h>

namespace brimwell::cli {

TerminalObserver::TerminalObserver() : interactive_(::isatty(STDERR_FILENO) != 0) {}

TerminalObserver::~TerminalObserver()
{
    endProgressLine();
}

void TerminalObserver::endProgressLine()
{
    if (lineOpen_) {
        // A carriage return, then erase to the end of the line, leaving the cursor at the start of
        // an empty line.
        std::cerr << "\r\033[K" << std::flush;
        lineOpen_ = false;
    }
}

void TerminalObserver::StatusText(const std::string& text)
{
    if (!interactive_)
        return;
    std::cerr << "\r\033[K" << Shown(Trim(text)) << std::flush;
    lineOpen_ = true;
}

void TerminalObserver::ShowError(const std::string& text, const std::string& caption,
                                 const std::string& detail)
{
    (void)caption;
    endProgressLine();
    std::cerr << "brimwell-cli: " << Shown(text);
    if (!detail.empty())
        std::cerr << " (" << Shown(detail) << ")";
    std::cerr << "\n";
    // Remembers that an error was shown; AccountFailed, and MessageSkipped through it, do not set
    // this.
    failed_ = true;
}

}  // namespace brimwell::cli

namespace brimwell::cli {

void TerminalObserver::AccountFailed(const std::string& account, const std::string& reason)
{
    endProgressLine();
    std::cerr << "brimwell-cli: " << Shown(account) << ": " << Shown(reason) << "\n";
}

std::optional<std::string> TerminalObserver::AskPassword(const std::string& what)
{
    if (!askPasswords)
        return std::nullopt;
    endProgressLine();
    return ReadPassword(false, "Enter password for " + Shown(what) + ": ");
}

void TerminalObserver::SignInRequired(const std::string& what, const std::string& words)
{
    endProgressLine();
    // Only the exact text "SMTP Account." is treated as the SMTP server; anything else is taken as
    // an account name for account edit.
    const bool smtp = what == "SMTP Account.";
    std::cerr << "brimwell-cli: " << (smtp ? std::string("the SMTP server") : Shown(what)) << ": " << Shown(words)
              << "; sign in again with 'brimwell-cli "
              << (smtp ? std::string("smtp --sign-in") : "account edit " + Shown(what) + " --sign-in") << "'\n";
}

void TerminalObserver::MessageSkipped(const std::string& account, const std::string& reason)
{
    AccountFailed(account, reason);
}

bool TerminalObserver::ConfirmServer(const ServerCertificate& cert, const std::string&, const std::string&)
{
    endProgressLine();
    // Starts false so the handler compares fingerprints; when none matches, it prints the
    // certificate and false is returned.
    bool verified = false;
    TrustHandler(trustedFingerprints)(cert, verified);
    return verified;
}

}  // namespace brimwell::cli
