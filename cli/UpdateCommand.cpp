/*
 * Runs the update command, which takes exactly one of three modes and opens the data folder in
 * each of them. --set-url checks a non-empty address against a throwaway UpdateOptions, then
 * stores the text as given, holding the data folder's lock. --check and --install build a
 * TvxCorvane from the stored settings and call Start, and only then apply this run's --url and
 * --public-key to the component's own options. Bad options end in UsageError, and failures of the
 * component end in CommandError carrying its LastError.
 */
#include "Commands.h"
#include "Context.h"
#include "Json.h"

#include "brimwell/Version.h"
#include "update/Corvane.h"
#include "update/Signature.h"
#include "update/UpdateSettings.h"

#include <iostream>
#include <unistd.h>

namespace brimwell::cli {

const char* const kUpdateHelp =
    "usage: brimwell-cli update --check [--json] [--url URL] [--public-key HEX] [--data-dir DIR]\n"
    "       brimwell-cli update --install [--url URL] [--public-key HEX] [--app-dir DIR] [--updater PATH]\n"
    "                                     [--data-dir DIR]\n"
    "       brimwell-cli update --set-url URL [--data-dir DIR]\n"
    "\n"
    "Looks for a newer version on the update source, or installs it.\n"
    "\n"
    "  --check         print the installed and the offered version and whether the\n"
    "                  offered one is newer\n"
    "  --json          the same as {\"installed\": ..., \"offered\": ..., \"newer\": ...}\n"
    "  --install       download the newer version, verify every file's signature and\n"
    "                  let brimwell-updater replace the program's files; waits for it\n"
    "  --url URL       the folder of update_01.inf (http, https, ftp or file), or the\n"
    "                  file itself, for this run instead of the configured source\n"
    "  --set-url URL   configure the update source (empty: none)\n"
    "  --public-key HEX  for this run, accept files signed with this Ed25519 public\n"
    "                  key (64 hexadecimal digits) instead of the one built in\n"
    "  --app-dir DIR   the program's folder to update (default: this tool's folder)\n"
    "  --updater PATH  the updater program (default: brimwell-updater in that folder)\n"
    "\n"
    "example: brimwell-cli update --check --json\n";

namespace {

// Reads the running executable's path through the /proc/self/exe link; if that link cannot be
// read, it falls back to the current working directory.
std::filesystem::path OwnFolder()
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

// Prints the component's notices; its errors come back as LastError, which
// the command reports once. Questions are answered yes: running the command
// is the user's answer.
class CliCorvaneObserver : public CorvaneObserver {
public:
    void ShowMessage(const std::string& text, const std::string&, Icon icon) override
    {
        // Notices with any other icon are not printed.
        if (icon == Icon::Information)
            std::cout << text << "\n";
    }
    bool Ask(const std::string&, const std::string&, Buttons) override { return true; }
};

// "http://host/folder/", "ftp://host/folder/update_02.inf", "file:///dir";
// for the stored source also a bare "host/folder/" (then http).
void UseUrl(UpdateOptions& options, const std::string& url, const char* option, bool bareToo)
{
    // A missing "://" is refused only when bare addresses are not allowed: "host/folder/" passes
    // for --set-url (bareToo true) but fails for --url. A source that UseSource rejects gives the
    // same message.
    if ((!bareToo && url.find("://") == std::string::npos) || !options.UseSource(url))
        throw UsageError(std::string(option) + " needs an http://, https://, ftp:// or file:// address");
}

}  // namespace

int RunUpdate(const Args& args)
{
    Options options(args, {{"check", false}, {"install", false}, {"json", false}, {"url", true}, {"set-url", true},
                           {"app-dir", true}, {"updater", true}, {"public-key", true}});
    if (options.has("help")) {
        std::cout << kUpdateHelp;
        return 0;
    }
    options.expectPositional(0, 0);
    // Each has() counts as 0 or 1, so "--check --install" sums to 2 and no mode sums to 0; both
    // are refused.
    const int modes = options.has("check") + options.has("install") + options.has("set-url");
    if (modes != 1)
        throw UsageError("give one of --check, --install and --set-url");
    const auto dataDir = OpenDataDir(options);
    const std::filesystem::path appDir = options.value("app-dir").value_or(OwnFolder().string());
    CliCorvaneObserver observer;
    if (const auto url = options.value("set-url")) {
        // An empty --set-url skips the check and stores the empty text, which clears the
        // configured source.
        if (!url->empty()) {
            // Built only so that UseUrl can try the address; what is stored below is the raw *url.
            UpdateOptions check(dataDir, appDir);
            UseUrl(check, *url, "--set-url", true);
        }
        const auto lock = LockDataDir(dataDir);
        UpdateSettings(dataDir).SetURLPath(*url);
        return 0;
    }

    // The start housekeeping goes by the stored source, as the desktop
    // program's does; this run's own source and key come after it.
    TvxCorvane c(observer, UpdateOptionsFor(dataDir, appDir));
    c.Start();
    // A reference into the component's options, so the assignments below change the run that c
    // performs.
    UpdateOptions& run = c.Options();
    if (const auto url = options.value("url"))
        UseUrl(run, *url, "--url", false);
    if (const auto hex = options.value("public-key")) {
        run.PublicKey = UpdateKeyFromHex(*hex);
        // UpdateKeyFromHex gives an empty key for text that is not 64 hex digits, which this test
        // relies on.
        if (run.PublicKey.empty())
            throw UsageError("--public-key needs 64 hexadecimal digits");
    }
    if (options.has("check")) {
        const auto offer = c.Check(false);
        // No offer means the check failed, and LastError says why.
        if (!offer)
            throw CommandError(c.LastError());
        const std::string& offered = offer->Server.VersionNumber;
        if (options.has("json")) {
            // Printed with an indent of 2, e.g. {"installed": "...", "offered": "...", "newer":
            // false}.
            std::cout << Json{{"installed", JsonText(c.VersionNumber())}, {"offered", JsonText(offered)},
                              {"newer", offer->Newer}}.dump(2)
                      << "\n";
        } else {
            std::cout << "installed " << c.VersionNumber() << ", offered " << offered << ": "
                      << (offer->Newer ? "newer" : "not newer") << "\n";
        }
        return 0;
    }
    // Only the install mode holds the lock, and it keeps it until the command returns; --check
    // reads without it.
    const auto lock = LockDataDir(dataDir);
    if (const auto updater = options.value("updater"))
        run.UpdaterPath = *updater;
    run.WaitForUpdater = true;
    run.CloseProgram = false;  // this tool is not the program being replaced
    run.Silent = true;
    // Install runs only when an offer came back and it is newer; otherwise the errors or
    // NewerFound below decide the outcome.
    if (const auto offer = c.Check(true); offer && offer->Newer)
        c.Install(offer->Server);
    // Covers a failed Check(true) as well as a failed Install.
    if (!c.LastError().empty())
        throw CommandError(c.LastError());
    if (!c.NewerFound())
        return 0;  // "not found" was printed
    std::cout << "Installed version " << c.VersionNumber() << ".\n";
    return 0;
}

}  // namespace brimwell::cli
