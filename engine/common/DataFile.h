#pragma once

#include "common/BinaryStream.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace brimwell {

// The program's binary data files (brimwell.dat, mailbox.idx, contacts.dat)
// are read and written the same way; only their fields differ.

// Reads the whole file and hands it to parse. A file that cannot be read,
// and bytes parse finds damaged (DamagedData), become FileError(readError)
// with a detail naming the file and, for damage, the offset and the reason.
void ReadDataFile(const std::filesystem::path& path, const char* readError,
                  const std::function<void(std::string_view data)>& parse);

// Replaces the file atomically (mode 0600) with what write puts into the
// writer, streamed to disk in chunks. Any failure becomes
// FileError(saveError) naming the file and the reason; the old file stays.
void WriteDataFile(const std::filesystem::path& path, const char* saveError,
                   const std::function<void(BinaryWriter& out)>& write);

}  // namespace brimwell
