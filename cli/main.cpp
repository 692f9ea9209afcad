// brimwell-cli: the engine of the desktop program without its windows, for
// scripts, cron and diagnosis. Exit codes: 0 success, 1 an operation failed
// (message on stderr), 2 bad usage.

#include "Commands.h"
#include "Context.h"
#include "Options.h"
#include "brimwell/Version.h"
#include "common/CoreDumps.h"

#include <array>
#include <clocale>
#include <cstring>
#include <iostream>

namespace brimwell::cli {
namespace {

// Each entry holds the name, the one-line summary, the help text and the function to run. main
// finds a command by an exact match on its name, and printUsage lists them in this order.
const std::array<Command, 20> kCommands = {{
    {"check", "check every account for mail and junk, and print the list", kCheckHelp, RunCheck},
    {"delete-junk", "check, then delete every junk message on its server", kDeleteJunkHelp, RunDeleteJunk},
    {"delete", "delete one stored message on its server", kDeleteHelp, RunDelete},
    {"mark", "mark an archived message junk, clean or read", kMarkHelp, RunMark},
    {"settings", "print the configuration (brimwell.dat)", kSettingsHelp, RunSettings},
    {"lists", "show and edit the white, domain, keyword and black lists", kListsHelp, RunLists},
    {"filters", "show and edit the advanced junk filters", kFiltersHelp, RunFilters},
    {"archive", "list the message index of the local archive", kArchiveHelp, RunArchive},
    {"compact", "purge old junk and compact the archive's mailbox", kCompactHelp, RunCompact},
    {"contacts", "list and edit the address book", kContactsHelp, RunContacts},
    {"parse", "parse a message file and print its structure as JSON", kParseHelp, RunParse},
    {"show", "print a message as the viewer shows it: text, decode, html or raw", kShowHelp, RunShow},
    {"classify", "say whether message files are junk, and why", kClassifyHelp, RunClassify},
    {"learn", "teach the classifier with sorted mail; show or forget what it learnt", kLearnHelp, RunLearn},
    {"account", "add, change, remove and list the POP3 accounts", kAccountHelp, RunAccount},
    {"smtp", "show or change the SMTP settings", kSmtpHelp, RunSmtp},
    {"pop3", "log on to an account: test it, list or fetch its messages", kPop3Help, RunPop3},
    {"send", "send a message through the SMTP settings", kSendHelp, RunSend},
    {"update", "look for a newer version of Brimwell, or install it", kUpdateHelp, RunUpdate},
    {"signature", "show or set the default e-mail signature", kSignatureHelp, RunSignature},
}};

void printUsage(std::ostream& out)
{
    out << "usage: brimwell-cli COMMAND [OPTIONS]\n\n"
           "Brimwell's engine from the command line. Every command works on the data\n"
           "folder: --data-dir DIR, else $BRIMWELL_HOME, else $XDG_DATA_HOME/brimwell\n"
           "(~/.local/share/brimwell).\n\n"
           "Commands:\n";
    for (const auto& c : kCommands)
        out << "  " << c.name << std::string(12 - std::strlen(c.name), ' ') << c.summary << "\n";
    out << "\n'brimwell-cli COMMAND --help' describes a command.\n";
}

int runCommand(const Command& command, const Args& args)
{
    // Turns a command's exceptions into the exit codes 2 (usage) and 1 (failure).
    try {
        return command.run(args);
    } catch (const UsageError& e) {
        // Bad usage prints the message followed by the command's full help text.
        std::cerr << "brimwell-cli " << command.name << ": " << e.what() << "\n\n" << command.help;
        return 2;
    } catch (const CommandError& e) {
        // An empty message means the reason was already printed, so only the exit code reports the
        // failure.
        if (*e.what() != '\0')
            std::cerr << "brimwell-cli " << command.name << ": " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        // Any other exception goes to PrintFileError and exits with 1.
        PrintFileError(e);
        return 1;
    }
}

}  // namespace
}  // namespace brimwell::cli

int main(int argc, char** argv)
{
    // Takes the locale from the environment rather than the default "C" locale.
    std::setlocale(LC_ALL, "");
    brimwell::KeepSecretsOutOfCoreDumps();
    using namespace brimwell::cli;
    // The data folder belongs to every command, and scripts often name it
    // before the command: a leading one is handed on to the command.
    Args leading;
    int first = 1;
    // Consumes any number of leading --data-dir options; each one replaces the one before, so
    // "--data-dir A --data-dir=B check" keeps only "--data-dir=B" and leaves first at "check".
    for (;;) {
        // Past the last argument the text is empty, which matches neither form and ends the loop.
        const std::string arg = first < argc ? argv[first] : "";
        // A trailing "--data-dir" without a value is not consumed; it then fails below as an
        // unknown command.
        if (arg == "--data-dir" && first + 1 < argc) {
            leading = {arg, argv[first + 1]};
            first += 2;
        } else if (arg.rfind("--data-dir=", 0) == 0) {
            leading = {arg};
            ++first;
        } else {
            break;
        }
    }
    // Only data-folder options and no command: the usage goes to stderr, and the exit code is 2.
    if (first >= argc) {
        printUsage(std::cerr);
        return 2;
    }
    const std::string name = argv[first];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    if (name == "--version") {
        std::cout << "brimwell-cli " << brimwell::kVersion << "\n";
        return 0;
    }
    for (const auto& command : kCommands)
        if (name == command.name) {
            Args args(argv + first + 1, argv + argc);
            // The leading data-folder option is appended after the command's own arguments, so the
            // command parses it like any other option.
            args.insert(args.end(), leading.begin(), leading.end());
            return runCommand(command, args);
        }
    // Unknown names exit with 2, the code for bad usage.
    std::cerr << "brimwell-cli: unknown command '" << name << "'\n\n";
    printUsage(std::cerr);
    return 2;
}
