#pragma once

#include "learn/Learner.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace brimwell {

struct FileLearning {
    std::size_t clean = 0, junk = 0;
    std::size_t already = 0;  // learnt so before: nothing changed
    bool stopped = false;     // `between` asked to stop
    std::size_t Seen() const { return clean + junk + already; }
};

// Learns every message under the paths (message or mbox files, folders with
// their subfolders) as `as`, adding to `result`. A batch of `batchMessages`
// messages is one write transaction; `between` runs after each commit, when
// no transaction is open (a window may run its events there, and other
// training may happen meanwhile), and stops the training by returning
// false: what was committed stays learnt. Throws std::runtime_error naming a
// path that cannot be read (batches before it stay learnt).
void LearnFromPaths(Learner& learner, const std::vector<std::filesystem::path>& paths, LearnedAs as,
                    std::size_t batchMessages, const std::function<bool(const FileLearning&)>& between,
                    FileLearning& result);

}  // namespace brimwell
