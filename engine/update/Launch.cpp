/*
 * Starts programs directly with posix_spawn, handing on this process's environment, and checks in
 * advance whether a file could be started at all.
 */
#include "update/Launch.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brimwell {

LaunchResult LaunchProgram(const std::vector<std::string>& args, bool wait)
{
    LaunchResult result;
    // With no program, Started stays false and Error stays empty.
    if (args.empty())
        return result;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // When not waiting, the child gets a session of its own, detached from this process's session.
    if (!wait)
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    // argv[0] is used as the path exactly as given, because posix_spawn does not search PATH.
    const int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        result.Error = std::strerror(rc);
        return result;
    }
    result.Started = true;
    if (wait) {
        int status = 0;
        // A wait interrupted by a signal is retried.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A program killed by a signal reports 128 plus the signal number, as shells do: SIGKILL
        // gives 137.
        result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return result;
}

std::optional<std::string> LaunchProblem(const std::string& program)
{
    struct stat st{};
    if (::stat(program.c_str(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return std::strerror(EACCES);  // what starting a folder or a device says
    if (::access(program.c_str(), X_OK) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

}  // namespace brimwell
