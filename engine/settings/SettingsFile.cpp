#include "settings/SettingsFile.h"

#include "common/BinaryStream.h"
#include "common/FileError.h"
#include "common/FileIo.h"

namespace brimwell {
namespace {

void readSettings(BinaryReader& in, Settings& s, bool hasMinimizeOnClose)
{
    in.readBool(s.AutoDelete);
    in.readBool(s.BlockImages);
    in.readBool(s.BlockScripts);
    in.readBool(s.CheckAtStartup);
    in.readInt32(s.DeleteDays);
    in.readBool(s.IgnoreOver);
    in.readBool(s.ArchiveMessages);
    in.readBool(s.ShowHints);
    in.readBool(s.ShowWatermark);
    in.readBool(s.StripHTML);
    in.readBool(s.Balloon);
    in.readBool(s.NotifyIcon);
    in.readBool(s.ShowIcon);
    in.readBool(s.MinimizeStartup);
    in.readBool(s.MinimizeToTray);
    if (hasMinimizeOnClose)
        in.readBool(s.MinimizeOnClose);
    in.readBool(s.UseTimer);
    in.readBool(s.ViewHTML);
    in.readBool(s.WindowsStart);
    in.readInt32(s.JunkColor);
    in.readInt32(s.IgnoreSize);
    in.readInt32(s.CheckInterval);
    in.readInt32(s.GoodTotal);
    in.readInt32(s.JunkTotal);
    in.readByte(s.JunkLevel);
    in.readBool(s.CheckUpdates);
    in.readBool(s.CheckSpelling);
    in.readString(s.MessageFont);
}

void writeSettings(BinaryWriter& out, const Settings& s)
{
    out.writeBool(s.AutoDelete);
    out.writeBool(s.BlockImages);
    out.writeBool(s.BlockScripts);
    out.writeBool(s.CheckAtStartup);
    out.writeInt32(s.DeleteDays);
    out.writeBool(s.IgnoreOver);
    out.writeBool(s.ArchiveMessages);
    out.writeBool(s.ShowHints);
    out.writeBool(s.ShowWatermark);
    out.writeBool(s.StripHTML);
    out.writeBool(s.Balloon);
    out.writeBool(s.NotifyIcon);
    out.writeBool(s.ShowIcon);
    out.writeBool(s.MinimizeStartup);
    out.writeBool(s.MinimizeToTray);
    out.writeBool(s.MinimizeOnClose);
    out.writeBool(s.UseTimer);
    out.writeBool(s.ViewHTML);
    out.writeBool(s.WindowsStart);
    out.writeInt32(s.JunkColor);
    out.writeInt32(s.IgnoreSize);
    out.writeInt32(s.CheckInterval);
    out.writeInt32(s.GoodTotal);
    out.writeInt32(s.JunkTotal);
    out.writeByte(s.JunkLevel);
    out.writeBool(s.CheckUpdates);
    out.writeBool(s.CheckSpelling);
    out.writeString(s.MessageFont);
}

void readFilters(BinaryReader& in, TvxJunkFilters& filters)
{
    filters.Clear();
    const std::int32_t count = in.readCount();
    // Records past the end of the file are not there: a record cut short
    // keeps what it read, and reading stops.
    for (std::int32_t i = 0; i < count && !in.atEnd(); ++i) {
        TvxJunkFilter f;
        in.readString(f.Description);
        in.readString(f.Filter);
        in.readString(f.Result);
        filters.Add(std::move(f));
    }
}

void readAccount(BinaryReader& in, TvxMailAccount& a)
{
    in.readString(a.Name);
    in.readString(a.YourName);
    in.readString(a.Address);
    in.readString(a.Server);
    in.readString(a.UserName);
    if (in.readString(a.Password))
        a.Password = UnscramblePassword(a.Password);
    in.readInt32(a.Port);
    in.readBool(a.Remember);
    in.readBool(a.UseTLS);
    in.readBool(a.UseSPA);
    bool reserved = false;  // stored, never read back
    in.readBool(reserved);
    in.readBool(a.Include);
}

void writeAccount(BinaryWriter& out, const TvxMailAccount& a)
{
    out.writeString(a.Name);
    out.writeString(a.YourName);
    out.writeString(a.Address);
    out.writeString(a.Server);
    out.writeString(a.UserName);
    out.writeString(ScramblePassword(a.Password));
    out.writeInt32(a.Port);
    out.writeBool(a.Remember);
    out.writeBool(a.UseTLS);
    out.writeBool(a.UseSPA);
    out.writeBool(false);  // the reserved flag sits before Include
    out.writeBool(a.Include);
}

void readAccounts(BinaryReader& in, TvxMailAccounts& accounts)
{
    accounts.Clear();
    const std::int32_t count = in.readCount();
    for (std::int32_t i = 0; i < count && !in.atEnd(); ++i) {
        accounts.ResetWorking();
        readAccount(in, accounts.Working);
        accounts.AddWorking();
    }
}

void readScrambled(BinaryReader& in, std::string& password)
{
    if (in.readString(password))
        password = UnscramblePassword(password);
}

void readSmtp(BinaryReader& in, TvxMailAccounts& a)
{
    in.readString(a.Name);
    in.readString(a.Address);
    in.readString(a.Server);
    in.readString(a.Username);
    readScrambled(in, a.Password);
    in.readInt32(a.Port);
    in.readBool(a.Remember);
    in.readBool(a.UseTLS);
    in.readBool(a.UseSPA);
    in.readBool(a.Authentication);
    in.readBool(a.UseSame);
    in.readString(a.AuthAcctName);
    readScrambled(in, a.AuthPassword);
    in.readBool(a.AuthRemember);
    in.readString(a.Signature);
}

void writeSmtp(BinaryWriter& out, const TvxMailAccounts& a)
{
    out.writeString(a.Name);
    out.writeString(a.Address);
    out.writeString(a.Server);
    out.writeString(a.Username);
    out.writeString(ScramblePassword(a.Password));
    out.writeInt32(a.Port);
    out.writeBool(a.Remember);
    out.writeBool(a.UseTLS);
    out.writeBool(a.UseSPA);
    out.writeBool(a.Authentication);
    out.writeBool(a.UseSame);
    out.writeString(a.AuthAcctName);
    out.writeString(ScramblePassword(a.AuthPassword));
    out.writeBool(a.AuthRemember);
    out.writeString(a.Signature);
}

}  // namespace

void ReadSettingsBytes(std::string_view data, Configuration& config)
{
    BinaryReader in(data);
    std::string tag, version;
    in.readString(tag);  // never checked
    in.readString(version);
    readSettings(in, config.settings, version != kSettingsVersionWithoutMinimizeOnClose);
    readFilters(in, config.filters);
    readAccounts(in, config.accounts);
    readSmtp(in, config.accounts);
}

std::string SettingsBytes(const Configuration& config)
{
    BinaryWriter out;
    out.writeString(kSettingsProductTag);
    out.writeString(kSettingsVersion);
    writeSettings(out, config.settings);
    out.writeInt32(config.filters.Count());
    for (const auto& f : config.filters) {
        out.writeString(f.Description);
        out.writeString(f.Filter);
        out.writeString(f.Result);
    }
    const auto accounts = config.accounts.Snapshot();
    out.writeInt32(static_cast<std::int32_t>(accounts.size()));
    for (const auto& a : accounts)
        writeAccount(out, a);
    writeSmtp(out, config.accounts);
    return out.take();
}

void ReadSettingsFile(const std::filesystem::path& path, Configuration& config)
{
    std::string data;
    try {
        data = ReadFileBytes(path);
    } catch (const std::exception& e) {
        throw FileError(kReadSettingsError, e.what());
    }
    try {
        ReadSettingsBytes(data, config);
    } catch (const DamagedData& e) {
        throw FileError(kReadSettingsError, path.string() + ": damaged at offset "
                                                + std::to_string(e.offset()) + ": " + e.what());
    }
}

void WriteSettingsFile(const std::filesystem::path& path, const Configuration& config)
{
    try {
        WriteFileAtomically(path, SettingsBytes(config), 0600);
    } catch (const std::exception& e) {
        throw FileError(kSaveSettingsError, e.what());
    }
}

}  // namespace brimwell
