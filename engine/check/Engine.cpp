#include "check/Engine.h"

#include "common/FileError.h"
#include "common/Text.h"
#include "settings/LoadSettings.h"
#include "settings/SettingsFile.h"

#include <clocale>
#include <cstring>

namespace brimwell {

Engine::Engine(std::filesystem::path dataDir, EngineObserver& observer)
    : dataDir_(std::move(dataDir)), archive_(dataDir_), observer_(observer)
{
    pop3_.Idle = [this] { observer_.ProcessEvents(); };
}

void Engine::status(const std::string& text)
{
    observer_.StatusText(text);
    observer_.ProcessEvents();
}

void Engine::StartUp()
{
    flags.StopRequested = false;
    LoadSettings(dataDir_, config, lists, [&](const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
    });
    try {
        LoadLists(dataDir_, lists);
    } catch (const std::exception& e) {
        observer_.ShowError("Error reading the junk lists.", kFileErrorCaption, e.what());
    }
    try {
        OpenArchive(archive_, index);
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
    }
}

void Engine::saveIndex()
{
    try {
        SaveArchiveIndex(archive_, index);
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
    }
}

void Engine::SaveAtClose()
{
    if (flags.Busy || flags.Sending)
        return;
    try {
        WriteSettingsFile(dataDir_ / kSettingsFileName, config);
    } catch (const FileError& e) {
        observer_.ShowError(e.what(), kFileErrorCaption, e.detail());
    }
    saveIndex();
}

bool Engine::ConnectAccount(const TvxMailAccount& account)
{
    if (flags.StopRequested)
        return false;
    verifyAccepted_ = false;
    pop3_.Server = account.Server;
    pop3_.UserName = account.UserName;
    pop3_.Password = account.Password;
    pop3_.Port = account.Port;
    pop3_.UseTLS = account.UseTLS ? ctAutomatic : ctNone;
    pop3_.UseSPA = account.UseSPA;
    pop3_.CAFile = CAFile;
    if (AnsiLowerCase(account.Server).find(kRecentModeHost) != std::string::npos
        && AnsiLowerCase(account.UserName).find("recent:") == std::string::npos)
        pop3_.UserName = "recent:" + account.UserName;
    if (pop3_.Password.empty()) {
        const auto entered = observer_.AskPassword(account.Name);
        if (!entered || entered->empty()) {
            observer_.ShowError(kPasswordRequired, "", "no password for the account " + account.Name);
            return false;
        }
        pop3_.Password = *entered;  // for this connection only
    }
    // The user's answer about a certificate holds for this connection.
    pop3_.OnVerifyServer = [this](const ServerCertificate& cert, bool& verified) {
        if (verified || verifyAccepted_) {
            verified = verifyAccepted_ = true;
            return;
        }
        if (observer_.ConfirmServer(cert, cert.statusText + "\r\nDo you wish to proceed?"))
            verified = verifyAccepted_ = true;
    };
    if (pop3_.Active())
        pop3_.Close();
    status(" Connecting to " + account.Name);
    try {
        pop3_.Open();
        return true;
    } catch (const std::exception& e) {
        observer_.AccountFailed(account.Name, e.what());
        return false;
    }
}

std::string Engine::SizeText(const Lines& lines)
{
    std::size_t chars = 0;
    for (const auto& line : lines)
        chars += line.size() + 2;
    return std::to_string(std::max<std::size_t>(1, chars / 1024)) + "KB";
}

std::string Engine::SenderDisplayName(const std::string& from)
{
    const auto lt = from.find('<');
    if (lt == std::string::npos)
        return {};
    std::string name = from.substr(0, lt);
    if (name.find('"') != std::string::npos) {
        const std::string rest = name.substr(1);
        const auto quote = rest.find('"');
        name = quote == std::string::npos ? std::string() : rest.substr(0, quote);
    }
    return name;
}

std::string Engine::ShortDateText(DateTime value)
{
    const char* locale = std::setlocale(LC_TIME, nullptr);
    const DateTimeParts p = DecodeDateTime(value);
    char buf[64];
    const bool plainC = locale == nullptr || std::strcmp(locale, "POSIX") == 0 || std::strcmp(locale, "C") == 0
                        || std::strncmp(locale, "C.", 2) == 0;
    if (plainC) {  // no national format: an unambiguous one
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
        return buf;
    }
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_wday = p.dayOfWeek;
    std::strftime(buf, sizeof buf, "%x", &tm);
    return buf;
}

ClassifierInput Engine::classifierInput() const
{
    return {lists, config.filters, config.accounts, config.settings.JunkLevel, CurrentAccountName,
            CurrentAccountAddress};
}

}  // namespace brimwell
