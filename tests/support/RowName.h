#pragma once

#include <cctype>
#include <string>

namespace brimwell::test {

// A table row's description as a test name: letters and digits kept, every
// other character "_".
inline std::string RowName(const char* description)
{
    std::string name;
    for (const char* c = description; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// For INSTANTIATE_TEST_SUITE_P over rows with a `name`.
struct NameOfRow {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return RowName(info.param.name);
    }
};

}  // namespace brimwell::test
