// The archive window's commands on index entries.
#include "check/Engine.h"

#include "store/ArchiveView.h"

namespace brimwell {

void Engine::MarkArchiveDeleted(const std::vector<std::string>& messageIds)
{
    for (const auto& id : messageIds)
        brimwell::MarkArchiveDeleted(index_, id);
}

std::size_t Engine::MarkAllJunkDeleted()
{
    return brimwell::MarkAllJunkDeleted(index_);
}

void Engine::ResetStatistics()
{
    // Only the two counters are reset; the index and the archive stay as they are.
    config_.settings.GoodTotal = 0;
    config_.settings.JunkTotal = 0;
}

}  // namespace brimwell
