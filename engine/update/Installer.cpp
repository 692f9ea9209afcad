/*
 * Installs an update on behalf of the updater program. RunUpdater checks its seven arguments,
 * waits for the program to end when asked, and reads the installation information. It then either
 * runs the setup program and waits for it, or replaces the listed files. ReplaceFiles writes every
 * new copy beside its destination with WriteBeside, then swaps each one in with Replace, which
 * keeps the old file reachable through a .old hard link. Undo uses the Step records to roll back
 * whatever was done, and "Completed" is appended and the program relaunched only after success.
 */
#include "update/Installer.h"

#include "common/FileIo.h"
#include "common/UniqueFd.h"
#include "update/CorvaneMessages.h"
#include "update/InstallInfo.h"
#include "update/Launch.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace brimwell {
namespace fs = std::filesystem;

namespace {

// Builds the message from the path, what failed and the system's text for err. Because err
// defaults to errno at the call, it must be called before anything else can change errno.
std::runtime_error SystemError(const fs::path& path, const std::string& what, int err = errno)
{
    return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(err));
}

// A new file keeps the old one's permissions; a new program file is executable.
mode_t NewMode(const fs::path& destination, const std::string& head)
{
    struct stat st{};
    // An existing destination lends all its permission bits, setuid, setgid and sticky included
    // (07777).
    if (::stat(destination.c_str(), &st) == 0)
        return st.st_mode & 07777;
    // Otherwise head, the first four bytes of the new data, decides: an ELF header or a #! line
    // gives 0755, anything else 0644.
    return head.starts_with("\x7f" "ELF") || head.starts_with("#!") ? 0755 : 0644;
}

// The new copy beside its destination, written and flushed; its name.
fs::path WriteBeside(const fs::path& source, const fs::path& destination)
{
    const std::string data = ReadFileBytes(source);
    // mkstemp replaces the XXXXXX and creates the file exclusively, e.g. /opt/app/.run.new-a1B2c3
    // for /opt/app/run. Keeping it in the destination's folder lets the later rename stay within
    // one file system, where rename replaces in one step.
    std::string name = (destination.parent_path() / ("." + destination.filename().string() + ".new-XXXXXX")).string();
    UniqueFd fd(::mkstemp(name.data()));
    if (!fd)
        throw SystemError(destination.parent_path(), "cannot create a file");
    const fs::path temp = name;
    try {
        // write may write less than asked, so the loop resumes from done until every byte is out;
        // a zero or negative return stops it with an error.
        for (std::size_t done = 0; done < data.size();) {
            const ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
            if (n <= 0)
                throw SystemError(temp, "cannot write");
            done += static_cast<std::size_t>(n);
        }
        // The mode is set and the data flushed before the name is returned, so a rename never
        // exposes a partly written file. close is checked because it can report a late write
        // error.
        if (::fchmod(fd.get(), NewMode(destination, data.substr(0, 4))) != 0 || ::fsync(fd.get()) != 0
            || fd.close() != 0)
            throw SystemError(temp, "cannot write");
    } catch (...) {
        ::unlink(temp.c_str());
        // Any failure removes the temporary file before the exception is passed on.
        throw;
    }
    return temp;
}

// One file's progress through an installation, read by Undo. temp is the written copy and backup
// the .old link to the old file, while existed and replaced record how far Replace got.
struct Step {
    fs::path destination, temp, backup;
    bool existed = false;
    bool replaced = false;
};

void Replace(Step& s)
{
    struct stat st{};
    // lstat looks at the destination itself, not at a link's target.
    s.existed = ::lstat(s.destination.c_str(), &st) == 0;
    if (s.existed) {
        // Only a regular file lacking owner write permission is refused; other kinds of file pass
        // this check.
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
            throw std::runtime_error(s.destination.string() + " is read-only");
        // The old file stays reachable under a second name until the end.
        s.backup = s.destination.string() + ".old";
        ::unlink(s.backup.c_str());
        // A hard link, not a copy, so the old data stays reachable under the .old name after the
        // rename. A stale .old from an earlier run is unlinked first so that link can succeed.
        if (::link(s.destination.c_str(), s.backup.c_str()) != 0)
            throw SystemError(s.destination, "cannot keep the old file");
    }
    // rename replaces the destination in one step, after which the temp name no longer exists.
    if (::rename(s.temp.c_str(), s.destination.c_str()) != 0)
        throw SystemError(s.destination, "cannot replace");
    s.replaced = true;
}

void Undo(std::vector<Step>& steps)
{
    // Errors here are ignored. A replaced file gets its old version back from backup, or is
    // removed if it was new. For the other steps, any backup link and the unused copy are deleted.
    for (auto& s : steps) {
        if (s.replaced) {
            if (s.existed)
                ::rename(s.backup.c_str(), s.destination.c_str());
            else
                ::unlink(s.destination.c_str());
        } else {
            if (!s.backup.empty())
                ::unlink(s.backup.c_str());
            if (!s.temp.empty())
                ::unlink(s.temp.c_str());
        }
    }
}

