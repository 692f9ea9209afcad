#pragma once

#include <filesystem>
#include <string>

namespace brimwell {

enum class URLProtocol { pHTTP, pHTTPS, pFTP, pFILE };
enum class VersionControl { byDate, byVersion };

// How the online update is set up: where it looks, which version it compares
// with, whom it trusts and how it hands over to the updater. A plain value:
// the update reads it and never changes it.
struct UpdateOptions {
    // `dataDir` holds the settings, the log and the update's working folder;
    // `appDir` is the program's own folder, where its files are replaced.
    UpdateOptions(std::filesystem::path dataDir, std::filesystem::path appDir);

    std::filesystem::path DataDir, AppDir;

    // The update source: the information file URLFile in the folder URLPath
    // ("host/folder/", or a local folder with pFILE). Empty: no update
    // source, nothing calls out.
    URLProtocol Protocol = URLProtocol::pHTTP;
    std::string URLPath;
    std::string URLFile = "update_01.inf";

    // The version this program was built as, compared with the one offered
    // by number, or by date ("yyyy-mm-dd hh:nn:ss"; empty means now).
    VersionControl CompareBy = VersionControl::byVersion;
    std::string VersionNumber = "1.00.00";
    std::string VersionDate;

    // Asks nothing before it installs and offers no Cancel (the command-line
    // tool, whose command is the user's answer).
    bool Silent = false;
    // Says so in a box when a file the update names is missing on the server.
    bool ReportMissingFiles = false;
    // The program ends for the updater to replace its files (the desktop
    // program); otherwise the updater runs beside it.
    bool CloseProgram = true;
    // The updater starts the program again when it has finished.
    bool RestartProgram = true;
    bool WriteLog = true;  // cv.log in the data folder

    std::string PublicKey;               // the maker's Ed25519 key; the built-in one by default
    std::filesystem::path ProgramPath;   // the program the updater waits for and restarts
    std::filesystem::path UpdaterPath;   // brimwell-updater
    bool WaitForUpdater = false;         // run the updater and wait for it (the command-line tool)

    // Takes an update source as a user writes it: a whole address
    // ("https://host/folder/", "ftp://host/folder/update_02.inf",
    // "file:///dir/") sets the protocol, the folder and, when it names one,
    // the information file; a bare "host/folder/" is the folder. False, and
    // nothing changed, for an address of any other scheme.
    bool UseSource(std::string url);

    bool operator==(const UpdateOptions&) const = default;
};

// This program's update as its stored settings set it up: the update source
// configured in the data folder, the version the program was built as and
// the maker's built-in key; no log, and no restart after the updater, which
// the program's own start does not need. The desktop program and brimwell-cli
// both start from these, so that the two look for the same update in the
// same place and trust the same maker.
UpdateOptions UpdateOptionsFor(const std::filesystem::path& dataDir, const std::filesystem::path& appDir);

}  // namespace brimwell
