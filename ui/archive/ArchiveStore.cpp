/*
 * Turns the archive window's requests into work for the engine through EngineHost. Reads come back
 * as values handed to a callback, and changes are posted without waiting for them. The purge and
 * the resend run as operations the engine may refuse. Each lambda captures its ids and flags by
 * value, because the work runs on the engine's thread after the call has returned.
 */
#include "archive/ArchiveStore.h"

#include "app/EngineHost.h"
#include "store/Mailbox.h"

namespace brimwell::ui {

void ArchiveStore::Index(std::function<void(std::shared_ptr<const TvxMailMessages>)> done)
{
    // The index is copied on the engine's thread into a const shared object, so the window reads
    // its own copy and never the engine's.
    engine_.Run<std::shared_ptr<const TvxMailMessages>>(
        [](Engine& e) { return std::make_shared<const TvxMailMessages>(e.index()); }, std::move(done));
}

void ArchiveStore::Counts(std::function<void(ArchiveCounts)> done)
{
    engine_.Run<ArchiveCounts>([](Engine& e) { return CountArchive(e.index()); }, std::move(done));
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
    engine_.Post([open](Engine& e) { e.SetArchiveOpen(open); });
}

std::int32_t ArchiveStore::ToggleJunk(const std::string& messageId, std::int32_t code, const std::string& status)
{
    // A sent copy is neither clean nor junk: its code comes back unchanged and nothing is posted.
    if (status == kStatusSent)
        return code;
    // Any code other than the two junk codes turns junk. The returned code moves one step up
    // toward junk or one step down back to clean, without waiting for the engine to apply it.
    const bool junk = code != kJunkUnread && code != kJunkRead;
    engine_.Post([messageId, junk](Engine& e) { e.SetIndexStatus(messageId, junk); });
    return junk ? code + 1 : code - 1;
}

void ArchiveStore::AfterToggle()
{
    engine_.Post([](Engine& e) {
        e.RefreshListStatus();
        e.UpdateStatistics();
    });
}

void ArchiveStore::MarkDeleted(const std::vector<std::string>& messageIds)
{
    engine_.Post([messageIds](Engine& e) { e.MarkArchiveDeleted(messageIds); });
}

void ArchiveStore::MarkAllJunkDeleted()
{
    engine_.Post([](Engine& e) { e.MarkAllJunkDeleted(); });
}

void ArchiveStore::Compact(std::function<void(bool)> done)
{
    // The work and the completion are separate lambdas, and the shared flag carries the purge's
    // result from one to the other.
    auto compacted = std::make_shared<bool>(false);
    const std::string refused = engine_.Start(
        Operation::Compact,
        [compacted](Engine& e, Engine::Ticket t) {
            *compacted = e.Purge(std::move(t));
            e.UpdateStatistics();
        },
        [compacted, done] { done(*compacted); });
    // A non-empty text means the engine refused to start, so the caller hears false at once.
    if (!refused.empty())
        done(false);
}

void ArchiveStore::ReadStoredText(const std::string& messageId, std::function<void(StoredText)> done)
{
    engine_.Run<StoredText>(
        [messageId](Engine& e) {
            StoredText stored;
            const auto entry = e.index().Find(messageId);
            // An unknown id, or an entry with no stored length, gives empty text and no error,
            // which the window shows as a message with no text.
            if (!entry || entry->Length <= 0)
                return stored;
            try {
                stored.text = ReadEntry(e.Archive().mailbox, {entry->Offset, entry->Length});
            } catch (const std::exception& failure) {
                stored.error = failure.what();
            }
            return stored;
        },
        std::move(done));
}

void ArchiveStore::SendAgain(const std::string& messageId, std::function<void(bool)> done)
{
    auto sent = std::make_shared<bool>(false);
    const std::string refused = engine_.Start(
        Operation::Send,
        [messageId, sent](Engine& e, Engine::Ticket t) {
            *sent = e.SendAgain(messageId, std::move(t)) == SendResult::Sent;
        },
        [sent, done] { done(*sent); });
    if (!refused.empty())
        done(false);
}

}  // namespace brimwell::ui
