/*
 * Reads an archived message's source lines by trying each index position found for the id in turn,
 * returning the first whose mailbox span has a positive length and nothing otherwise.
 */
#include "view/StoredMessage.h"

#include "store/Archive.h"
#include "store/Mailbox.h"

namespace brimwell {

std::optional<Lines> ReadStoredMessage(const ArchivePaths& paths, const TvxMailMessages& index,
                                       std::string_view messageId)
{
    for (std::size_t at : index.FindPositions(messageId)) {
        const IndexEntryView entry = index.View(at);
        if (entry.Length <= 0)
            continue;
        Lines lines;
        AddTextStr(lines, ReadEntry(paths.mailbox, {entry.Offset, entry.Length}));
        return lines;
    }
    return std::nullopt;
}

}  // namespace brimwell
