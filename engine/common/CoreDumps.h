#pragma once

namespace brimwell {

// A core dump of a running check once held the password eight times: the
// programs ask the system for none while they run, since they hold
// passwords and tokens from the start. PR_SET_DUMPABLE 0 also keeps other
// processes of the user from reading the memory; root, and a debugger the
// program was started under, still can. Set BRIMWELL_CORE_DUMPS=1 to keep
// the system's default (to debug a crash).
void KeepSecretsOutOfCoreDumps();

}  // namespace brimwell
