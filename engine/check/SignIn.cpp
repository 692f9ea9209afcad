// Where the secrets go between runs (the keyring, or the files), and the
// OAuth 2.0 side of logging on: the sign-in in the browser and the access
// tokens it grants.
#include "check/Engine.h"

#include "common/FileError.h"
#include "mail/CommandClient.h"
#include "oauth/BrowserSignIn.h"
#include "oauth/Providers.h"
#include "secrets/KeptSecrets.h"

namespace brimwell {
namespace {

// A token this close to its end is not used: it could end on its way.
constexpr auto kTokenMargin = std::chrono::seconds(60);

}  // namespace

void Engine::UseSecretStore(std::unique_ptr<SecretStore> store)
{
    keyring_ = std::move(store);
    keyringChosen_ = true;
    noKeyringReason_ = keyring_ ? std::string() : "none was given";
}

void Engine::SaveConfiguration()
{
    std::vector<std::string> refused;
    brimwell::SaveConfiguration(dataDir_, config_, keyring_.get(), &refused);
    // Said once a run: the keyring stays as it is until the user unlocks it.
    if (!refused.empty() && !keyringRefusalShown_) {
        keyringRefusalShown_ = true;
        reportSecretProblems(refused);
    }
}

bool Engine::MoveSecretsToKeyring()
{
    if (!SecretsToMove(config_, keyring_.get()))
        return false;
    try {
        SaveConfiguration();
        return true;
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
        return false;
    }
}

void Engine::reportSecretProblems(const std::vector<std::string>& problems)
{
    std::string detail;
    for (const auto& p : problems)
        detail += (detail.empty() ? "" : "; ") + p;
    if (!detail.empty())
        observer_.ShowError("The desktop's keyring did not give or take some passwords.", "Brimwell", detail);
}

bool Engine::useAccessToken(TclTcpCommandClient& client, const std::string& what, const std::string& owner,
                            const OAuthSettings& oauth, bool fresh, std::string& failure)
{
    client.UseOAuth2 = true;
    client.Password.clear();  // never sent, so never held here
    OAuthClient provider;
    try {
        provider = ResolveOAuthClient(oauth);
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    }
    if (oauth.RefreshToken.empty()) {
        const std::string words = "not signed in with " + provider.title;
        observer_.SignInRequired(what, words);
        failure = words + ": sign in first";
        return false;
    }
    const auto held = accessTokens_.find(oauth.RefreshToken);
    if (!fresh && held != accessTokens_.end()
        && held->second.expires - kTokenMargin > std::chrono::steady_clock::now()) {
        client.AccessToken = held->second.accessToken;
        return true;
    }
    if (held != accessTokens_.end())
        accessTokens_.erase(held);
    try {
        status(" Signing in to " + what);
        OAuthGrant grant = RefreshAccessToken(provider, oauth.RefreshToken, [this] {
            observer_.Heartbeat();
            if (stop_)
                throw OperationStopped();
        });
        client.AccessToken = grant.accessToken;
        const std::string kept = grant.refreshToken.empty() ? oauth.RefreshToken : grant.refreshToken;
        if (kept != oauth.RefreshToken)
            keepRefreshToken(owner, oauth.RefreshToken, kept);
        accessTokens_[kept] = std::move(grant);
        return true;
    } catch (const OperationStopped&) {
        throw;
    } catch (const OAuthRefused& e) {
        // The grant is gone: signing in again is the only way, and nothing
        // is tried in its place.
        const std::string words = provider.title + " refused the sign-in: " + e.what();
        observer_.SignInRequired(what, words);
        failure = words + ". Sign in again.";
        return false;
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    }
}

// Some providers (Microsoft) hand out a new refresh token with each access
// token: the new one is kept at once, in the keyring or the files.
void Engine::keepRefreshToken(const std::string& owner, const std::string& old, const std::string& replacement)
{
    TvxMailAccounts& set = config_.accounts;
    if (owner.empty()) {
        if (set.OAuth.RefreshToken == old)
            set.OAuth.RefreshToken = replacement;
    } else if (const int at = set.IndexOf(owner); at >= 0) {
        const TvxMailAccount working = set.Working;
        set.SelectAccount(at);
        if (set.Working.OAuth.RefreshToken == old) {
            set.Working.OAuth.RefreshToken = replacement;
            set.UpdateAccount(at);
        }
        set.Working = working;
    }
    try {
        SaveConfiguration();
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
    }
}

SignInResult Engine::SignIn(const OAuthSettings& settings, const std::string& user, Ticket ticket,
                            std::shared_ptr<const std::atomic<bool>> cancel)
{
    SignInResult result;
    if (!admit(Operation::SignIn, ticket)) {
        result.failure = "Another operation is running.";
        return result;
    }
    OAuthClient provider;
    try {
        provider = ResolveOAuthClient(settings);
        SignInHooks hooks;
        hooks.address = [this](const std::string& url, bool opened) { observer_.SignInAddress(url, opened); };
        hooks.idle = [this, cancel] {
            observer_.Heartbeat();
            if (stop_ || (cancel && *cancel))
                throw OperationStopped();
        };
        OAuthGrant grant = SignInWithBrowser(provider, user, hooks);
        if (grant.refreshToken.empty()) {
            result.failure = provider.title + " gave no refresh token: Brimwell could sign in only once.";
        } else {
            result.signedIn = true;
            result.refreshToken = grant.refreshToken;
            accessTokens_[grant.refreshToken] = std::move(grant);
        }
    } catch (const OperationStopped&) {
        result.failure = "The sign-in was cancelled.";
    } catch (const OAuthRefused& e) {
        result.failure = provider.title + " refused the sign-in: " + e.what();
    } catch (const std::exception& e) {
        result.failure = e.what();
    }
    finishExitIfRequested();
    return result;
}

}  // namespace brimwell
