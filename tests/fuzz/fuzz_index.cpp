// mailbox.idx reader: any input reads without crashing, and what was read
// writes back and reads again unchanged.
#include "common/BinaryStream.h"
#include "store/MailMessages.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brimwell;
    TvxMailMessages index;
    try {
        index.LoadIndexBytes({reinterpret_cast<const char*>(data), size});
    } catch (const DamagedData&) {
    }
    const std::string bytes = index.IndexBytes();
    TvxMailMessages again;
    again.LoadIndexBytes(bytes);
    if (again.IndexBytes() != bytes)
        std::abort();
    return 0;
}
