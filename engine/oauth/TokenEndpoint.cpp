/*
 * Sends the two OAuth 2.0 token requests, trading a sign-in code for tokens or refreshing an
 * access token, and turns the endpoint's JSON answer into an OAuthGrant. Each public call builds
 * its form and hands it to post. post checks the address, adds the client's credentials, runs one
 * blocking libcurl POST with a size cap and an idle hook, and maps each kind of failure to an
 * exception. grantFrom then reads the tokens and their lifetime. libcurl's global setup runs once
 * per process, through a once_flag shared by every call.
 */
#include "oauth/TokenEndpoint.h"

#include "oauth/Pkce.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

namespace brimwell {
namespace {

// A token reply is a few kilobytes; more is not a token endpoint.
constexpr std::size_t kMaxReplyBytes = 256 * 1024;
// How long a provider may take over one request.
constexpr long kRequestSeconds = 60;

// State shared by the two libcurl callbacks through their user pointer; it lives on post's stack,
// which outlasts curl_easy_perform.
struct Exchange {
    std::string reply;
    // Set when the cap is hit, so post can report that instead of libcurl's generic write error.
    bool tooLarge = false;
    const OAuthIdle* idle = nullptr;
    std::exception_ptr stopped;  // what the idle hook threw, carried past libcurl
};

// The size argument is ignored because libcurl passes 1. Returning 0, fewer bytes than given,
// makes libcurl stop the transfer with an error. Example: with 262,000 bytes held, a 1,000-byte
// chunk makes 263,000, over 262,144, so the reply is refused.
std::size_t onData(char* data, std::size_t, std::size_t n, void* user)
{
    auto& x = *static_cast<Exchange*>(user);
    if (x.reply.size() + n > kMaxReplyBytes) {
        x.tooLarge = true;
        return 0;
    }
    x.reply.append(data, n);
    return n;
}

// An exception must not unwind through libcurl's C frames. It is caught and stored, and the
// non-zero return makes libcurl abort; post rethrows it afterwards.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& x = *static_cast<Exchange*>(user);
    if (x.idle && *x.idle) {
        try {
            (*x.idle)();
        } catch (...) {
            x.stopped = std::current_exception();
            return 1;
        }
    }
    return 0;
}

// Gives an empty string when the URL does not parse or lacks that part; the unique_ptr frees the
// handle and curl_free frees the text.
std::string urlPart(const std::string& url, CURLUPart part)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    char* text = nullptr;
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK
        || curl_url_get(u.get(), part, &text, 0) != CURLUE_OK)
        return {};
    std::string out = text;
    curl_free(text);
    return out;
}

std::string field(const nlohmann::json& j, const char* name)
{
    const auto f = j.find(name);
    // A number, null or missing member all come back empty, so callers treat them alike as absent.
    return f != j.end() && f->is_string() ? f->get<std::string>() : std::string();
}

// POSTs the form to the token endpoint and reads its JSON answer.
nlohmann::json post(const OAuthClient& client, std::string form, const OAuthIdle& idle)
{
    static std::once_flag init;
    // curl_global_init must run before any easy handle and is not thread-safe; call_once keeps two
    // concurrent first requests from both running it.
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::string where = "the token address of " + client.title;
    // Checked before any secret is added to the form, so a refused address never receives one.
    if (!TokenAddressAllowed(client.tokenUrl))
        throw std::runtime_error(where + " is not an https address; tokens are sent only over https");
    form += "&client_id=" + UrlEncode(client.clientId);
    if (!client.clientSecret.empty())
        form += "&client_secret=" + UrlEncode(client.clientSecret);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Accept: application/json"), curl_slist_free_all);
    Exchange x;
    x.idle = &idle;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, client.tokenUrl.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // a token endpoint answers itself
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // POSTFIELDS uses form's buffer in place, so form must stay unchanged until perform returns;
    // the explicit size spares libcurl a strlen.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Brimwell");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kRequestSeconds);
    // Keeps libcurl's timeouts from relying on signals, which a worker thread cannot safely take.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(c);
    // The form held the secrets: it goes before anything else can see it.
    std::fill(form.begin(), form.end(), '\0');
    // The idle-hook exception and the size cap both end perform with an error code, so they are
    // checked before result to report the real cause.
    if (x.stopped)
        std::rethrow_exception(x.stopped);
    if (x.tooLarge)
        throw std::runtime_error(where + " sent a reply too large to be a token");
    if (result != CURLE_OK)
        throw std::runtime_error(where + " could not be reached: " + curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // With exceptions off, malformed JSON gives a discarded value, which is_object rejects below.
    nlohmann::json reply = nlohmann::json::parse(x.reply, nullptr, false);
    // Checked before the status, since providers send these with 400; an error member that is not
    // a string becomes "refused".
    if (reply.is_object() && reply.contains("error")) {
        // RFC 6749, 5.2: the provider's code and, when it gives them, its words.
        const std::string error = field(reply, "error");
        const std::string words = field(reply, "error_description");
        throw OAuthRefused(error.empty() ? "refused" : error, words);
    }
    // Example: a 502 with an HTML body gives "answered with HTTP status 502 and no JSON"; a 200
    // carrying a JSON array fails too.
    if (status != 200 || !reply.is_object())
        throw std::runtime_error(where + " answered with HTTP status " + std::to_string(status)
                                 + (reply.is_object() ? "" : " and no JSON"));
    return reply;
}

OAuthGrant grantFrom(const nlohmann::json& reply, const OAuthClient& client)
{
    OAuthGrant g;
    g.accessToken = field(reply, "access_token");
    g.refreshToken = field(reply, "refresh_token");
    if (g.accessToken.empty())
        throw std::runtime_error("the token address of " + client.title + " gave no access token");
    long long seconds = 3600;  // RFC 6749 leaves it optional; an hour is what providers give
    // A numeric string is accepted as well. atoll gives 0 for non-numeric text, so the token
    // counts as expired at once; a float keeps 3600.
    if (const auto e = reply.find("expires_in"); e != reply.end()) {
        if (e->is_number_integer())
            seconds = e->get<long long>();
        else if (e->is_string())
            seconds = std::atoll(e->get<std::string>().c_str());
    }
    // steady_clock, so changing the wall clock does not move the expiry.
    g.expires = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    return g;
}

}  // namespace

bool TokenAddressAllowed(const std::string& url)
{
    const std::string scheme = urlPart(url, CURLUPART_SCHEME);
    if (scheme == "https")
        return true;
    const std::string host = urlPart(url, CURLUPART_HOST);
    return scheme == "http" && (host == "127.0.0.1" || host == "[::1]" || host == "localhost");
}

OAuthGrant ExchangeAuthorizationCode(const OAuthClient& client, const std::string& code, const std::string& verifier,
                                     const std::string& redirectUri, const OAuthIdle& idle)
{
    // The verifier goes with the code so the endpoint can check it against the challenge sent at
    // sign-in.
    const auto reply = post(client,
                            "grant_type=authorization_code&code=" + UrlEncode(code) + "&redirect_uri="
                                + UrlEncode(redirectUri) + "&code_verifier=" + UrlEncode(verifier),
                            idle);
    return grantFrom(reply, client);
}

OAuthGrant RefreshAccessToken(const OAuthClient& client, const std::string& refreshToken, const OAuthIdle& idle)
{
    // The reply may carry a new refresh token or none; grantFrom leaves the field empty for none.
    const auto reply = post(client, "grant_type=refresh_token&refresh_token=" + UrlEncode(refreshToken), idle);
    return grantFrom(reply, client);
}

}  // namespace brimwell
