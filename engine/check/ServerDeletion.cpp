// Deleting messages on their servers: the selected rows, every junk row, or
// one message from the viewer. Index entries are never removed here.
#include "check/Engine.h"
#include "check/FlagScope.h"
#include "common/FileError.h"

#include <algorithm>
#include <set>

namespace brimwell {

// Ends a deletion, once Busy is clear (a session still open after an error
// is closed here).
void Engine::finishDeletion(bool failed)
{
    deleteFailed_ = failed;
    if (pop3_->Active())
        pop3_->Close();
    NotifyNewMail(UpdateStatistics().good, false);
    if (failed)
        reportFailure(kErrorDeleting);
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
    messageSkipped(accountName, "\"" + row.Subject + "\" was not deleted on the server: " + why);
    if (const auto position = RowPosition(row.Serial))
        changed(*position);
}

namespace {

// Where the session's full UIDL list puts a message: the number it is
// listed under, or why that number cannot be trusted to name it. A number
// is what DELE takes, so an id listed twice, or a number listed under two
// ids, could name another message than the one meant.
struct Listed {
    int number = 0;
    std::string problem;
};

Listed listedNumber(const std::vector<TclPop3::UniqueId>& ids, const std::string& id)
{
    const auto sameId = [&](const TclPop3::UniqueId& u) { return u.id == id; };
    const auto withId = std::count_if(ids.begin(), ids.end(), sameId);
    if (withId == 0)
        return {0, "it is not in the server's list of messages"};
    if (withId > 1)
        return {0, "the server lists " + std::to_string(withId) + " messages under its id " + id};
    const int number = std::find_if(ids.begin(), ids.end(), sameId)->number;
    if (std::count_if(ids.begin(), ids.end(), [&](const TclPop3::UniqueId& u) { return u.number == number; }) > 1)
        return {0, "the server lists its number " + std::to_string(number) + " under more than one id"};
    return {number, {}};
}

// The full list and "UIDL n" of the same session must name the same
// message: a server whose two answers differ cannot say which one DELE n
// would delete.
std::string disagreement(int number, const std::optional<std::string>& single)
{
    const std::string n = std::to_string(number);
    return "the server's lists disagree: the full list has it as message " + n + ", \"UIDL " + n + "\" "
           + (single ? "names " + *single : std::string("names no message"));
}

}  // namespace

// Sends DELE for every wanted row's message that this session's listings
// agree on (see listedNumber and disagreement); the rows whose DELE the
// server accepted go into `accepted`, to leave the list once the session's
// end confirms them. Every other wanted row stays and says why. Returns
// false when a row stays.
bool Engine::deleteListed(const std::vector<TclPop3::UniqueId>& ids, const std::function<bool(const MessageRow&)>& wanted,
                          const std::string& accountName, std::vector<std::uint64_t>& accepted)
{
    bool all = true;
    std::vector<std::pair<std::uint64_t, int>> listed;  // serial, number
    for (auto& r : rows_) {
        if (!wanted(r))
            continue;
        if (!mayDelete(r, accountName)) {
            all = false;
            continue;
        }
        const Listed l = listedNumber(ids, r.MessageID);
        if (!l.problem.empty()) {
            keptOnServer(r, accountName, l.problem);
            all = false;
            continue;
        }
        listed.emplace_back(r.Serial, l.number);
    }
    std::vector<int> indexes;
    for (const auto& entry : listed)
        indexes.push_back(entry.second - 1);
    pop3_->UidsAhead(indexes);
    std::vector<std::pair<std::uint64_t, int>> confirmed;
    for (const auto& [serial, number] : listed) {
        const auto single = pop3_->ListedId(number - 1);
        MessageRow* row = findRow(serial);
        if (!row)
            continue;
        if (single && *single == row->MessageID) {
            confirmed.emplace_back(serial, number);
            continue;
        }
        keptOnServer(*row, accountName, disagreement(number, single));
        all = false;
    }
    indexes.clear();
    for (const auto& entry : confirmed)
        indexes.push_back(entry.second - 1);
    pop3_->DeleteAhead(indexes);
    for (const auto& [serial, number] : confirmed) {
        try {
            pop3_->Delete(number - 1);
        } catch (const EclSocketError&) {
            if (pop3_->Refused())
                settleDeletesAhead(confirmed, accepted, accountName);
            throw;
        }
        accepted.push_back(serial);
        observer_.Heartbeat();
    }
    return all;
}

// A refused DELE ends the deletions, but those sent ahead of its reply are
// made all the same when the session ends: each one's own reply decides its
// row, accepted like any other, or kept (and the user told) when refused too.
void Engine::settleDeletesAhead(const std::vector<std::pair<std::uint64_t, int>>& confirmed,
                                std::vector<std::uint64_t>& accepted, const std::string& accountName)
{
    std::vector<TclPop3::DeleteReply> replies;
    try {
        replies = pop3_->SettleDeletesAhead();
    } catch (const EclSocketError&) {
        return;  // the session cannot end properly now, so none of them is made
    }
    for (const auto& reply : replies) {
        const auto at = std::find_if(confirmed.begin(), confirmed.end(),
                                     [&](const auto& entry) { return entry.second == reply.index + 1; });
        MessageRow* row = at == confirmed.end() ? nullptr : findRow(at->first);
        if (!row)
            continue;
        if (reply.accepted)
            accepted.push_back(row->Serial);
        else
            keptOnServer(*row, accountName, "the server refused: " + reply.reply);
    }
}

// Ends a deletion's session. Only the server's positive reply to QUIT makes
// the accepted deletions real: then their rows leave the list; otherwise
// they stay and say why. Returns why the session's end was not confirmed,
// or nothing when it was.
std::optional<std::string> Engine::endDeletionSession(const std::vector<std::uint64_t>& accepted,
                                                      const std::string& accountName)
{
    std::string why;
    const bool confirmed = pop3_->CloseConfirmed(why);
    for (std::uint64_t serial : accepted) {
        MessageRow* row = findRow(serial);
        if (!row)
            continue;
        if (confirmed)
            removeRow(*RowPosition(serial));
        else
            keptOnServer(*row, accountName, "the server did not confirm the deletion when the session ended: " + why);
    }
    if (confirmed && !accepted.empty()) {
        UpdateStatistics();
        observer_.Heartbeat();
    }
    if (confirmed)
        return std::nullopt;
    return why;
}

// A message no row lists (the viewer opened from the archive, the
// command-line tool): its DELE is sent only when the index records it as
// stored for that account, by the check's rule, and when the session's
// listings agree on it. Returns whether the server accepted the DELE.
bool Engine::deleteArchived(const std::vector<TclPop3::UniqueId>& ids, const std::string& accountName,
                            const std::string& messageId)
{
    const auto kept = [&](const std::string& why) {
        messageSkipped(accountName, "message " + messageId + " was not deleted on the server: " + why);
        return false;
    };
    const auto entries = index_.FindAll(messageId);
    const bool stored = std::any_of(entries.begin(), entries.end(), [&](const TvxMailMessage& e) {
        return e.Account == accountName && (!config_.settings.ArchiveMessages || e.Length > 0);
    });
    if (!stored)
        return kept("it is not stored in the archive");
    if (std::none_of(ids.begin(), ids.end(), [&](const TclPop3::UniqueId& u) { return u.id == messageId; })) {
        messageSkipped(accountName, "message " + messageId + " is not on the server");
        return false;
    }
    const Listed l = listedNumber(ids, messageId);
    if (!l.problem.empty())
        return kept(l.problem);
    const auto single = pop3_->ListedId(l.number - 1);
    if (!single || *single != messageId)
        return kept(disagreement(l.number, single));
    pop3_->Delete(l.number - 1);
    return true;
}

// After a storage error of the check, nothing is deleted anywhere: what
// was fetched may be nowhere but on the servers.
bool Engine::refusedAfterStorageError()
{
    if (!storageFailed_)
        return false;
    observer_.ShowError(kNothingDeleted, kFileErrorCaption, "the check could not store every message it fetched");
    failures_.push_back(kNothingDeleted);
    finishDeletion(true);
    return true;
}

// Connects once to each account that has one of the rows, deletes on the
// server what its listings agree on, and removes the rows of what the
// session's end confirmed. An error ends the whole command.
void Engine::deleteRowsOnServer(const std::vector<std::uint64_t>& serials, const char* statusText)
{
    if (refusedAfterStorageError())
        return;
    const std::set<std::uint64_t> wanted(serials.begin(), serials.end());
    bool failed = false;
    {
        FlagScope busy(*this, FlagScope::Busy);
        for (const auto& account : config_.accounts.Snapshot()) {
            auto ofAccount = [&](const MessageRow& r) { return wanted.count(r.Serial) && r.Account == account.Name; };
            if (std::none_of(rows_.begin(), rows_.end(), ofAccount))
                continue;
            if (!connectAccount(newPop3Session(false), account)) {
                failed = true;
                continue;
            }
            std::vector<std::uint64_t> accepted;
            bool ended = false;
            try {
                status(" Getting mail count...");
                const auto ids = pop3_->GetUIDList();
                status(statusText);
                if (!deleteListed(ids, ofAccount, account.Name, accepted))
                    failed = true;
            } catch (const std::exception& e) {
                failed = ended = true;
                accountFailed(account.Name, e.what());
            }
            if (endDeletionSession(accepted, account.Name) && !accepted.empty())
                failed = true;
            if (ended)
                break;
        }
    }
    finishDeletion(failed);
}

void Engine::DeleteSelectedOnServer(const std::vector<std::uint64_t>& serials, Ticket ticket)
{
    if (serials.empty() || !admit(Operation::ServerDelete, ticket))
        return;
    deleteFailed_ = false;
    failures_.clear();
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
    failures_.clear();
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
    failures_.clear();
    if (refusedAfterStorageError())
        return;
    bool failed = false;
    {
        FlagScope busy(*this, FlagScope::Busy);
        for (const auto& account : config_.accounts.Snapshot()) {
            if (account.Name != accountName)
                continue;
            if (!connectAccount(newPop3Session(false), account)) {
                failed = true;  // connectAccount said why
                continue;
            }
            std::vector<std::uint64_t> accepted;
            bool archivedAccepted = false, ended = false;
            try {
                status(" Getting mail count...");
                const auto ids = pop3_->GetUIDList();
                status(" Deleting message...");
                const auto wanted = [&](const MessageRow& r) {
                    return r.MessageID == messageId && r.Account == account.Name;
                };
                if (std::any_of(rows_.begin(), rows_.end(), wanted)) {
                    if (!deleteListed(ids, wanted, account.Name, accepted))
                        failed = true;
                } else {
                    archivedAccepted = deleteArchived(ids, account.Name, messageId);
                    failed = failed || !archivedAccepted;
                }
            } catch (const std::exception& e) {
                failed = ended = true;
                accountFailed(accountName, e.what());
            }
            const auto unconfirmed = endDeletionSession(accepted, account.Name);
            if (unconfirmed && (archivedAccepted || !accepted.empty()))
                failed = true;
            if (unconfirmed && archivedAccepted)
                messageSkipped(account.Name, "message " + messageId
                                                           + " was not deleted on the server: the server did not "
                                                             "confirm the deletion when the session ended: "
                                                           + *unconfirmed);
            if (ended)
                break;
        }
    }
    finishDeletion(failed);
}

}  // namespace brimwell
