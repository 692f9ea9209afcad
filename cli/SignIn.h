#pragma once

#include "Options.h"
#include "settings/Accounts.h"

#include <string>
#include <vector>

namespace brimwell::cli {

// The options of a sign-in with OAuth 2.0, shared by account and smtp:
// --oauth2 PROVIDER (google, microsoft or custom), --auth-url URL,
// --token-url URL, --client-id ID, --client-secret S, --scope S; and
// --sign-in (once more, with the settings kept) and --no-oauth2 (back to
// the password).
const std::vector<OptionSpec>& SignInOptions();

// Their part of the account and smtp commands' help.
#define BRIMWELL_SIGN_IN_HELP                                                                          \
    "Signing in with the provider (OAuth 2.0) instead of a password:\n"                                 \
    "  --oauth2 PROVIDER  google, microsoft, or custom with --auth-url URL and\n"                       \
    "                     --token-url URL; opens the provider's page in the browser\n"                  \
    "                     named by BROWSER (else the desktop's), or prints the\n"                       \
    "                     address to open, and waits for the answer\n"                                  \
    "  --client-id ID     the client the provider knows Brimwell by (default: the\n"                    \
    "                     build's)\n"                                                                    \
    "  --client-secret S  where the provider wants one\n"                                               \
    "  --scope S          another scope than the provider's for mail\n"                                 \
    "  --sign-in          sign in again (when the provider no longer takes the grant)\n"                \
    "  --no-oauth2        log on with the password again\n"

// Whether the options change how the server is logged on to.
bool SignInOptionsGiven(const Options& o);

// Applies the sign-in options to the settings; throws UsageError for a
// provider that is not known, or a custom one without its addresses. Says
// whether a sign-in in the browser is to follow.
bool ApplySignInOptions(const Options& o, SignInKind& kind, OAuthSettings& oauth);

// Signs in in the browser named by $BROWSER (else the desktop's), saying on
// standard error where, and the address to open when no browser can be
// started; waits for the answer. Returns the refresh token; throws
// CommandError with the reason (the provider's words when it refused).
std::string SignInOnTerminal(const OAuthSettings& oauth, const std::string& user);

// An access token for a grant, for the commands that log on without the
// engine; throws CommandError saying how to sign in again.
std::string AccessTokenOnTerminal(const std::string& what, const std::string& again, const OAuthSettings& oauth);

}  // namespace brimwell::cli
