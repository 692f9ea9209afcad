#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// Where a downloaded file is installed.
enum class TargetDir : std::uint8_t {
    tdApp,
    tdProgramFiles,
    tdWindows,
    tdSystem,
    tdCommonAppData,
    tdCommonDesktop,
    tdCommonProgramFiles,
    tdTempDir,
};

enum class UpgradeMethod : std::uint8_t { umSelfUpgrade, umUseExternalSetup, umRedirectToURL };

struct TServerFile {
    std::string FileName;
    std::int64_t FileSize = 0;  // bytes; 0 means ask the server
    brimwell::TargetDir TargetDir = TargetDir::tdApp;
    std::string SubDir;
    bool operator==(const TServerFile&) const = default;
};

// What the update server offers: the update information file's one object.
struct TcvServer {
    std::vector<TServerFile> ServerFiles;
    std::string Protocol;  // prefix of the files' addresses, "http://"
    std::string FilePath;  // host and folder of the files
    std::int64_t Port = 0;
    bool Login = false;
    std::string UserID;
    std::string Password;  // plain here; scrambled in the file
    std::string VersionDate;
    std::string VersionNumber;
    std::string UpgradeMsg;
    brimwell::UpgradeMethod UpgradeMethod = UpgradeMethod::umSelfUpgrade;
    std::string ExeFile;
    std::string ExtractParams;
    bool operator==(const TcvServer&) const = default;
};

// The update information file is a Delphi component stream ("TPF0", the
// class and object names, the published properties, the children). Reading
// is bounded by the bytes present: a length, a count or a nesting that the
// data cannot hold makes the file unreadable, and an unreadable file gives
// an empty object with the reason in `error`. Properties this program does
// not know are passed over, whatever their type.
TcvServer ReadServerInfo(std::string_view bytes, std::string* error = nullptr);

// The same format, as the update server publishes it.
std::string WriteServerInfo(const TcvServer& server);

// Stored passwords are scrambled with one byte, each character alike.
std::string ScrambleServerPassword(std::string_view text);

const char* TargetDirName(TargetDir dir);

}  // namespace brimwell
