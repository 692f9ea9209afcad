// The rows of the message list and the commands on them: junk toggles,
// statuses in the index, read marks and the add-to-list commands.
#include "check/Engine.h"

#include "common/FileError.h"
#include "common/Text.h"
#include "junk/Pattern.h"

#include <algorithm>

namespace brimwell {

const MessageRow* Engine::Row(std::uint64_t serial) const
{
    const auto at = RowPosition(serial);
    return at ? &rows_[*at] : nullptr;
}

std::optional<std::size_t> Engine::RowPosition(std::uint64_t serial) const
{
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const MessageRow& r) { return r.Serial == serial; });
    if (it == rows_.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - rows_.begin());
}

MessageRow* Engine::findRow(std::uint64_t serial)
{
    const auto at = RowPosition(serial);
    return at ? &rows_[*at] : nullptr;
}

void Engine::appendRow(MessageRow row)
{
    row.Serial = nextSerial_++;
    observer_.RowAboutToBeAdded(rows_.size());
    rows_.push_back(std::move(row));
    observer_.RowAdded(rows_.size() - 1, rows_.back());
}

void Engine::removeRow(std::size_t position)
{
    observer_.RowAboutToBeRemoved(position, rows_[position]);
    const std::uint64_t serial = rows_[position].Serial;
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(position));
    observer_.RowRemoved(position, serial);
}

void Engine::clearRows()
{
    observer_.RowsAboutToBeCleared();
    rows_.clear();
    observer_.RowsCleared();
}

void Engine::changed(std::size_t position)
{
    observer_.RowChanged(position, rows_[position]);
}

void Engine::SetIndexStatus(const std::string& messageId, bool junk)
{
    setIndexStatus(messageId, junk);
    if (learnStatuses({{messageId, junk}}))
        classifyAgainAfterLearning();
}

void Engine::setIndexStatus(const std::string& messageId, bool junk)
{
    for (TvxMailMessage* e : index_.EditAll(messageId)) {
        if (junk && (e->StatusCode == kCleanUnread || e->StatusCode == kCleanRead)) {
            ++e->StatusCode;
            e->Status = kStatusJunk;
        } else if (!junk && (e->StatusCode == kJunkUnread || e->StatusCode == kJunkRead)) {
            --e->StatusCode;
            e->Status = kStatusClean;
        }
    }
}

void Engine::MarkRead(const std::string& messageId)
{
    if (TvxMailMessage* e = index_.EditFirst(messageId)) {
        e->IsRead = true;
        if (e->StatusCode == kCleanUnread || e->StatusCode == kJunkUnread)
            e->StatusCode += 2;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].MessageID == messageId) {
            if (rows_[i].StatusCode == kCleanUnread || rows_[i].StatusCode == kJunkUnread) {
                rows_[i].StatusCode += 2;
                changed(i);
            }
            break;
        }
}

void Engine::ToggleJunk(const std::vector<std::uint64_t>& serials)
{
    bool any = false;
    std::vector<std::pair<std::string, bool>> learnt;
    for (std::uint64_t serial : serials) {
        // A row the check or a deletion removed meanwhile is left alone:
        // toggling another row in its place would change the wrong message.
        const auto at = RowPosition(serial);
        if (!at) {
            observer_.RowGone(serial);
            continue;
        }
        MessageRow& row = rows_[*at];
        if (row.IsJunk()) {
            --row.StatusCode;
            setIndexStatus(row.MessageID, false);
            --config_.settings.JunkTotal;
        } else {
            ++row.StatusCode;
            setIndexStatus(row.MessageID, true);
            ++config_.settings.JunkTotal;
        }
        row.StatusKept = true;  // the user's: classifying again leaves it
        learnt.emplace_back(row.MessageID, row.IsJunk());
        changed(*at);
        any = true;
    }
    if (!any)
        return;
    const bool learntAny = learnStatuses(learnt);
    NotifyNewMail(UpdateStatistics().good, false);
    if (learntAny)
        classifyAgainAfterLearning();
}

void Engine::RefreshListStatus()
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        for (std::size_t at : index_.FindPositions(rows_[i].MessageID)) {
            const int stored = index_.View(at).StatusCode;
            if ((rows_[i].StatusCode & 1) != (stored & 1))
                rows_[i].StatusKept = true;  // the viewer's or the archive's junk command
            rows_[i].StatusCode = stored;
            changed(i);
        }
}

// Only the list that changed is written: the others may hold what a damaged
// file let be read, and rewriting them would make that loss permanent.
bool Engine::saveList(ListKind kind)
{
    try {
        SaveListFile(dataDir_ / ListFileName(kind), lists_.Of(kind));
        return true;
    } catch (const std::exception& e) {
        observer_.ShowError("Error saving the junk lists.", kFileErrorCaption, e.what());
        return false;
    }
}

bool Engine::AddListEntry(ListKind kind, const std::string& entry)
{
    // Stored, an entry that does not compile would stop every later check.
    if (!entry.empty()) {
        try {
            RequireValidListEntry(kind, AnsiLowerCase(entry));
        } catch (const PatternError& e) {
            observer_.ShowError(e.what(), "", "");
            return false;
        }
    }
    const bool added = !entry.empty() && AddUserEntry(lists_.Of(kind), entry);
    saveList(kind);
    return added;
}

bool Engine::SetList(ListKind kind, const JunkList& entries)
{
    lists_.Of(kind) = entries;
    return saveList(kind);
}

void Engine::AddToList(ListKind kind, std::uint64_t serial, const std::string& entry)
{
    const MessageRow* source = Row(serial);
    if (!source)
        observer_.RowGone(serial);
    const std::string suggestion = source ? SuggestedSender(kind, source->FullFrom) : std::string();
    // The files are written whether or not anything was added.
    const bool added = AddListEntry(kind, entry);
    bool learntAny = false;
    if (added && kind != ListKind::Keyword && !suggestion.empty()) {
        // Rows from the sender the suggestion was made for change status.
        const bool toJunk = kind == ListKind::Black;
        std::vector<std::pair<std::string, bool>> learnt;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            MessageRow& r = rows_[i];
            if (AnsiLowerCase(r.FullFrom).find(suggestion) == std::string::npos)
                continue;
            // The user said what this sender's mail is, the rows that had it
            // right already included.
            learnt.emplace_back(r.MessageID, toJunk);
            if (r.IsJunk() == toJunk)
                continue;
            r.StatusCode += toJunk ? 1 : -1;
            setIndexStatus(r.MessageID, toJunk);
            changed(i);
        }
        learntAny = learnStatuses(learnt);
    }
    if (kind != ListKind::Keyword)
        NotifyNewMail(UpdateStatistics().good, false);
    if (learntAny)
        classifyAgainAfterLearning();
}

}  // namespace brimwell
