/*
 * Keeps, for each account and for the SMTP settings, the sign-in kind, the OAuth settings and
 * where secrets are kept, in a separate line-based text file. SignInText writes an [Account]
 * section per account that needs one, plus one [SMTP] section, and leaves out every value that
 * equals the reset default. ReadSignInText first resets everything to password sign-in kept in the
 * file. It then matches each [Account] section to an account by name, so config's accounts must
 * already be loaded. Text values are percent-escaped, and secrets are scrambled and then written
 * in hexadecimal.
 */
#include "settings/SignInFile.h"

#include "common/FileError.h"
#include "common/FileIo.h"
#include "common/Text.h"
#include "settings/SettingsFile.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace brimwell {
namespace {

std::string escaped(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto b = static_cast<unsigned char>(value[i]);
        const char c = value[i];
        // A blank at either end would be trimmed away on reading.
        const bool edgeBlank = b == ' ' && (i == 0 || i + 1 == value.size());
        // '%', control bytes, bytes from 0x7F up and edge blanks become %XX, so " a%b" is written
        // "%20a%25b".
        if (b == '%' || b < 0x20 || b >= 0x7F || edgeBlank) {
            char hex[4];
            // hex holds '%', two digits and the terminating NUL.
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Any other character gives -1, which callers treat as unreadable.
    return -1;
}

// Accepts hex digits in either case. A '%' without two hex digits after it fails, and out then
// holds only the part decoded so far.
bool unescaped(std::string_view value, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        // The bounds checks make a '%' at or near the end fail.
        const int hi = i + 1 < value.size() ? hexDigit(value[i + 1]) : -1;
        const int lo = i + 2 < value.size() ? hexDigit(value[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        // Steps past the two digits just consumed.
        i += 2;
    }
    return true;
}

// A secret that has to stay in the file is scrambled as brimwell.dat's
// passwords are, and written in hexadecimal so the file stays text.
std::string secretText(std::string_view secret)
{
    std::string out;
    char hex[3];
    for (const char c : ScramblePassword(secret)) {
        // Each byte gives exactly two lowercase digits, so the text always has an even length.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        out += hex;
    }
    return out;
}

bool readSecret(std::string_view text, std::string& out)
{
    // Odd-length or non-hex text fails and leaves out untouched.
    if (text.size() % 2 != 0)
        return false;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    out = UnscramblePassword(bytes);
    return true;
}

const char* kindName(SignInKind kind)
{
    // Any kind other than OAuth2 is written "password".
    return kind == SignInKind::OAuth2 ? "oauth2" : "password";
}

const char* placeName(SecretPlace place)
{
    // Any place other than Keyring is written "file".
    return place == SecretPlace::Keyring ? "keyring" : "file";
}

// Collects lines in out_. Empty values are not written, and reading leaves them empty because of
// the reset.
class Writer {
public:
    void text(const char* key, const std::string& value)
    {
        if (!value.empty())
            out_ += std::string(key) + "=" + escaped(value) + "\n";
    }
    void secret(const char* key, const std::string& value)
    {
        if (!value.empty())
            out_ += std::string(key) + "=" + secretText(value) + "\n";
    }
    void signIn(SignInKind kind, const OAuthSettings& o)
    {
        // Password is the default, so only another kind is written.
        if (kind != SignInKind::Password)
            out_ += std::string("SignIn=") + kindName(kind) + "\n";
        text("Provider", o.Provider);
        text("ClientId", o.ClientId);
        secret("ClientSecret", o.ClientSecret);
        text("AuthUrl", o.AuthUrl);
        text("TokenUrl", o.TokenUrl);
        text("Scope", o.Scope);
        secret("RefreshToken", o.RefreshToken);
    }
    void place(const char* key, SecretPlace p)
    {
        // File is the default, so only another place is written.
        if (p != SecretPlace::File)
            out_ += std::string(key) + "=" + placeName(p) + "\n";
    }
    std::string out_;
};

bool saysAnything(SignInKind kind, const OAuthSettings& o, SecretPlace kept)
{
    // True when anything differs from what resetSignIn sets.
    return kind != SignInKind::Password || !(o == OAuthSettings{}) || kept != SecretPlace::File;
}

// What one line sets in the section it belongs to; false when the value
// cannot be read. Unknown names are a later version's and are passed over.
bool applySignIn(const std::string& key, const std::string& raw, SignInKind& kind, OAuthSettings& o)
{
    std::string value;
    if (key == "SignIn") {
        // Only the two words written by kindName are accepted.
        if (raw != "oauth2" && raw != "password")
            return false;
        kind = raw == "oauth2" ? SignInKind::OAuth2 : SignInKind::Password;
        return true;
    }
    if (key == "ClientSecret")
        return readSecret(raw, o.ClientSecret);
    if (key == "RefreshToken")
        return readSecret(raw, o.RefreshToken);
    std::string* field = key == "Provider"   ? &o.Provider
                         : key == "ClientId" ? &o.ClientId
                         : key == "AuthUrl"  ? &o.AuthUrl
                         : key == "TokenUrl" ? &o.TokenUrl
                         : key == "Scope"    ? &o.Scope
                                             : nullptr;
    // Unknown names return true, so a later version's keys do not fail the read.
    if (!field)
        return true;
    return unescaped(raw, *field);
}

bool readPlace(const std::string& raw, SecretPlace& place)
{
    // Only the two words written by placeName are accepted.
    if (raw != "keyring" && raw != "file")
        return false;
    place = raw == "keyring" ? SecretPlace::Keyring : SecretPlace::File;
    return true;
}

// One [Account] section as read, applied once its Name is known.
struct AccountSection {
    std::string name;
    // Set only by a Name line that decodes. A section without one is dropped when it ends.
    bool named = false;
    SignInKind kind = SignInKind::Password;
    OAuthSettings oauth;
    SecretPlace kept = SecretPlace::File;
};

// taken has one entry per account. A section whose name matches no account still free is dropped.
// Working is overwritten here, and callers restore it.
void applyAccount(const AccountSection& s, TvxMailAccounts& accounts, std::vector<bool>& taken)
{
    // The first account of that name not yet given a section: two accounts
    // of one name keep their own sections in list order.
    for (int i = 0; i < accounts.Count(); ++i) {
        if (taken[static_cast<std::size_t>(i)] || accounts.At(i).Name != s.name)
            continue;
        taken[static_cast<std::size_t>(i)] = true;
        accounts.SelectAccount(i);
        accounts.Working.SignIn = s.kind;
        accounts.Working.OAuth = s.oauth;
        accounts.Working.Kept = s.kept;
        accounts.UpdateAccount(i);
        return;
    }
}

// What the file's absence means: every account and the SMTP settings log on
// with their passwords, kept in brimwell.dat.
void resetSignIn(Configuration& config)
{
    TvxMailAccounts& set = config.accounts;
    // The loop uses Working as scratch, so it is saved and restored afterwards.
    const TvxMailAccount working = set.Working;
    for (int i = 0; i < set.Count(); ++i) {
        set.SelectAccount(i);
        set.Working.SignIn = SignInKind::Password;
        set.Working.OAuth = {};
        set.Working.Kept = SecretPlace::File;
        set.UpdateAccount(i);
    }
    set.Working = working;
    set.SignIn = SignInKind::Password;
    set.OAuth = {};
    // The SMTP settings reset too, including where their auth secret is kept.
    set.Kept = set.AuthKept = SecretPlace::File;
}

}  // namespace

std::string SignInText(const Configuration& config)
{
    Writer w;
    const auto accounts = config.accounts.Snapshot();
    // Sections go to the accounts of a name in list order, so an account
    // with nothing to say still gets one when a later one of its name does.
    std::vector<bool> written(accounts.size(), false);
    // The loop runs backwards so that written[j] is already settled for every later j. For
    // accounts A (defaults), B (defaults), A (OAuth): index 2 is true, B is false, and index 0 is
    // true through index 2. Both A accounts then keep their order when read.
    for (std::size_t i = accounts.size(); i-- > 0;) {
        const auto& a = accounts[i];
        written[i] = saysAnything(a.SignIn, a.OAuth, a.Kept);
        for (std::size_t j = i + 1; j < accounts.size() && !written[i]; ++j)
            written[i] = written[j] && accounts[j].Name == a.Name;
    }
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const auto& a = accounts[i];
        if (!written[i])
            continue;
        w.out_ += "[Account]\n";
        w.out_ += "Name=" + escaped(a.Name) + "\n";  // also when empty: it names the section's account
        w.signIn(a.SignIn, a.OAuth);
        w.place("Kept", a.Kept);
    }
    const TvxMailAccounts& s = config.accounts;
    // The SMTP section is also written when only AuthKept differs.
    if (saysAnything(s.SignIn, s.OAuth, s.Kept) || s.AuthKept != SecretPlace::File) {
        w.out_ += "[SMTP]\n";
        w.signIn(s.SignIn, s.OAuth);
        w.place("Kept", s.Kept);
        w.place("AuthKept", s.AuthKept);
    }
    // With nothing to say the text is empty, and WriteSignInFile then removes the file.
    if (w.out_.empty())
        return {};
    return "# Brimwell: how each account signs in and where its secrets are kept\n"
           "# (brimwell.dat has no room for this).\n"
           + w.out_;
}

void ReadSignInText(std::string_view text, Configuration& config)
{
    // Resetting first means that accounts without a section, and keys that are absent, end up with
    // the defaults.
    resetSignIn(config);
    TvxMailAccounts& accounts = config.accounts;
    const TvxMailAccount working = accounts.Working;
    std::vector<bool> taken(static_cast<std::size_t>(accounts.Count()), false);
    // Key lines before any header fail. Lines with '=' in an unknown section are passed over.
    enum { None, Account, Smtp, Other } section = None;
    AccountSection account;
    // Applies the finished section only if it is a named [Account], then clears the buffer for the
    // next one.
    auto endSection = [&] {
        if (section == Account && account.named)
            applyAccount(account, accounts, taken);
        account = AccountSection{};
    };
    const auto lines = SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Blank lines and lines starting with '#' are passed over.
        const std::string line = Trim(lines[n]);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            endSection();
            const std::string name = line.substr(1, line.size() - 2);
            section = name == "Account" ? Account : name == "SMTP" ? Smtp : Other;
            continue;
        }
        const auto eq = line.find('=');
        // A line without '=' fails in every section.
        bool ok = eq != std::string::npos && section != None;
        if (ok && section != Other) {
            const std::string key = Trim(line.substr(0, eq));
            const std::string value = Trim(line.substr(eq + 1));
            if (section == Account) {
                if (key == "Name")
                    ok = account.named = unescaped(value, account.name);
                else if (key == "Kept")
                    ok = readPlace(value, account.kept);
                else
                    ok = applySignIn(key, value, account.kind, account.oauth);
            } else if (key == "Kept") {
                // [SMTP] values go straight into the account set, without a buffer.
                ok = readPlace(value, accounts.Kept);
            } else if (key == "AuthKept") {
                ok = readPlace(value, accounts.AuthKept);
            } else {
                ok = applySignIn(key, value, accounts.SignIn, accounts.OAuth);
            }
        }
        // The line number is 1-based. Sections applied before this line stay applied.
        if (!ok)
            throw std::runtime_error("line " + std::to_string(n + 1) + ": cannot read \"" + line + "\"");
    }
    // The last section has no header after it to end it.
    endSection();
    accounts.Working = working;
}

void ReadSignInFile(const std::filesystem::path& dir, Configuration& config)
{
    const auto path = dir / kSignInFileName;
    std::error_code ec;
    // exists with an error_code also returns false when the check itself fails, so that case is
    // handled like a missing file.
    if (!std::filesystem::exists(path, ec)) {
        resetSignIn(config);
        return;
    }
    try {
        ReadSignInText(ReadFileBytes(path), config);
    } catch (const std::exception& e) {
        // Line errors and read errors alike become FileError with the path in front.
        throw FileError(kReadSettingsError, path.string() + ": " + e.what());
    }
}

void WriteSignInFile(const std::filesystem::path& dir, const Configuration& config)
{
    const auto path = dir / kSignInFileName;
    const std::string text = SignInText(config);
    try {
        // remove reports no error for a file that is already gone.
        if (text.empty()) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
            if (ec)
                throw std::runtime_error(ec.message());
            return;
        }
        // Written with mode 0600 because the file may hold secrets.
        WriteFileAtomically(path, text, 0600);
    } catch (const std::exception& e) {
        throw FileError(kSaveSettingsError, path.string() + ": " + e.what());
    }
}

}  // namespace brimwell
