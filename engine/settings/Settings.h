#pragma once

#include "settings/JunkFilters.h"
#include "settings/Accounts.h"
#include "settings/Font.h"

#include <cstdint>
#include <string>

namespace brimwell {

// Every user setting, in the order brimwell.dat stores them, with the values
// of a first run.
struct Settings {
    bool AutoDelete = false;
    bool BlockImages = true;
    bool BlockScripts = true;
    bool CheckAtStartup = true;
    std::int32_t DeleteDays = 3;
    bool IgnoreOver = false;
    bool ArchiveMessages = true;
    bool ShowHints = true;
    bool ShowWatermark = true;
    bool StripHTML = true;
    bool Balloon = false;
    bool NotifyIcon = false;
    bool ShowIcon = false;
    bool MinimizeStartup = false;
    bool MinimizeToTray = true;
    bool MinimizeOnClose = false;
    bool UseTimer = false;
    bool ViewHTML = false;
    bool WindowsStart = false;
    std::int32_t JunkColor = 128;  // maroon
    std::int32_t IgnoreSize = 10;  // KB
    std::int32_t CheckInterval = 15;  // minutes
    std::int32_t GoodTotal = 0;
    std::int32_t JunkTotal = 0;
    std::uint8_t JunkLevel = 2;  // 0 to 4
    bool CheckUpdates = true;
    bool CheckSpelling = true;
    std::string MessageFont = FontToString(FontSpec{});

    bool operator==(const Settings&) const = default;
};

// Everything brimwell.dat holds: the settings, the advanced junk filters and
// the account set with the SMTP settings and the signature.
struct Configuration {
    Settings settings;
    TvxJunkFilters filters;
    TvxMailAccounts accounts;

    bool operator==(const Configuration&) const = default;
};

}  // namespace brimwell
