#pragma once

#include "common/Text.h"
#include "mail/MailMessage.h"

#include <string>
#include <vector>

namespace brimwell::test {

// Every HTML text body of a message tree, lines joined as the viewer joins
// them: the input of the viewer's HTML conversions.
inline void CollectHtmlParts(const TclMessageBodies& bodies, std::vector<std::string>& parts)
{
    for (const auto& body : bodies) {
        if (auto* text = dynamic_cast<const TclTextBody*>(body.get())) {
            if (AnsiLowerCase(text->ContentType).find("html") == std::string::npos)
                continue;
            std::string joined;
            for (const auto& line : text->Strings)
                joined += line + "\r\n";
            parts.push_back(std::move(joined));
        } else if (auto* multipart = dynamic_cast<const TclMultipartBody*>(body.get())) {
            CollectHtmlParts(multipart->Bodies, parts);
        }
    }
}

}  // namespace brimwell::test
