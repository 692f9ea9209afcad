// The learning stage in the engine: its store opened at start-up, and the
// user's corrections learnt as they are made.
#include "check/Engine.h"

#include "common/FileError.h"
#include "common/Text.h"
#include "junk/Explanation.h"
#include "learn/ArchiveTraining.h"
#include "learn/LearnSettings.h"

namespace brimwell {

inline constexpr const char* kReadLearntError = "Error reading what was learnt from your mail.";
inline constexpr const char* kSaveLearntError = "Error saving what was learnt from your mail.";
// Committed together: a cancel or a failure loses at most one batch's work.
constexpr std::size_t kLearnBatchMessages = 100;

// The old learner is dropped first, so when Open throws, learner_ stays empty and every learning
// method returns false or does nothing. A non-empty notice is shown, but the opened learner is
// kept; true comes only with no notice.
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

// Returns false only with no learner or a refused ticket; a cancelled or stopped learning still
// returns true. Unlike LearnSorted, `between` is called without a check, so it must be set. The
// callback sends a heartbeat and stops when `between` says false or stop_ is set.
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
    // The rows are classified again only when at least one clean or junk message was learnt.
    if (result.clean + result.junk > 0)
        classifyAgainAfterLearning();
    return true;
}

// Learns each message's corrected status in one batch committed once. Returns false with no
// learner, learning from corrections off, an empty list, or a failure to save (shown to the user);
// otherwise true when any Learn call reported learning.
bool Engine::learnStatuses(const std::vector<std::pair<std::string, bool>>& statuses)
{
    if (!learner_ || !learner_->Settings().LearnFromCorrections || statuses.empty())
        return false;
    bool learnt = false;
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
            // batch.Learn is evaluated before `|| learnt`, so every status is learnt; with the
            // operands swapped, the first success would skip every later message.
            learnt = batch.Learn(t.key, t.tokens, junk ? LearnedAs::Junk : LearnedAs::Clean) || learnt;
        }
        batch.Commit();
    } catch (const FileError& e) {
        observer_.ShowError(kSaveLearntError, kFileErrorCaption, e.detail());
        return false;
    } catch (const std::exception& e) {
        observer_.ShowError(kSaveLearntError, kFileErrorCaption, e.what());
        return false;
    }
    return learnt;
}

bool Engine::LearnSorted(const std::vector<SortedFolder>& folders,
                         const std::function<bool(const SortedLearning&)>& between, SortedLearning& result,
                         Ticket ticket)
{
    if (!learner_ || !admit(Operation::Learn, ticket))
        return false;
    // kNewestPerClass is passed as the limit per class; here an empty `between` is allowed and
    // counts as going on.
    LearnSortedMail(*learner_, folders, kNewestPerClass, kLearnBatchMessages, [&](const SortedLearning& progress) {
        observer_.Heartbeat();
        return (!between || between(progress)) && !stop_;
    }, result);
    if (result.clean + result.junk > 0)
        classifyAgainAfterLearning();
    return true;
}

// While the stage does not act, what was learnt changes no verdict, and
// the rows keep the verdicts the lists and heuristics gave them.
void Engine::classifyAgainAfterLearning()
{
    if (LearningStageActs())
        ClassifyRowsAgain();
}

// True only when corrections are learnt and both totals reach Learner::kMinimumLearnt; a store
// with plenty of clean messages but too few junk ones gives false.
bool Engine::LearningStageActs()
{
    if (!learner_ || !learner_->Settings().LearnFromCorrections)
        return false;
    try {
        const LearnTotals totals = TokenStore::Reader(learner_->Store()).Totals();
        return totals.clean >= Learner::kMinimumLearnt && totals.junk >= Learner::kMinimumLearnt;
    } catch (const std::exception&) {
        return false;  // the next classification says what is wrong
    }
}

bool Engine::SortedMailOffered()
{
    // With no learner the offer counts as already made, so nothing is offered that could not be
    // learnt.
    return !learner_ || learner_->Settings().SortedMailOffered;
}

