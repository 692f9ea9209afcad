/*
 * Tests the archive view helpers on indexes built in memory by indexOf, with no files. One set of
 * cases turns date text into a day number and falls back to today when the text is no valid date.
 * The others check which entries are listed, how they are counted, the not-sent mark, and marking
 * entries deleted.
 */
#include "store/ArchiveView.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Every failed parse is expected to give day(2026, 12, 13), so the time of day in kToday must be
// dropped.
const DateTime kToday = EncodeDateTime(2026, 12, 13, 15, 30);

std::int32_t day(int y, int m, int d)
{
    // The cast cuts off the fraction of the date value, leaving a whole day number.
    return static_cast<std::int32_t>(EncodeDateTime(y, m, d));
}

TEST(ArchiveDate, ReadsDayMonthYearThenMonthDayYearElseToday)
{
    // Each case names the rule it checks. "03/11/2007" fits both orders and day-first wins;
    // "11/23/2007" only fits month-first.
    struct Case {
        const char* name;
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"day first when both orders fit", "03/11/2007", day(2007, 11, 3)},
        {"month first when there is no month 23", "11/23/2007", day(2007, 11, 23)},
        {"neither order fits", "31/31/2007", day(2026, 12, 13)},
        {"29 February of a leap year", "29/02/2008", day(2008, 2, 29)},
        {"29 February of another year is no date", "29/02/2007", day(2026, 12, 13)},
        {"two parts only", "03/11", day(2026, 12, 13)},
        {"four parts", "03/11/2007/1", day(2026, 12, 13)},
        {"letters", "03/Nov/2007", day(2026, 12, 13)},
        {"empty", "", day(2026, 12, 13)},
        {"year first where no national format is set", "2007-11-03", day(2007, 11, 3)},
        {"year zero is no date", "03/11/0", day(2026, 12, 13)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveDateDays(c.text, kToday), c.expected) << c.name;
}

TvxMailMessages indexOf(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    TvxMailMessages index;
    for (const auto& [id, status] : entries) {
        index.ResetWorkingMessage(kToday);
        index.Working.MessageID = id;
        index.Working.Status = status;
        // Junk entries get the junk-read code and every other status gets clean-read.
        index.Working.StatusCode = std::string(status) == kStatusJunk ? kJunkRead : kCleanRead;
        index.AddWorkingMessage();
    }
    return index;
}

TEST(ArchiveView, DeletedEntriesNeverListedOrCountedAndHiddenJunkStillCounted)
{
    const TvxMailMessages index = indexOf({{"a", kStatusClean}, {"b", kStatusJunk}, {"c", kStatusSent},
                                           {"d", kStatusDelete}, {"e", kStatusJunk}});
    const ArchiveCounts counts = CountArchive(index);
    EXPECT_EQ(counts.clean, 1u);
    EXPECT_EQ(counts.junk, 2u);
    EXPECT_EQ(counts.sent, 1u);
    // The second argument decides whether junk is listed: entry 1 is listed with true and not with
    // false. The deleted entry is never listed. Hidden junk "e" still counts, making junk 2.
    EXPECT_FALSE(ListedInArchive(index[3], true));
    EXPECT_TRUE(ListedInArchive(index[1], true));
    EXPECT_FALSE(ListedInArchive(index[1], false));
    EXPECT_TRUE(ListedInArchive(index[2], false));
}

// A copy whose send failed is listed, but not counted as sent. The mark
// is read back from the file; a record written without it (by an older
// version) is a sent copy.
TEST(ArchiveView, CopyThatWasNotSentIsNoSentCopy)
{
    TvxMailMessages index = indexOf({{"old", kStatusSent}, {"failed", kStatusSent}, {"junk", kStatusJunk}});
    index.Edit(1).NotSent = kNotSentMark;
    index.Edit(2).NotSent = kNotSentMark;  // means nothing on anything but a sent copy
    TvxMailMessages read;
    // The index is rebuilt from its saved bytes, so the not-sent mark is checked as read from the
    // file.
    read.LoadIndexBytes(index.IndexBytes());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_FALSE(IsNotSent(read[0]));
    EXPECT_TRUE(IsNotSent(read[1]));
    EXPECT_FALSE(IsNotSent(read[2]));
    EXPECT_TRUE(ListedInArchive(read[1], false));
    const ArchiveCounts counts = CountArchive(read);
    // Only "old" counts as sent; "failed" is listed but not counted, and the junk entry's mark
    // changes nothing.
    EXPECT_EQ(counts.sent, 1u);
    EXPECT_EQ(counts.junk, 1u);
}

TEST(ArchiveView, DeleteAllJunkMarksEveryJunkEntry)
{
    TvxMailMessages index = indexOf({{"a", kStatusClean}, {"b", kStatusJunk}, {"c", kStatusJunk}});
    // The return value is the number of entries marked, 2 here.
    EXPECT_EQ(MarkAllJunkDeleted(index), 2u);
    EXPECT_EQ(index[0].Status, kStatusClean);
    EXPECT_EQ(index[1].Status, kStatusDelete);
    EXPECT_EQ(index[2].Status, kStatusDelete);
    // Marking by id deletes the clean entry too, which MarkAllJunkDeleted left alone.
    MarkArchiveDeleted(index, "a");
    EXPECT_EQ(index[0].Status, kStatusDelete);
}

}  // namespace
}  // namespace brimwell
