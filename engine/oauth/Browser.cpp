/*
 * Builds the list of commands that could open an address in a browser, from $BROWSER and then
 * xdg-open, and starts the first one that posix_spawnp accepts, keeping its pid. Failed polls that
 * child without blocking and keeps its exit result once it has been reaped. The destructor polls
 * one last time; a child still running is handed to a detached thread that waits for it. The
 * object owns that pid, so it cannot be copied.
 */
#include "oauth/Browser.h"

#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace brimwell {
namespace {

// Empty pieces are dropped: "a::b" gives {"a","b"} and "" gives nothing. The loop runs while start
// <= size, so a last piece with no separator after it is still taken.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::vector<std::vector<std::string>> BrowserCommands(const std::string& url)
{
    std::vector<std::vector<std::string>> commands;
    const char* browser = std::getenv("BROWSER");
    // An unset BROWSER counts as empty, which leaves xdg-open as the only command.
    for (const auto& entry : split(browser ? browser : "", ':')) {
        std::vector<std::string> argv = split(entry, ' ');
        bool placed = false;
        for (auto& arg : argv) {
            // Only the first "%s" in each argument is replaced. Any argument that holds one counts
            // as placing the address.
            const auto at = arg.find("%s");
            if (at != std::string::npos) {
                arg.replace(at, 2, url);
                placed = true;
            }
        }
        // "firefox --new-window" with no "%s" becomes {"firefox", "--new-window", url}.
        if (!placed)
            argv.push_back(url);
        if (!argv.empty())
            commands.push_back(std::move(argv));
    }
    // Comes last, so it is tried only when no $BROWSER command could be spawned.
    commands.push_back({"xdg-open", url});
    return commands;
}

BrowserLaunch::BrowserLaunch(const std::string& url)
{
    for (const auto& command : BrowserCommands(url)) {
        // The pointers borrow from `command`. The temporary vector keeps it alive through the
        // spawn call.
        std::vector<char*> argv;
        for (const auto& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // posix_spawnp needs argv to end in a null pointer.
        argv.push_back(nullptr);
        pid_t pid = -1;
        // No shell: the address is one argument, whatever it holds.
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
            // Success only means a child was created. A launcher that fails after that shows up
            // later through Failed.
            pid_ = pid;
            return;
        }
    }
}

bool BrowserLaunch::Failed()
{
    // Once the child is reaped, ended_ stops any further waitpid, and the stored result is
    // returned. With no child, the answer is false.
    if (pid_ > 0 && !ended_) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so this call never blocks.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            // 127: the shell's "command not found", as exec failing in the child gives it.
            failed_ = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
    }
    return failed_;
}

BrowserLaunch::~BrowserLaunch()
{
    // Reaps a launcher that has already ended, so no waiting thread is needed for it.
    Failed();
    // The thread takes its own copy of the pid, so it can outlive this object.
    if (pid_ > 0 && !ended_) {
        // A browser that stays open is reaped whenever it ends.
        std::thread([pid = pid_] { ::waitpid(pid, nullptr, 0); }).detach();
    }
}

}  // namespace brimwell