// Splits on white space only; quotes and escapes have no meaning, so no single parameter can
// contain a space.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The program has ended when its file can be opened for writing again (a
// running program's file cannot).
bool WaitForProgramEnd(const fs::path& program)
{
    // Polls every 10 ms for at most five minutes; false means the file was still busy at the end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < until) {
        // O_NONBLOCK keeps the open from blocking; opening a running executable for writing fails
        // with ETXTBSY.
        const int fd = ::open(program.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno != ETXTBSY)
            return true;  // missing or not writable: nothing to wait for
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

std::optional<fs::path> LinkedFolderBelow(const fs::path& root, const fs::path& path)
{
    // Both paths are compared lexically, without touching the file system: root /opt/app and path
    // /opt/app/lib/x.so give lib/x.so.
    const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    // An empty result, or one whose first part is .., means path is not below root.
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    fs::path folder = root;
    // Every part but the last is checked, so for lib/x.so only /opt/app/lib is looked at and the
    // file itself is not.
    for (auto part = relative.begin(); part != relative.end() && std::next(part) != relative.end(); ++part) {
        folder /= *part;
        struct stat st{};
        if (::lstat(folder.c_str(), &st) != 0)
            return std::nullopt;  // made when the file is installed
        if (S_ISLNK(st.st_mode))
            return folder;
    }
    return std::nullopt;
}

void ReplaceFiles(const std::vector<std::pair<fs::path, fs::path>>& files,
                  const std::function<void(std::size_t, std::size_t)>& progress)
{
    std::vector<Step> steps;
    try {
        // All copies are written before anything is replaced, so a failed read or write leaves
        // every destination untouched. progress counts files from 1.
        for (const auto& [source, destination] : files) {
            if (progress)
                progress(steps.size() + 1, files.size());
            steps.push_back({destination, WriteBeside(source, destination), {}, false, false});
        }
        for (auto& s : steps)
            Replace(s);
    } catch (...) {
        // Undo covers every step recorded so far, both those replaced and those only written.
        Undo(steps);
        throw;
    }
    // Old versions are dropped only once every file is in place.
    for (auto& s : steps)
        if (s.existed)
            ::unlink(s.backup.c_str());
    // Syncing each destination's folder makes the renames and unlinks durable. A folder shared by
    // several files is synced once per file.
    for (auto& s : steps)
        SyncDirectory(s.destination.parent_path());
}

int RunUpdater(const std::vector<std::string>& args, std::ostream& err)
{
    // The exit code is 2 for a wrong argument count, 1 for a failed installation and 0 otherwise.
    if (args.size() != 7) {
        err << "brimwell-updater: expected 7 arguments, got " << args.size() << "\n";
        return 2;
    }
    const fs::path program = args[0], infoPath = args[1];
    const std::string mode = args[2];
    const bool launch = args[3] == "1", close = args[4] == "1";
    // A leading + is dropped, so + alone stands for empty parameters; a value without it is kept
    // whole.
    auto plain = [](const std::string& s) { return s.starts_with("+") ? s.substr(1) : s; };
    const std::string launchParams = plain(args[5]), extractParams = plain(args[6]);
    try {
        // Waiting happens only with the close flag, and a timeout fails the update before anything
        // is read.
        if (close && !WaitForProgramEnd(program))
            throw std::runtime_error(program.string() + " is still running");
        // Mode 1 reads the third line as the setup program. Mode 0 and any other mode read file
        // pairs, and an unknown mode then fails below.
        const InstallInfo info = ReadInstallInfo(infoPath, mode == "1");
        if (mode == "1") {
            std::vector<std::string> setup = {info.SetupProgram};
            for (auto& w : Words(extractParams))
                setup.push_back(w);
            // The setup runs with its parameters split into words and is waited for. Either a
            // failure to start or a non-zero exit code fails the update.
            const LaunchResult r = LaunchProgram(setup, true);
            if (!r.Started)
                throw std::runtime_error(info.SetupProgram + ": " + r.Error);
            if (r.ExitCode != 0)
                throw std::runtime_error(info.SetupProgram + " ended with exit code " + std::to_string(r.ExitCode));
        } else if (mode == "0") {
            // The string pairs become paths: first the downloaded copy, second the destination.
            std::vector<std::pair<fs::path, fs::path>> files(info.Files.begin(), info.Files.end());
            // The program checked this too, but the folder may have changed
            // since; the updater writes nothing through a link all the same.
            for (const auto& file : files)
                if (const auto link = LinkedFolderBelow(program.parent_path(), file.second))
                    throw std::runtime_error(file.second.string() + ": " + link->string()
                                             + " is a symbolic link; nothing is written through it");
            ReplaceFiles(files, [&err](std::size_t n, std::size_t count) {
                err << "brimwell-updater: "
                    << FormatMessage(kCorvaneMessages[msgInstallingFile], {std::to_string(n), std::to_string(count)})
                    << "\n";
            });
            // After a successful replacement, each downloaded copy and its .sig file are removed,
            // and errors there are ignored.
            for (const auto& [copy, destination] : files) {
                std::error_code ec;
                fs::remove(copy, ec);
                fs::remove(copy.string() + ".sig", ec);
            }
        } else {
            throw std::runtime_error("unknown mode \"" + mode + "\"");
        }
        // This is reached only when the mode's work succeeded. A failure here is reported like any
        // other, with exit code 1.
        AppendCompleted(infoPath);
    } catch (const std::exception& e) {
        err << "brimwell-updater: the update was not installed: " << e.what() << "\n";
        return 1;
    }
    // The relaunch happens only after success; it runs in its own session and is not waited for.
    if (launch) {
        std::vector<std::string> again = {program.string()};
        for (auto& w : Words(launchParams))
            again.push_back(w);
        LaunchProgram(again, false);
    }
    return 0;
}

}  // namespace brimwell
