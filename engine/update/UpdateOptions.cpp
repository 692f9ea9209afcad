/*
 * Sets up the update's options: the constructor derives the program and updater paths and takes
 * the built-in key, UseSource splits an address as a user writes it into protocol, folder and
 * information file, and UpdateOptionsFor adds this build's version and the stored source.
 */
#include "update/UpdateOptions.h"

#include "brimwell/Version.h"
#include "update/Signature.h"
#include "update/UpdateSettings.h"

#include <algorithm>
#include <iterator>

namespace brimwell {

// ProgramPath and UpdaterPath are built from the member AppDir, which is already set because it is
// declared before them; the parameter itself has been moved from by then.
UpdateOptions::UpdateOptions(std::filesystem::path dataDir, std::filesystem::path appDir)
    : DataDir(std::move(dataDir)), AppDir(std::move(appDir)), PublicKey(BuiltInUpdateKey()),
      ProgramPath(AppDir / "brimwell"), UpdaterPath(AppDir / "brimwell-updater")
{
}

bool UpdateOptions::UseSource(std::string url)
{
    const struct {
        const char* prefix;
        URLProtocol protocol;
    } schemes[] = {{"http://", URLProtocol::pHTTP}, {"https://", URLProtocol::pHTTPS},
                   {"ftp://", URLProtocol::pFTP}, {"file://", URLProtocol::pFILE}};
    const auto scheme = url.find("://");
    if (scheme != std::string::npos) {
        const auto known = std::find_if(std::begin(schemes), std::end(schemes), [&](const auto& s) {
            return url.compare(0, scheme + 3, s.prefix) == 0;
        });
        if (known == std::end(schemes))
            return false;
        Protocol = known->protocol;
        url.erase(0, scheme + 3);
    }
    const auto slash = url.rfind('/');
    if (url.ends_with(".inf") && slash != std::string::npos) {
        URLFile = url.substr(slash + 1);
        url.erase(slash + 1);
    }
    URLPath = url;
    return true;
}

UpdateOptions UpdateOptionsFor(const std::filesystem::path& dataDir, const std::filesystem::path& appDir)
{
    UpdateOptions options(dataDir, appDir);
    options.VersionNumber = kVersion;
    options.VersionDate = kVersionDate;
    options.WriteLog = false;
    options.RestartProgram = false;
    // A source of a scheme nothing here speaks changes nothing: no source.
    try {
        options.UseSource(UpdateSettings(dataDir).URLPath());
    } catch (const std::exception&) {
        // An unreadable settings file leaves no source configured.
    }
    return options;
}

}  // namespace brimwell
