#pragma once

#include "common/Text.h"

#include <string>
#include <string_view>

namespace brimwell::cli {

// A stored text as a column of a fixed width: cut with "~" when too long,
// padded with blanks when short.
inline std::string Cell(std::string_view text, std::size_t width)
{
    std::string shown = DisplayText(text);
    if (shown.size() > width)
        shown = shown.substr(0, width - 1) + "~";
    return shown + std::string(width - std::min(width, shown.size()), ' ');
}

}  // namespace brimwell::cli
