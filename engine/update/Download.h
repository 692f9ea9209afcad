#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace brimwell {

enum class AccessType { atPreconfig, atDirect, atUseProxy };

// How a download reaches its server: the component's access properties.
struct DownloadSettings {
    AccessType Access = AccessType::atPreconfig;  // the system's proxy variables
    std::string ProxyServer;
    long ProxyPort = 8080;
    std::string ProxyUsername, ProxyPassword;
    std::string ProxyBypass = "127.0.0.1,";
    long Port = 0;  // used when the address names none and it is not the scheme's own
    bool Login = false;
    std::string UserName, Password;
    bool FTPPassive = true;
    bool PragmaNoCache = true;
    bool NoAutoRedirect = false;
    std::string CAFile;  // empty: the system's CA store
};

struct Credentials {
    std::string UserName, Password;
};

// What a download tells its caller while it runs. Both calls may return false
// to stop the download (the user cancelled).
class DownloadHooks {
public:
    virtual ~DownloadHooks() = default;
    // After each block of at most 12 KB has been written.
    virtual bool Block(std::int64_t done, std::int64_t expected) = 0;
    // While waiting on the network, so the user interface keeps running.
    virtual bool Idle() { return true; }
    // A server (or, with `proxy`, the proxy) refused the request and no
    // log-in is configured for it; `host` is the server's name or the
    // proxy's address. Nothing means give up; a log-in given here that is
    // refused again is not asked for a second time.
    virtual std::optional<Credentials> AskLogin(bool /*proxy*/, const std::string& /*host*/) { return std::nullopt; }
};

enum class DownloadStatus {
    Ok, Cancelled, NotFound, BadRequest, Unauthorized, ProxyUnauthorized, HostUnreachable, ConnectionLost,
    TooLarge, Failed,
};

struct DownloadResult {
    DownloadStatus Status = DownloadStatus::Failed;
    long Code = 0;      // the server's status code, when it gave one
    std::string Error;  // the library's words for what failed
    std::string Host;
    bool ok() const { return Status == DownloadStatus::Ok; }
};

inline constexpr std::size_t kDownloadBlock = 12288;

// Fetches an http, https, ftp or file address into a local file (created,
// with its folder). `expected` is the size the publisher announced, 0 when
// the server is to say; more bytes than announced stop the download. A failed
// or stopped download leaves no local file behind.
DownloadResult Download(const std::string& url, const std::filesystem::path& localFile, std::int64_t expected,
                        const DownloadSettings& settings, DownloadHooks& hooks);

}  // namespace brimwell
