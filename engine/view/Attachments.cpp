// Attachment files come from hostile messages: their names may hold
// separators, "..", or match a link someone placed in the folder. Every file
// is created relative to the folder's own descriptor, with O_EXCL and
// O_NOFOLLOW after the old entry of that name is unlinked, so nothing is ever
// written outside the folder or through a link.
#include "view/Attachments.h"

#include "common/FileIo.h"
#include "common/Text.h"
#include "mail/Addresses.h"
#include "mail/MailMessage.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace brimwell {
namespace {

bool isBareFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

std::runtime_error folderError(const std::filesystem::path& path, int err)
{
    return std::runtime_error("cannot use the temporary folder " + path.string() + ": "
                              + std::strerror(err));
}

}  // namespace

TempFolder::TempFolder(std::filesystem::path path) : path_(std::move(path))
{
    if (::mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST)
        throw folderError(path_, errno);
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd_)
        throw folderError(path_, errno);
}

UniqueFd TempFolder::CreateFile(const std::string& name) const
{
    if (!isBareFileName(name)) {
        errno = EINVAL;
        return UniqueFd();
    }
    if (!Remove(name) && errno != ENOENT)
        return UniqueFd();
    return UniqueFd(::openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool TempFolder::CopyIn(const std::filesystem::path& from, const std::string& name) const
{
    std::string data;
    try {
        data = ReadFileBytes(from);
    } catch (const std::exception&) {
        return false;
    }
    UniqueFd fd = CreateFile(name);
    if (!fd)
        return false;
    std::string_view rest = data;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    const bool ok = fd.close() == 0 && rest.empty();
    if (!ok)
        Remove(name);
    return ok;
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

std::string AttachmentFileName(std::string_view name)
{
    return DisplayText(NormalizeWin32Path(name.empty() ? std::string_view("unknown.dat") : name, "_"));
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
    const std::string fileName = AttachmentFileName(name);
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
