#pragma once

namespace brimwell {

// The version this program was built as, for the update check.
inline constexpr const char* kProgramVersionNumber = "2.21";
inline constexpr const char* kProgramVersionDate = "2007-11-03 20:05:26";

}  // namespace brimwell