void Engine::SetSortedMailOffered()
{
    if (!learner_)
        return;
    // Set in memory before the write, so a failed write is shown but the offer is still not
    // repeated in this run.
    learner_->Settings().SortedMailOffered = true;
    try {
        WriteLearnSettings(dataDir_, learner_->Settings());
    } catch (const std::exception& e) {
        observer_.ShowError(kSaveLearntError, kFileErrorCaption, e.what());
    }
}

// Copies the verdict's fields onto the row; the Why text has every byte below 0x20, tabs and line
// breaks included, turned into a space.
void Engine::takeVerdict(MessageRow& row, const Verdict& verdict)
{
    row.ClassifiedJunk = verdict.junk;
    row.Learned = verdict.learned;
    row.Score = verdict.score;
    row.Step = verdict.step;
    // Shown in a tool tip and a status bar: one line, nothing that moves the text.
    row.Why = DescribeVerdict(verdict, config_.settings.JunkLevel, [](std::string_view bytes) {
        std::string text = DisplayText(bytes);
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        return text;
    });
}

// Reads each row's archived text again, classifies it with its account's name and address, and
// stores the verdict on each classified row. Rows with no archived text, or whose text cannot be
// read or classified, are left alone. Returns how many rows changed status.
std::size_t Engine::ClassifyRowsAgain()
{
    std::size_t changedRows = 0, classified = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        MessageRow& row = rows_[i];
        const std::optional<TvxMailMessage> entry = index_.Find(row.MessageID);
        std::optional<Lines> lines;
        try {
            lines = entry ? ArchivedMessageLines(archive_.mailbox, *entry) : std::nullopt;
        } catch (const std::exception&) {
            lines.reset();  // the next check shows a mailbox that cannot be read
        }
        if (!lines)
            continue;
        TclMailMessage message;
        message.SetMessageSource(*lines);
        ClassifierInput input = classifierInput();
        if (const int at = config_.accounts.IndexOf(row.Account); at >= 0) {
            input.currentAccountName = config_.accounts.At(at).YourName;
            input.currentAccountAddress = config_.accounts.At(at).Address;
        }
        Verdict verdict;
        try {
            verdict = Classify(message, input);
        } catch (const std::exception&) {
            continue;  // an entry that is no pattern: the next check says which
        }
        ++classified;
        // Worked out before takeVerdict, which overwrites ClassifiedJunk and Step. A row's status
        // follows the new verdict only when the user kept no status, its status still matches the
        // earlier verdict, and a step was recorded.
        const bool theClassifiers = !row.StatusKept && row.IsJunk() == row.ClassifiedJunk && !row.Step.empty();
        takeVerdict(row, verdict);
        if (theClassifiers && row.IsJunk() != verdict.junk) {
            // One up or down moves between the unread or read clean and junk codes, as
            // setIndexStatus does for the index; JunkTotal follows.
            row.StatusCode += verdict.junk ? 1 : -1;
            setIndexStatus(row.MessageID, verdict.junk);
            verdict.junk ? ++config_.settings.JunkTotal : --config_.settings.JunkTotal;
            ++changedRows;
        }
        // Sent for each classified row, also when the status stays, since Score and Why may have
        // changed.
        changed(i);
    }
    // With nothing classified there is no status text and no statistics update.
    if (classified == 0)
        return 0;
    if (changedRows > 0)
        NotifyNewMail(UpdateStatistics().good, false);
    // E.g. 2 changed of 5 classified gives " Classified again: 2 of 5 messages changed."; with 1
    // classified it ends in " message changed."
    lastStatusText_ = " Classified again: " + std::to_string(changedRows) + " of " + std::to_string(classified)
                      + (classified == 1 ? " message changed." : " messages changed.");
    observer_.StatusText(lastStatusText_);
    return changedRows;
}

}  // namespace brimwell
