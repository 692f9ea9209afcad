/*
 * Gathers every folder's stored messages into a clean list and a junk list and trims each list to
 * its newest by date. It then merges the two, sorts them by file and byte offset, and learns them
 * through write batches of the token store. A folder that cannot be listed is recorded once in
 * result.failures and contributes nothing. A message file that cannot be read is recorded once per
 * path, and the remaining messages are still learnt. Counts wait in `pending` until their batch
 * commits, so `between` only ever sees committed work and can end the run there.
 */
#include "learn/SortedTraining.h"

#include "learn/StoredMail.h"

#include <algorithm>
#include <memory>
#include <set>

namespace brimwell {

namespace {

// Keeps a message's location together with the class its folder teaches, because the clean and
// junk lists are merged into one before learning.
struct Chosen {
    StoredMessage message;
    LearnedAs as;
};

// The newest `keep` of one class; the rest are counted as left out.
void keepNewest(std::vector<Chosen>& messages, std::size_t keep, std::size_t& older)
{
    if (messages.size() <= keep)
        return;
    // With the newest-first comparison, the first `keep` slots end up holding the newest messages,
    // in no particular order. For example, 7 messages with keep 5 add 2 to `older`, and resize
    // drops the two oldest.
    std::nth_element(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(keep), messages.end(),
                     [](const Chosen& a, const Chosen& b) { return a.message.date > b.message.date; });
    older += messages.size() - keep;
    messages.resize(keep);
}

}  // namespace

void LearnSortedMail(Learner& learner, const std::vector<SortedFolder>& folders, std::size_t newestPerClass,
                     std::size_t batchMessages, const std::function<bool(const SortedLearning&)>& between,
                     SortedLearning& result)
{
    std::vector<Chosen> clean, junk;
    for (const auto& folder : folders) {
        try {
            for (auto& m : ListFolderMessages(folder))
                (folder.as == LearnedAs::Junk ? junk : clean).push_back({std::move(m), folder.as});
        } catch (const std::exception& e) {
            result.failures.emplace_back(folder.path.string(), e.what());
        }
    }
    keepNewest(clean, newestPerClass, result.older);
    keepNewest(junk, newestPerClass, result.older);
    std::vector<Chosen> all = std::move(clean);
    all.insert(all.end(), std::make_move_iterator(junk.begin()), std::make_move_iterator(junk.end()));
    // In file order, so a large mbox file is read front to back.
    std::sort(all.begin(), all.end(), [](const Chosen& a, const Chosen& b) {
        return a.message.file != b.message.file ? a.message.file < b.message.file : a.message.offset < b.message.offset;
    });
    result.chosen += all.size();

    // A batch size of zero is treated as one message per transaction.
    batchMessages = std::max<std::size_t>(batchMessages, 1);
    std::set<std::string> failedFiles;
    std::unique_ptr<TokenStore::Batch> batch;
    SortedLearning pending;  // counted into `result` once committed
    std::size_t inBatch = 0;
    const auto commit = [&] {
        if (batch)
            batch->Commit();
        batch.reset();  // no transaction open while the caller runs
        result.clean += pending.clean;
        result.junk += pending.junk;
        result.already += pending.already;
        pending = {};
        inBatch = 0;
    };
    for (const Chosen& c : all) {
        std::vector<std::string> lines;
        try {
            lines = ReadStoredMessage(c.message);
        } catch (const std::exception& e) {
            // An mbox file that fails for each of its messages still gives a single failure entry.
            if (failedFiles.insert(c.message.file.string()).second)
                result.failures.emplace_back(c.message.file.string(), e.what());
            continue;
        }
        // The transaction opens lazily, when the first readable message arrives after a commit. A
        // run of unreadable messages therefore leaves no transaction open.
        if (!batch)
            batch = std::make_unique<TokenStore::Batch>(learner.Store());
        const TrainingMessage t = PrepareForTraining(lines);
        if (!batch->Learn(t.key, t.tokens, c.as))
            ++pending.already;
        else
            ++(c.as == LearnedAs::Junk ? pending.junk : pending.clean);
        // For example, with batchMessages 100, messages 1 to 99 continue and the 100th commits.
        if (++inBatch < batchMessages)
            continue;
        commit();
        // Because commit just ran, nothing is pending when the run stops, so `result` holds
        // exactly what was kept.
        if (between && !between(result)) {
            result.stopped = true;
            return;
        }
    }
    // Commits the last, partial batch. When no batch was ever opened, it only folds the zero
    // pending counts into `result`.
    commit();
}

}  // namespace brimwell
