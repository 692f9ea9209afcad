/*
 * Splits message files into messages and walks paths to hand each message's lines to a callback. A
 * file that starts with "From " is read as an mbox, any other as one message. Folders are walked
 * in sorted order with their sub-folders, passing over a maildir's tmp. Each message is named by
 * its path, with "#n" added when its file held more than one.
 */
#include "learn/MessageFiles.h"

#include "common/FileIo.h"
#include "mail/HeaderLines.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace brimwell {
namespace fs = std::filesystem;

std::vector<std::vector<std::string>> SplitMessageFile(const std::string& data)
{
    Lines lines;
    AddTextStr(lines, data);
    std::vector<std::vector<std::string>> messages;
    // An empty file still gives one message with no lines.
    if (lines.empty() || lines[0].rfind("From ", 0) != 0) {
        messages.push_back(std::move(lines));
        return messages;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An envelope is a "From " line at the start or after a blank line; after any other line
        // it stays in the body.
        const bool envelope = lines[i].rfind("From ", 0) == 0 && (i == 0 || lines[i - 1].empty());
        if (envelope) {
            // Drops the blank line that ends the previous message before this envelope.
            if (!messages.empty() && !messages.back().empty() && messages.back().back().empty())
                messages.back().pop_back();  // the blank line before the next envelope
            messages.emplace_back();
            continue;
        }
        // The mbox quoting of "From " lines in bodies (">From ", ">>From ")
        // is taken off, as a POP3 server would have sent the message.
        std::string& line = lines[i];
        const auto f = line.find_first_not_of('>');
        // `f > 0` needs at least one '>': ">>From " becomes ">From ", while a plain "From " line
        // is left as it is.
        if (f > 0 && f != std::string::npos && line.compare(f, 5, "From ") == 0)
            line.erase(0, 1);
        messages.back().push_back(std::move(line));
    }
    return messages;
}

namespace {

void messagesOfFile(const fs::path& file,
                    const std::function<void(const std::string&, std::vector<std::string>&)>& fn)
{
    auto messages = SplitMessageFile(ReadFileBytes(file));
    for (std::size_t n = 0; n < messages.size(); ++n) {
        // For example, the second message of "box" is named "box#2".
        const std::string where = messages.size() > 1 ? file.string() + "#" + std::to_string(n + 1) : file.string();
        fn(where, messages[n]);
    }
}

bool isMaildirTmp(const fs::path& dir)
{
    const fs::path parent = dir.parent_path();
    // A folder named tmp is passed over only beside a cur and a new, so a plain "tmp" folder is
    // still read.
    return dir.filename() == "tmp" && fs::is_directory(parent / "cur") && fs::is_directory(parent / "new");
}

}  // namespace

void ForEachMessage(const fs::path& path,
                    const std::function<void(const std::string& where, std::vector<std::string>& lines)>& fn)
{
    std::error_code ec;
    const auto status = fs::status(path, ec);
    // A missing or unreachable path throws with that path named.
    if (ec)
        throw std::runtime_error(path.string() + ": " + ec.message());
    if (!fs::is_directory(status)) {
        messagesOfFile(path, fn);
        return;
    }
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        throw std::runtime_error(path.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (fs::is_directory(entry)) {
            if (!isMaildirTmp(entry))
                ForEachMessage(entry, fn);
        } else if (fs::is_regular_file(entry)) {
            // Entries that are neither folders nor regular files are passed over.
            messagesOfFile(entry, fn);
        }
    }
}

}  // namespace brimwell
