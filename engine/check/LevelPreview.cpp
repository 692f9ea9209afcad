/*
 * Counts how many archived clean messages a junk level would call junk. It first copies the
 * account and mailbox span of each "_Clean" index entry with a nonzero length, then reads each
 * entry's text and strips its envelope. Each message is classified at `level` with its owning
 * account's name and address. It stops at the first exception or when progress returns false, and
 * returns the counts so far.
 */
#include "check/LevelPreview.h"

#include "junk/Classifier.h"
#include "mail/HeaderLines.h"
#include "mail/MailMessage.h"
#include "store/Mailbox.h"

namespace brimwell {

namespace {

// A copy of what one index entry needs, so the index may change while progress runs without this
// loop reading a changed entry.
struct StoredClean {
    std::string account;
    MailboxSpan span;
};

// The message's lines as a server sent them: the entry without its
// envelope "From " line and the blank line that ends it.
Lines messageLines(const std::string& entry)
{
    Lines lines;
    AddTextStr(lines, entry);
    // rfind with position 0 is a prefix test: only a first line that starts with "From " is
    // dropped.
    if (!lines.empty() && lines.front().rfind("From ", 0) == 0)
        lines.erase(lines.begin());
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

}  // namespace

LevelPreview PreviewJunkLevel(const TvxMailMessages& index, const std::filesystem::path& mailbox,
                              const PreviewRules& rules, int level, const PreviewProgress& progress)
{
    std::vector<StoredClean> work;
    for (const auto& e : index)
        if (e.Status == kStatusClean && e.Length > 0)
            work.push_back({e.Account, {e.Offset, e.Length}});

    LevelPreview result;
    // Set before any message is read, so a cancelled or failed result still gives the full total
    // with only the junk counted so far, e.g. junk 3 of total 40.
    result.total = work.size();
    TclMailMessage message;
    for (std::size_t i = 0; i < work.size(); ++i) {
        // An account removed since keeps its messages, without the name test.
        const int at = rules.accounts.IndexOf(work[i].account);
        // With no matching account, a default TvxMailAccount supplies the name and address the
        // classifier gets.
        const TvxMailAccount owner = at >= 0 ? rules.accounts.At(at) : TvxMailAccount{};
        try {
            message.Clear();
            message.SetMessageSource(messageLines(ReadEntry(mailbox, work[i].span)));
            const ClassifierInput input{rules.lists, rules.filters, rules.accounts, level,
                                        owner.YourName, owner.Address};
            if (IsJunk(message, input))
                ++result.junk;
        } catch (const std::exception& e) {
            result.error = e.what();
            return result;
        }
        // Called after each message with the count done, e.g. (3, 40) after the third; a message
        // that threw has already returned with the error, so progress is not called for it.
        if (progress && !progress(i + 1, work.size())) {
            result.cancelled = true;
            return result;
        }
    }
    return result;
}

}  // namespace brimwell
