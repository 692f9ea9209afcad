// The viewer's second source: a message not stored in the archive is
// retrieved again from its server.
#include "check/Engine.h"

namespace brimwell {

std::optional<Lines> Engine::FetchForViewer(const std::string& accountName, const std::string& messageId)
{
    if (flags_.Busy || flags_.Sending || accountName.empty())
        return std::nullopt;
    std::optional<Lines> found;
    // Connection, log-on and retrieval failures leave the viewer to say the
    // message is not available; they are not errors of their own.
    try {
        for (const auto& account : config_.accounts.Snapshot()) {
            if (account.Name != accountName || !ConnectAccount(account))
                continue;
            for (const auto& id : pop3_.GetUIDList()) {
                if (id.id != messageId)
                    continue;
                pop3_.Retrieve(id.number - 1);
                found = pop3_.ResponseLines();
                break;
            }
            pop3_.Close();
            if (found)
                break;
        }
    } catch (const std::exception&) {
    }
    try {
        if (pop3_.Active())
            pop3_.Close();
    } catch (const std::exception&) {
    }
    return found;
}

}  // namespace brimwell
