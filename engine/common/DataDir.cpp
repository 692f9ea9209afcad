/*
 * Picks the data folder from the command line or the environment, creates it private to its owner,
 * and warns when its mode lets others in.
 */
#include "common/DataDir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace brimwell {
namespace {

std::optional<std::string> env(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset, so the next source is tried.
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

}  // namespace

std::filesystem::path ResolveDataDir(const std::optional<std::string>& commandLineDir)
{
    if (commandLineDir && !commandLineDir->empty())
        return *commandLineDir;
    if (auto home = env("BRIMWELL_HOME"))
        return *home;
    if (auto xdg = env("XDG_DATA_HOME"))
        return std::filesystem::path(*xdg) / "brimwell";
    if (auto home = env("HOME"))
        return std::filesystem::path(*home) / ".local" / "share" / "brimwell";
    return std::filesystem::current_path() / "brimwell";
}

void EnsureDataDir(const std::filesystem::path& dir)
{
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        return;
    // The parents get the default permissions; only the last folder goes through mkdir with 0700,
    // and the process umask still applies to it.
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), ec);
        if (ec)
            throw std::runtime_error("cannot create the folder " + dir.parent_path().string()
                                     + ": " + ec.message());
    }
    // EEXIST is accepted, so a path that appeared after the check does not throw.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create the data folder " + dir.string() + ": "
                                 + std::strerror(errno));
}

std::optional<std::string> DataDirWarning(const std::filesystem::path& dir)
{
    struct stat st {};
    // 077 keeps the group and other bits. For example, mode 0755 gives 055 and warns with "0755",
    // while 0700 gives 0 and no warning.
    if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & 077) == 0)
        return std::nullopt;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "other users can open the data folder " + dir.string() + " (mode " + mode
           + "), and its files hold passwords; 'chmod 700 " + dir.string() + "' makes it private";
}

}  // namespace brimwell
