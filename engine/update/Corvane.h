#pragma once

#include "update/CorvaneMessages.h"
#include "update/CorvaneObserver.h"
#include "update/Download.h"
#include "update/ServerInfo.h"
#include "update/UpdateOptions.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brimwell {

struct InstallInfo;

// What a check found: the update information and whether the version it
// offers is newer than the one installed.
struct UpdateOffer {
    TcvServer Server;
    bool Newer = false;
};

// The online update: finds out whether the update server offers a newer
// version, downloads its files, checks that the maker signed each of them,
// and hands them to the updater program, which replaces the installed files
// after the program has ended. Runs on the caller's thread, which it blocks
// for the whole operation (the desktop program gives it a thread of its own);
// it polls the observer's Cancelled while it transfers.
class TvxCorvane {
public:
    TvxCorvane(CorvaneObserver& observer, UpdateOptions options);

    // What the update reads and never changes; the caller may change it
    // between operations, never during one.
    UpdateOptions& Options() { return options_; }
    const UpdateOptions& Options() const { return options_; }

    // The start housekeeping: record an update the updater completed, or take
    // the version an earlier update installed; then remove what the last
    // update left.
    void Start();

    // Fetches the update information and compares its version with the
    // installed one; nothing when it could not be used (LastError says why).
    // `reportNoUpdate` (the "Check" button) also says so when nothing newer
    // is offered, and why the information could not be had when nothing
    // else said it. A log-in the user gave here serves the install of a
    // newer version found.
    std::optional<UpdateOffer> Check(bool reportNoUpdate);
    // Installs what a check offered: asks first (unless silent), downloads
    // every file with its signature, verifies them all and hands them to the
    // updater (with CloseProgram through the observer's Quit). Nothing
    // unsigned is installed, nor anything into a folder a package manager
    // owns.
    void Install(const TcvServer& offered);

    // The version installed: the options' until the start housekeeping or a
    // completed update finds a later one.
    const std::string& VersionNumber() const { return versionNumber_; }
    const std::string& VersionDate() const { return versionDate_; }

    // How the last operation ended. The failure in words, for the
    // command-line tool; empty after success.
    const std::string& LastError() const { return lastError_; }
    // Whether the last check found a newer version.
    bool NewerFound() const { return newerFound_; }
    // Started, or with CloseProgram handed to the observer's Quit to start.
    bool UpdaterLaunched() const { return updaterLaunched_; }
    int UpdaterExitCode() const { return updaterExit_; }

    std::filesystem::path TempFolder() const;
    std::filesystem::path InstallInfoPath() const;
    std::filesystem::path LogPath() const;

private:
    std::optional<TcvServer> FetchServerInfo();
    int CompareOffered(const TcvServer& server) const;
    // The program's folder cannot be written: a package manager owns it.
    bool ManagedInstall() const;
    bool ConfirmUpdate();
    bool ConfirmRestart();
    bool DownloadFiles();
    bool DownloadCompleted();
    bool VerifySignatures();
    void CleanUpAfterCancel();
    std::optional<std::filesystem::path> TargetFolder(TargetDir target) const;
    std::optional<std::filesystem::path> Destination(const TServerFile& file);
    void SelfUpdate();
    void HandOver(const InstallInfo& info, const std::string& mode, const std::string& launching);
    void UseExternalSetup();
    void RedirectToURL();
    std::vector<std::string> UpdaterCommand(const std::string& mode) const;
    bool LaunchUpdater(const std::string& mode);
    bool INetStart(const std::string& url, const std::filesystem::path& localFile, std::int64_t expected);
    bool CopyLocal(const std::filesystem::path& source, const std::filesystem::path& target);
    bool FetchSignature(const std::string& source, const std::filesystem::path& local, bool copy);

    void CheckUpdateCompleted();
    void MarkUpdateCompleted(const std::string& date, const std::string& number);
    void SetVersionReg(const std::string& date, const std::string& number);
    void GetVersionReg();
    std::string VersionKey() const;

    void Log(const std::string& line);
    void Fail(const std::string& text);
    // Shows a failure (once: the end of the check does not repeat it).
    void Tell(const std::string& text);
    friend class CorvaneDownloadHooks;

    CorvaneObserver& observer_;
    UpdateOptions options_;
    std::string versionNumber_, versionDate_;  // installed
    TcvServer server_;
    std::string lastError_;
    bool newerFound_ = false;
    bool updaterLaunched_ = false;
    int updaterExit_ = -1;
    bool cancelled_ = false;
    bool errorShown_ = false;  // the last failure was already put to the user
    bool quietNotFound_ = false;  // a missing signature is the signature check's to name
    std::map<std::string, Credentials> logins_;  // given by the user during this check, by host
    std::size_t fileNumber_ = 0;
    std::chrono::steady_clock::time_point fileStart_;
};

}  // namespace brimwell
