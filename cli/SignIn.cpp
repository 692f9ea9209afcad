/*
 * Handles the OAuth 2.0 sign-in options shared by the account and smtp commands.
 * SignInOptionsGiven tells whether any was used, and ApplySignInOptions folds them into an
 * account's SignInKind and OAuthSettings and reports whether a browser sign-in must follow.
 * SignInOnTerminal then runs that sign-in and returns the refresh token, and AccessTokenOnTerminal
 * later trades a stored refresh token for an access token; both turn every failure into a
 * CommandError.
 */
#include "SignIn.h"

#include "Table.h"
#include "oauth/BrowserSignIn.h"
#include "oauth/Providers.h"

#include <iostream>

namespace brimwell::cli {

// A function: the commands' own option lists are built from it during
// static initialisation, in another file.
const std::vector<OptionSpec>& SignInOptions()
{
    static const std::vector<OptionSpec> options = {
        {"oauth2", true},        {"auth-url", true}, {"token-url", true}, {"client-id", true},
        {"client-secret", true}, {"scope", true},    {"sign-in", false},  {"no-oauth2", false}};
    return options;
}

bool SignInOptionsGiven(const Options& o)
{
    for (const auto& spec : SignInOptions())
        if (o.has(spec.name))
            return true;
    return false;
}

bool ApplySignInOptions(const Options& o, SignInKind& kind, OAuthSettings& oauth)
{
    // --no-oauth2 wipes every OAuth setting, any refresh token included, and never asks for a
    // sign-in.
    if (o.has("no-oauth2")) {
        if (o.has("oauth2") || o.has("sign-in"))
            throw UsageError("--no-oauth2 contradicts --oauth2 and --sign-in");
        kind = SignInKind::Password;
        oauth = {};
        return false;
    }
    const bool changing = o.has("oauth2");
    // Without --oauth2, the detail options and --sign-in apply only to an account that already
    // signs in with OAuth 2.0.
    if (!changing) {
        for (const char* name : {"auth-url", "token-url", "client-id", "client-secret", "scope"})
            if (o.has(name) && kind != SignInKind::OAuth2)
                throw UsageError(std::string("--") + name + " belongs to --oauth2 PROVIDER");
        if (o.has("sign-in") && kind != SignInKind::OAuth2)
            throw UsageError("--sign-in: this server is logged on to with a password (see --oauth2)");
    }
    if (changing) {
        const std::string provider = *o.value("oauth2");
        if (!FindOAuthProvider(provider) && provider != kCustomProvider)
            throw UsageError("--oauth2 takes google, microsoft or custom");
        // A different provider starts from empty settings, so no client id, URL or token of the
        // old one carries over; naming the current provider again keeps them.
        if (provider != oauth.Provider)
            oauth = {};
        oauth.Provider = provider;
        kind = SignInKind::OAuth2;
    }
    // --client-secret is the one detail whose change alone asks for no new grant in the return
    // below: an OAuth 2.0 account given only --client-secret gets false, while one given --scope
    // gets true.
    if (auto v = o.value("auth-url"))
        oauth.AuthUrl = *v;
    if (auto v = o.value("token-url"))
        oauth.TokenUrl = *v;
    if (auto v = o.value("client-id"))
        oauth.ClientId = *v;
    if (auto v = o.value("client-secret"))
        oauth.ClientSecret = *v;
    if (auto v = o.value("scope"))
        oauth.Scope = *v;
    // Checked after applying, so a custom provider's URLs may come from this call or from the kept
    // settings.
    if (kind == SignInKind::OAuth2 && oauth.Provider == kCustomProvider
        && (oauth.AuthUrl.empty() || oauth.TokenUrl.empty()))
        throw UsageError("--oauth2 custom needs --auth-url URL and --token-url URL");
    // A new grant is needed for new settings, and when asked for.
    return kind == SignInKind::OAuth2 && (changing || o.has("sign-in") || o.has("client-id") || o.has("scope")
                                          || o.has("auth-url") || o.has("token-url"));
}

// Resolving the client first makes a bad provider setting fail before any browser is started.
std::string SignInOnTerminal(const OAuthSettings& oauth, const std::string& user)
{
    OAuthClient client;
    try {
        client = ResolveOAuthClient(oauth);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    SignInHooks hooks;
    hooks.address = [&](const std::string& url, bool opened) {
        if (opened)
            std::cerr << "Signing in with " << client.title << " in the browser; waiting for the answer"
                      << " (Ctrl-C gives up).\n";
        else
            std::cerr << "No browser could be started. To sign in with " << client.title
                      << ", open this address:\n  " << url << "\nWaiting for the answer (Ctrl-C gives up).\n";
    };
    try {
        const OAuthGrant grant = SignInWithBrowser(client, user, hooks);
        if (grant.refreshToken.empty())
            throw CommandError(client.title + " gave no refresh token: Brimwell could sign in only once");
        std::cerr << "Signed in with " << client.title << ".\n";
        return grant.refreshToken;
    } catch (const OAuthRefused& e) {
        throw CommandError(client.title + " refused the sign-in: " + Shown(e.what()));
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        throw CommandError(Shown(e.what()));
    }
}

std::string AccessTokenOnTerminal(const std::string& what, const std::string& again, const OAuthSettings& oauth)
{
    try {
        const OAuthClient client = ResolveOAuthClient(oauth);
        if (oauth.RefreshToken.empty())
            throw CommandError(what + " is not signed in with " + client.title + ": " + again);
        try {
            return RefreshAccessToken(client, oauth.RefreshToken).accessToken;
        } catch (const OAuthRefused& e) {
            throw CommandError(client.title + " refused the sign-in of " + what + ": " + Shown(e.what())
                               + "; sign in again: " + again);
        }
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        throw CommandError(Shown(e.what()));
    }
}

}  // namespace brimwell::cli
