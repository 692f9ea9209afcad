/*
 * Checks a configured source for a newer version of the program and installs it by handing over to
 * a separate updater program. Check downloads the update information file and its detached
 * signature into the data folder's "update" folder, verifies the signature, then parses and vets
 * the file's names and compares versions. Install asks the user, then either opens a web page or
 * downloads, verifies and hands over the named files. Every step records its failure in
 * lastError_, and Tell sets errorShown_ so that a later step does not show the same failure twice.
 * Given log-ins live in logins_ from the start of a Check until the end of the Install it leads
 * to.
 */
#include "update/Corvane.h"

#include <algorithm>

#include "common/FileIo.h"
#include "common/Text.h"
#include "update/InstallInfo.h"
#include "update/Launch.h"
#include "update/Installer.h"
#include "update/Signature.h"
#include "update/UpdateSettings.h"
#include "update/Version.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell {
namespace fs = std::filesystem;

namespace {

std::string Now()
{
    // Local time in a fixed "YYYY-MM-DD HH:MM:SS" form, 19 characters, which fits the 32-byte
    // buffer; it is used for log lines and as the date to compare against when no version date is
    // known.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// A name the update may create in a folder: one plain file name.
bool PlainFileName(const std::string& name)
{
    // Rejects the empty name, "." and "..", any name holding a forward or back slash, and an
    // embedded NUL, so joining the name to a folder can only give a direct child of that folder.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos
           && name.find('\0') == std::string::npos;
}

// A sub-folder below the destination: relative (no "/x", "\\x" or "C:"),
// without "..", with either separator.
std::optional<fs::path> PlainSubDir(std::string subDir)
{
    // Backslashes become slashes first so that the component check below also sees parts written
    // with Windows separators.
    for (char& c : subDir)
        if (c == '\\')
            c = '/';
    const fs::path p(subDir);
    // ':' is refused anywhere, which rules out drive prefixes such as "C:\\x". The empty string
    // passes and yields an empty path, meaning the destination folder itself.
    if (p.is_absolute() || subDir.find(':') != std::string::npos || subDir.find('\0') != std::string::npos)
        return std::nullopt;
    // Any ".." component is refused wherever it stands. For example, "a\\..\\b" becomes "a/../b",
    // and its second part rejects it.
    for (const auto& part : p)
        if (part == "..")
            return std::nullopt;
    return p;
}

// Why the update information cannot be used as it names its files: each
// must stay inside its folder, both where it is downloaded to and where it
// is installed.
std::optional<std::string> PathProblem(const TcvServer& server, const std::string& infoFile)
{
    // File names are trimmed before the check, the same way every later use trims them, so the
    // name checked is the name written. The first offending entry decides the message.
    for (const auto& file : server.ServerFiles) {
        const std::string name = Trim(file.FileName);
        if (!PlainFileName(name))
            return infoFile + " names the file \"" + name + "\", which is not a plain file name";
        if (!PlainSubDir(file.SubDir))
            return infoFile + " names the folder \"" + file.SubDir + "\", which is outside its destination";
    }
    // The setup program's name is checked only for the external-setup method, which is the only
    // method that runs it.
    if (server.UpgradeMethod == UpgradeMethod::umUseExternalSetup && !PlainFileName(Trim(server.ExeFile)))
        return infoFile + " names the setup program \"" + Trim(server.ExeFile)
               + "\", which is not a plain file name";
    // Only a file the maker signed may run: the setup program must be one of
    // the files downloaded and verified, not any file of that name.
    if (server.UpgradeMethod == UpgradeMethod::umUseExternalSetup
        && std::none_of(server.ServerFiles.begin(), server.ServerFiles.end(),
                        [&](const TServerFile& f) { return Trim(f.FileName) == Trim(server.ExeFile); }))
        return infoFile + " names the setup program \"" + Trim(server.ExeFile)
               + "\", which is not one of its signed files";
    return std::nullopt;
}

std::string SchemePrefix(URLProtocol protocol)
{
    // The protocol's enum value indexes this table directly, so the enum's values must follow this
    // order and stay below four.
    constexpr const char* prefixes[] = {"http://", "https://", "ftp://", "file://"};
    return prefixes[static_cast<int>(protocol)];
}

constexpr const char* kManagedText =
    "This copy was installed by the system's package manager: update it through the package manager.";

}  // namespace

class CorvaneDownloadHooks : public DownloadHooks {
public:
    // files is the number of files shown in the progress text as "file n of files". INetStart
    // passes at least 1.
    CorvaneDownloadHooks(TvxCorvane& c, std::size_t files) : c_(c), files_(files) {}

