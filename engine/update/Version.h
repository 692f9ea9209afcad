#pragma once

#include <string_view>

namespace brimwell {

// Compares an offered version with the installed one, "." separated in up to
// four parts (missing parts are "0", parts after the fourth are ignored):
// numbers by value, anything else as lower-case text. 1 when the offered one
// is newer, 0 when equal, -1 when older. Dates "yyyy-mm-dd hh:nn:ss" compare
// correctly as text.
int VersionCheck(std::string_view offered, std::string_view installed);

}  // namespace brimwell
