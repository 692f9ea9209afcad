#include "common/CoreDumps.h"

#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace brimwell {

void KeepSecretsOutOfCoreDumps()
{
    const char* wanted = std::getenv("BRIMWELL_CORE_DUMPS");
    if (wanted && std::strcmp(wanted, "1") == 0)
        return;
    // Both: the kernel hands a dump to a core_pattern pipe (a crash
    // collector) whatever the core limit says, and "not dumpable" ends at
    // exec, where the soft limit of 0 goes on to the programs started from
    // here (the browser). The hard limit stays, so the limit can be raised
    // again by whoever debugs.
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &limit);
    }
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace brimwell
