#include "archive/ArchiveStore.h"

#include "check/Engine.h"
#include "store/Mailbox.h"

namespace brimwell::ui {

const TvxMailMessages& ArchiveStore::Index() const
{
    return engine_.index();
}

bool ArchiveStore::ArchiveMessages() const
{
    return engine_.config().settings.ArchiveMessages;
}

ColorValue ArchiveStore::JunkColor() const
{
    return engine_.config().settings.JunkColor;
}

bool ArchiveStore::ShowHints() const
{
    return engine_.config().settings.ShowHints;
}

void ArchiveStore::SetArchiveOpen(bool open)
{
    engine_.SetArchiveOpen(open);
}

std::int32_t ArchiveStore::ToggleJunk(const std::string& messageId, std::int32_t code, const std::string& status)
{
    if (status == kStatusSent)
        return code;
    const bool junk = code != kJunkUnread && code != kJunkRead;
    engine_.SetIndexStatus(messageId, junk);
    return junk ? code + 1 : code - 1;
}

void ArchiveStore::AfterToggle()
{
    engine_.RefreshListStatus();
    engine_.UpdateStatistics();
}

void ArchiveStore::MarkDeleted(const std::vector<std::string>& messageIds)
{
    engine_.MarkArchiveDeleted(messageIds);
}

void ArchiveStore::MarkAllJunkDeleted()
{
    engine_.MarkAllJunkDeleted();
}

bool ArchiveStore::Compact()
{
    const bool done = engine_.Purge();
    engine_.UpdateStatistics();
    return done;
}

std::string ArchiveStore::StoredText(const std::string& messageId) const
{
    const TvxMailMessage* e = engine_.index().Find(messageId);
    if (!e || e->Length <= 0)
        return {};
    return ReadEntry(engine_.Archive().mailbox, {e->Offset, e->Length});
}

}  // namespace brimwell::ui
