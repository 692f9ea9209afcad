/*
 * Gives the binary data files one read path and one write path, turning failures into FileError
 * with the caller's user text: reading loads the whole file and hands it to a parser, and writing
 * streams a BinaryWriter's chunks into an AtomicFileWriter and commits it.
 */
#include "common/DataFile.h"

#include "common/FileError.h"
#include "common/FileIo.h"

#include <string>

namespace brimwell {

void ReadDataFile(const std::filesystem::path& path, const char* readError,
                  const std::function<void(std::string_view data)>& parse)
{
    std::string data;
    try {
        data = ReadFileBytes(path);
    } catch (const std::exception& e) {
        throw FileError(readError, e.what());
    }
    try {
        // Only DamagedData is translated here; any other exception from parse passes through
        // unchanged.
        parse(data);
    } catch (const DamagedData& e) {
        throw FileError(readError, path.string() + ": damaged at offset " + std::to_string(e.offset()) + ": "
                                       + e.what());
    }
}

void WriteDataFile(const std::filesystem::path& path, const char* saveError,
                   const std::function<void(BinaryWriter& out)>& write)
{
    try {
        AtomicFileWriter file(path, 0600);
        BinaryWriter out([&](std::string_view chunk) { file.write(chunk); });
        write(out);
        out.flush();
        file.commit();
    } catch (const std::exception& e) {
        throw FileError(saveError, e.what());
    }
}

}  // namespace brimwell
