#pragma once

#include <string>

namespace brimwell {

// What the archive's long operations (purge, compaction) tell whoever runs
// them: a status text, a beat between steps, and failures.
// The engine's observer is one; a test or a tool may pass its own. Every
// method has a do-nothing default.
class StoreReporter {
public:
    virtual ~StoreReporter() = default;

    // The text of the first status panel (texts begin with one blank).
    virtual void StatusText(const std::string& text) { (void)text; }
    // Called between the steps of a long operation and in its network
    // waits, on the thread that runs it: a driver that learns of a stop
    // elsewhere (a signal) passes it on here. Nothing else may be done here:
    // the operation is in the middle of its work.
    virtual void Heartbeat() {}
    // A failure to show in a box: the program's words and caption, plus a
    // detail saying what failed and where.
    virtual void ShowError(const std::string& text, const std::string& caption, const std::string& detail)
    {
        (void)text, (void)caption, (void)detail;
    }
};

}  // namespace brimwell
