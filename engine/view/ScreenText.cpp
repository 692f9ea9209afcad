#include "view/ScreenText.h"

#include "common/Text.h"
#include "mail/CharSets.h"

#include <cerrno>
#include <iconv.h>
#include <optional>

namespace brimwell {
namespace {

// Code pages that write their text in ASCII bytes with shift sequences: such
// a text is valid UTF-8 and still needs converting.
bool isSevenBitCodePage(std::string_view charSet)
{
    const std::string lower = AnsiLowerCase(charSet);
    return lower.starts_with("iso-2022") || lower == "utf-7" || lower == "hz-gb-2312";
}

// The whole text converted, or nothing when iconv does not know the code
// page or the text holds a sequence it does not define.
std::optional<std::string> convertToUtf8(std::string_view bytes, const std::string& codePage)
{
    iconv_t cd = ::iconv_open("UTF-8", codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    bool ok = true;
    while (inLeft > 0) {
        if (::iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
            continue;
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        const std::size_t used = out.size() - outLeft;
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
    }
    // A stateful code page (ISO-2022-JP) ends in its initial state.
    if (ok && ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        ok = false;
    ::iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::string ScreenText(std::string_view bytes, std::string_view charSet)
{
    const std::string name = Trim(charSet);
    if (!isSevenBitCodePage(name) && IsValidUtf8(bytes))
        return std::string(bytes);
    const std::string codePage = TclCharSetTranslator::TranslatedCodePage(name);
    if (!codePage.empty())
        if (auto converted = convertToUtf8(bytes, codePage))
            return *converted;
    return Cp1252ToUtf8(bytes);
}

}  // namespace brimwell
