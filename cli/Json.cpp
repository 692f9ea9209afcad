#include "Json.h"

#include "common/Text.h"

#include <cctype>
#include <cstdio>

namespace brimwell::cli {

Json JsonText(std::string_view bytes)
{
    return DisplayText(bytes);
}

std::string CamelCase(std::string_view name)
{
    auto upper = [&](std::size_t i) { return i < name.size() && std::isupper(static_cast<unsigned char>(name[i])); };
    auto lower = [&](std::size_t i) { return i < name.size() && std::islower(static_cast<unsigned char>(name[i])); };
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A word after the first starts at a capital after a small letter or
        // digit, or at the last capital of a run a small letter follows
        // ("CCList"); every other letter is small.
        const bool starts = upper(i) && i > 0 && (!upper(i - 1) || lower(i + 1));
        out += starts ? name[i] : static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return out;
}

Json CamelKeys(const Json& record)
{
    if (record.is_array()) {
        Json out = Json::array();
        for (const auto& item : record)
            out.push_back(CamelKeys(item));
        return out;
    }
    if (!record.is_object())
        return record;
    Json out = Json::object();
    for (const auto& [key, value] : record.items())
        out[CamelCase(key)] = CamelKeys(value);
    return out;
}

std::string IsoDate(DateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

int SizeKb(std::string_view sizeText)
{
    int kb = 0;
    for (char c : sizeText) {
        if (c < '0' || c > '9' || kb > 100'000'000)
            break;
        kb = kb * 10 + (c - '0');
    }
    return kb;
}

Json JsonSecret(std::string_view secret)
{
    return secret.empty() ? "" : "***";
}

}  // namespace brimwell::cli
