#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brimwell {

// The messages of a file: an mbox file (its first line an envelope "From "
// line) holds one message after each such line that follows a blank line or
// starts the file; any other file is one message. Envelope lines are not part
// of a message, as a POP3 server would not send them, and the quoting of
// "From " lines inside one (">From ") loses one ">".
std::vector<std::vector<std::string>> SplitMessageFile(const std::string& data);

// Every message under a path: a message or mbox file, or a folder (a maildir
// or any other) walked with its subfolders in name order, leaving out the
// "tmp" folders where maildir deliveries are still being written. `where`
// names the file, with "#n" for the n-th message of an mbox file. Throws
// std::runtime_error naming a path that cannot be read.
void ForEachMessage(const std::filesystem::path& path,
                    const std::function<void(const std::string& where, std::vector<std::string>& lines)>& fn);

}  // namespace brimwell
