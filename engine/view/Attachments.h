#pragma once

#include "common/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

class BodyDataStream;
class TclMailMessage;

// What a folder of attachment files is for.
enum class FolderUse {
    // The program's own (Temp/ in the data folder): owner only, never
    // reached through a link, its files owner only.
    Private,
    // One the user chose to save in: reached as the user reached it (a
    // linked ~/Downloads is common), created with the user's usual mode when
    // missing, its files too.
    UserChosen,
};

// The private folder attachment files are written to (Temp/ in the data
// folder), or a folder the user chose to save them in. Files are created only
// directly inside it, never through a link.
class TempFolder {
public:
    // Creates the folder when missing. Throws std::runtime_error naming the
    // folder and the reason when it cannot be created or opened, or, for the
    // private folder, when it is a link.
    explicit TempFolder(std::filesystem::path path, FolderUse use = FolderUse::Private);

    const std::filesystem::path& path() const { return path_; }

    // Whether the folder holds an entry (a file, a link, anything) of that name.
    bool Exists(const std::string& name) const;

    // Creates `name` (a bare file name) for writing. With `replace`, a file
    // or a link of that name goes first (the link itself, its target is
    // never touched); without, an entry of that name makes it fail with
    // EEXIST. Returns the open descriptor, or an empty one with errno set
    // when the name is not a bare file name or the file cannot be created.
    UniqueFd CreateFile(const std::string& name, bool replace = true) const;

    // Copies a file into the folder as CreateFile creates one; false (errno
    // saying why, and no file left) when it cannot be read or written.
    bool CopyIn(const std::filesystem::path& from, const std::string& name, bool replace = true) const;

    // Removes one file (or link) of the folder; false when it cannot.
    bool Remove(const std::string& name) const;

    // Removes every file in the folder (the program's exit).
    void Empty() const;

private:
    std::filesystem::path path_;
    FolderUse use_;
    UniqueFd fd_;
};

// An attachment written out while a message was parsed.
struct AttachmentRecord {
    std::string Name;      // as the message names it, in the local 8-bit set
    std::filesystem::path FilePath;
    std::string ContentID;
    std::string ContentType;
};

// The longest file name given to an attachment, in bytes. File systems take
// 255; a name cut well below that still says what the file is and leaves
// room for what a person or a program adds to it.
inline constexpr std::size_t kMaxAttachmentNameBytes = 200;

// Says whether a file name is taken already.
using NameTaken = std::function<bool(const std::string& name)>;

// The file name an attachment gets in a folder, from the name the message
// gives it (the body's file name, else its content id; "unknown.dat" when
// empty): a valid file name on every system (no separators, never "." or
// ".."), in UTF-8 for the file system, without control characters or the
// marks that reverse the direction of text (they would reach a terminal or
// disguise the extension), never starting with a dot or a blank (a hidden
// file, or a shell's start-up file), and at most kMaxAttachmentNameBytes
// long, keeping its extension. When `taken` says that name is taken (by an
// attachment named before, or a file in the folder), the first free one of
// "stem (2).ext", "stem (3).ext", ...
std::string AttachmentFileName(std::string_view name, const NameTaken& taken = {});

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
