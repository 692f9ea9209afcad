#pragma once

#include "check/Engine.h"

namespace brimwell {

// Sets Busy or Sending for one operation and clears it when the operation
// ends, however it ends, reporting both changes: an exception must never
// leave the engine refusing every later operation, nor a window's buttons
// disabled.
class Engine::FlagScope {
public:
    enum Which { Busy, Sending };

    FlagScope(Engine& engine, Which which) : engine_(engine), which_(which)
    {
        flag() = true;
        notify(true);
    }
    ~FlagScope()
    {
        flag() = false;
        try {
            notify(false);
        } catch (...) {
            // An observer that fails while an exception is already on its
            // way must not end the program; the flag is clear either way.
        }
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag() { return which_ == Busy ? engine_.flags_.Busy : engine_.flags_.Sending; }
    void notify(bool on)
    {
        if (which_ == Busy)
            engine_.observer_.BusyChanged(on);
        else
            engine_.observer_.SendingChanged(on);
    }

    Engine& engine_;
    Which which_;
};

}  // namespace brimwell
