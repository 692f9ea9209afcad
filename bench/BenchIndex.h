#pragma once

// An index of n entries of the kind a year of checks leaves, for the
// benchmarks that load one.

#include "store/MailMessages.h"

#include <string>

namespace brimwell::bench {

inline TvxMailMessages MakeIndex(std::size_t n, bool inMailbox = true)
{
    TvxMailMessages index;
    for (std::size_t i = 0; i < n; ++i) {
        index.ResetWorkingMessage(46000.0);
        auto& m = index.Working;
        m.Account = "Home";
        m.DateText = "13/12/2026";
        m.FromName = "Sender " + std::to_string(i % 977);
        m.FullFrom = m.FromName + " <sender" + std::to_string(i % 977) + "@example.org>";
        m.SizeText = "20KB";
        m.Status = i % 3 ? kStatusClean : kStatusJunk;
        m.Subject = "Subject line of message number " + std::to_string(i);
        m.ToList = "me@example.org";
        m.MessageID = "UID" + std::to_string(i * 7919) + "-0123456789abcdef";
        m.StatusCode = i % 3 ? 0 : 1;
        if (inMailbox) {
            m.Length = 20480;
            m.Offset = static_cast<std::int32_t>(i * 20480 % 0x7FFF0000);
        }
        index.AddWorkingMessage();
    }
    return index;
}

}  // namespace brimwell::bench
