/*
 * Walks every message under the paths, turns each into a key and tokens, and learns it through a
 * store batch, committing once `batchMessages` messages have been seen. Counts wait in `pending`
 * until their batch commits, so `result` only ever holds committed work. After each commit the
 * `between` callback may end the walk by returning false, which leaves ForEachMessage through the
 * private Stop exception.
 */
#include "learn/FileTraining.h"

#include "learn/MessageFiles.h"

#include <algorithm>
#include <memory>

namespace brimwell {

namespace {

// Leaves the walk over the files when the caller asked to stop.
struct Stop {};

}  // namespace

void LearnFromPaths(Learner& learner, const std::vector<std::filesystem::path>& paths, LearnedAs as,
                    std::size_t batchMessages, const std::function<bool(const FileLearning&)>& between,
                    FileLearning& result)
{
    // A size of 0 is raised to 1, so each message then commits on its own.
    batchMessages = std::max<std::size_t>(batchMessages, 1);
    auto batch = std::make_unique<TokenStore::Batch>(learner.Store());
    FileLearning pending;  // counted into `result` once committed
    const auto commit = [&] {
        batch->Commit();
        batch.reset();  // no transaction open while the caller runs
        result.clean += pending.clean;
        result.junk += pending.junk;
        result.already += pending.already;
        pending = {};
    };
    try {
        for (const auto& path : paths)
            ForEachMessage(path, [&](const std::string&, Lines& lines) {
                const TrainingMessage t = PrepareForTraining(lines);
                // Learn returns false when the key was already learnt so; that message is only
                // counted as `already`.
                if (!batch->Learn(t.key, t.tokens, as))
                    ++pending.already;
                else
                    ++(as == LearnedAs::Junk ? pending.junk : pending.clean);
                if (pending.Seen() < batchMessages)
                    return;
                commit();
                // Stop is thrown after the commit and before a new batch opens, so nothing is left
                // uncommitted when the walk ends this way.
                if (between && !between(result))
                    throw Stop{};
                batch = std::make_unique<TokenStore::Batch>(learner.Store());
            });
        // Commits the last, partly filled batch; this is skipped when Stop was thrown, since that
        // batch was committed already.
        commit();
    } catch (const Stop&) {
        result.stopped = true;
    }
}

}  // namespace brimwell
