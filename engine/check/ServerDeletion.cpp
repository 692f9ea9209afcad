// Deleting messages on their servers: the selected rows, every junk row, or
// one message from the viewer. Index entries are never removed here.
#include "check/Engine.h"
#include "check/FlagScope.h"
#include "common/FileError.h"

#include <algorithm>
#include <set>

namespace brimwell {

// Ends a deletion, once Busy is clear: the session's end makes the
// deletions final.
void Engine::finishDeletion(bool failed)
{
    deleteFailed_ = failed;
    if (pop3_->Active())
        pop3_->Close();
    NotifyNewMail(UpdateStatistics().good, false);
    if (failed) {
        lastStatusText_ = kErrorDeleting;
        observer_.StatusText(lastStatusText_);
    }
    finishExitIfRequested();
}

// Whether the row's message may be deleted on its server: only once it is
// safely stored. A row that may not stays, and says why.
bool Engine::mayDelete(MessageRow& row, const std::string& accountName)
{
    if (stored_.count(row.Serial))
        return true;
    const auto entries = index_.FindAll(row.MessageID);
    const bool indexOnly = std::any_of(entries.begin(), entries.end(), [&](const TvxMailMessage& e) {
        return e.Account == accountName && e.Length <= 0;
    });
    keptOnServer(row, accountName,
                 indexOnly ? "it was checked while archiving was off; the next check stores it"
                           : "it is not stored in the archive");
    return false;
}

// The row stays; the user is told in the status bar, and the row keeps the
// reason for its tool tip.
void Engine::keptOnServer(MessageRow& row, const std::string& accountName, const std::string& why)
{
    row.NotDeleted = why;
    observer_.MessageSkipped(accountName, "\"" + row.Subject + "\" was not deleted on the server: " + why);
    if (const auto position = RowPosition(row.Serial))
        changed(*position);
}

// Deletes on the connected server every wanted row's message found in its
// id list, and removes those rows (and, with removeMissing, the wanted rows
// whose message is not there). Each row is looked up afresh after the
// message loop ran, never by a position kept from before. Returns false
// when a row was kept because its message is not stored.
bool Engine::deleteFound(const std::vector<TclPop3::UniqueId>& ids, const std::function<bool(const MessageRow&)>& wanted,
                         bool removeMissing, const std::string& accountName)
{
    bool all = true;
    std::set<std::uint64_t> done;
    // The deletions this loop will make, in its order, sent ahead where the
    // server takes that.
    std::vector<int> planned;
    for (const auto& r : rows_) {
        if (!wanted(r) || !stored_.count(r.Serial))
            continue;
        const auto at = std::find_if(ids.begin(), ids.end(), [&](const TclPop3::UniqueId& u) { return u.id == r.MessageID; });
        if (at != ids.end())
            planned.push_back(at->number - 1);
    }
    pop3_->DeleteAhead(planned);
    for (;;) {
        const auto it = std::find_if(rows_.begin(), rows_.end(),
                                     [&](const MessageRow& r) { return !done.count(r.Serial) && wanted(r); });
        if (it == rows_.end())
            return all;
        done.insert(it->Serial);
        if (!mayDelete(*it, accountName)) {
            all = false;
            continue;
        }
        const auto at = std::find_if(ids.begin(), ids.end(),
                                     [&](const TclPop3::UniqueId& u) { return u.id == it->MessageID; });
        if (at != ids.end()) {
            try {
                pop3_->Delete(at->number - 1);
            } catch (const EclSocketError&) {
                if (pop3_->Refused())
                    settleDeletesAhead(ids, wanted, done, accountName);
                throw;
            }
        } else if (!removeMissing)
            continue;
        removeRow(static_cast<std::size_t>(it - rows_.begin()));
        UpdateStatistics();
        observer_.Heartbeat();
    }
}

// A refused DELE ends the deletions, but those sent ahead of its reply are
// made all the same when the session ends: each one's own reply decides its
// row, taken off when accepted, kept (and the user told) when refused too.
void Engine::settleDeletesAhead(const std::vector<TclPop3::UniqueId>& ids,
                                const std::function<bool(const MessageRow&)>& wanted, std::set<std::uint64_t>& done,
                                const std::string& accountName)
{
    std::vector<TclPop3::DeleteReply> replies;
    try {
        replies = pop3_->SettleDeletesAhead();
    } catch (const EclSocketError&) {
        return;  // the session cannot end properly now, so none of them is made
    }
    for (const auto& reply : replies) {
        const auto at = std::find_if(ids.begin(), ids.end(),
                                     [&](const TclPop3::UniqueId& u) { return u.number == reply.index + 1; });
        if (at == ids.end())
            continue;
        const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const MessageRow& r) {
            return !done.count(r.Serial) && wanted(r) && stored_.count(r.Serial) && r.MessageID == at->id;
        });
        if (it == rows_.end())
            continue;
        done.insert(it->Serial);
        if (reply.accepted)
            removeRow(static_cast<std::size_t>(it - rows_.begin()));
        else
            keptOnServer(*it, accountName, "the server refused: " + reply.reply);
    }
    UpdateStatistics();
}

