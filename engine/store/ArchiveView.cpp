/*
 * Applies the archive window's rules to the index: which statuses are listed, what the status bar
 * tallies, how a Date column text becomes a day number, and which delete marks its commands set. A
 * date text goes through threeNumbers and validDate to EncodeDateTime, and the marking functions
 * change entries in place through the index's Edit and EditAll.
 */
#include "store/ArchiveView.h"


#include <array>
#include <optional>

namespace brimwell {

bool ListedInArchive(std::string_view status, bool archiveMessages)
{
    // Delete is tested first, so it stays hidden even when junk is archived.
    if (status == kStatusDelete)
        return false;
    // Every status other than "_Delete" and "_Junk" is always listed.
    return archiveMessages || status != kStatusJunk;
}

bool ListedInArchive(const TvxMailMessage& entry, bool archiveMessages)
{
    return ListedInArchive(entry.Status.view(), archiveMessages);
}

ArchiveCounts CountArchive(const TvxMailMessages& index)
{
    ArchiveCounts counts;
    // Statuses other than these three are not counted; a sent copy counts only when IsNotSent says
    // it went out.
    for (std::size_t i = 0; i < index.size(); ++i) {
        const std::string_view status = index.StatusOf(i);
        if (status == kStatusClean)
            ++counts.clean;
        else if (status == kStatusJunk)
            ++counts.junk;
        else if (status == kStatusSent && !IsNotSent(index.View(i)))
            ++counts.sent;
    }
    return counts;
}

namespace {

bool isLeap(int y)
{
    // 1900 is not a leap year; 2000 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool validDate(int y, int m, int d)
{
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Years outside 1 to 9999 are refused.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1)
        return false;
    const int last = kDays[static_cast<std::size_t>(m - 1)] + (m == 2 && isLeap(y) ? 1 : 0);
    return d <= last;
}

// Three unsigned decimal numbers separated by `sep`, nothing else.
std::optional<std::array<int, 3>> threeNumbers(std::string_view text, char sep)
{
    std::array<int, 3> parts{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        // The first two pieces end at sep and the third runs to the end, so "1/2/3/4" fails
        // because its third piece "3/4" holds a non-digit.
        const std::size_t end = i < 2 ? text.find(sep, start) : text.size();
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view piece = text.substr(start, end - start);
        // At most four digits, so a value stays below 10000 and cannot overflow.
        if (piece.empty() || piece.size() > 4)
            return std::nullopt;
        int value = 0;
        for (char c : piece) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        parts[i] = value;
        start = end + 1;
    }
    return parts;
}

std::int32_t days(int y, int m, int d)
{
    return static_cast<std::int32_t>(EncodeDateTime(y, m, d));
}

}  // namespace

std::int32_t ArchiveDateDays(std::string_view dateText, DateTime today)
{
    // Day-month-year is tried first, so "3/4/yyyy" reads as day 3 of month 4, while "4/13/yyyy"
    // fits only as month-day-year.
    if (const auto p = threeNumbers(dateText, '/')) {
        const auto [a, b, c] = *p;
        if (validDate(c, b, a))
            return days(c, b, a);
        if (validDate(c, a, b))
            return days(c, a, b);
    } else if (const auto q = threeNumbers(dateText, '-')) {
        const auto [y, m, d] = *q;
        if (validDate(y, m, d))
            return days(y, m, d);
    }
    // Any other text gives the day of `today`.
    return static_cast<std::int32_t>(DateOf(today));
}

void MarkArchiveDeleted(TvxMailMessages& index, std::string_view messageId)
{
    // Every entry with the id is marked, duplicates included.
    for (TvxMailMessage* e : index.EditAll(messageId))
        e->Status = kStatusDelete;
}

std::size_t MarkAllJunkDeleted(TvxMailMessages& index)
{
    std::size_t marked = 0;
    // Scans by position, so the count covers every junk entry, listed or not.
    for (std::size_t i = 0; i < index.size(); ++i)
        if (index.StatusOf(i) == kStatusJunk) {
            index.Edit(i).Status = kStatusDelete;
            ++marked;
        }
    return marked;
}

}  // namespace brimwell
