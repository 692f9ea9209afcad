#pragma once

#include "junk/Classifier.h"
#include "learn/Learner.h"
#include "store/MailMessages.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace brimwell {

// The lines of an archived message as its server sent them (without the
// mailbox's "From " line and blank ending); nothing when the entry has no
// copy in the mailbox. Throws FileError when the mailbox cannot be read.
std::optional<Lines> ArchivedMessageLines(const std::filesystem::path& mailbox, const TvxMailMessage& entry);

struct ArchiveLearning {
    std::size_t userSet = 0;  // entries whose status the user set
    std::size_t learnt = 0;   // of those, learnt now (the rest were already)
};

// Learns the archived messages (those with a copy in the mailbox) whose status the user set, as clean or junk.
// The index does not record who set a status, so the user's are told apart
// as the statuses that differ from what the classifier without the learning
// stage says now: a toggle, or a sender put on a list after the message came.
// The heuristics' own verdicts are never learnt. `input` is the plain
// classifier's (its account name and address are set from each entry's
// account). One write transaction for the whole archive.
ArchiveLearning LearnFromArchive(Learner& learner, const std::filesystem::path& mailbox, const TvxMailMessages& index,
                                 ClassifierInput input, const std::function<void(std::size_t done)>& progress);

}  // namespace brimwell
