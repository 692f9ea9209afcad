#include "oauth/Providers.h"

#include <stdexcept>

// The client ids the program was registered with at each provider, given to
// the build (BRIMWELL_GOOGLE_CLIENT_ID, ...). Without one, an account names
// its own client id: a made-up id would only fail at the provider.
#ifndef BRIMWELL_GOOGLE_CLIENT_ID
#define BRIMWELL_GOOGLE_CLIENT_ID ""
#endif
#ifndef BRIMWELL_GOOGLE_CLIENT_SECRET
#define BRIMWELL_GOOGLE_CLIENT_SECRET ""
#endif
#ifndef BRIMWELL_MICROSOFT_CLIENT_ID
#define BRIMWELL_MICROSOFT_CLIENT_ID ""
#endif

namespace brimwell {

const std::vector<OAuthProvider>& OAuthProviders()
{
    static const std::vector<OAuthProvider> providers = {
        {
            "google",
            "Google",
            "https://accounts.google.com/o/oauth2/v2/auth",
            "https://oauth2.googleapis.com/token",
            // The one scope Google gives for POP3, SMTP and IMAP.
            "https://mail.google.com/",
            // Without these Google gives a refresh token only at the first consent.
            "access_type=offline&prompt=consent",
            "pop.gmail.com",
            995,
            "smtp.gmail.com",
            465,
            BRIMWELL_GOOGLE_CLIENT_ID,
            BRIMWELL_GOOGLE_CLIENT_SECRET,
        },
        {
            "microsoft",
            "Microsoft",
            "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
            "https://login.microsoftonline.com/common/oauth2/v2.0/token",
            // offline_access brings the refresh token.
            "offline_access https://outlook.office.com/POP.AccessAsUser.All https://outlook.office.com/SMTP.Send",
            "",
            "outlook.office365.com",
            995,
            "smtp.office365.com",
            587,
            BRIMWELL_MICROSOFT_CLIENT_ID,
            "",
        },
    };
    return providers;
}

const OAuthProvider* FindOAuthProvider(std::string_view name)
{
    for (const auto& p : OAuthProviders())
        if (p.name == name)
            return &p;
    return nullptr;
}

namespace {

std::string hostOf(const std::string& url)
{
    const auto scheme = url.find("://");
    const auto start = scheme == std::string::npos ? 0 : scheme + 3;
    const auto end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

OAuthClient ResolveOAuthClient(const OAuthSettings& s)
{
    OAuthClient c;
    const OAuthProvider* preset = FindOAuthProvider(s.Provider);
    if (preset) {
        c.title = preset->title;
        c.authUrl = preset->authUrl;
        c.tokenUrl = preset->tokenUrl;
        c.scope = preset->scope;
        c.authParameters = preset->authParameters;
        c.clientId = preset->clientId;
        c.clientSecret = preset->clientSecret;
    } else if (s.Provider != kCustomProvider) {
        throw std::runtime_error("unknown sign-in provider '" + s.Provider + "' (google, microsoft or custom)");
    }
    if (!s.AuthUrl.empty())
        c.authUrl = s.AuthUrl;
    if (!s.TokenUrl.empty())
        c.tokenUrl = s.TokenUrl;
    if (!s.Scope.empty())
        c.scope = s.Scope;
    if (!s.ClientId.empty()) {
        c.clientId = s.ClientId;
        c.clientSecret = s.ClientSecret;  // a secret belongs to its own client id
    } else if (!s.ClientSecret.empty()) {
        c.clientSecret = s.ClientSecret;
    }
    if (c.authUrl.empty() || c.tokenUrl.empty())
        throw std::runtime_error("a custom sign-in provider needs its authorization and token addresses");
    if (c.clientId.empty())
        throw std::runtime_error("no client id for signing in with " + (preset ? preset->title : hostOf(c.tokenUrl))
                                 + ": give the account one, or build Brimwell with one");
    if (!preset)
        c.title = hostOf(c.tokenUrl);
    return c;
}

}  // namespace brimwell
