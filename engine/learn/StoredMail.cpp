// Reading the messages of another mail program's folders, read only.
#include "learn/StoredMail.h"

#include "common/FileIo.h"
#include "common/Text.h"
#include "mail/HeaderLines.h"
#include "mail/MailTime.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>

namespace brimwell {
namespace fs = std::filesystem;

namespace {

// A header block larger than this is not a header a mail program wrote;
// the date is then not looked for further.
constexpr std::size_t kMaxHeaderLines = 2000;

// Prefixes the path, as "path: why", so that a caller's failure list names the file.
std::runtime_error unreadable(const fs::path& path, const std::string& why)
{
    return std::runtime_error(path.string() + ": " + why);
}

// Only the line's characters are lowered, so `prefix` must already be lower case; "DATE:" and
// "Date:" both match "date:".
bool startsWithNoCase(std::string_view line, std::string_view prefix)
{
    if (line.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i])
            return false;
    return true;
}

// What a message's header says of it, line by line.
struct HeaderScan {
    std::string date;
    bool expunged = false;  // Thunderbird keeps deleted messages until it compacts the folder
    // Whether the previous line was the Date header, so that a following line starting with a
    // space or tab is joined onto the date.
    bool inDate = false;
    std::size_t lines = 0;

    // False once the header has ended.
    bool Line(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // An empty line ends the header, and so does passing kMaxHeaderLines lines; either way the
        // scan stops.
        if (line.empty() || ++lines > kMaxHeaderLines)
            return false;
        if (inDate && (line[0] == ' ' || line[0] == '\t')) {
            date.append(" ").append(line);
            return true;
        }
        inDate = false;
        if (startsWithNoCase(line, "date:")) {
            date = std::string(line.substr(5));
            inDate = true;
        } else if (startsWithNoCase(line, "x-mozilla-status:")) {
            const std::string value = Trim(std::string(line.substr(17)));
            // The value is read as hexadecimal, and bit 0x0008 marks the message expunged. For
            // example, "0009" gives 9 & 8 = 8, so the message is expunged. A later
            // X-Mozilla-Status line overrides an earlier one.
            expunged = (std::strtoul(value.c_str(), nullptr, 16) & 0x0008) != 0;
        }
        return true;
    }

    // Falls back to `otherwise` both when parsing throws and when it yields 0.
    DateTime Date(DateTime otherwise) const
    {
        try {
            const DateTime d = MailTimeToDateTime(Trim(date));
            return d != 0 ? d : otherwise;
        } catch (const std::exception&) {
            return otherwise;
        }
    }
};

// Returns 0 when the time cannot be read. The file clock is converted to system time and then to
// Unix seconds.
DateTime fileTime(const fs::path& file)
{
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    if (ec)
        return 0;
    const auto system = std::chrono::file_clock::to_sys(t);
    return DateTimeFromUnix(std::chrono::system_clock::to_time_t(system));
}

// Reads a file line by line through its descriptor, so that a read error
// is an error and never the end of the file. Lines keep no "\n".
class LineReader {
public:
    explicit LineReader(const fs::path& file) : file_(file), fd_(OpenRegularFile(file, O_RDONLY))
    {
        if (!fd_)
            throw unreadable(file, OpenErrorText(errno));
    }

    // The next line and the offset after it; false at the end.
    bool Next(std::string& line)
    {
        // Appends buffered bytes up to the next newline, refilling the buffer whenever it runs
        // out. A last line without a newline is still returned; false comes only when no bytes are
        // left. For example, with buffer "ab\ncd" and at_ 0, the line is "ab", at_ becomes 3 and
        // offset_ grows by 3.
        line.clear();
        for (;;) {
            const auto nl = std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(at_), buffer_.end(), '\n');
            line.append(buffer_, at_, static_cast<std::size_t>(nl - buffer_.begin()) - at_);
            offset_ += static_cast<std::uint64_t>(nl - buffer_.begin()) - at_;
            at_ = static_cast<std::size_t>(nl - buffer_.begin());
            if (nl != buffer_.end()) {
                ++at_;
                ++offset_;
                return true;
            }
            if (!fill())
                return !line.empty();
        }
    }
    // The offset of the byte just after the last line returned, counting its newline.
    std::uint64_t Offset() const { return offset_; }

