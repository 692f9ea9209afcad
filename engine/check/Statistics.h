#pragma once

#include "check/MessageRow.h"

#include <string>
#include <vector>

namespace brimwell {

// The counts behind the status bar: the rows now in the list, and the
// stored totals (which count each stored message once, listed or not).
// Shares are percentages (0 to 100); a whole of 0 counts as 1, so an empty
// list shows 0 %.
struct StatisticsCounts {
    int good = 0, junk = 0;
    int overallGood = 0, overallJunk = 0;
    double goodShare = 0, junkShare = 0;
    double overallGoodShare = 0, overallJunkShare = 0;

    bool operator==(const StatisticsCounts&) const = default;
};

StatisticsCounts CountStatistics(const std::vector<MessageRow>& rows, int goodTotal, int junkTotal);

// The status bar's panels 2 to 7 as the program shows them: "3  " and
// "75.0%  " (the locale's decimal separator).
struct StatisticsTexts {
    std::string good, junk;
    std::string goodShare, junkShare, overallGoodShare, overallJunkShare;
};

StatisticsTexts FormatStatistics(const StatisticsCounts& counts);

}  // namespace brimwell
