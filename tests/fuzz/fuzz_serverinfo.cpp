// Update information reader: any input reads without crashing; what was read
// writes back and reads again unchanged, and an unreadable input reads as
// an empty object.
#include "update/ServerInfo.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brimwell;
    std::string error;
    const TcvServer server = ReadServerInfo({reinterpret_cast<const char*>(data), size}, &error);
    if (!error.empty() && !(server == TcvServer{}))
        std::abort();
    std::string again;
    if (!(ReadServerInfo(WriteServerInfo(server), &again) == server) || !again.empty())
        std::abort();
    return 0;
}
