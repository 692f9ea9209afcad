// contacts.dat reader: any input reads without crashing, and what was read
// writes back and reads again unchanged.
#include "common/BinaryStream.h"
#include "contacts/Contacts.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brimwell;
    TvxContacts book;
    try {
        book.LoadBytes({reinterpret_cast<const char*>(data), size});
    } catch (const DamagedData&) {
    }
    const std::string bytes = book.Bytes();
    TvxContacts again;
    again.LoadBytes(bytes);
    if (again.Bytes() != bytes)
        std::abort();
    return 0;
}
