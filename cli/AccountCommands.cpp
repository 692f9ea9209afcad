/*
 * Implements the account and smtp commands. Each parses its arguments against a fixed option list
 * that has the sign-in options appended, loads the context for reading or writing, copies the
 * given options onto an account or onto the SMTP settings, then either signs in with the provider
 * or takes a password, saves, and prints the result. Adding an account goes through the shared
 * working record: ResetWorking, fill, AddWorking. Editing goes SelectAccount, fill, UpdateAccount.
 * Both the plain and JSON listings report where each secret is kept, using keptText and storeLine.
 */
#include "Commands.h"
#include "Table.h"
#include "Context.h"
#include "Json.h"
#include "Options.h"
#include "SignIn.h"
#include "Terminal.h"

#include "common/FileError.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "oauth/Providers.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <iostream>

namespace brimwell::cli {

const char* const kAccountHelp =
    "usage: brimwell-cli account add NAME --server HOST [OPTIONS]\n"
    "       brimwell-cli account add NAME --oauth2 PROVIDER --user ADDRESS [OPTIONS]\n"
    "       brimwell-cli account edit NAME [OPTIONS]\n"
    "       brimwell-cli account remove NAME\n"
    "       brimwell-cli account list [--json]\n"
    "  (every form takes --data-dir DIR)\n"
    "\n"
    "The POP3 accounts, checked in the order they were added. The list says how\n"
    "each signs in and where its password or grant is kept: in the desktop's\n"
    "keyring when one is reachable, else in brimwell.dat.\n"
    "\n"
    "  --server HOST      POP3 server             --port N          (default 110)\n"
    "  --user U           login name              --your-name TEXT  your name\n"
    "  --address ADDR     your e-mail address\n"
    "  --tls / --no-tls   use TLS (STLS on port 110, TLS at once on any other port)\n"
    "  --spa / --no-spa   log on with AUTH (NTLM, CRAM-MD5) or APOP\n"
    "  --exclude / --include   leave the account out of checks, or take it in\n"
    "  --password-stdin   read the password from standard input; without it the\n"
    "                     password is asked for on the terminal (none: asked at\n"
    "                     every check)\n"
    "\n"
    BRIMWELL_SIGN_IN_HELP
    "  With google or microsoft, --server, --port and --tls default to the\n"
    "  provider's POP3 server.\n"
    "\n"
    "example: brimwell-cli account add Home --server pop.example.org --user ann --tls --password-stdin < pw.txt\n"
    "         brimwell-cli account add Work --oauth2 microsoft --user ann@example.com --client-id ID\n";

const char* const kSmtpHelp =
    "usage: brimwell-cli smtp [OPTIONS] [--data-dir DIR]\n"
    "\n"
    "Shows the SMTP settings, or changes the ones given.\n"
    "\n"
    "  --server HOST      SMTP server             --port N          (default 25)\n"
    "  --user U           login name              --name TEXT       your name\n"
    "  --address ADDR     your e-mail address\n"
    "  --tls / --no-tls   use TLS (STARTTLS on ports 25 and 587, TLS at once on any\n"
    "                     other port, such as 465)\n"
    "  --spa / --no-spa   log on with NTLM or CRAM-MD5 when the server offers them\n"
    "  --auth / --no-auth the server needs a login (EHLO and AUTH; else HELO)\n"
    "  --password-stdin   read the password from standard input\n"
    "\n"
    BRIMWELL_SIGN_IN_HELP
    "  With google or microsoft, --server, --port and --tls default to the\n"
    "  provider's SMTP server.\n"
    "\n"
    "example: brimwell-cli smtp --server smtp.example.org --port 587 --tls --auth --user ann --password-stdin < pw.txt\n";

namespace {

// Returns the given specs with every sign-in option appended after them.
std::vector<OptionSpec> withSignIn(std::vector<OptionSpec> specs)
{
    specs.insert(specs.end(), SignInOptions().begin(), SignInOptions().end());
    return specs;
}

// The second member of each pair marks options that take a value, such as --server HOST, as
// opposed to switches, such as --tls.
const std::vector<OptionSpec> kAccountOptions = withSignIn({
    {"server", true},      {"port", true},    {"user", true},   {"your-name", true}, {"address", true},
    {"tls", false},        {"no-tls", false}, {"spa", false},   {"no-spa", false},   {"exclude", false},
    {"include", false},    {"password-stdin", false}, {"json", false}});

// Rejects text that is not a number, and any number outside 1..65535. For example, "0", "70000"
// and "abc" each raise a UsageError.
int port(const std::string& text)
{
    const auto n = ParseInt32(text);
    if (!n || *n < 1 || *n > 65535)
        throw UsageError("--port takes a number from 1 to 65535");
    return *n;
}

// Sets value from a pair of opposing switches. Giving both is a usage error; giving neither leaves
// value as it was.
void flag(const Options& o, const char* on, const char* off, bool& value)
{
    if (o.has(on) && o.has(off))
        throw UsageError(std::string("--") + on + " and --" + off + " contradict each other");
    if (o.has(on))
        value = true;
    if (o.has(off))
        value = false;
}

// A text option, when given, stored as the program stores typed text.
void text(const Options& o, const char* name, std::string& value)
{
    if (auto v = o.value(name))
        value = StoredText(*v);
}

// Leaves the port unchanged unless --port is given. A given value is checked by port().
void portOption(const Options& o, std::int32_t& value)
{
    if (auto v = o.value("port"))
        value = port(*v);
}

// The provider's servers for a new account or SMTP settings that name none.
const OAuthProvider* presetFor(const Options& o, bool adding)
{
    // Returns null unless adding with --oauth2 given. Otherwise it returns whatever
    // FindOAuthProvider gives for that provider name.
    const auto provider = o.value("oauth2");
    return adding && provider ? FindOAuthProvider(*provider) : nullptr;
}

// Here asking is true only when adding. The provider's preset is written first, so an explicit
// --server, --port or --no-tls overrides it. For example, add Work --oauth2 microsoft --port 1995
// takes the provider's server but keeps port 1995.
void applyAccountOptions(const Options& o, TvxMailAccount& a, bool asking)
{
    if (const OAuthProvider* preset = presetFor(o, asking)) {
        a.Server = preset->pop3Server;
        a.Port = preset->pop3Port;
        a.UseTLS = true;
    }
    text(o, "server", a.Server);
    portOption(o, a.Port);
    text(o, "user", a.UserName);
    text(o, "your-name", a.YourName);
    text(o, "address", a.Address);
    flag(o, "tls", "no-tls", a.UseTLS);
    flag(o, "spa", "no-spa", a.UseSPA);
    // The arguments are in "include", "exclude" order, so --include sets Include to true and
    // --exclude sets it to false.
    flag(o, "include", "exclude", a.Include);
    // Signed in before anything is stored: a sign-in that fails adds nothing.
    if (ApplySignInOptions(o, a.SignIn, a.OAuth)) {
        if (o.has("password-stdin"))
            throw UsageError("--password-stdin: an account that signs in with its provider has no password");
        // The provider knows the user by the address, and XOAUTH2 names it.
        if (a.UserName.empty())
            a.UserName = a.Address;
        // Reached only when both --user and --address are empty, after the address fallback above.
        if (a.UserName.empty())
            throw UsageError("--oauth2 needs --user ADDRESS, the address the provider knows you by");
        // The grant from the terminal sign-in becomes the stored refresh token, and any old
        // password is cleared. The return skips the password handling below.
        a.OAuth.RefreshToken = SignInOnTerminal(a.OAuth, a.UserName.empty() ? a.Address : a.UserName);
        a.Password.clear();
        return;
    }
    // An account that already signs in with its provider, edited without new sign-in options,
    // keeps its grant, and no password is asked for.
    if (a.SignIn == SignInKind::OAuth2)
        return;
    // A password is read when --password-stdin is given, or when adding. An edit without
    // --password-stdin keeps the stored password. If ReadPassword gives nothing, the account is
    // still stored, but without a password.
    if (o.has("password-stdin") || asking) {
        if (auto p = ReadPassword(o.has("password-stdin"), "Password for " + Shown(a.Name) + ": "))
            a.Password = *p;
        else
            std::cerr << "brimwell-cli: no password is stored for the account '" << Shown(a.Name)
                      << "': there is no terminal to ask for it on; checks skip the account until\n"
                         "  'brimwell-cli account edit NAME --password-stdin' stores one\n";
    }
}

const char* signInText(SignInKind kind, const OAuthSettings& oauth)
{
    // Shows the provider name for OAuth2 accounts, falling back to "oauth2" when none is recorded.
    return kind == SignInKind::OAuth2 ? (oauth.Provider.empty() ? "oauth2" : oauth.Provider.c_str()) : "password";
}

// Where the secret is kept, and that it is kept at all.
std::string keptText(const Context& ctx, bool remember, SecretPlace place, const std::string& secret)
{
    // Returns "not kept" when the secret is not remembered, and "none" when it is empty and not in
    // the keyring. Otherwise SecretPlaceText names the place; a keyring place is reported even
    // when the secret in memory is empty.
    if (!remember)
        return "not kept";
    if (secret.empty() && place != SecretPlace::Keyring)
        return "none";
    return SecretPlaceText(place, ctx.keyring.get());
}

Json accountJson(const Context& ctx, const TvxMailAccount& a)
{
    // For OAuth2 accounts, the secret whose keeping is reported is the refresh token, not the
    // password. SignedIn and ClientId are added only for them.
    const bool oauth = a.SignIn == SignInKind::OAuth2;
    const std::string& secret = oauth ? a.OAuth.RefreshToken : a.Password;
    Json j{{"Name", JsonText(a.Name)},         {"YourName", JsonText(a.YourName)},
           {"Address", JsonText(a.Address)},   {"Server", JsonText(a.Server)},
           {"UserName", JsonText(a.UserName)}, {"Password", JsonSecret(a.Password)},
           {"Port", a.Port},                   {"Remember", a.Remember},
           {"UseTLS", a.UseTLS},               {"UseSPA", a.UseSPA},
           {"Include", a.Include},             {"SignIn", signInText(a.SignIn, a.OAuth)},
           {"SecretKept", keptText(ctx, a.Remember, a.Kept, secret)}};
    if (oauth) {
        j["SignedIn"] = !a.OAuth.RefreshToken.empty();
        j["ClientId"] = JsonText(a.OAuth.ClientId);
    }
    return j;
}

// Which store the secrets go to in this run, in a line.
std::string storeLine(const Context& ctx)
{
    return ctx.keyring ? "Passwords and sign-ins are kept in the desktop's keyring.\n"
                       : "Passwords and sign-ins are kept in brimwell.dat (no keyring: " + ctx.noKeyring + ").\n";
}

}  // namespace

int RunAccount(const Args& args)
{
    Options o(args, kAccountOptions);
    if (o.has("help")) {
        std::cout << kAccountHelp;
        return 0;
    }
    if (o.positional().empty())
        throw UsageError("say add, edit, remove or list");
    const std::string action = o.positional()[0];
    // list needs read access only; add, edit and remove load the context for writing.
    Context ctx = LoadContext(o, action == "list" ? Access::Read : Access::Write);
    TvxMailAccounts& accounts = ctx.config.accounts;
    if (action == "list") {
        // list takes exactly one positional, the action itself.
        o.expectPositional(1, 1);
        if (o.has("json")) {
            Json j = Json::array();
            for (const auto& a : accounts.Snapshot())
                j.push_back(accountJson(ctx, a));
            std::cout << CamelKeys(j).dump(2) << "\n";
        } else {
            for (const auto& a : accounts.Snapshot()) {
                const bool oauth = a.SignIn == SignInKind::OAuth2;
                const std::string& secret = oauth ? a.OAuth.RefreshToken : a.Password;
                std::cout << Shown(a.Name) << "  " << Shown(a.UserName) << "@" << Shown(a.Server) << ":" << a.Port
                          << (a.UseTLS ? "  tls" : "") << (a.UseSPA ? "  spa" : "")
                          << (a.Include ? "" : "  excluded") << "  sign-in: " << signInText(a.SignIn, a.OAuth)
                          << "  kept: " << keptText(ctx, a.Remember, a.Kept, secret)
                          << (secret.empty() ? (oauth ? "  (not signed in)" : "  (no password)") : "") << "\n";
            }
            std::cout << accounts.Count() << (accounts.Count() == 1 ? " account\n" : " accounts\n");
            std::cout << storeLine(ctx);
        }
        return 0;
    }
    // add, edit and remove take exactly two positionals: the action and the account name.
    o.expectPositional(2, 2);
    // The name is looked up in its stored form, so the lookup matches names stored by text() and
    // by add.
    const std::string name = StoredText(o.positional()[1]);
    const int at = accounts.IndexOf(name);
    if (action == "add") {
        if (at >= 0)
            throw CommandError("an account named '" + o.positional()[1] + "' exists already (use edit)");
        // A new account needs --server, unless --oauth2 names a provider that supplies one.
        if (!o.value("server") && !presetFor(o, true))
            throw UsageError("a new account needs --server");
        // The working record is cleared before filling, so nothing left over from an earlier
        // account leaks into the new one.
        accounts.ResetWorking();
        accounts.Working.Name = name;
        applyAccountOptions(o, accounts.Working, true);
        accounts.AddWorking();
    } else if (action == "edit" || action == "remove") {
        if (at < 0)
            throw CommandError("there is no account named '" + o.positional()[1] + "'");
        if (action == "remove") {
            accounts.DeleteAccount(at);
        } else {
            accounts.SelectAccount(at);
            applyAccountOptions(o, accounts.Working, false);
            accounts.UpdateAccount(at);
        }
    } else {
        throw UsageError("unknown action '" + action + "'");
    }
    // Reached only after a successful change. Any usage error or failed sign-in above throws
    // before this point, so nothing is saved.
    SaveContext(ctx);
    // Builds the past tense by suffix: "add" + "ed", "edit" + "ed", "remove" + "d".
    std::cout << action << (action == "add" ? "ed" : action == "edit" ? "ed" : "d") << " account '"
              << o.positional()[1] << "'\n";
    if (action != "remove") {
        // The account is looked up again by name, which also finds an account just added by
        // AddWorking.
        const TvxMailAccount a = accounts.At(accounts.IndexOf(name));
        const bool oauth = a.SignIn == SignInKind::OAuth2;
        std::cout << (oauth ? "Its sign-in: " : "Its password: ")
                  << keptText(ctx, a.Remember, a.Kept, oauth ? a.OAuth.RefreshToken : a.Password) << "\n";
        std::cout << storeLine(ctx);
    }
    return 0;
}

int RunSmtp(const Args& args)
{
    Options o(args, withSignIn({{"server", true},      {"port", true},   {"user", true},   {"name", true},
                                {"address", true},     {"tls", false},   {"no-tls", false}, {"spa", false},
                                {"no-spa", false},     {"auth", false},  {"no-auth", false}, {"password-stdin", false},
                                {"json", false}}));
    if (o.has("help")) {
        std::cout << kSmtpHelp;
        return 0;
    }
    o.expectPositional(0, 0);
    // Write access is taken when any argument starting with "--" is given, other than --json and
    // --data-dir. For example, smtp --json opens for reading, while smtp --port 587 opens for
    // writing.
    const bool changes = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return a.starts_with("--") && a != "--json" && !a.starts_with("--data-dir");
    });
    Context ctx = LoadContext(o, changes ? Access::Write : Access::Read);
    TvxMailAccounts& s = ctx.config.accounts;
    // This copy is compared after the options are applied, so the settings are saved only if
    // something actually changed.
    const TvxMailAccounts before = s;
    // The provider's SMTP preset applies only when --server is not given and no server is stored
    // yet, so an existing server survives --oauth2.
    if (const OAuthProvider* preset = presetFor(o, !o.has("server") && s.Server.empty())) {
        s.Server = preset->smtpServer;
        s.Port = preset->smtpPort;
        s.UseTLS = true;
    }
    text(o, "server", s.Server);
    portOption(o, s.Port);
    text(o, "user", s.Username);
    text(o, "name", s.Name);
    text(o, "address", s.Address);
    flag(o, "tls", "no-tls", s.UseTLS);
    flag(o, "spa", "no-spa", s.UseSPA);
    flag(o, "auth", "no-auth", s.Authentication);
    if (ApplySignInOptions(o, s.SignIn, s.OAuth)) {
        if (o.has("password-stdin"))
            throw UsageError("--password-stdin: a server signed in to with the provider takes no password");
        s.OAuth.RefreshToken = SignInOnTerminal(s.OAuth, s.Username.empty() ? s.Address : s.Username);
        s.Password.clear();
        s.Authentication = true;  // signing in is logging in
    } else if (o.has("password-stdin")) {
        // Reads from standard input with no prompt. If nothing is read, the stored password is
        // kept.
        if (auto p = ReadPassword(true, ""))
            s.Password = *p;
    }
    if (!(s == before))
        SaveContext(ctx);
    // The same fields serve both outputs. Without --json, each key is printed as "key: value",
    // with strings shown bare and numbers and booleans in their JSON form.
    const bool oauth = s.SignIn == SignInKind::OAuth2;
    Json j{{"Name", JsonText(s.Name)},       {"Address", JsonText(s.Address)},
           {"Server", JsonText(s.Server)},   {"Username", JsonText(s.Username)},
           {"Password", JsonSecret(s.Password)}, {"Port", s.Port},
           {"UseTLS", s.UseTLS},             {"UseSPA", s.UseSPA},
           {"Authentication", s.Authentication},
           {"SignIn", signInText(s.SignIn, s.OAuth)},
           {"SecretKept", keptText(ctx, s.Remember, s.Kept, oauth ? s.OAuth.RefreshToken : s.Password)}};
    if (oauth)
        j["SignedIn"] = !s.OAuth.RefreshToken.empty();
    if (o.has("json")) {
        std::cout << CamelKeys(j).dump(2) << "\n";
    } else {
        for (const auto& [key, value] : j.items())
            std::cout << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump()) << "\n";
    }
    return 0;
}

}  // namespace brimwell::cli
