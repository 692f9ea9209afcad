#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace brimwell {

// Dates as the stored files keep them: days since 30 December 1899 plus the
// fraction of the day, in local time. For dates before that day the whole
// part counts back and the fraction still counts forward from midnight.
using DateTime = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 6;  // 0 Sunday .. 6 Saturday
};

DateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0);
DateTimeParts DecodeDateTime(DateTime value);

// The local date and time now, and conversions to and from the system clock
// with the system's time-zone rules.
DateTime NowDateTime();
DateTime DateTimeFromUnix(std::time_t seconds, int milliseconds = 0);
std::time_t UnixFromDateTime(DateTime value);

// Whole days only: today's date at midnight.
DateTime DateOf(DateTime value);

// "Sun Dec 13 09:05:07 2026": the mbox separator's date, English names.
std::string FormatMboxDate(DateTime value);

extern const char* const kShortDayNames[7];
extern const char* const kShortMonthNames[12];

}  // namespace brimwell
