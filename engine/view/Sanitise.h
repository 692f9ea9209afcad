#pragma once

#include "view/Attachments.h"

#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// Points every "cid:" reference of the HTML (any letter case) at the file its
// attachment was written to. A ".jpg" file that holds a GIF image is shown
// through a copy named ".gif" in the same folder.
std::string ResolveInlineImages(std::string_view html, const std::vector<AttachmentRecord>& attachments,
                                const TempFolder& folder);

// Makes HTML safe to show: anchors open in a new window; with images blocked
// nothing that would load from anywhere survives (image, frame and script
// sources, source sets, background and poster pictures, object data, style
// sheet links, CSS url() and @import), except a source or background that
// names a part of the message itself ("cid:"); with scripts blocked every
// script element goes. Inline images are resolved afterwards.
std::string SanitiseHtml(std::string_view html, bool blockImages, bool blockScripts);

}  // namespace brimwell
