#include "view/Sanitise.h"

#include "common/Text.h"
#include "common/UniqueFd.h"
#include "junk/Pattern.h"

#include <fcntl.h>
#include <unistd.h>

namespace brimwell {
namespace {

bool startsWithGif(const std::filesystem::path& file)
{
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return false;
    char head[3];
    const ssize_t n = ::read(fd.get(), head, sizeof head);
    return n == 3 && AnsiLowerCase(std::string_view(head, 3)) == "gif";
}

// A GIF picture sent under a ".jpg" name is shown through a ".gif" copy, so
// the type the name says matches the data. Only the file name is renamed,
// never a folder above it.
std::filesystem::path imagePath(const AttachmentRecord& record, const TempFolder& folder)
{
    const std::string name = record.FilePath.filename().string();
    if (AnsiLowerCase(name).find(".jpg") == std::string::npos || !startsWithGif(record.FilePath))
        return record.FilePath;
    const std::string gifName = ReplaceNoCase(name, ".jpg", ".gif");
    return folder.CopyIn(record.FilePath, gifName) ? folder.path() / gifName : record.FilePath;
}

// With images blocked, every attribute or rule through which a page loads
// something is renamed so that no renderer knows it. Blanks and line breaks
// around "=" do not hide an attribute from a renderer, so they do not hide it
// from these rules either; "src" also catches lowsrc, dynsrc and data-src.
struct Neutraliser {
    const char* pattern;
    const char* replacement;
};
// A source naming a part of the message itself ("cid:", the lookahead;
// resolved to the part's extracted file afterwards) loads nothing from
// anywhere and stays.
constexpr Neutraliser kLoaders[] = {
    {"src\\s*=(?!\\s*[\"']?\\s*cid:)", "srcx="},
    {"srcset\\s*=", "srcsetx="},
    {"(?<![\\w-])background\\s*=(?!\\s*[\"']?\\s*cid:)", "backgroundx="},
    {"(?<![\\w-])poster\\s*=", "posterx="},
    {"(?<![\\w-])data\\s*=", "datax="},
    {"url\\s*\\(", "urlx("},
    {"@import", "@importx"},
    {"<link(?=[\\s>/])", "<linkx"},
};

}  // namespace

std::string ResolveInlineImages(std::string_view html, const std::vector<AttachmentRecord>& attachments,
                                const TempFolder& folder)
{
    std::string out(html);
    for (const AttachmentRecord& record : attachments) {
        if (record.ContentID.empty())
            continue;
        out = ReplaceNoCase(out, "cid:" + record.ContentID, imagePath(record, folder).string());
    }
    return out;
}

std::string SanitiseHtml(std::string_view html, bool blockImages, bool blockScripts)
{
    // Only the anchor tag itself: the attribute must not land inside <abbr>,
    // <address> or <area>, which would turn them into links.
    std::string out = Pattern::Replace("<a(?=[\\s>/])", html, "<a target=_blank ");
    if (blockImages)
        for (const Neutraliser& n : kLoaders)
            out = Pattern::Replace(n.pattern, out, n.replacement);
    if (blockScripts)
        out = Pattern::Replace("<script[\\s\\S]*?</script>", out, "");
    return out;
}

}  // namespace brimwell
