#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brimwell {

struct LaunchResult {
    bool Started = false;
    int ExitCode = -1;  // when waited for
    std::string Error;
};

// Starts a program (args[0]) with its arguments, no shell between. With
// `wait` it waits for the program's end; otherwise the program runs in a
// session of its own and outlives this process.
LaunchResult LaunchProgram(const std::vector<std::string>& args, bool wait);

// Why `program` could not be started (missing, not a file, not executable),
// in the system's words; nothing when it can be.
std::optional<std::string> LaunchProblem(const std::string& program);

}  // namespace brimwell
