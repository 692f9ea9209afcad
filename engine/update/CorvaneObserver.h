#pragma once

#include "update/Download.h"
#include "update/Launch.h"

#include <optional>
#include <string>
#include <vector>

namespace brimwell {

// What the update component needs from whoever shows it: boxes, the
// progress window, the user's Cancel and the hand-over to the updater. The
// desktop program runs the update on a thread of its own and shows its
// windows on the window thread; the command-line tool prints and answers from
// its options. Every call comes from the thread that runs the update; the
// questions return once they are answered.
class CorvaneObserver {
public:
    enum class Icon { Information, Warning, Error };
    enum class Buttons { YesNo, OkCancel };
    // What a poll of Cancelled finds.
    enum class CancelRequest {
        None,   // go on
        Asked,  // the user pressed Cancel: the update confirms before it stops
        Now,    // the program is ending: stop at once and ask nothing more
    };

    virtual ~CorvaneObserver() = default;

    virtual void ShowMessage(const std::string& text, const std::string& caption, Icon icon) = 0;
    // True for Yes or OK.
    virtual bool Ask(const std::string& text, const std::string& caption, Buttons buttons) = 0;
    virtual void Beep() {}

    // The progress window: shown or hidden, its text lines (a line may be
    // empty), and its bar. `cancellable` is false in the silent run mode.
    virtual void ShowProgress(bool /*visible*/, bool /*cancellable*/) {}
    virtual void ProgressText(const std::string& /*status*/, const std::string& /*file*/,
                              const std::string& /*source*/) {}
    virtual void ProgressBar(std::int64_t /*done*/, std::int64_t /*expected*/, const std::string& /*counter*/,
                             const std::string& /*elapsed*/) {}
    // Polled while a file is copied or downloaded, at least once a second
    // even while the server sends nothing; a press of Cancel is reported
    // once.
    virtual CancelRequest Cancelled() { return CancelRequest::None; }

    virtual std::optional<Credentials> AskLogin(bool /*proxy*/, const std::string& /*host*/) { return std::nullopt; }
    virtual bool OpenUrl(const std::string& /*url*/) { return false; }
    // The program is to end so that the updater can replace its files.
    // `updater` is the updater's command line, the program first. It is to
    // start only after the program has saved what it keeps, so that it never
    // replaces a file the program still writes; with nothing to save, as
    // here, that is at once.
    virtual void Quit(const std::vector<std::string>& updater) { LaunchProgram(updater, false); }
};

}  // namespace brimwell
