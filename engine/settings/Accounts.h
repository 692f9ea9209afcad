#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// How a server is logged on to: with the password, or with an OAuth 2.0
// access token (SASL XOAUTH2 or OAUTHBEARER) that the provider grants after
// the user signs in in the browser. The largest providers take no password
// over POP3 and SMTP for most accounts.
enum class SignInKind { Password, OAuth2 };

// Where an account's secrets (password, refresh token) are kept between
// runs: in brimwell.dat and signin.conf, scrambled, or in the desktop's
// keyring, with brimwell.dat's password field left empty.
enum class SecretPlace { File, Keyring };

// The OAuth 2.0 side of an account: the provider's endpoints, the client the
// program is registered as, and the grant the user gave (the refresh token).
struct OAuthSettings {
    std::string Provider;      // "google", "microsoft" or "custom"
    std::string ClientId;      // empty: the build's own for a preset provider
    std::string ClientSecret;  // for providers that want one from installed programs
    std::string AuthUrl;       // empty: the preset's
    std::string TokenUrl;      // empty: the preset's
    std::string Scope;         // empty: the preset's
    std::string RefreshToken;  // empty: not signed in

    bool operator==(const OAuthSettings&) const = default;
};

// One POP3 account; a plain value, copied in and out of the account set.
struct TvxMailAccount {
    std::string Name;      // identifies the account in the list, the index and deletions
    std::string YourName;
    std::string Address;
    std::string Server;
    std::string UserName;
    std::string Password;  // empty: asked for at every connection
    std::int32_t Port = 110;
    bool Remember = true;
    bool UseTLS = false;
    bool UseSPA = false;
    bool Include = true;
    // Stored as a 0 byte before Include and never read.
    bool Reserved = false;
    // Kept in signin.conf, which older versions do not read.
    SignInKind SignIn = SignInKind::Password;
    OAuthSettings OAuth{};
    SecretPlace Kept = SecretPlace::File;

    bool operator==(const TvxMailAccount&) const = default;
};

// The POP3 accounts in check order, the SMTP settings and the default
// signature. Accounts go in and out through the working account, and every
// read or write copies: callers never hold a reference into the list.
class TvxMailAccounts {
public:
    // SMTP settings
    std::string Name;
    std::string Address;
    std::string Server;
    std::string Username;
    std::string Password;
    std::int32_t Port = 25;
    bool Remember = true;
    bool UseTLS = false;
    bool UseSPA = false;
    bool Authentication = false;
    bool UseSame = true;
    std::string AuthAcctName;
    std::string AuthPassword;
    bool AuthRemember = true;
    std::string Signature;
    // Kept in signin.conf: how the SMTP server is logged on to, and where
    // Password and AuthPassword are kept.
    SignInKind SignIn = SignInKind::Password;
    OAuthSettings OAuth{};
    SecretPlace Kept = SecretPlace::File;
    SecretPlace AuthKept = SecretPlace::File;

    TvxMailAccount Working;

    void ResetWorking() { Working = TvxMailAccount{}; }
    void AddWorking() { accounts_.push_back(Working); }
    void SelectAccount(int index);
    void UpdateAccount(int index);
    void DeleteAccount(int index);
    void Clear() { accounts_.clear(); }

    int Count() const { return static_cast<int>(accounts_.size()); }
    // A copy of the account at a position, which must be inside the list.
    TvxMailAccount At(int index) const { return accounts_.at(static_cast<std::size_t>(index)); }
    // A copy of the whole list, for operations that walk it while the user may
    // change the set.
    std::vector<TvxMailAccount> Snapshot() const { return accounts_; }
    // The position of the first account with this name, or -1.
    int IndexOf(std::string_view name) const;

    bool operator==(const TvxMailAccounts&) const = default;

private:
    bool inRange(int index) const { return index >= 0 && index < Count(); }

    std::vector<TvxMailAccount> accounts_;
};

// Stored passwords are scrambled, not encrypted: each byte is shifted by a
// running offset that starts at kScrambleStart and wraps at 256. The files
// that hold them are readable by their owner only.
inline constexpr std::uint8_t kScrambleStart = 0xA7;

std::string ScramblePassword(std::string_view text);
std::string UnscramblePassword(std::string_view text);

}  // namespace brimwell