    bool Block(std::int64_t done, std::int64_t expected) override
    {
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now()
                                                                              - c_.fileStart_).count();
        // The remaining time scales the elapsed time by the bytes left per byte done. For example,
        // 10 s for 256 KiB of 1024 KiB gives 10 * 768 / 256 = 30 s. Nothing is estimated before
        // the first byte or when the expected size is unknown or already reached.
        const long remaining = done > 0 && expected > done ? static_cast<long>(elapsed * (expected - done) / done) : 0;
        c_.observer_.ProgressBar(done, expected,
                                 FormatMessage(kCorvaneMessages[msgDownloadingFile],
                                               {std::to_string(c_.fileNumber_), std::to_string(files_)}),
                                 ElapsedText(kCorvaneMessages[msgElapsed], static_cast<long>(elapsed), remaining,
                                             static_cast<double>(done) / 1024,
                                             static_cast<double>(std::max<std::int64_t>(expected, 0)) / 1024));
        // Each block also polls for a cancel, so a download stops within one block of the user's
        // request.
        return Idle();
    }
    bool Idle() override
    {
        // Returning true lets the download go on. Now stops at once without asking. Asked means
        // the cancel button was pressed and the user must confirm.
        switch (c_.observer_.Cancelled()) {
        case CorvaneObserver::CancelRequest::None: return true;
        case CorvaneObserver::CancelRequest::Now: return false;
        case CorvaneObserver::CancelRequest::Asked: break;
        }
        // Cancel was pressed: stop only when the user confirms it.
        return !c_.observer_.Ask(kCorvaneMessages[msgConfirmCancel], kCorvaneMessages[msgCaption],
                                 CorvaneObserver::Buttons::YesNo);
    }
    // A log-in the user gave serves the rest of the check and the install of
    // what it found (the signatures and the files on the same host), so it
    // is asked for once.
    std::optional<Credentials> AskLogin(bool proxy, const std::string& host) override
    {
        // Proxy and server log-ins are kept apart even for the same host name. Only a log-in
        // actually given is stored, so a dismissed prompt is asked again on the next request.
        const std::string key = (proxy ? "proxy " : "server ") + host;
        if (const auto known = c_.logins_.find(key); known != c_.logins_.end())
            return known->second;
        auto login = c_.observer_.AskLogin(proxy, host);
        if (login)
            c_.logins_[key] = *login;
        return login;
    }

private:
    TvxCorvane& c_;
    std::size_t files_;
};

// The version values start as the build's own values. GetVersionReg or a completed update may
// replace them with the version that was actually installed.
TvxCorvane::TvxCorvane(CorvaneObserver& observer, UpdateOptions options)
    : observer_(observer), options_(std::move(options)), versionNumber_(options_.VersionNumber),
      versionDate_(options_.VersionDate)
{
}

fs::path TvxCorvane::TempFolder() const
{
    return options_.DataDir / "update";
}

fs::path TvxCorvane::InstallInfoPath() const
{
    // The file name is the URL file's stem with ".cvi". For example, "app.inf" gives
    // update/app.cvi. Start and Install look for this file to learn whether an update was handed
    // over.
    return TempFolder() / (fs::path(options_.URLFile).stem().string() + ".cvi");
}

fs::path TvxCorvane::LogPath() const
{
    return options_.DataDir / "cv.log";
}

std::string TvxCorvane::VersionKey() const
{
    // The key is the URL file's name up to its first dot. "app.v2.inf" gives "app", and a name
    // without a dot is used whole, since find returns npos.
    return options_.URLFile.substr(0, options_.URLFile.find('.'));
}

bool TvxCorvane::ManagedInstall() const
{
    // By the folder's permission bits too, since the administrator passes
    // access() whatever the folder says.
    struct stat st{};
    const fs::path& appDir = options_.AppDir;
    // A folder that cannot be written or examined counts as managed, so no self-update is
    // attempted in it.
    if (::access(appDir.c_str(), W_OK) != 0 || ::stat(appDir.c_str(), &st) != 0)
        return true;
    // Only the permission class that applies to the effective user is consulted. For example, root
    // has write access to a folder of another user with mode 0755, but neither its group nor its
    // others bit grants write, so the folder counts as managed.
    if (st.st_uid == ::geteuid())
        return !(st.st_mode & S_IWUSR);
    if (st.st_gid == ::getegid())
        return !(st.st_mode & S_IWGRP);
    return !(st.st_mode & S_IWOTH);
}

