#pragma once

#include "settings/JunkFilters.h"
#include "junk/JunkLists.h"
#include "settings/Accounts.h"
#include "store/MailMessages.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace brimwell {

// How a junk level would have judged the archived clean messages: of the
// `total` "_Clean" entries whose text the mailbox holds, `junk` would be
// junk at that level with today's lists and filters.
struct LevelPreview {
    std::size_t junk = 0;
    std::size_t total = 0;
    bool cancelled = false;
    std::string error;  // a list entry or filter that does not compile, or an unreadable mailbox
};

// Called after each message with how many are done of how many; returning
// false stops the count (the result is then marked cancelled). The desktop
// program counts on a thread of its own and stops here when the user
// chooses another level.
using PreviewProgress = std::function<bool(std::size_t done, std::size_t total)>;

struct PreviewRules {
    const JunkLists& lists;
    const TvxJunkFilters& filters;
    const TvxMailAccounts& accounts;
};

// Reads each archived clean message from the mailbox and classifies it at
// `level` as a check would, with the personal-name test of its account.
// Works on copies of the entries it needs, so the index may change while
// progress is called.
LevelPreview PreviewJunkLevel(const TvxMailMessages& index, const std::filesystem::path& mailbox,
                              const PreviewRules& rules, int level,
                              const PreviewProgress& progress = {});

}  // namespace brimwell
