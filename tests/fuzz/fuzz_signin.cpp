// signin.conf reader: any text reads without crashing or is refused with
// std::runtime_error, and whatever was read writes back and reads again
// unchanged.
#include "settings/SignInFile.h"

#include <cstdlib>
#include <stdexcept>

namespace {

// Two accounts the sections can name, one of them twice.
brimwell::Configuration accounts()
{
    brimwell::Configuration c;
    for (const char* name : {"Home", "Work", "Home"}) {
        c.accounts.ResetWorking();
        c.accounts.Working.Name = name;
        c.accounts.AddWorking();
    }
    c.accounts.ResetWorking();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brimwell;
    Configuration config = accounts();
    try {
        ReadSignInText({reinterpret_cast<const char*>(data), size}, config);
    } catch (const std::runtime_error&) {
        return 0;
    }
    Configuration again = accounts();
    ReadSignInText(SignInText(config), again);
    if (!(again == config))
        std::abort();
    return 0;
}
