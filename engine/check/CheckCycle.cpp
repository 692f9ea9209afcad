// The check cycle: every included account, every message on its server,
// classified, shown, and stored when it is new.
#include "check/Engine.h"
#include "check/FlagScope.h"

#include "common/Text.h"
#include "junk/Classifier.h"
#include "mail/Addresses.h"

#include <algorithm>
#include "store/Mailbox.h"

namespace brimwell {
namespace {

// The largest message the check fetches (fetchMessage passes larger ones over).
std::int64_t largestFetched(const Settings& settings)
{
    const auto limit = static_cast<std::int64_t>(TclPop3::kMaxReplyBytes);
    if (!settings.IgnoreOver)
        return limit;
    return std::min(limit, static_cast<std::int64_t>(settings.IgnoreSize) * 1024);
}

}  // namespace

void Engine::CheckMail(Ticket ticket)
{
    // The list the check would empty is on screen in the viewer or the
    // archive: no check until they close.
    if (flags_.ViewerOpen || flags_.ArchiveOpen) {
        observer_.OperationRefused(flags_.ViewerOpen ? "The viewer is open." : "The archive is open.");
        return;
    }
    if (!admit(Operation::Check, ticket))
        return;
    {
        FlagScope busy(*this, FlagScope::Busy);
        checkFailed_ = false;
        deleteFailed_ = false;
        failures_.clear();
        storageFailed_ = false;
        stored_.clear();
        clearRows();
        // The walk works on a copy: the user may change the accounts meanwhile.
        for (const auto& account : config_.accounts.Snapshot()) {
            if (stop_)
                break;
            if (!account.Include)
                continue;
            if (!checkAccount(account))
                checkFailed_ = true;
        }
        if (pop3_->Active())
            pop3_->Close();
        observer_.Progress(0, 0, false);
        if (!saveIndex())
            storageFailed_ = true;
    }
    // A stopped check deletes nothing: the stop may come from an exit.
    if (config_.settings.AutoDelete && !stop_)
        deleteAllJunk();
    NotifyNewMail(UpdateStatistics().good, true);
    if (checkFailed_)
        reportFailure(kErrorRetrieving);
    finishExitIfRequested();
}

bool Engine::checkAccount(const TvxMailAccount& account)
{
    if (!connectAccount(newPop3Session(true), account))
        return false;
    currentAccountName_ = account.YourName;
    currentAccountAddress_ = account.Address;
    try {
        status(" Getting mail count...");
        const int count = pop3_->GetMessageCount();
        if (count > 0)
            observer_.Progress(0, count, true);
        pop3_->FetchAhead(count, largestFetched(config_.settings));
        for (int i = 0; i < count && !stop_; ++i)
            if (!fetchMessage(account, i, count)) {
                observer_.Progress(0, 0, false);
                return false;  // reconnecting failed, and said why
            }
        observer_.Progress(0, 0, false);
        return true;
    } catch (const OperationStopped&) {
        pop3_->Close();
        observer_.Progress(0, 0, false);
        return true;
    } catch (const std::exception& e) {
        // Protocol, parsing, classifying or storing: this account ends here.
        pop3_->Close();
        observer_.Progress(0, 0, false);
        accountFailed(account.Name, e.what());
        return false;
    }
}

bool Engine::fetchMessage(const TvxMailAccount& account, int i, int count)
{
    status(" Retreiving message " + std::to_string(i + 1) + " of " + std::to_string(count));
    const auto size = static_cast<std::int64_t>(pop3_->GetSize(i));
    if (config_.settings.IgnoreOver && size > static_cast<std::int64_t>(config_.settings.IgnoreSize) * 1024)
        return true;
    // A message larger than any reply the client takes would end the
    // account's check at every run, and the messages after it would never
    // be fetched: it is passed over, and the user told.
    if (size > static_cast<std::int64_t>(TclPop3::kMaxReplyBytes)) {
        messageSkipped(account.Name, "message " + std::to_string(i + 1) + " of " + std::to_string(count)
                                                   + " is larger than "
                                                   + std::to_string(TclPop3::kMaxReplyBytes >> 20)
                                                   + " MB and was not fetched");
        return true;
    }
    mailMsg_.Clear();
    const std::string id = pop3_->GetUID(i);
    try {
        pop3_->Retrieve(i, mailMsg_);
    } catch (const EclReplyTooLong&) {
        // LIST understated it: the same message would end the account's
        // check at every run. It is passed over as if LIST had told the
        // truth, and a new session goes on with the next message (the
        // numbers stay: nothing was deleted).
        messageSkipped(account.Name, "message " + std::to_string(i + 1) + " of " + std::to_string(count)
                                                   + " is larger than "
                                                   + std::to_string(TclPop3::kMaxReplyBytes >> 20)
                                                   + " MB (the server announced " + std::to_string(size)
                                                   + " bytes) and was not fetched");
        const std::string password = pop3_->Password;
        if (!connectAccount(newPop3Session(true), account, &password))
            return false;
        pop3_->FetchAhead(count, largestFetched(config_.settings));
        return true;
    }

    MessageRow row;
    row.Subject = mailMsg_.Subject;
    row.From = SenderDisplayName(mailMsg_.From);
    if (row.From.empty())
        row.From = mailMsg_.From;
    row.Date = ShortDateText(mailMsg_.Date);
    row.DateValue = mailMsg_.Date;
    row.Size = SizeText(pop3_->ResponseLines());
    row.Account = account.Name;
    row.MessageID = id;
    row.FullFrom = mailMsg_.From;
    // The row is shown first: a message whose classification fails stays
    // in the list, unclassified, as the account's check ends.
    appendRow(row);
    const std::uint64_t serial = rows_.back().Serial;
    const Verdict verdict = Classify(mailMsg_, classifierInput());
    const std::int32_t classified = verdict.junk ? 1 : 0;
    // Found again by serial: nothing here lets events run, but the row's
    // place is not this code's to assume.
    MessageRow* shown = findRow(serial);
    if (shown) {
        shown->StatusCode = classified;
        takeVerdict(*shown, verdict);
        if (!stop_)
            storeMessage(*shown);
        if (shown->StatusCode != 0 || classified != 0)
            changed(*RowPosition(serial));
    }
    observer_.Progress(i + 1, count, true);
    UpdateStatistics();
    return true;
}

// The entry stored for this id earlier, if it holds this message: a server
// that numbers its messages gives a new message the id of a deleted one, and
// that message must be stored as new, not deleted as the old one's status
// says.
std::optional<std::size_t> Engine::knownEntry(const std::string& id)
{
    // A message without a readable date of its own is given the time it was
    // parsed, which differs at every fetch: its date tells nothing then.
    const bool dated = mailMsg_.DateFromHeader;
    for (std::size_t i : index_.FindPositions(id)) {
        const IndexEntryView e = index_.View(i);
        if (e.FullFrom == mailMsg_.From && e.Subject == mailMsg_.Subject && (!dated || e.Date == mailMsg_.Date))
            return i;
    }
    return std::nullopt;
}

void Engine::archiveKnown(std::size_t known)
{
    std::string name, address;
    if (!GetEmailAddressParts(mailMsg_.From, name, address))
        address = mailMsg_.From;
    try {
        const MailboxSpan span = AppendArchiveEntry(archive_, index_, address, pop3_->ResponseLines(), NowDateTime());
        TvxMailMessage& entry = index_.Edit(known);
        entry.Offset = span.Offset;
        entry.Length = span.Length;
        RecordArchiveIndex(archive_, index_);
    } catch (...) {
        storageFailed_ = true;  // nothing is deleted on a server in this run
        throw;
    }
}

void Engine::storeMessage(MessageRow& row)
{
    if (const auto position = knownEntry(row.MessageID)) {
        const IndexEntryView known = index_.View(*position);
        row.StatusCode = known.StatusCode;  // stored status and read mark win
        row.StatusKept = row.IsJunk() != row.ClassifiedJunk;
        // Checked while archiving was off, and archiving is on now: its text
        // is stored now, so that it can be deleted like any other.
        if (config_.settings.ArchiveMessages && known.Length <= 0)
            archiveKnown(*position);
        // Stored in an earlier run (or just now): the server's copy may go,
        // unless it was kept only in the index while the archive is on.
        if (!config_.settings.ArchiveMessages || index_.View(*position).Length > 0)
            stored_.insert(row.Serial);
        return;
    }
    std::string name, address;
    if (!GetEmailAddressParts(mailMsg_.From, name, address))
        name = address = mailMsg_.From;
    MailboxSpan span;
    if (config_.settings.ArchiveMessages) {
        try {
            span = AppendArchiveEntry(archive_, index_, address, pop3_->ResponseLines(), NowDateTime());
        } catch (...) {
            storageFailed_ = true;  // nothing is deleted on a server in this run
            throw;
        }
    }
    // Counted once it is safely stored, so the totals and the index agree.
    if (row.StatusCode != 0)
        ++config_.settings.JunkTotal;
    else
        ++config_.settings.GoodTotal;
    index_.ResetWorkingMessage();
    TvxMailMessage& e = index_.Working;
    e.Account = row.Account;
    e.DateText = row.Date;
    e.FromName = name;
    e.FullFrom = mailMsg_.From;
    e.SizeText = row.Size;
    e.Subject = row.Subject;
    e.ToList = ToListText(mailMsg_.ToList);
    e.MessageID = row.MessageID;
    e.HasAttachment = HasAttachments(mailMsg_);
    e.StatusCode = row.StatusCode;
    e.Status = row.StatusCode == 1 ? kStatusJunk : kStatusClean;
    e.Priority = mailMsg_.Priority;
    e.Date = mailMsg_.Date;
    e.Offset = span.Offset;
    e.Length = span.Length;
    index_.AddWorkingMessage();
    // Recorded at once (an append to the index file): a check stopped at
    // any later point has this message, and the next one skips it. The
    // check's closing save makes the records durable before anything is
    // deleted on a server.
    try {
        RecordArchiveIndex(archive_, index_);
    } catch (...) {
        storageFailed_ = true;
        throw;
    }
    stored_.insert(row.Serial);
}

}  // namespace brimwell
