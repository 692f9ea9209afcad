#pragma once

#include "secrets/SecretStore.h"
#include "settings/Settings.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brimwell {

// Where the configuration's secrets go between runs: every account's
// password, refresh token and client secret, and the SMTP settings' own.
//
// With a keyring, each secret goes there, and brimwell.dat and signin.conf
// keep the field empty only once the keyring has confirmed the write; a
// secret the keyring refuses stays in the files as before. Without one,
// the files keep them (scrambled) as they always did. A secret whose
// "Remember Password" is off is kept nowhere: it lasts for the run. In
// memory the configuration always holds the secrets themselves.

// Fills the secrets the files leave empty from the keyring, for the owners
// (account or SMTP settings) whose secrets were put there. Each secret the
// keyring cannot give is left empty (a password is then asked for, an
// OAuth 2.0 account must sign in again); what went wrong is added to
// `problems`.
void LoadKeptSecrets(Configuration& config, SecretStore* keyring, std::vector<std::string>& problems);

// Whether a save would move a secret out of the files into the keyring:
// a remembered secret the keyring does not hold yet.
bool SecretsToMove(const Configuration& config, SecretStore* keyring);

// What brimwell.dat and signin.conf are to hold for config, with the
// keyring written first; config's Kept marks are brought up to date.
// Secrets of this data folder the keyring holds for nobody any more are
// removed from it. Each secret the keyring would not take (and that stays
// in the files) is said in `refused`, when given.
Configuration StoredConfiguration(Configuration& config, SecretStore* keyring,
                                  std::vector<std::string>* refused = nullptr);

// Writes brimwell.dat and signin.conf in dir for config, keeping its secrets
// as StoredConfiguration says. Throws FileError, as WriteSettingsFile does.
void SaveConfiguration(const std::filesystem::path& dir, Configuration& config, SecretStore* keyring,
                       std::vector<std::string>* refused = nullptr);

}  // namespace brimwell
