// brimwell-updater: replaces Brimwell's files with the ones an update
// downloaded (and the program verified), after the program has ended; or runs
// the update's setup program. Started by the program with seven arguments.

#include "brimwell/Version.h"
#include "update/Installer.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cout << "brimwell-updater " << brimwell::kVersion << " - installs Brimwell's updates.\n"
                     "Started by Brimwell; it takes seven arguments: the program, the installation\n"
                     "information file, the mode (0 replace files, 1 run the setup program), the\n"
                     "launch and close flags (1 or 0), +LAUNCH-PARAMETERS and +SETUP-PARAMETERS.\n";
        return 0;
    }
    return brimwell::RunUpdater({argv + 1, argv + argc}, std::cerr);
}