// A message no row lists (the viewer opened from the archive, the
// command-line tool): deleted on the connected server only when the index
// records it as stored for that account, by the check's rule.
bool Engine::deleteArchived(const std::vector<TclPop3::UniqueId>& ids, const std::string& accountName,
                            const std::string& messageId)
{
    const auto entries = index_.FindAll(messageId);
    const bool stored = std::any_of(entries.begin(), entries.end(), [&](const TvxMailMessage& e) {
        return e.Account == accountName && (!config_.settings.ArchiveMessages || e.Length > 0);
    });
    if (!stored) {
        observer_.MessageSkipped(accountName, "message " + messageId
                                                  + " was not deleted on the server: it is not stored in the archive");
        return false;
    }
    const auto at = std::find_if(ids.begin(), ids.end(), [&](const TclPop3::UniqueId& u) { return u.id == messageId; });
    if (at == ids.end()) {
        observer_.MessageSkipped(accountName, "message " + messageId + " is not on the server");
        return false;
    }
    pop3_->Delete(at->number - 1);
    return true;
}

// After a storage error of the check, nothing is deleted anywhere: what
// was fetched may be nowhere but on the servers.
bool Engine::refusedAfterStorageError()
{
    if (!storageFailed_)
        return false;
    observer_.ShowError(kNothingDeleted, kFileErrorCaption, "the check could not store every message it fetched");
    finishDeletion(true);
    return true;
}

// Connects once to each account that has one of the rows, deletes on the
// server what it finds there by unique id, and removes the rows.
void Engine::deleteRowsOnServer(const std::vector<std::uint64_t>& serials, const char* statusText)
{
    if (refusedAfterStorageError())
        return;
    const std::set<std::uint64_t> wanted(serials.begin(), serials.end());
    bool failed = false;
    {
        FlagScope busy(*this, FlagScope::Busy);
        std::string current;
        try {
            for (const auto& account : config_.accounts.Snapshot()) {
                current = account.Name;
                auto ofAccount = [&](const MessageRow& r) {
                    return wanted.count(r.Serial) && r.Account == account.Name;
                };
                if (std::none_of(rows_.begin(), rows_.end(), ofAccount))
                    continue;
                if (!connectAccount(newPop3Session(false), account)) {
                    failed = true;
                    continue;
                }
                status(" Getting mail count...");
                const auto ids = pop3_->GetUIDList();
                status(statusText);
                if (!deleteFound(ids, ofAccount, true, account.Name))
                    failed = true;
                pop3_->Close();  // the session's end makes the deletions final
            }
        } catch (const std::exception& e) {
            failed = true;
            observer_.AccountFailed(current, e.what());
        }
    }
    finishDeletion(failed);
}

void Engine::DeleteSelectedOnServer(const std::vector<std::uint64_t>& serials, Ticket ticket)
{
    if (serials.empty() || !admit(Operation::ServerDelete, ticket))
        return;
    deleteFailed_ = false;
    std::vector<std::uint64_t> listed;
    for (std::uint64_t serial : serials) {
        if (Row(serial))
            listed.push_back(serial);
        else
            observer_.RowGone(serial);
    }
    if (listed.empty())
        return;
    deleteRowsOnServer(listed, " Deleting selected messages...");
}

void Engine::DeleteAllJunkOnServer(Ticket ticket)
{
    if (!admit(Operation::ServerDelete, ticket))
        return;
    deleteAllJunk();
}

// Also the check's AutoDelete, under the check's own ticket.
void Engine::deleteAllJunk()
{
    deleteFailed_ = false;
    std::vector<std::uint64_t> serials;
    for (const auto& r : rows_)
        if (r.IsJunk())
            serials.push_back(r.Serial);
    if (serials.empty())
        return;
    deleteRowsOnServer(serials, " Deleting ALL junk messages...");
}

void Engine::DeleteOnServer(const std::string& accountName, const std::string& messageId, Ticket ticket)
{
    if (!admit(Operation::ServerDelete, ticket))
        return;
    deleteFailed_ = false;
    if (refusedAfterStorageError())
        return;
    bool failed = false;
    {
        FlagScope busy(*this, FlagScope::Busy);
        try {
            for (const auto& account : config_.accounts.Snapshot()) {
                if (account.Name != accountName)
                    continue;
                if (!connectAccount(newPop3Session(false), account)) {
                    failed = true;  // connectAccount said why
                    continue;
                }
                status(" Getting mail count...");
                const auto ids = pop3_->GetUIDList();
                status(" Deleting message...");
                const auto wanted = [&](const MessageRow& r) { return r.MessageID == messageId; };
                if (std::any_of(rows_.begin(), rows_.end(), wanted)) {
                    if (!deleteFound(ids, wanted, false, account.Name))
                        failed = true;
                } else if (!deleteArchived(ids, account.Name, messageId)) {
                    failed = true;
                }
                pop3_->Close();
            }
        } catch (const std::exception& e) {
            failed = true;
            observer_.AccountFailed(accountName, e.what());
        }
    }
    finishDeletion(failed);
}

}  // namespace brimwell
