#include "Commands.h"
#include "Context.h"
#include "Json.h"

#include <iostream>

namespace brimwell::cli {

const char* const kSettingsHelp =
    "usage: brimwell-cli settings [--json] [--data-dir DIR]\n"
    "\n"
    "Loads the configuration as the desktop program does at start-up (brimwell.dat,\n"
    "or the one-time import of brimwell.ini that writes it) and prints every setting,\n"
    "the advanced junk filters, the POP3 accounts and the SMTP settings. Passwords\n"
    "are shown as \"***\".\n"
    "\n"
    "  --json    print one JSON object whose keys are the settings' names\n";

namespace {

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

std::string scalarText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "on" : "off";
    return value.dump();
}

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

}  // namespace

int RunSettings(const Args& args)
{
    Options options(args, {{"json", false}});
    if (options.has("help")) {
        std::cout << kSettingsHelp;
        return 0;
    }
    options.expectPositional(0, 0);
    const Context ctx = LoadContext(options);
    const Json json = configurationJson(ctx.config);
    if (options.has("json"))
        std::cout << json.dump(2) << "\n";
    else
        printText(json, "");
    return 0;
}

}  // namespace brimwell::cli
