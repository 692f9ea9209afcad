// brimwell.dat reader: any input reads without crashing, and whatever was
// read writes back and reads again unchanged.
#include "common/BinaryStream.h"
#include "settings/SettingsFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brimwell;
    Configuration config;
    try {
        ReadSettingsBytes({reinterpret_cast<const char*>(data), size}, config);
    } catch (const DamagedData&) {
    }
    Configuration again;
    ReadSettingsBytes(SettingsBytes(config), again);
    // The working account is an edit buffer, not stored data.
    config.accounts.ResetWorking();
    again.accounts.ResetWorking();
    if (!(again == config))
        std::abort();
    return 0;
}
