#pragma once

#include "update/CorvaneMessages.h"
#include "update/CorvaneObserver.h"
#include "update/Download.h"
#include "update/ServerInfo.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brimwell {

struct InstallInfo;

enum class URLProtocol { pHTTP, pHTTPS, pFTP, pFILE };
enum class VersionControl { byDate, byVersion };
enum class RunMode { rmNormal, rmSilent, rmHide };
enum class ThreadPriority { tpLow, tpNormal, tpHigh };

// ShowMessages
enum ShowMessage : unsigned {
    mAskUpgrade = 1, mPromptCancel = 2, mConnLost = 4, mHostUnreachable = 8, mNoFile = 16,
    mNoUpdateAvailable = 32, mPasswordRequest = 64,
};

// The online update: finds out whether the update server offers a newer
// version, downloads its files, checks that the maker signed each of them,
// and hands them to the updater program, which replaces the installed files
// after the program has ended. Runs on the caller's thread, which it blocks
// for the whole check (the desktop program gives it a thread of its own); it
// polls the observer's Cancelled while it transfers.
class TvxCorvane {
public:
    // `dataDir` holds the settings, the log and the update's working folder;
    // `appDir` is the program's own folder, where its files are replaced.
    TvxCorvane(CorvaneObserver& observer, std::filesystem::path dataDir, std::filesystem::path appDir);

    bool Active = true;
    std::string URLPath;  // empty: no update source, nothing calls out
    std::string URLFile = "update_01.inf";
    long Port = 80;
    bool Login = false;
    std::string UserName, Password;
    bool FTPPassive = true;
    DownloadSettings Access;  // access type, proxy, CA file
    bool PragmaNoCache = true;
    brimwell::VersionControl VersionControl = VersionControl::byVersion;
    std::string VersionNumber = "1.00.00";
    std::string VersionDate;  // "yyyy-mm-dd hh:nn:ss"; empty means now
    brimwell::RunMode RunMode = RunMode::rmNormal;
    // Only logged: the process keeps its priority. A lowered one could not be
    // raised again without privileges, and a raised one needs them.
    brimwell::ThreadPriority ThreadPriority = ThreadPriority::tpNormal;
    unsigned ShowMessages = mAskUpgrade | mPromptCancel | mNoUpdateAvailable | mPasswordRequest;
    bool CloseEXE = true;
    bool LaunchApp = true;
    std::string LaunchParams;
    bool CreateBackup = false;
    bool HideFileLocation = false;
    bool LogFile = true;
    bool UseRegistry = true;
    bool WarnOnCancel = true, WarnOnRestart = true;
    std::array<std::string, 35> MsgStrs = kCorvaneMessages;
    std::string PublicKey;               // the maker's Ed25519 key; the built-in one by default
    std::filesystem::path ProgramPath;   // the program the updater waits for and restarts
    std::filesystem::path UpdaterPath;   // brimwell-updater
    bool WaitForUpdater = false;         // run the updater and wait for it (the command-line tool)

    void SetURLProtocol(URLProtocol protocol);
    URLProtocol GetURLProtocol() const { return protocol_; }
    // Takes an update source as a user writes it: a whole address
    // ("https://host/folder/", "ftp://host/folder/update_02.inf",
    // "file:///dir/") sets the protocol, the folder and, when it names one,
    // the information file; a bare "host/folder/" is the folder. False, and
    // nothing changed, for an address of any other scheme.
    bool UseSource(std::string url);
    std::string Prefix() const;

    // The start housekeeping: record an update the updater completed, or take
    // the version an earlier update installed; then remove what the last
    // update left.
    void Start();

    // One check; `reportNoUpdate` says whether "not found" is shown.
    void Check(bool reportNoUpdate);
    void ProcessAgent();
    void CheckUpdate();
    static int VersionCheck(const std::string& offered, const std::string& installed);
    bool ConfirmUpdate();
    void UpdateURL();
    void UpdateDIR();
    bool INetStart(const std::string& url, const std::filesystem::path& localFile, std::int64_t expected);
    void CleanUpAfterCancel();

    // The update information alone, for a check that installs nothing: the
    // server's object, or nothing (with LastError saying why).
    std::optional<TcvServer> FetchServerInfo();
    // Whether the offered version is newer than the installed one.
    int CompareOffered(const TcvServer& server) const;

    const TcvServer& Server() const { return server_; }
    // The last failure in words, for the command-line tool; empty after success.
    const std::string& LastError() const { return lastError_; }
    // Whether the last check found a newer version and how it ended.
    bool NewerFound() const { return newerFound_; }
    // Started, or with CloseEXE handed to the observer's Quit to start.
    bool UpdaterLaunched() const { return updaterLaunched_; }
    int UpdaterExitCode() const { return updaterExit_; }

    std::filesystem::path TempFolder() const;
    std::filesystem::path InstallInfoPath() const;
    std::filesystem::path LogPath() const;
    // The program's folder cannot be written: a package manager owns it.
    bool ManagedInstall() const;

    void CheckUpdateCompleted();
    void MarkUpdateCompleted(const std::string& date, const std::string& number);
    void SetVersionReg(const std::string& date, const std::string& number);
    void GetVersionReg();

private:
    void Log(const std::string& line);
    void Fail(const std::string& text, CorvaneObserver::Icon icon = CorvaneObserver::Icon::Error);
    // Shows a failure (once: the end of the check does not repeat it).
    void Tell(const std::string& text, CorvaneObserver::Icon icon = CorvaneObserver::Icon::Error);
    bool Show(unsigned flag) const { return (ShowMessages & flag) != 0 && RunMode != RunMode::rmHide; }
    std::string VersionKey() const;
    std::string InstalledVersion() const;
    bool DownloadFiles();
    bool DownloadCompleted();
    bool VerifySignatures();
    std::optional<std::filesystem::path> TargetFolder(TargetDir target) const;
    std::optional<std::filesystem::path> Destination(const TServerFile& file);
    void SelfUpdate();
    void HandOver(const InstallInfo& info, const std::string& mode, const std::string& launching);
    void UseExternalSetup();
    void RedirectToURL();
    std::vector<std::string> UpdaterCommand(const std::string& mode) const;
    bool LaunchUpdater(const std::string& mode);
    bool CopyLocal(const std::filesystem::path& source, const std::filesystem::path& target);
    bool FetchSignature(const std::string& source, const std::filesystem::path& local, bool copy);
    friend class CorvaneDownloadHooks;

    CorvaneObserver& observer_;
    std::filesystem::path dataDir_, appDir_;
    URLProtocol protocol_ = URLProtocol::pHTTP;
    TcvServer server_;
    std::string lastError_;
    bool newerFound_ = false;
    bool updaterLaunched_ = false;
    int updaterExit_ = -1;
    bool cancelled_ = false;
    bool errorShown_ = false;  // the last failure was already put to the user
    std::map<std::string, Credentials> logins_;  // given by the user during this check, by host
    std::size_t fileNumber_ = 0;
    std::chrono::steady_clock::time_point fileStart_;
};

}  // namespace brimwell
