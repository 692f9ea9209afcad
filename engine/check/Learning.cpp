// The learning stage in the engine: its store opened at start-up, and the
// user's corrections learnt as they are made.
#include "check/Engine.h"

#include "common/FileError.h"
#include "learn/ArchiveTraining.h"

namespace brimwell {

inline constexpr const char* kReadLearntError = "Error reading what was learnt from your mail.";
inline constexpr const char* kSaveLearntError = "Error saving what was learnt from your mail.";
// Committed together: a cancel or a failure loses at most one batch's work.
constexpr std::size_t kLearnBatchMessages = 100;

bool Engine::OpenLearner()
{
    learner_.reset();
    try {
        std::string notice;
        learner_ = Learner::Open(dataDir_, notice);
        if (!notice.empty())
            observer_.ShowError(kReadLearntError, kFileErrorCaption, notice);
        return notice.empty();
    } catch (const std::exception& e) {
        observer_.ShowError(kReadLearntError, kFileErrorCaption, e.what());
        return false;
    }
}

bool Engine::LearnFolders(const std::vector<std::filesystem::path>& paths, LearnedAs as,
                          const std::function<bool(const FileLearning&)>& between, FileLearning& result,
                          Ticket ticket)
{
    if (!learner_ || !admit(Operation::Learn, ticket))
        return false;
    LearnFromPaths(*learner_, paths, as, kLearnBatchMessages, [&](const FileLearning& progress) {
        observer_.Heartbeat();
        return between(progress) && !stop_;
    }, result);
    return true;
}

void Engine::learnStatuses(const std::vector<std::pair<std::string, bool>>& statuses)
{
    if (!learner_ || !learner_->Settings().LearnFromCorrections || statuses.empty())
        return;
    try {
        TokenStore::Batch batch(learner_->Store());
        for (const auto& [id, junk] : statuses) {
            // Only the archive keeps a message's text: one that was not
            // archived has nothing to learn from.
            const auto entry = index_.Find(id);
            const auto lines = entry ? ArchivedMessageLines(archive_.mailbox, *entry) : std::nullopt;
            if (!lines)
                continue;
            const TrainingMessage t = PrepareForTraining(*lines);
            batch.Learn(t.key, t.tokens, junk ? LearnedAs::Junk : LearnedAs::Clean);
        }
        batch.Commit();
    } catch (const FileError& e) {
        observer_.ShowError(kSaveLearntError, kFileErrorCaption, e.detail());
    } catch (const std::exception& e) {
        observer_.ShowError(kSaveLearntError, kFileErrorCaption, e.what());
    }
}

}  // namespace brimwell
