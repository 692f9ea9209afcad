#pragma once

#include "common/DateTime.h"
#include "learn/MailStores.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brimwell {

// Where one message of a folder lies: its file, and for an mbox file the
// byte range of the message (after its "From " line).
struct StoredMessage {
    std::filesystem::path file;
    std::uint64_t offset = 0, length = 0;  // length 0: the whole file
    DateTime date = 0;                      // from its Date header, else the file's time
};

// The messages of a folder, read only, leaving out those its program marks
// deleted (Thunderbird's expunged flag, maildir's trashed flag) and those
// still being delivered (maildir's tmp/). Throws std::runtime_error naming
// the path that cannot be read.
std::vector<StoredMessage> ListFolderMessages(const SortedFolder& folder);

// A message's lines as a POP3 server would send them: an mbox file's
// quoting of "From " lines in bodies (">From ", ">>From " ...) loses one
// ">". Throws std::runtime_error naming the file.
std::vector<std::string> ReadStoredMessage(const StoredMessage& message);

}  // namespace brimwell
