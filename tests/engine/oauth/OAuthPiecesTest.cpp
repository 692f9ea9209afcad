// The parts of a sign-in that need no provider: PKCE, the authorization
// address, the loopback answer's parsing, which token addresses may be
// used, the presets and the browser's command.
#include "oauth/Browser.h"
#include "oauth/BrowserSignIn.h"
#include "oauth/LoopbackRedirect.h"
#include "oauth/Pkce.h"
#include "oauth/Providers.h"
#include "oauth/TokenEndpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brimwell {
namespace {

// Tests the provider-independent parts of signing in: the PKCE verifier and challenge, the
// Base64Url and URL encoders, LoopbackRedirect's reading of the query and its address, which token
// addresses TokenAddressAllowed accepts, the provider presets and the errors of
// ResolveOAuthClient, the authorization address built from an OAuthClient, and the browser
// commands taken from the BROWSER variable. Each test builds its inputs in place, and none depends
// on another.
TEST(Pkce, ChallengeIsRfc7636sExample)
{
    // A fixed verifier must give this exact challenge, so any change to the hashing or the
    // URL-safe encoding makes the test fail.
    EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, NewVerifiersAreLongEnoughUnpaddedAndDifferent)
{
    // Each call must draw fresh randomness; two equal verifiers, or two equal states from
    // NewState, would mean it does not.
    const Pkce a = NewPkce(), b = NewPkce();
    // 43 unpadded Base64Url characters is also exactly the length of 32 encoded bytes.
    EXPECT_EQ(a.verifier.size(), 43u);  // RFC 7636 asks for 43 to 128
    // Only the URL-safe alphabet is allowed, so neither '=' padding nor '+' or '/' may appear.
    EXPECT_EQ(a.verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_NE(a.verifier, b.verifier);
    // The pair must agree with each other, because the server checks the challenge against the
    // verifier that is sent later.
    EXPECT_EQ(a.challenge, PkceChallenge(a.verifier));
    EXPECT_NE(NewState(), NewState());
}

TEST(Pkce, Base64UrlAtEveryRemainder)
{
    EXPECT_EQ(Base64Url(""), "");
    // One byte gives two characters with no padding: 0xfb is 111110 11, so 62 gives '-' and 11
    // padded with zeros (110000 = 48) gives 'w'.
    EXPECT_EQ(Base64Url("\xfb"), "-w");
    EXPECT_EQ(Base64Url("\xfb\xff"), "-_8");
    // Lengths of 0 to 3 bytes cover every remainder modulo 3, and the chosen bytes land on '-' and
    // '_', the two characters that differ from standard Base64.
    EXPECT_EQ(Base64Url("\xfb\xff\xbf"), "-_-_");
}

TEST(Pkce, UrlEncodingRoundTripsEveryByte)
{
    std::string all;
    // All 256 byte values, including NUL and the high bytes, go through one encode and decode.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string encoded = UrlEncode(all);
    // After encoding, only unreserved characters and '%' escapes are left.
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
              std::string::npos);
    EXPECT_EQ(UrlDecode(encoded), all);
    // '+' decodes to a space, while a '%' followed by fewer than two hex digits stays literal
    // instead of failing.
    EXPECT_EQ(UrlDecode("a+b%2"), "a b%2") << "a cut escape is kept as it is";
}

TEST(LoopbackRedirect, TheAnswersQueryIsReadOnlyAtTheRoot)
{
    using Query = std::map<std::string, std::string>;
    struct Row {
        const char* name;
        std::string target;
        Query query;
    };
    for (const Row& row : {
             // Only the root path yields a query: a request such as /favicon.ico or /x?code=abc
             // gives an empty map, so it is never taken for the sign-in answer. A name without '='
             // maps to an empty value, and both '+' and %20 decode to a space.
             Row{"code and state", "/?code=abc&state=xyz", Query{{"code", "abc"}, {"state", "xyz"}}},
             Row{"escaped", "/?error=access_denied&error_description=The+user%20said+no",
                 Query{{"error", "access_denied"}, {"error_description", "The user said no"}}},
             Row{"the browser's icon", "/favicon.ico", Query{}},
             Row{"another path with a query", "/x?code=abc", Query{}},
             Row{"a name without a value", "/?flag&code=1", Query{{"flag", ""}, {"code", "1"}}},
             Row{"no query", "/", Query{}},
         })
        EXPECT_EQ(LoopbackRedirect::QueryOf(row.target), row.query) << row.name;
}

TEST(LoopbackRedirect, ListensOnTheLoopbackAddressOnly)
{
    LoopbackRedirect r;
    // Constructing the object binds a listening port at once; a positive Port means one was
    // actually assigned.
    EXPECT_GT(r.Port(), 0);
    EXPECT_EQ(r.Uri(), "http://127.0.0.1:" + std::to_string(r.Port()) + "/");
}

TEST(TokenEndpoint, TokensGoOverHttpsOrToThisMachineOnly)
{
    struct Row {
        const char* url;
        bool allowed;
    };
    for (const Row& row : {Row{"https://oauth2.googleapis.com/token", true}, Row{"http://127.0.0.1:8080/token", true},
                           Row{"http://localhost/token", true}, Row{"http://[::1]:9/token", true},
                           Row{"http://oauth2.example.com/token", false}, Row{"http://127.0.0.1.example.com/t", false},
                           Row{"ftp://127.0.0.1/token", false}, Row{"not an address", false}})
        EXPECT_EQ(TokenAddressAllowed(row.url), row.allowed) << row.url;
}

TEST(Providers, PresetsCoverPop3AndSmtpAndNeedAClientId)
{
    // Each preset must give HTTPS addresses for both authorization and token, and must name a POP3
    // server, an SMTP server and a scope.
    for (const char* name : {"google", "microsoft"}) {
        const OAuthProvider* p = FindOAuthProvider(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_TRUE(p->authUrl.starts_with("https://")) << name;
        EXPECT_TRUE(p->tokenUrl.starts_with("https://")) << name;
        EXPECT_FALSE(p->pop3Server.empty() || p->smtpServer.empty() || p->scope.empty()) << name;
    }
    // "custom" has no preset, so its addresses have to come from the settings.
    EXPECT_EQ(FindOAuthProvider("custom"), nullptr);
    OAuthSettings s;
    s.Provider = "microsoft";
    s.ClientId = "my-own-id";
    // The title and scope come from the preset, while the client id from the settings replaces the
    // preset's.
    const OAuthClient c = ResolveOAuthClient(s);
    EXPECT_EQ(c.title, "Microsoft");
    EXPECT_EQ(c.clientId, "my-own-id");
    EXPECT_NE(c.scope.find("offline_access"), std::string::npos) << "no refresh token without it";
}

TEST(Providers, WhatIsMissingIsSaid)
{
    struct Row {
        const char* name;
        OAuthSettings settings;
        std::string says;
    };
    // Each settings value lacks exactly one thing: a known provider name, an authorization
    // address, or a client id.
    OAuthSettings unknown, custom, noId;
    unknown.Provider = "yahoo";
    custom.Provider = "custom";
    custom.TokenUrl = "https://t.example/token";
    noId.Provider = "custom";
    noId.AuthUrl = "https://t.example/auth";
    noId.TokenUrl = "https://t.example/token";
    for (const Row& row : {Row{"unknown provider", unknown, "unknown sign-in provider 'yahoo'"},
                           Row{"custom without its authorization address", custom, "needs its authorization"},
                           Row{"no client id", noId, "no client id for signing in with t.example"}}) {
        try {
            ResolveOAuthClient(row.settings);
            ADD_FAILURE() << row.name << ": accepted";
        } catch (const std::runtime_error& e) {
            // Only a substring of the message is checked; the missing-id message names the
            // provider by its host, t.example.
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << row.name << ": " << e.what();
        }
    }
}

TEST(BrowserSignIn, TheAuthorizationAddressCarriesTheChallengeAndNoSecret)
{
    OAuthClient c;
    // The authorization address already has a query, so the added parameters start with '&' rather
    // than '?'.
    c.authUrl = "https://p.example/auth?tenant=x";
    c.clientId = "id 1";
    c.clientSecret = "never in the address";
    c.scope = "a b";
    c.authParameters = "access_type=offline";
    const std::string url = AuthorizationUrl(c, "http://127.0.0.1:5/", "st", "ch", "ann@example.org");
    // The order of the parameters is fixed, and each value is percent-encoded with %20 for a
    // space. login_hint comes from the last argument, authParameters is appended unencoded at the
    // end, and the client secret does not appear.
    EXPECT_EQ(url, "https://p.example/auth?tenant=x&response_type=code&client_id=id%201&redirect_uri=http%3A%2F%2F"
                   "127.0.0.1%3A5%2F&scope=a%20b&state=st&code_challenge=ch&code_challenge_method=S256&login_hint=ann%40"
                   "example.org&access_type=offline");
}

TEST(Browser, BrowserVariableComesFirstWithTheAddressInItsPlace)
{
    ::setenv("BROWSER", "firefox --new-window:my-open %s --tab", 1);
    const auto commands = BrowserCommands("http://x/?a=1&b=2");
    ::unsetenv("BROWSER");
    const std::vector<std::vector<std::string>> expected = {
        {"firefox", "--new-window", "http://x/?a=1&b=2"},
        {"my-open", "http://x/?a=1&b=2", "--tab"},
        {"xdg-open", "http://x/?a=1&b=2"},
    };
    EXPECT_EQ(commands, expected);
}

}  // namespace
}  // namespace brimwell