    // `length` bytes from `offset` (fewer at the end of the file).
    std::string Range(std::uint64_t offset, std::uint64_t length)
    {
        // Uses pread, so the sequential read position is left untouched. It retries on EINTR and
        // short reads and stops early at the end of the file.
        std::string data(length, '\0');
        std::size_t filled = 0;
        while (filled < data.size()) {
            const ssize_t n = ::pread(fd_.get(), data.data() + filled, data.size() - filled,
                                      static_cast<off_t>(offset + filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw unreadable(file_, std::strerror(errno));
            if (n == 0)
                break;
            filled += static_cast<std::size_t>(n);
        }
        data.resize(filled);
        return data;
    }

private:
    // Replaces the buffer with the next block; false means end of file. A read error throws.
    bool fill()
    {
        buffer_.resize(1 << 16);
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw unreadable(file_, std::strerror(errno));
            buffer_.resize(static_cast<std::size_t>(n));
            at_ = 0;
            return n > 0;
        }
    }

    fs::path file_;
    UniqueFd fd_;
    std::string buffer_;
    std::size_t at_ = 0;
    std::uint64_t offset_ = 0;
};

// Reads only the header lines, to find the date and nothing more. Offset 0 and length 0 stand for
// the whole file.
StoredMessage fileMessage(const fs::path& file)
{
    LineReader in(file);
    HeaderScan scan;
    std::string line;
    while (in.Next(line) && scan.Line(line)) {
    }
    return {file, 0, 0, scan.Date(fileTime(file))};
}

// Case sensitive and at the very start of the line, so ">From " never matches.
bool isEnvelope(std::string_view line) { return line.rfind("From ", 0) == 0; }

// An mbox file, streamed: a message begins after each "From " line that
// starts the file or follows a blank line. A quoted ">From " line is never
// one, whatever precedes it.
void mboxMessages(const fs::path& file, std::vector<StoredMessage>& out)
{
    // `at` is where the current line begins and `next` is where it ends. A message starts at
    // `next` after its envelope line and ends at the `at` of the following envelope, so its
    // closing blank line is included; ReadStoredMessage strips it later. Text before the first
    // envelope belongs to no message.
    LineReader in(file);
    const DateTime whenWritten = fileTime(file);
    std::string line;
    std::uint64_t at = 0;  // where `line` began
    // previousBlank starts true, so an envelope on the very first line opens a message.
    bool previousBlank = true, inHeader = false, open = false;
    StoredMessage current;
    HeaderScan scan;
    const auto close = [&](std::uint64_t end) {
        if (!open)
            return;
        current.length = end > current.offset ? end - current.offset : 0;
        current.date = scan.Date(whenWritten);
        // A zero length must never be stored for an mbox message, because ReadStoredMessage reads
        // length 0 as the whole file.
        if (!scan.expunged && current.length > 0)
            out.push_back(current);
        open = false;
    };
    while (in.Next(line)) {
        const std::uint64_t next = in.Offset();
        std::string_view text(line);
        // Removing the CR lets blank lines in a CRLF mbox count as blank.
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (previousBlank && isEnvelope(text)) {
            close(at);
            current = {file, next, 0, 0};
            scan = {};
            inHeader = open = true;
        } else if (inHeader) {
            // Once the header scan ends, header lines are not looked at again until the next
            // envelope.
            inHeader = scan.Line(text);
        }
        previousBlank = text.empty();
        at = next;
    }
    close(at);
}

bool trashed(const fs::path& file)
{
    // Maildir's "name:2,FLAGS": T marks a message the user deleted.
    const std::string name = file.filename().string();
    // The flags are whatever follows the last ":2,". For example, "123.host:2,ST" is trashed.
    const auto info = name.rfind(":2,");
    return info != std::string::npos && name.find('T', info + 3) != std::string::npos;
}

// A missing folder gives no files. Names starting with '.' are skipped, and so are entries whose
// type cannot be read. An iteration error stops the walk and throws. The result is sorted by full
// path.
std::vector<fs::path> filesIn(const fs::path& dir, bool recursive)
{
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return files;
    const auto visit = [&](const fs::directory_entry& e) {
        std::error_code fec;
        if (e.is_regular_file(fec) && e.path().filename().string().rfind('.', 0) != 0)
            files.push_back(e.path());
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            visit(*it);
    } else {
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            visit(*it);
    }
    if (ec)
        throw unreadable(dir, ec.message());
    std::sort(files.begin(), files.end());
    return files;
}

bool allDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<StoredMessage> ListFolderMessages(const SortedFolder& folder)
{
    std::vector<StoredMessage> out;
    std::vector<fs::path> files;
    // For Maildir, only cur and new are read, so tmp is never touched.
    switch (folder.layout) {
    case FolderLayout::Mbox:
        mboxMessages(folder.path, out);
        return out;
    case FolderLayout::Maildir:
        for (const char* sub : {"cur", "new"})
            for (auto& f : filesIn(folder.path / sub, false))
                if (!trashed(f))
                    files.push_back(std::move(f));
        break;
    case FolderLayout::MH:
        for (auto& f : filesIn(folder.path, false))
            if (allDigits(f.filename().string()))
                files.push_back(std::move(f));
        break;
    case FolderLayout::Cache:
        files = filesIn(folder.path / "cur", true);
        break;
    }
    for (const auto& f : files)
        out.push_back(fileMessage(f));
    return out;
}

// A whole file (length 0) is returned as its lines, without any unquoting. An mbox range is reread
// through pread, its trailing blank lines are dropped, and one '>' is removed from each quoted
// "From " line.
std::vector<std::string> ReadStoredMessage(const StoredMessage& message)
{
    std::string data;
    if (message.length == 0) {
        data = ReadFileBytes(message.file);
    } else {
        data = LineReader(message.file).Range(message.offset, message.length);
    }
    Lines lines;
    AddTextStr(lines, data);
    if (message.length == 0)
        return lines;
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();  // the blank line before the next "From " line
    for (auto& line : lines) {
        const auto f = line.find_first_not_of('>');
        // `f > 0` means the line starts with at least one '>'. For example, ">>From x" becomes
        // ">From x". A line made only of '>' gives npos and is kept as it is.
        if (f > 0 && f != std::string::npos && line.compare(f, 5, "From ") == 0)
            line.erase(0, 1);
    }
    return lines;
}

}  // namespace brimwell
