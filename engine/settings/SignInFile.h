#pragma once

#include "settings/Settings.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace brimwell {

// How each account signs in (password or OAuth 2.0, with the provider's
// endpoints and client) and where its secrets are kept. brimwell.dat has no
// room for these and older versions must still read it unchanged, so they
// live beside it in a text file of their own, which older versions never
// open. Accounts are matched by name, as everywhere else.
//
//     [Account]
//     Name=Home
//     SignIn=oauth2
//     Provider=google
//     RefreshToken=9c4e...      (scrambled, in hexadecimal; only when no keyring holds it)
//     Kept=keyring
//     [SMTP]
//     ...
//
// Values are bytes with "%", control characters and bytes above 127 written
// as %XX. Only what differs from the defaults is written; a file with
// nothing to say is removed. Names a later version adds are passed over.
inline constexpr const char* kSignInFileName = "signin.conf";

// The file's text for config, and config filled from such a text (accounts
// the text names but config lacks are passed over). ReadSignInText throws
// std::runtime_error naming the line it cannot read.
std::string SignInText(const Configuration& config);
void ReadSignInText(std::string_view text, Configuration& config);

// The same on dir/signin.conf; a missing file leaves config as it is. Both
// throw FileError with kReadSettingsError or kSaveSettingsError and a detail
// naming the file.
void ReadSignInFile(const std::filesystem::path& dir, Configuration& config);
void WriteSignInFile(const std::filesystem::path& dir, const Configuration& config);

}  // namespace brimwell
