#pragma once

#include "update/Download.h"

#include <optional>
#include <string>
#include <vector>

namespace brimwell {

// What the update component needs from whoever shows it: boxes, the
// progress window and the event loop. The desktop program shows windows;
// the command-line tool prints and answers from its options.
class CorvaneObserver {
public:
    enum class Icon { Information, Warning, Error };
    enum class Buttons { YesNo, OkCancel };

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
    // Lets the event loop run; true when the user pressed Cancel since the
    // last call.
    virtual bool ProcessEvents() { return false; }

    virtual std::optional<Credentials> AskLogin(bool /*proxy*/, const std::string& /*host*/) { return std::nullopt; }
    virtual bool OpenUrl(const std::string& /*url*/) { return false; }
    // The program is to end so that the updater can replace it.
    virtual void Quit() {}
};

}  // namespace brimwell
