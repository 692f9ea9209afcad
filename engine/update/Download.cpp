/*
 * Fetches one http, https, ftp or file address into a local file with libcurl and sorts the
 * outcome into a DownloadStatus. Download checks the proxy setting, builds the configured log-ins
 * and calls Attempt, calling it again with a log-in the hooks ask for after a refusal. Attempt
 * opens the file, sets up a curl handle through ApplySettings and runs the transfer. OnData and
 * OnIdle share a Transfer with it: they write the blocks, enforce the size limit and poll the
 * hooks for Cancel. A failed attempt removes its file, and a good one is synced to disk.
 */
#include "update/Download.h"

#include "common/FileIo.h"
#include "common/UniqueFd.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace brimwell {
namespace {

// A publisher that announces no size still cannot fill the disk.
constexpr std::int64_t kUnannouncedLimit = std::int64_t(1) << 30;

// Shared by Attempt and both callbacks through curl's user-data pointer. The callbacks only set
// its flags, and Attempt reads them after curl_easy_perform, because a callback's refusal reaches
// Attempt only as a generic curl error.
struct Transfer {
    CURL* curl = nullptr;
    int fd = -1;
    bool http = false;
    // The size the caller expects; 0 or less means unknown.
    std::int64_t announced = 0;
    std::int64_t done = 0;
    long refusedCode = 0;  // an HTTP status other than 200, seen before any byte was kept
    bool cancelled = false;
    bool tooLarge = false;
    bool writeFailed = false;
    DownloadHooks* hooks = nullptr;

    // The total passed to Block: the caller's size, or else the Content-Length curl has seen,
    // which is -1 when the server sends none.
    std::int64_t expected() const
    {
        if (announced > 0)
            return announced;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length;
    }
};

// curl's write callback. The size argument is always 1 here, so n is the byte count. Returning
// anything other than n makes curl stop with a write error.
std::size_t OnData(char* data, std::size_t, std::size_t n, void* userData)
{
    auto& t = *static_cast<Transfer*>(userData);
    // Checked on the first block only: an HTTP answer other than 200, such as an error page, is
    // refused before any of its body reaches the file.
    if (t.http && t.done == 0) {
        long code = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
        if (code != 200) {
            t.refusedCode = code;
            return 0;
        }
    }
    // Example: with 1000 bytes announced and 900 written, a 200-byte block would make 1100 and is
    // refused as too large. With no announced size, the limit is 1 GiB.
    const std::int64_t limit = t.announced > 0 ? t.announced : kUnannouncedLimit;
    if (t.done + static_cast<std::int64_t>(n) > limit) {
        t.tooLarge = true;
        return 0;
    }
    // write may take fewer bytes than asked, so it repeats until the whole block is in. An error
    // or a zero return stops the transfer.
    for (std::size_t written = 0; written < n;) {
        const ssize_t w = ::write(t.fd, data + written, n - written);
        if (w <= 0) {
            t.writeFailed = true;
            return 0;
        }
        written += static_cast<std::size_t>(w);
    }
    t.done += static_cast<std::int64_t>(n);
    // Block sees the running total only after the write, so progress counts bytes already in the
    // file.
    if (!t.hooks->Block(t.done, t.expected())) {
        t.cancelled = true;
        return 0;
    }
    return n;
}

// curl's progress callback, which curl also calls while no data arrives, so Cancel is noticed
// during a stalled transfer. A nonzero return aborts the transfer.
int OnIdle(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*>(userData);
    if (!t.hooks->Idle()) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

// curl_global_init must not run on two threads at once, so it runs once per process before the
// first handle is made.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One part of an address, or empty when the address does not parse or lacks that part.
// CURLU_NON_SUPPORT_SCHEME lets any scheme parse. An address without an explicit port yields an
// empty port, which ApplySettings relies on.
std::string UrlPart(const std::string& url, CURLUPart part)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    char* text = nullptr;
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK
        || curl_url_get(u.get(), part, &text, 0) != CURLUE_OK)
        return {};
    std::string out = text;
    curl_free(text);
    return out;
}

// The proxy bypass list of the component ("127.0.0.1," or "a;*.b.org") in
// libcurl's form: comma-separated, a leading "." for a whole domain. The
// "<local>" entry (names without a dot) has no libcurl counterpart and is left
// out.
std::string NoProxyList(const std::string& bypass)
{
    std::string out;
    std::size_t start = 0;
    while (start <= bypass.size()) {
        std::size_t end = bypass.find_first_of(",; ", start);
        if (end == std::string::npos)
            end = bypass.size();
        std::string entry = bypass.substr(start, end - start);
        if (entry.starts_with("*."))
            entry.erase(0, 1);
        if (!entry.empty() && entry != "<local>")
            out += (out.empty() ? "" : ",") + entry;
        start = end + 1;
    }
    return out;
}

