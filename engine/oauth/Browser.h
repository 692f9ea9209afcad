#pragma once

#include <string>
#include <vector>

namespace brimwell {

// The browser a sign-in opens: the commands $BROWSER names (separated by
// ":", each split at blanks, "%s" standing for the address, else the address
// added at the end), then the desktop's own (xdg-open).
std::vector<std::vector<std::string>> BrowserCommands(const std::string& url);

// A browser started for one address. The launcher is reaped as it ends;
// one that ends in failure (xdg-open finding no browser) shows in Failed().
class BrowserLaunch {
public:
    // Starts the first command that can be started; Started() says whether any could.
    explicit BrowserLaunch(const std::string& url);
    // A launcher still running is left to end on its own, and reaped then.
    ~BrowserLaunch();
    BrowserLaunch(const BrowserLaunch&) = delete;
    BrowserLaunch& operator=(const BrowserLaunch&) = delete;

    bool Started() const { return pid_ > 0; }
    // Whether the launcher has ended with a failure (looked at without waiting).
    bool Failed();

private:
    int pid_ = -1;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace brimwell
