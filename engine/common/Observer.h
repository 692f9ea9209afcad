#pragma once

#include <string>

namespace brimwell {

// How the engine reports to whoever drives it: the main window draws these,
// the command-line tool prints them. Every operation also works with the
// do-nothing defaults.
class EngineObserver {
public:
    virtual ~EngineObserver() = default;

    // The text of the first status panel (texts begin with one blank).
    virtual void StatusText(const std::string& text) { (void)text; }
    // Lets the message loop run once between steps of a long operation.
    virtual void ProcessEvents() {}
    // A failure to show the user in a box: the program's own words and
    // caption, plus a detail saying what failed and where.
    virtual void ShowError(const std::string& text, const std::string& caption,
                           const std::string& detail)
    {
        (void)text, (void)caption, (void)detail;
    }
};

}  // namespace brimwell
