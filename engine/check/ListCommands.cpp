// Commands on the rows of the message list: junk toggles, statuses in the
// index, and the add-to-list commands.
#include "check/Engine.h"

#include "common/FileError.h"
#include "common/Text.h"

namespace brimwell {

void Engine::SetIndexStatus(const std::string& messageId, bool junk)
{
    for (TvxMailMessage* e : index.FindAll(messageId)) {
        if (junk && (e->StatusCode == kCleanUnread || e->StatusCode == kCleanRead)) {
            ++e->StatusCode;
            e->Status = kStatusJunk;
        } else if (!junk && (e->StatusCode == kJunkUnread || e->StatusCode == kJunkRead)) {
            --e->StatusCode;
            e->Status = kStatusClean;
        }
    }
}

void Engine::ToggleJunk(const std::vector<std::size_t>& selected)
{
    for (std::size_t i : selected) {
        if (i >= rows.size())
            continue;
        MessageRow& row = rows[i];
        if (row.StatusCode == kJunkUnread || row.StatusCode == kJunkRead) {
            --row.StatusCode;
            SetIndexStatus(row.MessageID, false);
            --config.settings.JunkTotal;
        } else {
            ++row.StatusCode;
            SetIndexStatus(row.MessageID, true);
            ++config.settings.JunkTotal;
        }
        observer_.RowChanged(i);
    }
    const StatisticsTexts texts = UpdateStatistics();
    NotifyNewMail(std::atoi(texts.good.c_str()), false);
}

void Engine::RefreshListStatus()
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (const TvxMailMessage* e : index.FindAll(rows[i].MessageID)) {
            rows[i].StatusCode = e->StatusCode;
            observer_.RowChanged(i);
        }
}

void Engine::AddToList(ListKind kind, std::size_t row, const std::string& entry)
{
    const std::string suggestion =
        row < rows.size() ? SuggestListEntry(kind, rows[row].FullFrom) : std::string();
    JunkList& list = lists.Of(kind);
    const bool added = !entry.empty() && AddUserEntry(list, entry);
    if (added && kind != ListKind::Keyword && !suggestion.empty()) {
        // Rows from the sender the suggestion was made for change status.
        const bool toJunk = kind == ListKind::Black;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            MessageRow& r = rows[i];
            if (AnsiLowerCase(r.FullFrom).find(suggestion) == std::string::npos || r.IsJunk() == toJunk)
                continue;
            r.StatusCode += toJunk ? 1 : -1;
            SetIndexStatus(r.MessageID, toJunk);
            observer_.RowChanged(i);
        }
    }
    // The files are written whether or not anything was added.
    try {
        SaveLists(dataDir_, lists);
    } catch (const std::exception& e) {
        observer_.ShowError("Error saving the junk lists.", kFileErrorCaption, e.what());
    }
    if (kind != ListKind::Keyword) {
        const StatisticsTexts texts = UpdateStatistics();
        NotifyNewMail(std::atoi(texts.good.c_str()), false);
    }
}

}  // namespace brimwell