// The address a transfer last connected to: for a refusal by a proxy, the proxy.
std::string ConnectedTo(CURL* curl)
{
    char* ip = nullptr;
    long port = 0;
    curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip);
    curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &port);
    return ip && *ip ? std::string(ip) + ":" + std::to_string(port) : std::string("the proxy");
}

void ApplySettings(CURL* curl, const std::string& url, const DownloadSettings& s, const Credentials* login,
                   const Credentials* proxyLogin)
{
    const std::string scheme = UrlPart(url, CURLUPART_SCHEME);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Corvane");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
    // An https source is not quietly followed to a plain one.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, s.NoAutoRedirect ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Caps curl's blocks, and so each OnData call, at kDownloadBlock bytes.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadBlock));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Less than 1 byte a second for 60 seconds ends the transfer with a timeout, which Attempt
    // reports as ConnectionLost. Connecting gets 30 seconds.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // Keeps curl from using signals for its timeouts, as a process with several threads needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!s.CAFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, s.CAFile.c_str());
    if (s.Port > 0 && UrlPart(url, CURLUPART_PORT).empty()) {
        const long schemeDefault = scheme == "https" ? 443 : scheme == "ftp" ? 21 : 80;
        if (s.Port != schemeDefault)
            curl_easy_setopt(curl, CURLOPT_PORT, s.Port);
    }
    // Active FTP, where "-" lets curl pick the local address.
    if (!s.FTPPassive)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    switch (s.Access) {
    case AccessType::atPreconfig: break;  // libcurl reads the system's proxy variables
    // An empty proxy turns off every proxy, including those set in the environment.
    case AccessType::atDirect: curl_easy_setopt(curl, CURLOPT_PROXY, ""); break;
    case AccessType::atUseProxy: {
        const std::string proxy = s.ProxyServer + ":" + std::to_string(s.ProxyPort);
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, NoProxyList(s.ProxyBypass).c_str());
        break;
    }
    }
    // CURLAUTH_ANY lets curl pick whichever method the proxy or server offers.
    if (proxyLogin) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyLogin->UserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyLogin->Password.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    if (login) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, login->UserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, login->Password.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
}

