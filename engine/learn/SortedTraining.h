#pragma once

#include "learn/Learner.h"
#include "learn/MailStores.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brimwell {

// The newest this many messages of each class say what the user's mail and
// junk look like now; older ones add little and would make a first learning
// from a large store take minutes.
inline constexpr std::size_t kNewestPerClass = 5000;

struct SortedLearning {
    std::size_t clean = 0, junk = 0;
    std::size_t already = 0;  // learnt so before: nothing changed
    std::size_t chosen = 0;   // the messages to learn: the newest of each class
    std::size_t older = 0;    // left out, older than the newest kNewestPerClass of their class
    bool stopped = false;     // `between` asked to stop
    // Folders or files that could not be read, and why; the rest was learnt.
    std::vector<std::pair<std::string, std::string>> failures;
    std::size_t Seen() const { return clean + junk + already; }
};

// Learns the folders' messages as their folders' classes: at most the
// newest `newestPerClass` of each class, by their dates. A batch of
// `batchMessages` messages is one write transaction; `between` runs after
// each commit with no transaction open and stops the learning by returning
// false (what was committed stays learnt). A folder or message file that
// cannot be read is added to the failures and the rest is learnt.
void LearnSortedMail(Learner& learner, const std::vector<SortedFolder>& folders, std::size_t newestPerClass,
                     std::size_t batchMessages, const std::function<bool(const SortedLearning&)>& between,
                     SortedLearning& result);

}  // namespace brimwell
