#pragma once

#include "common/UniqueFd.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

class BodyDataStream;
class TclMailMessage;

// The private folder attachment files are written to (Temp/ in the data
// folder), or a folder the user chose to save them in. Files are created only
// directly inside it, never through a link.
class TempFolder {
public:
    // Creates the folder (owner only) when missing. Throws std::runtime_error
    // naming the folder when it cannot be created or opened, or when it is a
    // link.
    explicit TempFolder(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // Creates `name` (a bare file name) for writing, owner only, replacing a
    // file or a link of that name: the link itself is removed, its target is
    // never touched. Returns the open descriptor, or an empty one with errno
    // set when the name is not a bare file name or the file cannot be created.
    UniqueFd CreateFile(const std::string& name) const;

    // Copies a file into the folder as CreateFile creates one; false (and no
    // file left) when it cannot be read or written.
    bool CopyIn(const std::filesystem::path& from, const std::string& name) const;

    // Removes one file (or link) of the folder; false when it cannot.
    bool Remove(const std::string& name) const;

    // Removes every file in the folder (the program's exit).
    void Empty() const;

private:
    std::filesystem::path path_;
    UniqueFd fd_;
};

// An attachment written out while a message was parsed.
struct AttachmentRecord {
    std::string Name;      // as the message names it, in the local 8-bit set
    std::filesystem::path FilePath;
    std::string ContentID;
    std::string ContentType;
};

// The file name an attachment gets in the folder: the body's file name, else
// its content id, else "unknown.dat", made a valid file name on every system
// (no separators, never "." or "..") and put in UTF-8 for the file system.
std::string AttachmentFileName(std::string_view name);

// Writes every attachment of the messages it is attached to into the folder
// as they are parsed, and lists those it could write. An attachment whose
// file cannot be created or written is not listed and leaves no file.
class AttachmentExtractor {
public:
    explicit AttachmentExtractor(const TempFolder& folder) : folder_(folder) {}

    // Sets the message's OnGetDataStream; the extractor must outlive the parse.
    void AttachTo(TclMailMessage& message);

    // The attachments written, in the order the message model met them.
    std::vector<AttachmentRecord> Records() const;
    void Clear() { records_.clear(); }

private:
    struct Entry {
        AttachmentRecord record;
        std::shared_ptr<bool> failed;  // shared with the file being written
    };
    std::unique_ptr<BodyDataStream> open(class TclMessageBody& body, const std::string& fileName);

    const TempFolder& folder_;
    std::vector<Entry> records_;
};

}  // namespace brimwell
