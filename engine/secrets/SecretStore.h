#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// One secret as a store names it: whose it is and what it is. Together with
// the program and the data folder these are the attributes the desktop's
// keyring files it under, so two data folders never share a secret.
struct SecretRef {
    std::string account;  // the POP3 account's name; empty for the SMTP settings
    std::string server;
    std::string user;
    std::string kind;  // kPasswordSecret, ...

    bool operator==(const SecretRef&) const = default;
};

inline constexpr const char* kPasswordSecret = "password";
inline constexpr const char* kRefreshTokenSecret = "oauth2-refresh-token";
inline constexpr const char* kClientSecretSecret = "oauth2-client-secret";
inline constexpr const char* kSmtpPasswordSecret = "smtp-password";
inline constexpr const char* kSmtpAuthPasswordSecret = "smtp-auth-password";
inline constexpr const char* kSmtpRefreshTokenSecret = "smtp-oauth2-refresh-token";
inline constexpr const char* kSmtpClientSecretSecret = "smtp-oauth2-client-secret";

// Somewhere secrets are kept outside brimwell.dat: the desktop's keyring,
// or a stand-in in the tests. Every call may wait on the store (a keyring
// may ask the user to unlock it), so callers are the engine's thread or the
// command-line tool, never a window's.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Stores the secret under ref, replacing what was there; true once the
    // store has confirmed the write, else false with `why`.
    virtual bool Put(const SecretRef& ref, std::string_view secret, std::string& why) = 0;
    // The secret stored under ref; nothing when there is none (`why` empty)
    // or the store could not say (`why` says why).
    virtual std::optional<std::string> Get(const SecretRef& ref, std::string& why) = 0;
    // Forgets the secret under ref; true when nothing is left there.
    virtual bool Remove(const SecretRef& ref) = 0;
    // Forgets every secret of this data folder that `keep` does not name
    // (accounts removed or renamed, servers changed).
    virtual void RemoveOthers(const std::vector<SecretRef>& keep) = 0;
    // What this run last learnt the store holds under ref (by Get, Put or
    // Remove): nothing when it never asked.
    virtual std::optional<std::string> Known(const SecretRef& ref) const = 0;
};

// Set to "off", brimwell.dat keeps the passwords even where a keyring is
// reachable (and the tests keep their secrets out of a developer's keyring).
inline constexpr const char* kKeyringVariable = "BRIMWELL_KEYRING";

// The desktop's keyring (the Secret Service on the session bus) for the data
// folder `dir`; nothing when none is reachable: no session bus (a headless
// machine, cron), no service answering on it, or kKeyringVariable off.
// `why` then says which.
std::unique_ptr<SecretStore> OpenKeyring(const std::filesystem::path& dir, std::string* why = nullptr);

}  // namespace brimwell
