// Deleting messages on their servers: the selected rows, every junk row, or
// one message from the viewer. Index entries are never removed here.
#include "check/Engine.h"

#include <algorithm>
#include <set>

namespace brimwell {

// Ends a deletion: the session's end makes the deletions final.
void Engine::finishDeletion(bool failed)
{
    if (pop3_.Active())
        pop3_.Close();
    flags.Busy = false;
    const StatisticsTexts texts = UpdateStatistics();
    NotifyNewMail(std::atoi(texts.good.c_str()), false);
    if (failed) {
        LastStatusText = kErrorDeleting;
        observer_.StatusText(LastStatusText);
    }
}

void Engine::removeRow(std::size_t i)
{
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    observer_.RowRemoved(i);
    UpdateStatistics();
    observer_.ProcessEvents();
}

// Connects once to each account that has one of the rows, deletes on the
// server what it finds there by unique id, and removes the rows.
void Engine::deleteRowsOnServer(const std::vector<std::uint64_t>& serials, const char* statusText)
{
    const std::set<std::uint64_t> wanted(serials.begin(), serials.end());
    flags.Busy = true;
    bool failed = false;
    std::string current;
    try {
        for (const auto& account : config.accounts.Snapshot()) {
            current = account.Name;
            auto ofAccount = [&](const MessageRow& r) { return wanted.count(r.Serial) && r.Account == account.Name; };
            if (std::none_of(rows.begin(), rows.end(), ofAccount))
                continue;
            if (!ConnectAccount(account)) {
                failed = true;
                continue;
            }
            status(" Getting mail count...");
            const std::vector<std::string> ids = pop3_.GetUIDList();
            status(statusText);
            for (std::size_t i = 0; i < rows.size();) {
                if (!ofAccount(rows[i])) {
                    ++i;
                    continue;
                }
                const auto at = std::find(ids.begin(), ids.end(), rows[i].MessageID);
                if (at != ids.end())
                    pop3_.Delete(static_cast<int>(at - ids.begin()));
                removeRow(i);  // the next row moves up into place i
            }
            pop3_.Close();  // the session's end makes the deletions final
        }
    } catch (const std::exception& e) {
        failed = true;
        observer_.AccountFailed(current, e.what());
    }
    finishDeletion(failed);
}

void Engine::DeleteSelectedOnServer(const std::vector<std::size_t>& selected)
{
    if (flags.Busy || selected.empty())
        return;
    std::vector<std::uint64_t> serials;
    for (std::size_t i : selected)
        if (i < rows.size())
            serials.push_back(rows[i].Serial);
    deleteRowsOnServer(serials, " Deleting selected messages...");
}

void Engine::DeleteAllJunkOnServer()
{
    if (flags.Busy)
        return;
    std::vector<std::uint64_t> serials;
    for (const auto& r : rows)
        if (r.IsJunk())
            serials.push_back(r.Serial);
    if (serials.empty())
        return;
    deleteRowsOnServer(serials, " Deleting ALL junk messages...");
}

void Engine::DeleteOnServer(const std::string& accountName, const std::string& messageId)
{
    if (flags.Busy)
        return;
    flags.Busy = true;
    bool failed = false;
    try {
        for (const auto& account : config.accounts.Snapshot()) {
            if (account.Name != accountName || !ConnectAccount(account))
                continue;  // a failed connection is not reported here
            status(" Getting mail count...");
            const std::vector<std::string> ids = pop3_.GetUIDList();
            status(" Deleting message...");
            for (std::size_t i = 0; i < rows.size();) {
                const auto at = std::find(ids.begin(), ids.end(), rows[i].MessageID);
                if (rows[i].MessageID != messageId || at == ids.end()) {
                    ++i;
                    continue;
                }
                pop3_.Delete(static_cast<int>(at - ids.begin()));
                removeRow(i);
            }
            pop3_.Close();
        }
    } catch (const std::exception& e) {
        failed = true;
        observer_.AccountFailed(accountName, e.what());
    }
    finishDeletion(failed);
}

}  // namespace brimwell
