// The viewer's second source: a message not stored in the archive is
// retrieved again from its server.
#include "check/Engine.h"

namespace brimwell {

std::optional<Lines> Engine::FetchForViewer(const std::string& accountName, const std::string& messageId,
                                            Ticket ticket)
{
    if (accountName.empty() || !admit(Operation::ViewerFetch, ticket))
        return std::nullopt;
    // A connection of its own, never the one a check or a deletion holds.
    TclPop3 client;
    std::optional<Lines> found;
    // Connection, log-on and retrieval failures leave the viewer to say the
    // message is not available; they are not errors of their own.
    client.Idle = [this] {
        observer_.Heartbeat();
        if (stop_)
            throw OperationStopped();
    };
    try {
        for (const auto& account : config_.accounts.Snapshot()) {
            if (account.Name != accountName || !connectAccount(client, account))
                continue;
            for (const auto& id : client.GetUIDList()) {
                if (id.id != messageId)
                    continue;
                client.Retrieve(id.number - 1);
                found = client.ResponseLines();
                break;
            }
            client.Close();
            if (found)
                break;
        }
    } catch (const std::exception&) {
    }
    try {
        if (client.Active())
            client.Close();
    } catch (const std::exception&) {
    }
    return found;
}

}  // namespace brimwell
