// Attachment files come from hostile messages: their names may hold
// separators, "..", control characters for a terminal, or match a link
// someone placed in the folder. Every file is created relative to the
// folder's own descriptor, with O_EXCL and O_NOFOLLOW (after the old entry
// of that name is unlinked, when replacing), so nothing is ever written
// outside the folder or through a link. The folder itself is reached
// through a link only when the user chose it.
#include "view/Attachments.h"

#include "common/FileIo.h"
#include "common/Text.h"
#include "mail/Addresses.h"
#include "mail/MailMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell {
namespace {

// Longer than this after its last dot, a name has no extension to keep
// when it is cut (".jpeg", ".docx" and ".gz" are all far shorter).
constexpr std::size_t kMaxExtensionBytes = 16;
// How many " (n)" names are tried before giving up on finding a free one.
constexpr int kMaxAlikeNames = 9999;

bool isBareFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

std::runtime_error folderError(const std::filesystem::path& path, FolderUse use, int err)
{
    return std::runtime_error(std::string(use == FolderUse::Private ? "cannot use the temporary folder "
                                                                     : "cannot use the folder ")
                              + path.string() + ": " + std::strerror(err));
}

// A whole file's bytes; false with errno set when it cannot be read.
bool readWhole(const std::filesystem::path& path, std::string& data)
{
    const UniqueFd fd(OpenRegularFile(path, O_RDONLY | O_CLOEXEC));
    if (!fd)
        return false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeWhole(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

TempFolder::TempFolder(std::filesystem::path path, FolderUse use) : path_(std::move(path)), use_(use)
{
    // The user's own folder gets the user's usual mode (the umask applies).
    const bool own = use_ == FolderUse::Private;
    if (::mkdir(path_.c_str(), own ? 0700 : 0777) != 0 && errno != EEXIST)
        throw folderError(path_, use_, errno);
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (own ? O_NOFOLLOW : 0)));
    if (!fd_)
        throw folderError(path_, use_, errno);
}

bool TempFolder::Exists(const std::string& name) const
{
    struct stat st {};
    return isBareFileName(name) && ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

UniqueFd TempFolder::CreateFile(const std::string& name, bool replace) const
{
    if (!isBareFileName(name)) {
        errno = EINVAL;
        return UniqueFd();
    }
    if (replace && !Remove(name) && errno != ENOENT)
        return UniqueFd();
    const mode_t mode = use_ == FolderUse::Private ? 0600 : 0666;
    return UniqueFd(::openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool TempFolder::CopyIn(const std::filesystem::path& from, const std::string& name, bool replace) const
{
    std::string data;
    if (!readWhole(from, data))
        return false;
    UniqueFd fd = CreateFile(name, replace);
    if (!fd)
        return false;
    if (writeWhole(fd.get(), data) && fd.close() == 0)
        return true;
    const int err = errno;
    Remove(name);  // no half copy is left
    errno = err;
    return false;
}

bool TempFolder::Remove(const std::string& name) const
{
    return isBareFileName(name) && ::unlinkat(fd_.get(), name.c_str(), 0) == 0;
}

void TempFolder::Empty() const
{
    UniqueFd dirFd(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd)
        return;
    DIR* dir = ::fdopendir(dirFd.get());
    if (dir == nullptr)
        return;
    dirFd.release();  // the stream owns it now
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            Remove(name);
    }
    ::closedir(dir);
}

namespace {

// The code point that starts at `at` in valid UTF-8, and its length.
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size()) {
        length = 1;
        return lead;
    }
    if (length == 1)
        return lead;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

// Characters a file name must not carry: the control characters (C0, DEL
// and C1, which a terminal obeys) and the marks that change the direction
// of text ("invoice<RLO>fdp.exe" would read as "invoiceexe.pdf").
bool isHiddenMark(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
           || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string withoutHiddenMarks(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0, length = 0; at < utf8.size(); at += length)
        if (!isHiddenMark(codePointAt(utf8, at, length)))
            out.append(utf8.substr(at, length));
    return out;
}

// At most `bytes` of a UTF-8 text, never ending inside a character.
std::string_view cutUtf8(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

struct NameParts {
    std::string stem, extension;  // the extension with its dot, or empty
};

NameParts splitExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxExtensionBytes)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// The stem, the suffix and the extension, the stem cut so that the whole
// stays within the limit.
std::string fitted(const NameParts& parts, const std::string& suffix)
{
    const std::size_t room = kMaxAttachmentNameBytes - parts.extension.size() - suffix.size();
    std::string name(cutUtf8(parts.stem, room));
    if (suffix.empty() && parts.extension.empty())
        while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
            name.pop_back();  // a cut may leave them at the end
    return name + suffix + parts.extension;
}

}  // namespace

std::string AttachmentFileName(std::string_view name, const NameTaken& taken)
{
    std::string file =
        withoutHiddenMarks(DisplayText(NormalizeWin32Path(name.empty() ? std::string_view("unknown.dat") : name, "_")));
    // A leading dot hides the file (or makes it a shell's start-up file);
    // blanks at either end are not seen in a list of files.
    const std::size_t first = file.find_first_not_of(". ");
    file.erase(0, first == std::string::npos ? file.size() : first);
    while (!file.empty() && (file.back() == ' ' || file.back() == '.'))
        file.pop_back();
    if (file.empty())
        file = "_";
    const NameParts parts = splitExtension(file);
    std::string candidate = fitted(parts, {});
    for (int n = 2; taken && n <= kMaxAlikeNames && taken(candidate); ++n)
        candidate = fitted(parts, " (" + std::to_string(n) + ")");
    return candidate;
}

namespace {

// One attachment's file. A failed write or close marks the record failed
// and removes the partial file, so no half attachment is ever offered.
class AttachmentFile : public BodyDataStream {
public:
    AttachmentFile(const TempFolder& folder, std::string name, UniqueFd fd, std::shared_ptr<bool> failed)
        : folder_(folder), name_(std::move(name)), fd_(std::move(fd)), failed_(std::move(failed))
    {
    }
    ~AttachmentFile() override
    {
        if (fd_.close() != 0)
            *failed_ = true;
        if (*failed_)
            folder_.Remove(name_);
    }

    void Write(std::string_view data) override
    {
        while (!data.empty() && !*failed_) {
            const ssize_t n = ::write(fd_.get(), data.data(), data.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                *failed_ = true;
            else
                data.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    const TempFolder& folder_;
    std::string name_;
    UniqueFd fd_;
    std::shared_ptr<bool> failed_;
};

}  // namespace

void AttachmentExtractor::AttachTo(TclMailMessage& message)
{
    message.OnGetDataStream = [this](TclMessageBody& body, const std::string& fileName) {
        return open(body, fileName);
    };
}

std::unique_ptr<BodyDataStream> AttachmentExtractor::open(TclMessageBody& body, const std::string& offered)
{
    const auto* attachment = dynamic_cast<const TclAttachmentBody*>(&body);
    std::string name = offered;
    if (name.empty() && attachment)
        name = !attachment->FileName.empty() ? attachment->FileName : attachment->ContentID;
    if (name.empty())
        name = "unknown.dat";
    // Each attachment of the message its own file, even when they are named
    // alike; the files of the message shown before may be replaced.
    const std::string fileName = AttachmentFileName(name, [this](const std::string& candidate) {
        return std::any_of(records_.begin(), records_.end(),
                           [&](const Entry& e) { return e.record.FilePath.filename() == candidate; });
    });
    UniqueFd fd = folder_.CreateFile(fileName);
    if (!fd)
        return nullptr;  // declined: the message still shows, without this attachment
    Entry entry{{name, folder_.path() / fileName, attachment ? attachment->ContentID : std::string(),
                 body.ContentType},
                std::make_shared<bool>(false)};
    records_.push_back(entry);
    return std::make_unique<AttachmentFile>(folder_, fileName, std::move(fd), entry.failed);
}

std::vector<AttachmentRecord> AttachmentExtractor::Records() const
{
    std::vector<AttachmentRecord> records;
    for (const auto& entry : records_)
        if (!*entry.failed)
            records.push_back(entry.record);
    return records;
}

}  // namespace brimwell
