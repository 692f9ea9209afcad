#include "check/StartUp.h"

namespace brimwell {

bool LoadStartUpData(const std::filesystem::path& dir, Configuration& config, JunkLists& lists,
                     const FileErrorReporter& report)
{
    bool loaded = true;
    LoadSettings(dir, config, lists, [&](const FileError& e) {
        loaded = false;
        report(e);
    });
    try {
        LoadLists(dir, lists);
    } catch (const std::exception& e) {
        loaded = false;
        report(FileError(kReadListsError, e.what()));
    }
    return loaded;
}

}  // namespace brimwell
