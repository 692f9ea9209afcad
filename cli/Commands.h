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

// One message of a message file or an mbox file, as parse and classify read it.
struct MessageInput {
    std::string file;
    int number = 0;  // its place in an mbox file of several messages (from 1), else 0
    std::vector<std::string> lines;
    std::string where() const { return number > 0 ? file + "#" + std::to_string(number) : file; }
};

// The messages an argument names: a message file (with or without the mbox
// envelope line), every message of an mbox file, or with "#N" its Nth entry.
// Throws CommandError when the file cannot be read or holds no entry N.
std::vector<MessageInput> ReadMessageInputs(const std::string& argument);

int RunSettings(const Args& args);
int RunLists(const Args& args);
int RunArchive(const Args& args);
int RunCompact(const Args& args);
int RunContacts(const Args& args);
int RunParse(const Args& args);
int RunClassify(const Args& args);
int RunAccount(const Args& args);
int RunSmtp(const Args& args);
int RunPop3(const Args& args);
int RunSend(const Args& args);
int RunCheck(const Args& args);
int RunDeleteJunk(const Args& args);
int RunLearn(const Args& args);
int RunShow(const Args& args);
int RunUpdate(const Args& args);
int RunMark(const Args& args);
int RunDelete(const Args& args);
int RunFilters(const Args& args);
int RunSignature(const Args& args);

extern const char* const kSettingsHelp;
extern const char* const kListsHelp;
extern const char* const kArchiveHelp;
extern const char* const kCompactHelp;
extern const char* const kContactsHelp;
extern const char* const kParseHelp;
extern const char* const kClassifyHelp;
extern const char* const kAccountHelp;
extern const char* const kSmtpHelp;
extern const char* const kPop3Help;
extern const char* const kSendHelp;
extern const char* const kCheckHelp;
extern const char* const kDeleteJunkHelp;
extern const char* const kLearnHelp;
extern const char* const kShowHelp;
extern const char* const kUpdateHelp;
extern const char* const kMarkHelp;
extern const char* const kDeleteHelp;
extern const char* const kFiltersHelp;
extern const char* const kSignatureHelp;

}  // namespace brimwell::cli
