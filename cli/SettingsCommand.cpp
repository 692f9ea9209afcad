/*
 * Implements the settings command: printing the loaded configuration as text or JSON, and changing
 * one setting with "set". configurationJson builds one Json tree from the settings, advanced
 * filters, POP3 accounts and SMTP settings. --json prints that tree with camelCase keys; otherwise
 * printText walks it as indented text. For "set", the setters table maps each changeable setting
 * to a function that parses the value into its Settings field. setSetting loads the context for
 * writing, applies the change, saves and echoes the new value by looking its name up in
 * settingsJson, so both tables must use the same key names.
 */
#include "Commands.h"
#include "Context.h"
#include "Json.h"

#include "common/FileError.h"
#include "common/Numbers.h"
#include "common/Text.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <functional>
#include <map>
#include <iostream>

namespace brimwell::cli {

const char* const kSettingsHelp =
    "usage: brimwell-cli settings [--json] [--data-dir DIR]\n"
    "       brimwell-cli settings set NAME VALUE [--data-dir DIR]\n"
    "\n"
    "Loads the configuration as the desktop program does at start-up (brimwell.dat,\n"
    "or the one-time import of brimwell.ini that writes it) and prints every setting,\n"
    "the advanced junk filters, the POP3 accounts and the SMTP settings. Passwords\n"
    "are shown as \"***\".\n"
    "\n"
    "  --json    print one JSON object whose keys are the settings' names in\n"
    "            camelCase (junkLevel)\n"
    "\n"
    "\"set\" changes one setting and writes brimwell.dat. NAME is a setting's name as\n"
    "printed (IgnoreSize, UseTimer, JunkLevel, ...; or as in JSON, junkLevel). Switches take on/off, yes/no,\n"
    "true/false or 1/0; numbers are read as the configuration dialog reads them\n"
    "(JunkLevel 0 to 4); JunkColor also takes a colour's name (clMaroon);\n"
    "MessageFont takes the font's text form (\"Tahoma\", 9, , clWindowText).\n"
    "\n"
    "example: brimwell-cli settings set JunkLevel 3\n";

namespace {

// The keys here must equal the setters table's keys, because setSetting reads the new value back
// by that name.
Json settingsJson(const Settings& s)
{
    Json j;
    j["AutoDelete"] = s.AutoDelete;
    j["BlockImages"] = s.BlockImages;
    j["BlockScripts"] = s.BlockScripts;
    j["CheckAtStartup"] = s.CheckAtStartup;
    j["DeleteDays"] = s.DeleteDays;
    j["IgnoreOver"] = s.IgnoreOver;
    j["ArchiveMessages"] = s.ArchiveMessages;
    j["ShowHints"] = s.ShowHints;
    j["ShowWatermark"] = s.ShowWatermark;
    j["StripHTML"] = s.StripHTML;
    j["Balloon"] = s.Balloon;
    j["NotifyIcon"] = s.NotifyIcon;
    j["ShowIcon"] = s.ShowIcon;
    j["MinimizeStartup"] = s.MinimizeStartup;
    j["MinimizeToTray"] = s.MinimizeToTray;
    j["MinimizeOnClose"] = s.MinimizeOnClose;
    j["UseTimer"] = s.UseTimer;
    j["ViewHTML"] = s.ViewHTML;
    j["WindowsStart"] = s.WindowsStart;
    j["JunkColor"] = s.JunkColor;
    j["IgnoreSize"] = s.IgnoreSize;
    j["CheckInterval"] = s.CheckInterval;
    j["GoodTotal"] = s.GoodTotal;
    j["JunkTotal"] = s.JunkTotal;
    j["JunkLevel"] = s.JunkLevel;
    j["CheckUpdates"] = s.CheckUpdates;
    j["CheckSpelling"] = s.CheckSpelling;
    j["MessageFont"] = JsonText(s.MessageFont);
    return j;
}

// Passwords go through JsonSecret, which the help text says shows them as "***".
Json accountJson(const TvxMailAccount& a)
{
    return Json{
        {"Name", JsonText(a.Name)},         {"YourName", JsonText(a.YourName)},
        {"Address", JsonText(a.Address)},   {"Server", JsonText(a.Server)},
        {"UserName", JsonText(a.UserName)}, {"Password", JsonSecret(a.Password)},
        {"Port", a.Port},                   {"Remember", a.Remember},
        {"UseTLS", a.UseTLS},               {"UseSPA", a.UseSPA},
        {"Include", a.Include},
    };
}

Json smtpJson(const TvxMailAccounts& a)
{
    return Json{
        {"Name", JsonText(a.Name)},
        {"Address", JsonText(a.Address)},
        {"Server", JsonText(a.Server)},
        {"Username", JsonText(a.Username)},
        {"Password", JsonSecret(a.Password)},
        {"Port", a.Port},
        {"Remember", a.Remember},
        {"UseTLS", a.UseTLS},
        {"UseSPA", a.UseSPA},
        {"Authentication", a.Authentication},
        {"UseSame", a.UseSame},
        {"AuthAcctName", JsonText(a.AuthAcctName)},
        {"AuthPassword", JsonSecret(a.AuthPassword)},
        {"AuthRemember", a.AuthRemember},
        {"Signature", JsonText(a.Signature)},
    };
}

// Settings fields become top-level keys; the filters, accounts and SMTP settings are added under
// Filters, Accounts and Smtp.
Json configurationJson(const Configuration& config)
{
    Json j = settingsJson(config.settings);
    j["Filters"] = Json::array();
    for (const auto& f : config.filters)
        j["Filters"].push_back({{"Description", JsonText(f.Description)},
                                {"Filter", JsonText(f.Filter)},
                                {"Result", JsonText(f.Result)}});
    j["Accounts"] = Json::array();
    for (const auto& a : config.accounts.Snapshot())
        j["Accounts"].push_back(accountJson(a));
    j["Smtp"] = smtpJson(config.accounts);
    return j;
}

// Strings print without quotes, booleans as on or off, and anything else in its JSON form, so 3
// prints as 3.
std::string scalarText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "on" : "off";
    return value.dump();
}

// An object prints as a key line with its members indented two spaces; an array prints its size,
// then each item numbered from 1 and indented four spaces.
void printText(const Json& object, const std::string& indent)
{
    for (const auto& [key, value] : object.items()) {
        if (value.is_object()) {
            std::cout << indent << key << ":\n";
            printText(value, indent + "  ");
        } else if (value.is_array()) {
            std::cout << indent << key << ": " << value.size() << "\n";
            int n = 0;
            for (const auto& item : value) {
                std::cout << indent << "  [" << ++n << "]\n";
                printText(item, indent + "    ");
            }
        } else {
            std::cout << indent << key << ": " << scalarText(value) << "\n";
        }
    }
}

// Case-insensitive: "ON", "Yes" and "1" all mean true; any other text throws before the field is
// changed.
bool switchValue(const std::string& value)
{
    const std::string v = AnsiLowerCase(value);
    if (v == "on" || v == "yes" || v == "true" || v == "1")
        return true;
    if (v == "off" || v == "no" || v == "false" || v == "0")
        return false;
    throw CommandError("'" + value + "' is not on or off");
}

// Accepts what ParseInt32 accepts and otherwise fails with the message InvalidIntegerText builds.
std::int32_t integerValue(const std::string& value)
{
    if (const auto n = ParseInt32(value))
        return *n;
    throw CommandError(InvalidIntegerText(value));
}

using Setter = std::function<void(Settings&, const std::string&)>;

// Captures a pointer to a bool member, so one lambda form serves every switch; setInteger does the
// same for int32 fields.
Setter setSwitch(bool Settings::*field)
{
    return [field](Settings& s, const std::string& v) { s.*field = switchValue(v); };
}

Setter setInteger(std::int32_t Settings::*field)
{
    return [field](Settings& s, const std::string& v) { s.*field = integerValue(v); };
}

const std::map<std::string, Setter>& setters()
{
    // Built once, on first use; its keys are the spellings that setSetting prints back.
    static const std::map<std::string, Setter> table = {
        {"AutoDelete", setSwitch(&Settings::AutoDelete)},
        {"BlockImages", setSwitch(&Settings::BlockImages)},
        {"BlockScripts", setSwitch(&Settings::BlockScripts)},
        {"CheckAtStartup", setSwitch(&Settings::CheckAtStartup)},
        {"DeleteDays", setInteger(&Settings::DeleteDays)},
        {"IgnoreOver", setSwitch(&Settings::IgnoreOver)},
        {"ArchiveMessages", setSwitch(&Settings::ArchiveMessages)},
        {"ShowHints", setSwitch(&Settings::ShowHints)},
        {"ShowWatermark", setSwitch(&Settings::ShowWatermark)},
        {"StripHTML", setSwitch(&Settings::StripHTML)},
        {"Balloon", setSwitch(&Settings::Balloon)},
        {"NotifyIcon", setSwitch(&Settings::NotifyIcon)},
        {"ShowIcon", setSwitch(&Settings::ShowIcon)},
        {"MinimizeStartup", setSwitch(&Settings::MinimizeStartup)},
        {"MinimizeToTray", setSwitch(&Settings::MinimizeToTray)},
        {"MinimizeOnClose", setSwitch(&Settings::MinimizeOnClose)},
        {"UseTimer", setSwitch(&Settings::UseTimer)},
        {"ViewHTML", setSwitch(&Settings::ViewHTML)},
        {"WindowsStart", setSwitch(&Settings::WindowsStart)},
        {"JunkColor",
         [](Settings& s, const std::string& v) {
             // Per the help text, this takes a colour's name such as clMaroon as well as a number;
             // text it cannot read is reported with the integer error message.
             const auto color = StringToColor(v);
             if (!color)
                 throw CommandError(InvalidIntegerText(v));
             s.JunkColor = *color;
         }},
        {"IgnoreSize", setInteger(&Settings::IgnoreSize)},
        {"CheckInterval", setInteger(&Settings::CheckInterval)},
        {"GoodTotal", setInteger(&Settings::GoodTotal)},
        {"JunkTotal", setInteger(&Settings::JunkTotal)},
        {"JunkLevel",
         [](Settings& s, const std::string& v) {
             // Range-checked before the cast to uint8_t, so 300 is refused instead of wrapping.
             const std::int32_t level = integerValue(v);
             if (level < 0 || level > 4)
                 throw CommandError("JunkLevel is 0 to 4, not " + v);
             s.JunkLevel = static_cast<std::uint8_t>(level);
         }},
        {"CheckUpdates", setSwitch(&Settings::CheckUpdates)},
        {"CheckSpelling", setSwitch(&Settings::CheckSpelling)},
        {"MessageFont", [](Settings& s, const std::string& v) { s.MessageFont = StoredText(v); }},
    };
    return table;
}

int setSetting(const Options& options)
{
    options.expectPositional(3, 3);
    // The name as the text lists it (JunkLevel) or as JSON does (junkLevel).
    const auto setter = std::find_if(setters().begin(), setters().end(), [&](const auto& entry) {
        // Both sides are lower-cased, so JunkLevel, junkLevel and junklevel all match.
        return AnsiLowerCase(entry.first) == AnsiLowerCase(options.positional()[1]);
    });
    if (setter == setters().end())
        throw UsageError("unknown setting '" + options.positional()[1] + "'");
    const std::string& name = setter->first;
    // The context is loaded only once the name is known, and SaveContext is not reached if the
    // setter throws on a bad value.
    Context ctx = LoadContext(options, Access::Write);
    setter->second(ctx.config.settings, options.positional()[2]);
    SaveContext(ctx);
    // The value is echoed through settingsJson and scalarText, so a switch set with "yes" prints
    // as on.
    std::cout << name << ": " << scalarText(settingsJson(ctx.config.settings)[name]) << "\n";
    return 0;
}

}  // namespace

int RunSettings(const Args& args)
{
    Options options(args, {{"json", false}});
    if (options.has("help")) {
        std::cout << kSettingsHelp;
        return 0;
    }
    // Only a first positional of "set" selects the change; any other positional is refused by
    // expectPositional.
    if (!options.positional().empty() && options.positional()[0] == "set")
        return setSetting(options);
    options.expectPositional(0, 0);
    const Context ctx = LoadContext(options);
    const Json json = configurationJson(ctx.config);
    if (options.has("json"))
        std::cout << CamelKeys(json).dump(2) << "\n";
    else
        printText(json, "");
    return 0;
}

}  // namespace brimwell::cli
