#include "update/Version.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(VersionCheck, ComparesPartByPart)
{
    const struct {
        const char* offered;
        const char* installed;
        int expected;
    } cases[] = {
        {"2.21", "2.21", 0},
        {"2.3", "2.21", -1},  // 3 is smaller than 21
        {"2.21.1", "2.21", 1},
        {"2.21", "2.21.0.0", 0},      // missing parts are 0
        {"1.2.3.4.9", "1.2.3.4", 0},  // a fifth part is ignored
        {"2.10", "2.9", 1},
        {"2.010", "2.10", 0},
        {"2.21b", "2.21a", 1},  // not numbers: compared as text
        {"2.B", "2.a", 1},      // without regard to case
        {"2.a", "2.A", 0},
        {"2.21a", "2.3", -1},  // "21a" sorts before "3"
        {"", "1", -1},
        {"99999999999999999999", "1", 1},  // beyond 64 bits, still by value
        {"1", "99999999999999999999", -1},
        {"-1", "0", -1},
        {"2008-01-02 03:04:05", "2007-11-03 20:05:26", 1},
        {"2007-11-03 20:05:26", "2007-11-03 20:05:26", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionCheck(c.offered, c.installed), c.expected) << c.offered << " against " << c.installed;
}

}  // namespace
}  // namespace brimwell