void TvxCorvane::Log(const std::string& line)
{
    if (!options_.WriteLog)
        return;
    // The log is opened for each line in append mode and closed when fd leaves scope, so no handle
    // stays open between calls. Lines end in CR LF.
    UniqueFd fd(OpenRegularFile(LogPath(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC));
    const std::string text = line + "\r\n";
    if (fd)
        (void)!::write(fd.get(), text.data(), text.size());  // the log is a help, never a reason to fail
}

void TvxCorvane::Fail(const std::string& text)
{
    // Fail records, logs and shows a failure, while Tell only shows it. Both set errorShown_,
    // which keeps Check from showing lastError_ a second time.
    lastError_ = text;
    Log(text);
    Tell(text);
}

void TvxCorvane::Tell(const std::string& text)
{
    observer_.ShowMessage(text, kCorvaneMessages[msgCaption], CorvaneObserver::Icon::Error);
    errorShown_ = true;
}

// ---- start housekeeping and the version values

void TvxCorvane::Start()
{
    std::error_code ec;
    // An install information file left from a previous run means an update was handed over. It
    // decides the version values in place of the stored ones.
    if (fs::exists(InstallInfoPath(), ec))
        CheckUpdateCompleted();
    else
        GetVersionReg();
    // Both files are removed whichever branch ran, so each start begins with a fresh log, and the
    // handover file is read at most once.
    fs::remove(LogPath(), ec);
    fs::remove(InstallInfoPath(), ec);
}

void TvxCorvane::CheckUpdateCompleted()
{
    InstallInfo info;
    try {
        // An unreadable or malformed file is ignored: the versions stay as they are.
        info = ReadInstallInfo(InstallInfoPath());
    } catch (const std::exception&) {
        return;
    }
    // The new version is recorded only when the file says the update completed and names both its
    // number and its date.
    if (!info.VersionNumber.empty() && !info.VersionDate.empty() && info.Completed)
        MarkUpdateCompleted(info.VersionDate, info.VersionNumber);
}

void TvxCorvane::MarkUpdateCompleted(const std::string& date, const std::string& number)
{
    SetVersionReg(date, number);
    versionNumber_ = number;
    versionDate_ = date;
}

void TvxCorvane::SetVersionReg(const std::string& date, const std::string& number)
{
    try {
        // Only the checked values are written. The install values stored at the first start are
        // left as they are.
        UpdateSettings(options_.DataDir).SetVersions(VersionKey(), {.CheckedDate = date, .CheckedVersion = number});
    } catch (const std::exception&) {
        // The values only spare a needless update; not keeping them is no failure.
    }
}

void TvxCorvane::GetVersionReg()
{
    try {
        UpdateSettings settings(options_.DataDir);
        const VersionValues v = settings.Versions(VersionKey());
        // Neither install value is stored, so this is the first run that read them: the build's
        // values are stored and used.
        if (!v.InstallVersion && !v.InstallDate) {
            // This build's first start: it is the version installed.
            settings.SetVersions(VersionKey(), {.InstallDate = versionDate_, .InstallVersion = versionNumber_});
            return;
        }
        // The stored install values belong to a different build, so the checked values recorded
        // beside them do not describe this copy and are ignored.
        if (v.InstallDate.value_or("") != versionDate_ || v.InstallVersion.value_or("") != versionNumber_)
            return;
        // Same build as recorded, so the version a completed update installed replaces the build's
        // own values in later comparisons.
        if (v.CheckedDate)
            versionDate_ = *v.CheckedDate;
        if (v.CheckedVersion)
            versionNumber_ = *v.CheckedVersion;
    } catch (const std::exception&) {
    }
}

// ---- one check

std::optional<UpdateOffer> TvxCorvane::Check(bool reportNoUpdate)
{
    // Every per-check flag is reset, so the state read after Check describes this check only.
    lastError_.clear();
    errorShown_ = false;
    newerFound_ = false;
    updaterLaunched_ = false;
    Log("Update check started at: " + Now());
    // The log keeps the line it always had; the check runs at the priority
    // the program has, since a lowered one could not be raised again without
    // privileges.
    Log("Thread priority set to 1");
    Log("Check for update at: " + Now());
    // No source means nothing to check: the reason is shown only when the user asked for the
    // check.
    if (options_.URLPath.empty()) {
        lastError_ = "No update source is configured.";
        Log(lastError_);
        if (reportNoUpdate)
            observer_.ShowMessage(lastError_, kCorvaneMessages[msgCaption], CorvaneObserver::Icon::Information);
        return std::nullopt;
    }
    // Log-ins are cleared at the start and on each outcome except a newer version, where they are
    // kept for Install to reuse on the same hosts.
    logins_.clear();
    const auto server = FetchServerInfo();
    if (!server) {
        logins_.clear();
        // A failure that was already shown by Tell or Fail is not shown again.
        if (reportNoUpdate && !errorShown_)
            Tell(lastError_);
        return std::nullopt;
    }
    server_ = *server;
    // An offer is returned even when it is not newer, so nullopt means only that the check itself
    // failed.
    UpdateOffer offer{*server, CompareOffered(*server) > 0};
    if (!offer.Newer) {
        if (reportNoUpdate) {
            observer_.Beep();
            observer_.ShowMessage(kCorvaneMessages[msgNotFound], kCorvaneMessages[msgCaption],
                                  CorvaneObserver::Icon::Information);
        }
        logins_.clear();
        return offer;
    }
    newerFound_ = true;
    return offer;
}

std::optional<TcvServer> TvxCorvane::FetchServerInfo()
{
    const std::string& file = options_.URLFile;
    const bool local = options_.Protocol == URLProtocol::pFILE;
    std::string folder = options_.URLPath;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::error_code ec;
    fs::create_directories(TempFolder(), ec);
    // The temporary folder is restricted to its owner, since the downloads kept in it are later
    // installed or run.
    fs::permissions(TempFolder(), fs::perms::owner_all, ec);
    const fs::path localCopy = TempFolder() / fs::path(file).filename();
    const fs::path localSig = localCopy.string() + ".sig";
    // Copies left by an earlier check are removed first, so an existing file below can only come
    // from this fetch.
    fs::remove(localCopy, ec);
    fs::remove(localSig, ec);
    cancelled_ = false;
    const std::string source = local ? folder + file : SchemePrefix(options_.Protocol) + folder + file;
    if (local) {
        if (!fs::exists(source, ec))
            Log("Error: cannot read file for downloading.\r\n" + source);
        else
            CopyLocal(source, localCopy);
        // Existence of the copy, not CopyLocal's result, decides. A missing source was already
        // logged, and CopyLocal removes a partial copy.
        if (!fs::exists(localCopy, ec)) {
            Log("Update file not found: " + localCopy.string() + ". Error copying file.");
            lastError_ = FormatMessage(kCorvaneMessages[msgFileNotFound], {source});
            return std::nullopt;
        }
    } else {
        // The information file is shown as file 1 while it downloads.
        fileNumber_ = 1;
        fileStart_ = std::chrono::steady_clock::now();
        INetStart(source, localCopy, 0);
        if (!fs::exists(localCopy, ec)) {
            Log("Update file not found: " + localCopy.string() + ". Error downloading file.");
            if (lastError_.empty())
                lastError_ = "Update file not found: " + file;
            return std::nullopt;
        }
    }
    // Nothing in the file is looked at before its signature is checked: it
    // names the files to install and the page to open.
    const bool fetched = FetchSignature(source, localCopy, local);
    // The signature is checked only when both files were fetched, and the bytes are read only when
    // the signature holds.
    const auto problem = fetched ? FileSignatureProblem(localCopy, options_.PublicKey) : std::nullopt;
    std::string bytes, error;
    if (fetched && !problem) {
        try {
            bytes = ReadFileBytes(localCopy);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // Both temporary files are removed before any outcome is acted on, so nothing fetched by a
    // check stays behind.
    fs::remove(localCopy, ec);
    fs::remove(localSig, ec);
    // The outcomes are taken in order: a cancel, then a bad or missing signature, then a parse or
    // read error, then unsafe names.
    if (!fetched) {
        lastError_ = "Update cancelled by user.";
        return std::nullopt;
    }
    if (problem) {
        Fail("The update information was not used: " + *problem + ".");
        return std::nullopt;
    }
    Log("Update file downloaded successfully: " + localCopy.string());
    TcvServer server = ReadServerInfo(bytes, &error);
    if (!error.empty()) {
        lastError_ = "The update information file " + file + " cannot be read: " + error + ".";
        Log(lastError_);
        return std::nullopt;
    }
    // Names are vetted once here, before any file is downloaded or installed, and DownloadFiles
    // checks them again.
    if (const auto unsafe = PathProblem(server, file)) {
        Fail("The update information was not used: " + *unsafe + ".");
        return std::nullopt;
    }
    return server;
}

// Fetches a file's detached signature beside its local copy. A missing one is
// left for the signature check to name; false only when the user cancelled.
bool TvxCorvane::FetchSignature(const std::string& source, const fs::path& local, bool copy)
{
    std::error_code ec;
    const std::string sigSource = source + ".sig";
    const fs::path sigLocal = local.string() + ".sig";
    // A local signature that is absent is simply not copied. FileSignatureProblem then names it
    // missing.
    if (copy) {
        if (fs::exists(sigSource, ec))
            CopyLocal(sigSource, sigLocal);
    } else {
        // A missing signature on the server is left for the signature check to report:
        // quietNotFound_ keeps INetStart from showing it, and the previous lastError_ is restored
        // over whatever INetStart set.
        const std::string shown = lastError_;
        quietNotFound_ = true;
        INetStart(sigSource, sigLocal, 0);
        quietNotFound_ = false;
        lastError_ = shown;
    }
    // Only a cancel makes this false. Other failures leave the signature missing for the check
    // that follows.
    return !cancelled_;
}

int TvxCorvane::CompareOffered(const TcvServer& server) const
{
    // When no version date is known, the offered date is compared with the current time. Check
    // treats a positive result as newer.
    if (options_.CompareBy == VersionControl::byDate)
        return VersionCheck(server.VersionDate, versionDate_.empty() ? Now() : versionDate_);
    return VersionCheck(server.VersionNumber, versionNumber_);
}

// ---- installing

void TvxCorvane::Install(const TcvServer& offered)
{
    lastError_.clear();
    errorShown_ = false;
    updaterLaunched_ = false;
    server_ = offered;
    // Files the program cannot replace are left to the package manager: the newer version is
    // announced and nothing is downloaded.
    if (ManagedInstall()) {
        // Files a package manager owns are its to replace.
        Log("New version found; the program's folder is not writable.");
        lastError_ = kCorvaneMessages[msgNewer] + "\n" + kManagedText;
        observer_.ShowMessage(lastError_, kCorvaneMessages[msgCaption], CorvaneObserver::Icon::Information);
        logins_.clear();
        return;
    }
    // The steps run in order and stop at the first false. Each failing step cleans up its own
    // downloads and sets lastError_.
    if (ConfirmUpdate()) {
        if (server_.UpgradeMethod == UpgradeMethod::umRedirectToURL)
            RedirectToURL();
        else if (DownloadFiles() && DownloadCompleted() && VerifySignatures() && ConfirmRestart()) {
            if (server_.UpgradeMethod == UpgradeMethod::umSelfUpgrade)
                SelfUpdate();
            else
                UseExternalSetup();
        }
    }
    std::error_code ec;
    // A handover file written by HandOver is read back here, so an updater that was waited for and
    // marked the update completed updates the version values at once.
    if (fs::exists(InstallInfoPath(), ec))
        CheckUpdateCompleted();
    logins_.clear();
}

bool TvxCorvane::ConfirmUpdate()
{
    Log("New version found.");
    // In silent mode the update goes ahead without asking.
    if (!options_.Silent) {
        observer_.Beep();
        const std::string question =
            kCorvaneMessages[msgNewer] + "\n" + server_.UpgradeMsg + "\n" + kCorvaneMessages[msgAskUpdate];
        if (!observer_.Ask(question, kCorvaneMessages[msgCaption], CorvaneObserver::Buttons::YesNo)) {
            Log("Update " + options_.URLFile + " cancelled by user.");
            lastError_ = "Update cancelled by user.";
            return false;
        }
    }
    return true;
}

// The program is about to end for the updater: the user agrees first.
bool TvxCorvane::ConfirmRestart()
{
    // Without CloseProgram the program keeps running, so there is nothing to confirm.
    if (!options_.CloseProgram)
        return true;
    observer_.Beep();
    if (observer_.Ask(kCorvaneMessages[msgPressOk], kCorvaneMessages[msgCaption], CorvaneObserver::Buttons::OkCancel))
        return true;
    Log("Restart of application cancelled by user. Update cancelled.");
    lastError_ = "Update cancelled by user.";
    CleanUpAfterCancel();
    return false;
}

// ---- downloading

bool TvxCorvane::DownloadFiles()
{
    const bool local = server_.Protocol == "file://";
    std::error_code ec;
    fs::create_directories(TempFolder(), ec);
    observer_.ShowProgress(true, !options_.Silent);
    fileNumber_ = 0;
    cancelled_ = false;
    for (const auto& file : server_.ServerFiles) {
        ++fileNumber_;
        const std::string name = Trim(file.FileName);
        // A name is checked again before it is joined to the temporary folder, whoever filled
        // server_.
        if (!PlainFileName(name)) {
            observer_.ShowProgress(false, false);
            Fail("The update names a file that cannot be installed: \"" + name + "\".");
            CleanUpAfterCancel();
            return false;
        }
        const std::string source = (local ? "" : server_.Protocol) + server_.FilePath + name;
        const fs::path target = TempFolder() / name;
        Log("Downloading: " + source + " to " + target.string());
        observer_.ProgressText(kCorvaneMessages[msgRetrieving], FormatMessage(kCorvaneMessages[msgFile], {name}),
                               FormatMessage(kCorvaneMessages[msgSource], {source}));
        fileStart_ = std::chrono::steady_clock::now();
        bool ok;
        if (local) {
            ok = fs::exists(source, ec);
            if (!ok) {
                const std::string text = FormatMessage(kCorvaneMessages[msgFileNotFound], {source});
                Log(text);
                lastError_ = text;
                // A missing local file is shown only when missing files are reported and the
                // update is not silent. It always fails the download.
                if (options_.ReportMissingFiles && !options_.Silent)
                    Tell(text);
            } else {
                ok = CopyLocal(source, target) && FetchSignature(source, target, true);
            }
        } else {
            // The announced size goes to the download as its expected length. Each file's
            // signature is fetched right after the file.
            ok = INetStart(source, target, file.FileSize) && FetchSignature(source, target, false);
        }
        if (!ok) {
            Log("Update did not complete. Stopped at file:\r\n" + target.string());
            // A cancel replaces the failure text with the cancel message. Any other failure keeps
            // the text its step set.
            if (cancelled_) {
                Log("Update cancelled by user.");
                lastError_ = "Update cancelled by user.";
            }
            CleanUpAfterCancel();
            return false;
        }
    }
    observer_.ShowProgress(false, false);
    return true;
}

bool TvxCorvane::CopyLocal(const fs::path& source, const fs::path& target)
{
    // Copies in 48 KiB blocks and checks for a cancel after each one.
    constexpr std::size_t kBlock = 48 * 1024;
    try {
        UniqueFd in(OpenRegularFile(source, O_RDONLY | O_CLOEXEC));
        if (!in)
            throw std::runtime_error(source.string() + ": " + OpenErrorText(errno));
        // O_NOFOLLOW makes the open fail when the target is a symbolic link, so nothing is written
        // through a link placed in the temporary folder.
        UniqueFd out(OpenRegularFile(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
        if (!out)
            throw std::runtime_error(target.string() + ": " + OpenErrorText(errno));
        std::string block(kBlock, '\0');
        for (;;) {
            const ssize_t n = ::read(in.get(), block.data(), block.size());
            if (n < 0)
                throw std::runtime_error(source.string() + ": cannot read");
            if (n == 0)
                break;
            if (::write(out.get(), block.data(), static_cast<std::size_t>(n)) != n)
                throw std::runtime_error(target.string() + ": cannot write");
            // Any request other than None stops the copy at once: unlike a download, a copy does
            // not ask for confirmation.
            if (observer_.Cancelled() != CorvaneObserver::CancelRequest::None)
                cancelled_ = true;
            if (cancelled_)
                throw std::runtime_error("cancelled");
        }
        // The copy counts only once it reached the disk and closed without error. Otherwise the
        // catch below removes it.
        if (::fsync(out.get()) != 0 || out.close() != 0)
            throw std::runtime_error(target.string() + ": cannot write");
        return true;
    } catch (const std::exception& e) {
        // After a cancel, lastError_ keeps the text it had, since the caller sets the cancel
        // message.
        if (!cancelled_)
            lastError_ = e.what();
        std::error_code ec;
        fs::remove(target, ec);
        return false;
    }
}

bool TvxCorvane::INetStart(const std::string& url, const fs::path& localFile, std::int64_t expected)
{
    // The system's proxy settings and CA store; the update information may
    // name a port and a log-in for the files it offers.
    DownloadSettings s;
    // The update's port and log-in apply only to the update's own files: a file download
    // (fileNumber_ above 0) from a URL that begins with the update's protocol and has a non-empty
    // FilePath.
    const bool serverFile = fileNumber_ > 0 && !server_.ServerFiles.empty() && url.rfind(server_.Protocol, 0) == 0
                            && !server_.FilePath.empty();
    if (serverFile) {
        s.Port = static_cast<long>(server_.Port);
        s.Login = server_.Login;
        s.UserName = server_.UserID;
        s.Password = server_.Password;
    }
    CorvaneDownloadHooks hooks(*this, std::max<std::size_t>(server_.ServerFiles.size(), 1));
    const DownloadResult r = Download(url, localFile, expected, s, hooks);
    if (r.ok())
        return true;
    if (r.Status == DownloadStatus::Unauthorized || r.Status == DownloadStatus::ProxyUnauthorized)
        logins_.clear();  // a refused log-in is not offered again
    switch (r.Status) {
    case DownloadStatus::Ok: break;
    // A cancel is recorded for the callers and returns without logging or touching lastError_.
    case DownloadStatus::Cancelled: cancelled_ = true; return false;
    case DownloadStatus::NotFound:
        lastError_ = kCorvaneMessages[msg404] + url;
        Log(lastError_);
        // A missing file is shown only when missing files are reported and the caller did not ask
        // for quiet. A missing signature is always quiet.
        if (options_.ReportMissingFiles && !quietNotFound_)
            Tell(lastError_);
        break;
    case DownloadStatus::BadRequest:
        Log("Error: HTTP_STATUS_BAD_REQUEST, Error code: 400.");
        Log("The request could not be processed by the server due to invalid syntax.");
        lastError_ = "The server refused the request for " + url + " (400).";
        break;
    case DownloadStatus::Unauthorized:
    case DownloadStatus::ProxyUnauthorized:
        lastError_ = std::string(r.Status == DownloadStatus::Unauthorized ? "The server" : "The proxy")
                     + " refused the log-in for " + url + " (" + std::to_string(r.Code) + ").";
        Log(lastError_);
        break;
    case DownloadStatus::HostUnreachable:
        Log("Failed to connect to resource.");
        lastError_ = kCorvaneMessages[msgHostUnreachable] + "\n" + r.Host;
        break;
    case DownloadStatus::ConnectionLost:
        Log("Connection lost downloading file: " + localFile.filename().string());
        lastError_ = kCorvaneMessages[msgConnectionLost];
        break;
    case DownloadStatus::TooLarge:
        lastError_ = url + " is larger than the update announced.";
        break;
    case DownloadStatus::Failed:
        lastError_ = url + ": " + r.Error;
        break;
    }
    // Every failure except a cancel ends here with the download's own error text in the log.
    Log("INet download terminated due to error. " + r.Error);
    return false;
}

bool TvxCorvane::DownloadCompleted()
{
    std::error_code ec;
    // Every named file must be present in the temporary folder before any signature is checked.
    for (const auto& file : server_.ServerFiles)
        if (!fs::exists(TempFolder() / Trim(file.FileName), ec)) {
            Log("Error downloading installation files.");
            lastError_ = "Error downloading installation files.";
            CleanUpAfterCancel();
            return false;
        }
    Log("Download of installation files completed successfully");
    return true;
}

bool TvxCorvane::VerifySignatures()
{
    for (const auto& file : server_.ServerFiles) {
        // Each file is checked against the configured public key with its ".sig" beside it. The
        // first bad file stops the install and removes all the downloads.
        const auto problem = FileSignatureProblem(TempFolder() / Trim(file.FileName), options_.PublicKey);
        if (problem) {
            Fail("The update was not installed: " + *problem + ".");
            CleanUpAfterCancel();
            return false;
        }
    }
    Log("Signatures of the installation files verified.");
    return true;
}

void TvxCorvane::CleanUpAfterCancel()
{
    observer_.ShowProgress(false, false);
    std::error_code ec;
    for (const auto& file : server_.ServerFiles) {
        const std::string name = Trim(file.FileName);
        // Names that are not plain are skipped, so removal never reaches outside the temporary
        // folder. Each file's ".sig" goes with it.
        if (!PlainFileName(name))
            continue;
        const fs::path copy = TempFolder() / name;
        Log("Deleting: " + copy.string());
        fs::remove(copy, ec);
        fs::remove(copy.string() + ".sig", ec);
    }
}

// ---- installing

std::optional<fs::path> TvxCorvane::TargetFolder(TargetDir target) const
{
    switch (target) {
    case TargetDir::tdApp:
    case TargetDir::tdProgramFiles:
    // Every program-file target resolves to the program's own folder.
    case TargetDir::tdCommonProgramFiles: return options_.AppDir;
    case TargetDir::tdCommonAppData: return options_.DataDir;
    case TargetDir::tdTempDir: return TempFolder();
    case TargetDir::tdWindows:
    case TargetDir::tdSystem:
    case TargetDir::tdCommonDesktop: break;  // system folders are the package manager's
    }
    return std::nullopt;
}

std::optional<fs::path> TvxCorvane::Destination(const TServerFile& file)
{
    const auto folder = TargetFolder(file.TargetDir);
    const auto sub = PlainSubDir(file.SubDir);
    if (!folder || !sub)
        return std::nullopt;
    return *folder / *sub / Trim(file.FileName);
}

void TvxCorvane::SelfUpdate()
{
    // The Completed flag starts false. Files collects pairs of (downloaded copy, destination) for
    // the updater.
    InstallInfo info{server_.VersionNumber, server_.VersionDate, {}, {}, false};
    std::error_code ec;
    for (const auto& file : server_.ServerFiles) {
        const auto destination = Destination(file);
        // A sub-folder that is a link could lead anywhere: nothing is
        // written through one.
        const auto link = destination ? LinkedFolderBelow(*TargetFolder(file.TargetDir), *destination) : std::nullopt;
        if (link) {
            Fail("The update cannot install " + Trim(file.FileName) + " into " + TargetDirName(file.TargetDir)
                 + (file.SubDir.empty() ? "" : " \\ " + file.SubDir) + ": " + link->string() + " is a symbolic link.");
            CleanUpAfterCancel();
            return;
        }
        if (!destination) {
            Fail("The update cannot install " + Trim(file.FileName) + " into " + TargetDirName(file.TargetDir)
                 + (file.SubDir.empty() ? "" : " \\ " + file.SubDir) + ".");
            CleanUpAfterCancel();
            return;
        }
        // The destination folders are created now, since the updater only copies files.
        fs::create_directories(destination->parent_path(), ec);
        info.Files.emplace_back((TempFolder() / Trim(file.FileName)).string(), destination->string());
    }
    // Mode "0" tells the updater to copy the listed files. UseExternalSetup passes "1".
    HandOver(info, "0", "Launching updater.");
}

// Writes the installation information file and starts the updater on it;
// with CloseProgram the program ends so that its files can be replaced.
void TvxCorvane::HandOver(const InstallInfo& info, const std::string& mode, const std::string& launching)
{
    try {
        // Without the information file the updater has nothing to work from, so a write failure
        // ends the install here.
        WriteInstallInfo(InstallInfoPath(), info);
    } catch (const std::exception& e) {
        Fail(e.what());
        CleanUpAfterCancel();
        return;
    }
    Log("Installation information file created successfully.");
    Log(launching);
    // The updater is started at once when the program stays open, or when it is waited for.
    if (!options_.CloseProgram || options_.WaitForUpdater) {
        LaunchUpdater(mode);
        return;
    }
    // The program ends first and starts the updater on its way out (the
    // observer's Quit), so that the updater never replaces a file the program
    // still writes. What can be known now is checked now, while a failure can
    // still be shown.
    if (const auto problem = LaunchProblem(options_.UpdaterPath.string())) {
        Fail("Cannot start the updater " + options_.UpdaterPath.string() + ": " + *problem + ".");
        CleanUpAfterCancel();
        return;
    }
    Log("Closing application.");
    // updaterLaunched_ is set before Quit, which starts the updater as the program ends.
    updaterLaunched_ = true;
    observer_.Quit(UpdaterCommand(mode));
}

void TvxCorvane::UseExternalSetup()
{
    const std::string name = Trim(server_.ExeFile);
    const fs::path setup = TempFolder() / name;
    std::error_code ec;
    // The setup must be one of the downloaded files, under a plain name, and still present in the
    // temporary folder.
    if (!PlainFileName(name) || !fs::exists(setup, ec)) {
        const std::string text = FormatMessage(kCorvaneMessages[msgFileLost], {setup.string()});
        lastError_ = text;
        Log(text);
        if (options_.ReportMissingFiles && !options_.Silent) {
            observer_.Beep();
            Tell(text);
        }
        CleanUpAfterCancel();
        return;
    }
    // Checked again right before it runs: nothing but the signed file runs.
    if (const auto problem = FileSignatureProblem(setup, options_.PublicKey)) {
        Fail("The update was not installed: " + *problem + ".");
        CleanUpAfterCancel();
        return;
    }
    Log("External setup file downloaded successfully.");
    // owner_all replaces the mode with read, write and execute for the owner only, so the setup
    // can be started.
    fs::permissions(setup, fs::perms::owner_all, ec);
    // The information file names the setup program and no files to copy, and mode "1" selects the
    // setup.
    HandOver({server_.VersionNumber, server_.VersionDate, {}, setup.string(), false}, "1",
             "Launching setup file / updater.");
}

void TvxCorvane::RedirectToURL()
{
    // For this method FilePath holds the address of the page, with Protocol in front.
    const std::string url = server_.Protocol + server_.FilePath;
    Log("Redirecting to URL: " + url + ".");
    // Only a web page is opened; any other address could start a program.
    const bool web = server_.Protocol == "http://" || server_.Protocol == "https://";
    const bool ok = web && observer_.OpenUrl(url);
    Log(ok ? "Redirection to URL successful." : "Redirection to URL failed.");
    if (!ok)
        lastError_ = "Cannot open " + url + ".";
}

std::vector<std::string> TvxCorvane::UpdaterCommand(const std::string& mode) const
{
    // The arguments, in order: updater, program to restart, information file, mode, restart flag,
    // close flag, "+", then "+" with the extraction parameters, which is "+" alone when they are
    // empty.
    return {
        options_.UpdaterPath.string(), options_.ProgramPath.string(), InstallInfoPath().string(), mode,
        options_.RestartProgram ? "1" : "0", options_.CloseProgram ? "1" : "0",
        "+",  // the program is started again without parameters
        "+" + server_.ExtractParams,
    };
}

bool TvxCorvane::LaunchUpdater(const std::string& mode)
{
    // With WaitForUpdater, LaunchProgram waits for the updater to finish, and its exit code is
    // kept.
    const LaunchResult r = LaunchProgram(UpdaterCommand(mode), options_.WaitForUpdater);
    if (!r.Started) {
        Fail("Cannot start the updater " + options_.UpdaterPath.string() + ": " + r.Error + ".");
        CleanUpAfterCancel();
        return false;
    }
    updaterLaunched_ = true;
    updaterExit_ = r.ExitCode;
    // A nonzero exit still counts as launched: the updater was started, and its failure is left in
    // lastError_.
    if (options_.WaitForUpdater && r.ExitCode != 0)
        lastError_ = "The updater failed (exit code " + std::to_string(r.ExitCode) + "); see its message above.";
    return true;
}

}  // namespace brimwell
