/*
 * Converts between DateTime values and the text of a mail Date header. Formatting decodes the
 * local value and asks the C library for the local zone's offset at that instant, then prints
 * weekday, day, month name, year, time and a signed hhmm zone. Parsing eats its string token by
 * token in a fixed order: an optional weekday up to its comma, then day, month name, year, time
 * and zone. It then moves the result to UTC by the zone and back to local time through Unix
 * seconds. Unreadable parts raise EclDateError.
 */
#include "mail/MailTime.h"

#include "common/Numbers.h"
#include "common/Text.h"

#include <cstdio>
#include <cmath>
#include <cstdlib>

namespace brimwell {
namespace {

// The next blank-separated token; when there is no blank the token is the
// rest, and `hadBlank` says which.
std::string takeToken(std::string& s, bool* hadBlank = nullptr)
{
    const auto blank = s.find(' ');
    std::string token = s.substr(0, blank);
    if (hadBlank)
        *hadBlank = blank != std::string::npos;
    // With no blank the string becomes empty, so any further call returns an empty token, which
    // strictInt then refuses.
    s = blank == std::string::npos ? std::string() : Trim(s.substr(blank + 1));
    return token;
}

int strictInt(const std::string& token, const char* what)
{
    const auto value = ParseInt32(token);
    // An empty token or one opening with a blank is refused even where ParseInt32 gives a value,
    // so a used-up string throws instead of reading as 0.
    if (!value || token.empty() || token[0] == ' ')
        throw EclDateError(std::string("not a ") + what + ": '" + token + "'");
    return *value;
}

int monthNumber(const std::string& token)
{
    // Compared case-insensitively, so "DEC" and "dec" both give 12; 0 tells the caller no month
    // word is there.
    for (int m = 0; m < 12; ++m)
        if (AnsiLowerCase(token) == AnsiLowerCase(kShortMonthNames[m]))
            return m + 1;
    return 0;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap, 1900 is not; month must be 1 to 12, as it indexes
    // the table.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// "HH:MM:SS" with an optional AM or PM; missing or bad words count as 0.
double parseTime(std::string token)
{
    token = AnsiUpperCase(token);
    int half = 0;  // 1 AM, 2 PM
    // Checked on the upper-cased token, so "9:05pm" and "9:05 PM" both count once the blank-free
    // token reaches here.
    if (token.size() >= 2 && token.compare(token.size() - 2, 2, "PM") == 0)
        half = 2;
    else if (token.size() >= 2 && token.compare(token.size() - 2, 2, "AM") == 0)
        half = 1;
    if (half)
        token.resize(token.size() - 2);
    int parts[3] = {0, 0, 0};
    std::size_t start = 0;
    // Up to three colon-separated fields; a missing one stays 0, so "9:05" is 9:05:00; with no
    // colon left, colon - start takes the rest.
    for (int k = 0; k < 3 && start <= token.size(); ++k) {
        const auto colon = token.find(':', start);
        parts[k] = ParseInt32Or(token.substr(start, colon - start), 0);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    int hour = parts[0];
    // "1:00PM" becomes 13:00 and "12:30AM" becomes 0:30, while "12:30PM" stays 12:30.
    if (half == 2 && hour < 12)
        hour += 12;
    else if (half == 1 && hour == 12)
        hour = 0;
    if (hour < 0 || hour > 23 || parts[1] < 0 || parts[1] > 59 || parts[2] < 0 || parts[2] > 59)
        throw EclDateError("not a time: '" + token + "'");
    // The time as a fraction of a day: 9:05:07 is 32707 seconds, 32707 / 86400 ≈ 0.3786.
    return (hour * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
}

// Minutes east of UTC from "+hhmm" or "-hhmm"; anything else is 0.
int zoneMinutes(const std::string& zone)
{
    // "+0130" gives 90 and "-0500" gives -300; a name such as "GMT" or an empty token gives 0.
    if (zone.size() < 5 || (zone[0] != '+' && zone[0] != '-'))
        return 0;
    const int hours = ParseInt32Or(zone.substr(1, 2), 0);
    const int minutes = ParseInt32Or(zone.substr(3, 2), 0);
    const int offset = hours * 60 + minutes;
    return zone[0] == '-' ? -offset : offset;
}

// Minutes east of UTC of the local zone at a local time.
int localOffsetMinutes(DateTime local)
{
    const std::time_t t = UnixFromDateTime(local);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_gmtoff holds seconds east of UTC for that instant, so 3600 becomes 60.
    return static_cast<int>(tm.tm_gmtoff / 60);
}

}  // namespace

std::string DateTimeToMailTime(DateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    const int offset = localOffsetMinutes(value);
    const int bias = -offset;  // as the zone's bias is kept: UTC minus local
    char zone[16];
    // One hour east gives offset 60, bias -60 and "+0100"; UTC gives "+0000".
    std::snprintf(zone, sizeof zone, "%s%.2d%.2d", bias <= 0 ? "+" : "-", std::abs(bias) / 60,
                  std::abs(bias) % 60);
    char text[96];
    // dayOfWeek indexes the day names directly and month is 1-based; the hour is not zero-padded,
    // so nine o'clock prints as 9:05:07.
    std::snprintf(text, sizeof text, "%s, %d %s %d %d:%.2d:%.2d %s", kShortDayNames[p.dayOfWeek],
                  p.day, kShortMonthNames[p.month - 1], p.year, p.hour, p.minute, p.second, zone);
    return text;
}

DateTime MailTimeToDateTime(std::string_view text)
{
    std::string s = Trim(text);
    if (const auto comma = s.find(','); comma != std::string::npos)
        s = Trim(s.substr(std::min(s.size(), comma + 2)));  // the weekday, its comma and what follows
    const int day = strictInt(takeToken(s), "day");
    // The month is only peeked: "13 2026 ..." falls back to the current month and reads 2026 as
    // the year, while "13 Foo 2026" reads "Foo" as the year and throws.
    std::string monthToken = s.substr(0, s.find(' '));
    int month = monthNumber(monthToken);
    if (month != 0)
        takeToken(s);
    else
        month = DecodeDateTime(NowDateTime()).month;
    int year = strictInt(takeToken(s), "year");
    // 5 gives 2005 and 87 gives 1987; three- and four-digit years pass unchanged.
    if (year >= 0 && year <= 10)
        year += 2000;
    else if (year >= 11 && year <= 99)
        year += 1900;
    double time = 0;
    bool blankAfterTime = false;
    std::string rest = s;
    // Done on a copy: in "9:05:07 +0100" the time is taken and s keeps "+0100", but a lone "+0100"
    // has no blank after it and is not read as a time.
    const std::string timeToken = takeToken(rest, &blankAfterTime);
    if (blankAfterTime) {  // a time is only taken when a blank follows it
        time = parseTime(timeToken);
        s = rest;
    } else {
        // The last word is dropped unread, so "13 Dec 2026 9:05:07" gives midnight and "13 Dec
        // 2026 +0100" gives zone 0.
        s.clear();
    }
    const int zone = zoneMinutes(s);
    if (year == 0 || month == 0 || day == 0)
        return 0;
    // Checked after the year is widened: 29 Feb 2024 passes, 29 Feb 2025 throws.
    if (year < 1 || year > 9999 || day < 1 || day > daysInMonth(year, month))
        throw EclDateError("not a date: " + std::string(text));
    // Subtracting the zone brings the clock to UTC: 9:05 at +0100 is 8:05, since 60 / 1440 of a
    // day is one hour.
    const DateTime utc = EncodeDateTime(year, month, day) + time - zone / 1440.0;
    // UTC to local time with the system's rules.
    const double seconds = (utc - 25569.0) * 86400.0;
    // floor keeps values before that point right: -0.5 s gives whole -1 and 500 ms rather than 0
    // and -500; adding 0.5 rounds to the nearest millisecond.
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    return DateTimeFromUnix(whole, static_cast<int>((seconds - std::floor(seconds)) * 1000 + 0.5));
}

}  // namespace brimwell
