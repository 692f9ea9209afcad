/*
 * Writes, reads and extends the installation information file that the program and the updater
 * share. Every line ends in CR LF. The two version lines come first, then file pairs or a setup
 * path, and possibly a "Completed" line. WriteInstallInfo replaces the whole file, while
 * AppendCompleted adds only that last line.
 */
#include "update/InstallInfo.h"

#include "common/FileIo.h"
#include "common/Text.h"
#include "common/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace brimwell {

void WriteInstallInfo(const std::filesystem::path& path, const InstallInfo& info)
{
    // Every line, the last included, ends in CR LF, in the positional order that ReadInstallInfo
    // expects.
    std::string text = info.VersionNumber + "\r\n" + info.VersionDate + "\r\n";
    for (const auto& [copy, destination] : info.Files)
        text += copy + "\r\n" + destination + "\r\n";
    if (!info.SetupProgram.empty())
        text += info.SetupProgram + "\r\n";
    if (info.Completed)
        text += std::string(kCompletedLine) + "\r\n";
    WriteFileAtomically(path, text);
}

InstallInfo ReadInstallInfo(const std::filesystem::path& path, bool setup)
{
    std::vector<std::string> lines = SplitLines(ReadFileBytes(path));
    InstallInfo info;
    // A "Completed" line anywhere marks the file finished, and every such line is removed before
    // positions are read, so it is never taken for a version or a file.
    for (const auto& line : lines)
        info.Completed = info.Completed || line == kCompletedLine;
    std::erase(lines, std::string(kCompletedLine));
    if (!lines.empty())
        info.VersionNumber = lines[0];
    if (lines.size() > 1)
        info.VersionDate = lines[1];
    if (setup) {
        if (lines.size() > 2)
            info.SetupProgram = lines[2];
    } else {
        for (std::size_t i = 2; i + 1 < lines.size(); i += 2)
            info.Files.emplace_back(lines[i], lines[i + 1]);
    }
    return info;
}

void AppendCompleted(const std::filesystem::path& path)
{
    // O_APPEND writes after whatever is already there. A failed open, a short write or a failed
    // fsync each throw with errno's text.
    UniqueFd fd(OpenRegularFile(path, O_WRONLY | O_APPEND | O_CLOEXEC));
    const std::string line = std::string(kCompletedLine) + "\r\n";
    if (fd.get() < 0 || ::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())
        || ::fsync(fd.get()) != 0)
        throw std::runtime_error(path.string() + ": cannot append \"Completed\": " + std::strerror(errno));
}

}  // namespace brimwell
