#pragma once

#include <string>
#include <vector>

namespace brimwell::cli {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* summary;
    const char* help;  // the command's full usage text
    int (*run)(const Args& args);
};

int RunSettings(const Args& args);
int RunLists(const Args& args);
int RunArchive(const Args& args);
int RunCompact(const Args& args);
int RunContacts(const Args& args);
int RunParse(const Args& args);
int RunClassify(const Args& args);

extern const char* const kSettingsHelp;
extern const char* const kListsHelp;
extern const char* const kArchiveHelp;
extern const char* const kCompactHelp;
extern const char* const kContactsHelp;
extern const char* const kParseHelp;
extern const char* const kClassifyHelp;

}  // namespace brimwell::cli
