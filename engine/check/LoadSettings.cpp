/*
 * Loads the configuration at start-up. When the settings file exists it is read; otherwise the
 * legacy ini is imported: defaults for settings the ini never held, then the General values, the
 * list conversion, display and statistics, the POP3 accounts, the SMTP account and the signature,
 * and finally the settings file is written. Each error goes to the reporter and loading carries
 * on.
 */
#include "check/LoadSettings.h"

#include "common/FileIo.h"
#include "common/Text.h"
#include "junk/LegacyLists.h"
#include "common/IniFile.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <system_error>

namespace brimwell {
namespace {

// The settings brimwell.ini never held.
void setNewSettings(Settings& s)
{
    // Set before the ini is read, and no later step reads these keys, so these values are what an
    // import gives.
    s.ShowHints = true;
    s.ShowWatermark = true;
    s.BlockImages = true;
    s.BlockScripts = true;
    s.MinimizeToTray = true;
    s.ArchiveMessages = true;
    s.CheckUpdates = true;
    s.CheckSpelling = true;
    s.MinimizeOnClose = false;
    s.JunkLevel = 2;
    s.CheckInterval = 15;
    s.DeleteDays = 3;
    s.MessageFont = FontToString(FontSpec{});
}

void readGeneral(const IniFile& ini, Settings& s)
{
    const char* g = "General";
    s.WindowsStart = ini.ReadBool(g, "WindowsStart", false);
    s.CheckAtStartup = ini.ReadBool(g, "CheckAtStartup", true);
    s.AutoDelete = ini.ReadBool(g, "AutoDelete", false);
    s.UseTimer = ini.ReadBool(g, "UseTimer", false);
    s.IgnoreOver = ini.ReadBool(g, "IgnoreOver", false);
    s.IgnoreSize = ini.ReadInteger(g, "IgnoreSize", 10);
    s.MinimizeStartup = ini.ReadBool(g, "MinimizeStartup", false);
    s.ShowIcon = ini.ReadBool(g, "ShowIcon", false);
    s.NotifyIcon = ini.ReadBool(g, "NotifyIcon", false);
    s.Balloon = ini.ReadBool(g, "Balloon", false);
}

void readDisplayAndStats(const IniFile& ini, Settings& s)
{
    s.StripHTML = ini.ReadBool("Display Settings", "StripHTML", true);
    s.ViewHTML = ini.ReadBool("Display Settings", "ViewHTML", false);
    s.JunkColor = ini.ReadInteger("Display Settings", "Color", 128);
    s.GoodTotal = ini.ReadInteger("MailStats", "GoodTotal", 0);
    s.JunkTotal = ini.ReadInteger("MailStats", "JunkTotal", 0);
}

// Each account is filled in accounts.Working and appended by AddWorking. The count from the ini is
// capped by the ini's line count, so a count of 1000000 in a 40-line file reads at most 40
// accounts; a zero or negative count reads none.
void readPop3Accounts(const IniFile& ini, std::size_t iniLines, TvxMailAccounts& accounts)
{
    // Each real account needs at least its "AccountN" line, which bounds a
    // damaged count.
    const auto count = std::min<std::int64_t>(ini.ReadInteger("POP3Accts", "Accounts", 0),
                                              static_cast<std::int64_t>(iniLines));
    accounts.Clear();
    for (std::int64_t n = 1; n <= count; ++n) {
        accounts.ResetWorking();
        TvxMailAccount& a = accounts.Working;
        a.Name = ini.ReadString("POP3Accts", "Account" + std::to_string(n), "");
        // An account's own settings come from the ini section named by its Name, so an empty Name
        // reads them from the "" section.
        a.Server = ini.ReadString(a.Name, "Server", "");
        a.UserName = ini.ReadString(a.Name, "UserName", "");
        // The ini keeps passwords scrambled; UnscramblePassword turns them back before they are
        // stored.
        a.Password = UnscramblePassword(ini.ReadString(a.Name, "Password", ""));
        a.Port = ini.ReadInteger(a.Name, "Port", 110);
        a.Remember = ini.ReadBool(a.Name, "Remember", true);
        a.UseTLS = ini.ReadBool(a.Name, "UseTLS", false);
        a.UseSPA = ini.ReadBool(a.Name, "UseSPA", false);
        a.Include = ini.ReadBool(a.Name, "Include", false);
        a.Reserved = false;
        accounts.AddWorking();
    }
}

// The SMTP fields belong to the accounts object itself, not to an entry of its list.
void readSmtp(const IniFile& ini, TvxMailAccounts& a)
{
    const char* s = "SMTP Server";
    a.Name = ini.ReadString(s, "Name", "");
    a.Address = ini.ReadString(s, "Address", "");
    a.Server = ini.ReadString(s, "Server", "");
    a.Username = ini.ReadString(s, "Username", "");
    a.Password = UnscramblePassword(ini.ReadString(s, "Password", ""));
    a.Port = ini.ReadInteger(s, "Port", 25);
    a.Remember = ini.ReadBool(s, "Remember", true);
    a.UseTLS = ini.ReadBool(s, "UseTLS", false);
    a.UseSPA = ini.ReadBool(s, "UseSPA", false);
    a.Authentication = ini.ReadBool(s, "Authentication", false);
    a.UseSame = ini.ReadBool(s, "UseSame", true);
    a.AuthAcctName = ini.ReadString(s, "AuthAcctName", "");
    a.AuthPassword = UnscramblePassword(ini.ReadString(s, "AuthPassword", ""));
    a.AuthRemember = ini.ReadBool(s, "AuthRemember", true);
}

// Every line, the last included, ends in "\r\n"; a missing file, or one whose existence cannot be
// checked, gives an empty signature.
std::string readSignature(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return {};
    std::string signature;
    for (const auto& line : SplitLines(ReadFileBytes(path)))
        signature += line + "\r\n";
    return signature;
}

void importSteps(const std::filesystem::path& dir, Configuration& config, JunkLists& lists)
{
    const auto iniPath = dir / kIniFileName;
    IniFile ini = IniFile::Load(iniPath);
    // The line count bounds readPop3Accounts' account count.
    const std::size_t iniLines = SplitLines(ini.Text()).size();
    Settings& s = config.settings;
    setNewSettings(s);
    readGeneral(ini, s);
    ConvertLegacyLists(ini, iniPath, dir, lists);
    readDisplayAndStats(ini, s);
    readPop3Accounts(ini, iniLines, config.accounts);
    readSmtp(ini, config.accounts);
    config.accounts.Signature = readSignature(dir / kSignatureFileName);
}

}  // namespace

void ImportIniSettings(const std::filesystem::path& dir, Configuration& config, JunkLists& lists,
                       const FileErrorReporter& report)
{
    // A failed import is reported with kReadIniError, and the settings file is still written with
    // whatever was read before the failure, so a successful write stops the import from running
    // again at the next start.
    try {
        importSteps(dir, config, lists);
    } catch (const std::exception& e) {
        report(FileError(kReadIniError, e.what()));
    }
    try {
        WriteSettingsFile(dir / kSettingsFileName, config);
    } catch (const FileError& e) {
        report(e);
    }
}

void LoadSettings(const std::filesystem::path& dir, Configuration& config, JunkLists& lists,
                  const FileErrorReporter& report)
{
    // The error_code form of exists does not throw: a failed check counts as no settings file, and
    // the legacy import runs.
    std::error_code ec;
    const auto path = dir / kSettingsFileName;
    if (!std::filesystem::exists(path, ec)) {
        ImportIniSettings(dir, config, lists, report);
        return;
    }
    try {
        // A settings file that exists but fails to read is reported and no import is tried.
        ReadSettingsFile(path, config);
    } catch (const FileError& e) {
        report(e);
    }
}

}  // namespace brimwell
