/*
 * Builds the authorization address and runs one browser sign-in from start to end. It checks the
 * token address, opens the loopback listener, makes the PKCE pair and the state, and launches the
 * browser. It then waits for the redirect and exchanges the code for tokens. The listener must
 * exist before the address is built, because the address carries its port. The idle callback given
 * to Wait also polls the launcher, so a late launch failure is reported through hooks.address
 * once.
 */
#include "oauth/BrowserSignIn.h"

#include "oauth/Browser.h"
#include "oauth/LoopbackRedirect.h"
#include "oauth/Pkce.h"

namespace brimwell {

std::string AuthorizationUrl(const OAuthClient& client, const std::string& redirectUri, const std::string& state,
                             const std::string& challenge, const std::string& loginHint)
{
    std::string url = client.authUrl + (client.authUrl.find('?') == std::string::npos ? "?" : "&");
    url += "response_type=code&client_id=" + UrlEncode(client.clientId) + "&redirect_uri=" + UrlEncode(redirectUri)
           + "&scope=" + UrlEncode(client.scope) + "&state=" + UrlEncode(state) + "&code_challenge="
           + UrlEncode(challenge) + "&code_challenge_method=S256";
    if (!loginHint.empty())
        url += "&login_hint=" + UrlEncode(loginHint);
    // Appended as given, not encoded, since it is already in "name=value&..." form.
    if (!client.authParameters.empty())
        url += "&" + client.authParameters;
    return url;
}

OAuthGrant SignInWithBrowser(const OAuthClient& client, const std::string& loginHint, const SignInHooks& hooks)
{
    // Checked before any port is opened or browser started.
    if (!TokenAddressAllowed(client.tokenUrl))
        throw std::runtime_error("the token address of " + client.title
                                 + " is not an https address; tokens are sent only over https");
    LoopbackRedirect redirect;
    const Pkce pkce = NewPkce();
    const std::string state = NewState();
    const std::string url = AuthorizationUrl(client, redirect.Uri(), state, pkce.challenge, loginHint);
    BrowserLaunch browser(url);
    if (hooks.address)
        hooks.address(url, browser.Started());
    // When nothing started, the caller has already heard opened=false, so it is not told a second
    // time.
    bool toldFailure = !browser.Started();
    auto answer = redirect.Wait(
        state,
        [&] {
            if (!toldFailure && browser.Failed()) {
                toldFailure = true;
                if (hooks.address)
                    hooks.address(url, false);
            }
            if (hooks.idle)
                hooks.idle();
        },
        hooks.timeout);
    // Wait returns only a query whose state matched, so an error here belongs to this sign-in.
    if (answer.count("error"))
        throw OAuthRefused(answer["error"], answer["error_description"]);
    if (answer["code"].empty())
        throw std::runtime_error(client.title + " sent the browser back without a sign-in code");
    // The token request uses the same redirect address as the authorization address.
    return ExchangeAuthorizationCode(client, answer["code"], pkce.verifier, redirect.Uri(), hooks.idle);
}

}  // namespace brimwell
