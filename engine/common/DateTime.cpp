/*
 * Converts between the stored day-count dates and calendar parts, Unix time and mbox text.
 * EncodeDateTime and DecodeDateTime go through day counts from 1970 via daysFromCivil and
 * civilFromDays, shifted by kEpochOffset. The Unix conversions pass through the C library's
 * local-time functions, and FormatMboxDate formats the decoded parts.
 */
#include "common/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace brimwell {

const char* const kShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months of the previous year, so a leap day falls at the end of
    // the counted year and the 400-year cycle arithmetic needs no leap test.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Constant, not computed at start-up: other files' constants use it.
constexpr std::int64_t kEpochOffset = daysFromCivil(1899, 12, 30);  // negative: days before 1970

}  // namespace

DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                        int millisecond)
{
    const double days = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset);
    const double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
    // Before 30 December 1899 the time is subtracted, so the whole part counts back while the time
    // still counts forward: 29 December 1899 06:00 is days -1 and time 0.25, giving -1.25.
    return days >= 0 ? days + time : days - time;
}

DateTimeParts DecodeDateTime(DateTime value)
{
    DateTimeParts p;
    // Non-finite or out-of-range values return the default parts, so FormatMboxDate of such a
    // value gives "Sat Dec 30 00:00:00 1899".
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)  // beyond year 9999: not a real date
        return p;
    const double whole = std::trunc(value);
    // For -1.25 the whole part is -1 and the fraction 0.25 gives 21600000 ms, decoded as 29
    // December 1899 06:00.
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * 86400000.0));
    auto days = static_cast<std::int64_t>(whole);
    if (ms >= 86400000) {  // rounding reached the next day
        ms -= 86400000;
        days += value >= 0 ? 1 : -1;
    }
    civilFromDays(days + kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    const std::int64_t unixDays = days + kEpochOffset;  // 1 January 1970 was a Thursday
    // The % of a negative day count is negative in C++, so 7 is added before the Thursday offset
    // of 4; day 0 gives 4, Thursday.
    p.dayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);
    return p;
}

DateTime DateTimeFromUnix(std::time_t seconds, int milliseconds)
{
    std::tm local{};
    localtime_r(&seconds, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, milliseconds);
}

DateTime NowDateTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return DateTimeFromUnix(static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
}

std::time_t UnixFromDateTime(DateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    std::tm local{};
    local.tm_year = p.year - 1900;
    local.tm_mon = p.month - 1;
    local.tm_mday = p.day;
    local.tm_hour = p.hour;
    local.tm_min = p.minute;
    local.tm_sec = p.second;
    // -1 lets mktime decide whether daylight saving applies; the milliseconds are dropped.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

DateTime DateOf(DateTime value)
{
    // Truncation toward zero keeps the day for negative values too, since their fraction is the
    // time: -1.25 becomes -1.
    return std::trunc(value);
}

std::string FormatMboxDate(DateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %04d", kShortDayNames[p.dayOfWeek],
                  kShortMonthNames[p.month - 1], p.day, p.hour, p.minute, p.second, p.year);
    return buf;
}

}  // namespace brimwell
