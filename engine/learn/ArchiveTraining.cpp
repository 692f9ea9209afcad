/*
 * Retrains the learner from the archive. Each clean or junk entry's message is read back from the
 * mailbox, classified without learnt data, and learnt only where its stored status disagrees with
 * that verdict. All of this happens inside one TokenStore batch that is committed at the end.
 */
#include "learn/ArchiveTraining.h"

#include "mail/MailMessage.h"
#include "store/Mailbox.h"

namespace brimwell {

std::optional<Lines> ArchivedMessageLines(const std::filesystem::path& mailbox, const TvxMailMessage& entry)
{
    if (entry.Length <= 0)
        return std::nullopt;
    Lines lines;
    AddTextStr(lines, ReadEntry(mailbox, {entry.Offset, entry.Length}));
    // An rfind from 0 is a prefix test for the mailbox separator line.
    if (!lines.empty() && lines.front().rfind("From ", 0) == 0)
        lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

ArchiveLearning LearnFromArchive(Learner& learner, const std::filesystem::path& mailbox, const TvxMailMessages& index,
                                 ClassifierInput input, const std::function<void(std::size_t done)>& progress)
{
    ArchiveLearning result;
    input.learned = nullptr;
    TokenStore::Batch batch(learner.Store());
    std::size_t done = 0;
    for (const TvxMailMessage& entry : index) {
        // Called before the status check, so done counts every index entry, skipped ones too.
        if (progress)
            progress(++done);
        if (entry.Status != kStatusClean && entry.Status != kStatusJunk)
            continue;  // sent copies and entries marked for deletion
        const auto lines = ArchivedMessageLines(mailbox, entry);
        if (!lines)
            continue;
        TclMailMessage message;
        message.SetMessageSource(*lines);
        // Cleared for each entry, so one whose account is not found gets no name instead of the
        // previous entry's.
        input.currentAccountName.clear();
        input.currentAccountAddress.clear();
        if (const int at = input.accounts.IndexOf(entry.Account); at >= 0) {
            input.currentAccountName = input.accounts.At(at).YourName;
            input.currentAccountAddress = input.accounts.At(at).Address;
        }
        const bool junk = IsJunkCode(entry.StatusCode);
        if (Classify(message, input).junk == junk)
            continue;
        ++result.userSet;
        const TrainingMessage t = PrepareForTraining(message, *lines);
        // userSet counts every disagreement, while learnt counts only those that Learn reports as
        // newly learnt.
        if (batch.Learn(t.key, t.tokens, junk ? LearnedAs::Junk : LearnedAs::Clean))
            ++result.learnt;
    }
    batch.Commit();
    return result;
}

}  // namespace brimwell