DownloadResult Attempt(const std::string& url, const std::filesystem::path& localFile, std::int64_t expected,
                       const DownloadSettings& s, DownloadHooks& hooks, const Credentials* login,
                       const Credentials* proxyLogin)
{
    DownloadResult result;
    // The server's host is kept for the log-in question. A proxy refusal later replaces it with
    // the proxy's address.
    result.Host = UrlPart(url, CURLUPART_HOST);
    std::error_code ec;
    // A folder that cannot be made shows up as the open failure just after.
    std::filesystem::create_directories(localFile.parent_path(), ec);
    // O_TRUNC discards what an earlier attempt left, and O_NOFOLLOW refuses a symbolic link in
    // place of the file.
    UniqueFd fd(OpenRegularFile(localFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        result.Error = localFile.string() + ": " + OpenErrorText(errno);
        return result;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    if (s.PragmaNoCache)
        headers.reset(curl_slist_append(curl_slist_append(nullptr, "Pragma: no-cache"), "Cache-Control: no-cache"));
    Transfer t;
    t.curl = curl.get();
    t.fd = fd.get();
    t.announced = expected;
    t.hooks = &hooks;
    // Also true for https. ftp and file addresses have no status code to check.
    t.http = url.starts_with("http");
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    ApplySettings(curl.get(), url, s, login, proxyLogin);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, OnIdle);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.Code);
    if (t.refusedCode)
        result.Code = t.refusedCode;
    long connectCode = 0;  // a proxy's answer to the tunnel an https address needs
    curl_easy_getinfo(curl.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 407)
        result.Code = 407;
    // curl's detailed message is preferred; the error buffer stays empty when curl writes none.
    result.Error = *error ? error : curl_easy_strerror(rc);

    // The flags come first because each of those stops appears only as an abort or a write error.
    // A refused HTTP status is tested before rc for the same reason. A write failure sets only
    // Error, and an rc not listed here leaves Status as DownloadResult starts it. A Code of 0
    // means no HTTP answer came, so rc decides.
    if (t.cancelled)
        result.Status = DownloadStatus::Cancelled;
    else if (t.tooLarge)
        result.Status = DownloadStatus::TooLarge;
    else if (t.writeFailed)
        result.Error = localFile.string() + ": cannot write";
    else if (connectCode == 407)
        result.Status = DownloadStatus::ProxyUnauthorized;
    else if (t.http && result.Code != 200 && result.Code != 0)
        result.Status = result.Code == 404   ? DownloadStatus::NotFound
                        : result.Code == 400 ? DownloadStatus::BadRequest
                        : result.Code == 401 ? DownloadStatus::Unauthorized
                        : result.Code == 407 ? DownloadStatus::ProxyUnauthorized
                                             : DownloadStatus::Failed;
    else if (rc == CURLE_OK)
        result.Status = DownloadStatus::Ok;
    else if (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FILE_COULDNT_READ_FILE)
        result.Status = DownloadStatus::NotFound;
    else if (rc == CURLE_LOGIN_DENIED || rc == CURLE_REMOTE_ACCESS_DENIED)
        result.Status = DownloadStatus::Unauthorized;
    else if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY)
        result.Status = DownloadStatus::HostUnreachable;
    else if (rc == CURLE_RECV_ERROR || rc == CURLE_PARTIAL_FILE || rc == CURLE_OPERATION_TIMEDOUT
             || rc == CURLE_GOT_NOTHING || rc == CURLE_SEND_ERROR)
        result.Status = DownloadStatus::ConnectionLost;
    // The data must be on disk before the file counts as good, so a failed fsync or close turns
    // success into failure.
    if (result.ok() && ::fsync(fd.get()) != 0) {
        result.Status = DownloadStatus::Failed;
        result.Error = localFile.string() + ": cannot write";
    }
    if (fd.close() != 0 && result.ok()) {
        result.Status = DownloadStatus::Failed;
        result.Error = localFile.string() + ": cannot write";
    }
    if (result.Status == DownloadStatus::ProxyUnauthorized)
        result.Host = ConnectedTo(curl.get());
    // Any failure removes the file, so a later step never finds a partial download.
    if (!result.ok())
        std::filesystem::remove(localFile, ec);
    return result;
}

}  // namespace

DownloadResult Download(const std::string& url, const std::filesystem::path& localFile, std::int64_t expected,
                        const DownloadSettings& s, DownloadHooks& hooks)
{
    GlobalInit();
    // An empty or all-space proxy server under atUseProxy fails at once, with no transfer.
    if (s.Access == AccessType::atUseProxy && s.ProxyServer.find_first_not_of(' ') == std::string::npos) {
        DownloadResult none;
        none.Error = "no proxy server is configured";
        return none;
    }
    std::optional<Credentials> login, proxyLogin;
    // A configured user name counts as a log-in even when Login is false.
    if (s.Login || !s.UserName.empty())
        login = Credentials{s.UserName, s.Password};
    if (s.Access == AccessType::atUseProxy && !s.ProxyUsername.empty())
        proxyLogin = Credentials{s.ProxyUsername, s.ProxyPassword};
    // A refused log-in is asked for when none was configured, at most once for
    // the server and once for the proxy; the same refusal twice in a row is
    // final.
    DownloadStatus previous = DownloadStatus::Ok;
    // Example with no log-in configured: a 401 sets previous to Unauthorized and asks the hooks,
    // and a second 401 equals previous and ends the loop. A 407 followed by a 401 asks once for
    // each, since the status changed between them. Each attempt rewrites the file from the start.
    for (;;) {
        DownloadResult result = Attempt(url, localFile, expected, s, hooks, login ? &*login : nullptr,
                                        proxyLogin ? &*proxyLogin : nullptr);
        // Only an HTTP refusal is retried. An ftp log-in refusal also maps to Unauthorized but
        // returns at once.
        const bool server = result.Status == DownloadStatus::Unauthorized && url.starts_with("http");
        const bool proxy = result.Status == DownloadStatus::ProxyUnauthorized;
        if ((!server && !proxy) || result.Status == previous)
            return result;
        previous = result.Status;
        std::optional<Credentials>& asked = server ? login : proxyLogin;
        if (asked)
            return result;  // the configured log-in was refused
        asked = hooks.AskLogin(proxy, result.Host);
        if (!asked)
            return result;
    }
}

}  // namespace brimwell
