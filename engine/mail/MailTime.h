#pragma once

#include "common/DateTime.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace brimwell {

class EclDateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Sun, 13 Dec 2026 9:05:07 +0100": a local date and time with the local
// zone's offset at that moment.
std::string DateTimeToMailTime(DateTime value);

// A Date header's text to local time. Two-digit years: 0 to 10 are 2000 to
// 2010, 11 to 99 are 1911 to 1999. A date without year, month or day gives the
// zero date. Throws EclDateError for text it cannot read (a day that is not a
// number, an impossible date or time).
DateTime MailTimeToDateTime(std::string_view text);

}  // namespace brimwell
