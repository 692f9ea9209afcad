#include "settings/SettingsFile.h"

#include "common/BinaryStream.h"
#include "common/DataFile.h"
#include "common/FileError.h"
#include "common/FileIo.h"

namespace brimwell {
namespace {

// One list of fields per record, in stored order, serves both reading and
// writing: the two can never disagree about the order.
class FieldReader {
public:
    explicit FieldReader(BinaryReader& in) : in_(in) {}
    void text(std::string& v) { in_.readString(v); }
    void flag(bool& v) { in_.readBool(v); }
    void int32(std::int32_t& v) { in_.readInt32(v); }
    void byte(std::uint8_t& v) { in_.readByte(v); }
    void secret(std::string& v)
    {
        if (in_.readString(v))
            v = UnscramblePassword(v);
    }
    void reservedFlag()  // stored, never read back
    {
        bool reserved = false;
        in_.readBool(reserved);
    }

private:
    BinaryReader& in_;
};

class FieldWriter {
public:
    explicit FieldWriter(BinaryWriter& out) : out_(out) {}
    void text(const std::string& v) { out_.writeString(v); }
    void flag(const bool& v) { out_.writeBool(v); }
    void int32(const std::int32_t& v) { out_.writeInt32(v); }
    void byte(const std::uint8_t& v) { out_.writeByte(v); }
    void secret(const std::string& v) { out_.writeString(ScramblePassword(v)); }
    void reservedFlag() { out_.writeBool(false); }

private:
    BinaryWriter& out_;
};

template <class Fields, class S>
void settingsFields(Fields& f, S& s, bool hasMinimizeOnClose)
{
    f.flag(s.AutoDelete);
    f.flag(s.BlockImages);
    f.flag(s.BlockScripts);
    f.flag(s.CheckAtStartup);
    f.int32(s.DeleteDays);
    f.flag(s.IgnoreOver);
    f.flag(s.ArchiveMessages);
    f.flag(s.ShowHints);
    f.flag(s.ShowWatermark);
    f.flag(s.StripHTML);
    f.flag(s.Balloon);
    f.flag(s.NotifyIcon);
    f.flag(s.ShowIcon);
    f.flag(s.MinimizeStartup);
    f.flag(s.MinimizeToTray);
    if (hasMinimizeOnClose)
        f.flag(s.MinimizeOnClose);
    f.flag(s.UseTimer);
    f.flag(s.ViewHTML);
    f.flag(s.WindowsStart);
    f.int32(s.JunkColor);
    f.int32(s.IgnoreSize);
    f.int32(s.CheckInterval);
    f.int32(s.GoodTotal);
    f.int32(s.JunkTotal);
    f.byte(s.JunkLevel);
    f.flag(s.CheckUpdates);
    f.flag(s.CheckSpelling);
    f.text(s.MessageFont);
}

template <class Fields, class F>
void filterFields(Fields& f, F& filter)
{
    f.text(filter.Description);
    f.text(filter.Filter);
    f.text(filter.Result);
}

template <class Fields, class A>
void accountFields(Fields& f, A& a)
{
    f.text(a.Name);
    f.text(a.YourName);
    f.text(a.Address);
    f.text(a.Server);
    f.text(a.UserName);
    f.secret(a.Password);
    f.int32(a.Port);
    f.flag(a.Remember);
    f.flag(a.UseTLS);
    f.flag(a.UseSPA);
    f.reservedFlag();  // it sits before Include
    f.flag(a.Include);
}

template <class Fields, class A>
void smtpFields(Fields& f, A& a)
{
    f.text(a.Name);
    f.text(a.Address);
    f.text(a.Server);
    f.text(a.Username);
    f.secret(a.Password);
    f.int32(a.Port);
    f.flag(a.Remember);
    f.flag(a.UseTLS);
    f.flag(a.UseSPA);
    f.flag(a.Authentication);
    f.flag(a.UseSame);
    f.text(a.AuthAcctName);
    f.secret(a.AuthPassword);
    f.flag(a.AuthRemember);
    f.text(a.Signature);
}

void readFilters(BinaryReader& in, TvxJunkFilters& filters)
{
    filters.Clear();
    FieldReader fields(in);
    const std::int32_t count = in.readCount();
    // A record cut short by the end of the file is not added.
    for (std::int32_t i = 0; i < count && !in.atEnd(); ++i) {
        TvxJunkFilter f;
        filterFields(fields, f);
        if (!in.endedEarly())
            filters.Add(std::move(f));
    }
}

void readAccounts(BinaryReader& in, TvxMailAccounts& accounts)
{
    accounts.Clear();
    FieldReader fields(in);
    const std::int32_t count = in.readCount();
    // An account cut short is not added: its missing fields would take
    // defaults, and a TLS account would become a plain one that sends its
    // password in the clear.
    for (std::int32_t i = 0; i < count && !in.atEnd(); ++i) {
        accounts.ResetWorking();
        accountFields(fields, accounts.Working);
        if (!in.endedEarly())
            accounts.AddWorking();
    }
}

// The SMTP block is taken only when it is whole, for the same reason as an
// account record.
void readSmtp(BinaryReader& in, TvxMailAccounts& accounts)
{
    TvxMailAccounts block = accounts;
    FieldReader fields(in);
    smtpFields(fields, block);
    if (!in.endedEarly())
        accounts = std::move(block);
}

bool allZero(std::string_view data)
{
    return data.find_first_not_of('\0') == std::string_view::npos;
}

void writeConfiguration(BinaryWriter& out, const Configuration& config)
{
    FieldWriter fields(out);
    out.writeString(kSettingsProductTag);
    out.writeString(kSettingsVersion);
    settingsFields(fields, config.settings, true);
    out.writeInt32(config.filters.Count());
    for (const auto& f : config.filters)
        filterFields(fields, f);
    const auto accounts = config.accounts.Snapshot();
    out.writeInt32(static_cast<std::int32_t>(accounts.size()));
    for (const auto& a : accounts)
        accountFields(fields, a);
    smtpFields(fields, config.accounts);
}

}  // namespace

std::filesystem::path DamagedCopyPath(const std::filesystem::path& path)
{
    return path.string() + ".damaged";
}

void ReadSettingsBytes(std::string_view data, Configuration& config)
{
    // A file of nothing, or of nothing but zero bytes (a crash before the
    // data reached the disk), is a damaged file, not a first run.
    if (allZero(data))
        throw DamagedData(data.empty() ? "the file is empty" : "the file holds only zero bytes", 0);
    BinaryReader in(data);
    std::string tag, version;
    in.readString(tag);  // never checked
    in.readString(version);
    FieldReader fields(in);
    settingsFields(fields, config.settings, version != kSettingsVersionWithoutMinimizeOnClose);
    readFilters(in, config.filters);
    readAccounts(in, config.accounts);
    readSmtp(in, config.accounts);
    if (in.endedEarly())
        throw DamagedData("the file ends early, inside a field", data.size());
    if (!in.atEnd())
        throw DamagedData(std::to_string(in.left()) + " bytes follow the last field", in.offset());
}

std::string SettingsBytes(const Configuration& config)
{
    BinaryWriter out;
    writeConfiguration(out, config);
    return out.take();
}

void ReadSettingsFile(const std::filesystem::path& path, Configuration& config)
{
    std::string kept;
    try {
        ReadDataFile(path, kReadSettingsError, [&](std::string_view data) {
            try {
                ReadSettingsBytes(data, config);
            } catch (const DamagedData&) {
                // Kept before anything writes the settings again, so what
                // the damaged file still holds (accounts, filters) can be
                // recovered.
                try {
                    WriteFileAtomically(DamagedCopyPath(path), data, 0600);
                    kept = "; a copy is kept as " + DamagedCopyPath(path).string();
                } catch (const std::exception& copyError) {
                    kept = std::string("; no copy could be kept: ") + copyError.what();
                }
                throw;
            }
        });
    } catch (const FileError& e) {
        throw FileError(e.what(), e.detail() + kept);
    }
}

void WriteSettingsFile(const std::filesystem::path& path, const Configuration& config)
{
    WriteDataFile(path, kSaveSettingsError, [&](BinaryWriter& out) { writeConfiguration(out, config); });
}

}  // namespace brimwell
