/*
 * Checks the mbox-style mailbox file: the date on each entry's From separator, the byte layout of
 * an entry, and appending entries then reading them back by offset and length. Reads outside the
 * file must fail with one message. A failed append must leave only whole entries, and no append
 * may grow the file past a signed 32-bit size.
 */
#include "common/FileError.h"
#include "store/Mailbox.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace brimwell {
namespace {

// A fixed storage time keeps every separator line predictable.
const DateTime kStoredAt = EncodeDateTime(2026, 12, 13, 9, 5, 7);

TEST(Mailbox, SeparatorDatePattern)
{
    EXPECT_EQ(FormatMboxDate(kStoredAt), "Sun Dec 13 09:05:07 2026");
    EXPECT_EQ(FormatMboxDate(EncodeDateTime(2024, 2, 29, 23, 59, 59)), "Thu Feb 29 23:59:59 2024");
    // The day is zero-padded to two digits, and a date without a time gives midnight.
    EXPECT_EQ(FormatMboxDate(EncodeDateTime(2000, 1, 1)), "Sat Jan 01 00:00:00 2000");
}

TEST(Mailbox, EntryLayout)
{
    // Lines are joined with CRLF and the entry closes with one more CRLF. A body line starting
    // with From is stored as it is.
    EXPECT_EQ(MailboxEntry("ann@example.org", {"Subject: hi", "", "From here on", "bye"}, kStoredAt),
              "From ann@example.org Sun Dec 13 09:05:07 2026\r\n"
              "Subject: hi\r\n\r\nFrom here on\r\nbye\r\n\r\n");
    // With no lines, an entry is just the separator line and the closing blank line.
    EXPECT_EQ(MailboxEntry("x", {}, kStoredAt), "From x Sun Dec 13 09:05:07 2026\r\n\r\n");
}

TEST(Mailbox, AppendedEntriesReadBackByteForByte)
{
    test::TempDir dir;
    const auto mbb = dir / "mailbox.mbb";
    const std::vector<std::string> first = {"Subject: one", "", "From the start, a body line", "end"};
    const std::vector<std::string> second = {"Subject: two", "", "\xe9t\xe9", "."};
    const MailboxSpan a = AppendEntry(mbb, "ann@example.org", first, kStoredAt);
    const MailboxSpan b = AppendEntry(mbb, "bob@example.org", second, kStoredAt);
    EXPECT_EQ(a.Offset, 0);
    // Entries follow each other with no gap, so the second starts at the first one's length.
    EXPECT_EQ(b.Offset, a.Length);
    EXPECT_EQ(ReadEntry(mbb, a), MailboxEntry("ann@example.org", first, kStoredAt));
    EXPECT_EQ(ReadEntry(mbb, b), MailboxEntry("bob@example.org", second, kStoredAt));
    EXPECT_EQ(std::filesystem::file_size(mbb), static_cast<std::uintmax_t>(a.Length + b.Length));
}

TEST(Mailbox, ReadingOutsideTheFileFails)
{
    test::TempDir dir;
    const auto mbb = dir / "mailbox.mbb";
    const MailboxSpan a = AppendEntry(mbb, "a", {"x"}, kStoredAt);
    // One byte past the end, a negative offset and a length near the 32-bit maximum must all fail
    // with the same message.
    for (MailboxSpan bad : {MailboxSpan{a.Offset, a.Length + 1}, MailboxSpan{-1, 5},
                            MailboxSpan{0, 0x7FFFFFFF}}) {
        try {
            ReadEntry(mbb, bad);
            FAIL() << "no error";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "There was an error reading message from mailbox.");
        }
    }
    EXPECT_THROW(ReadEntry(dir / "missing.mbb", a), FileError);
}

TEST(Mailbox, FailedAppendLeavesOnlyWholeEntries)
{
    test::TempDir dir;
    const auto mbb = dir / "mailbox.mbb";
    AppendEntry(mbb, "a", {"first"}, kStoredAt);
    const std::string before = test::ReadFile(mbb);
    {
        // A file-size limit fails the write part-way, as a full disk does.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // SIGXFSZ is ignored, so passing the limit makes the write fail instead of ending the test
        // process. The old limit and handler are restored before the file is compared.
        auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old;
        lim.rlim_cur = before.size() + 100;
        setrlimit(RLIMIT_FSIZE, &lim);
        EXPECT_THROW(AppendEntry(mbb, "a", {std::string(5000, 'x')}, kStoredAt), std::runtime_error);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
    }
    EXPECT_EQ(test::ReadFile(mbb), before);
}

TEST(Mailbox, RefusesToGrowPastTheSigned32BitLimit)
{
    test::TempDir dir;
    const auto mbb = dir / "mailbox.mbb";
    const off_t nearlyFull = 0x7FFFFFFF - 20;  // sparse: takes no disk space
    const int fd = ::open(mbb.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::ftruncate(fd, nearlyFull), 0);
    ::close(fd);
    try {
        AppendEntry(mbb, "ann@example.org", {"Subject: too much"}, kStoredAt);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("2 GiB"), std::string::npos) << e.what();
    }
    // Not even the separator line fits in the 20 bytes left, so the append fails and the file
    // keeps its size.
    EXPECT_EQ(std::filesystem::file_size(mbb), static_cast<std::uintmax_t>(nearlyFull));
}

}  // namespace
}  // namespace brimwell
