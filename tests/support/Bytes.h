#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brimwell::test {

// Builds binary fixtures byte by byte, independently of the engine's writers:
// little-endian integers, and strings as length, text and a 0 byte.
class Bytes {
public:
    Bytes& u8(std::uint8_t v)
    {
        data_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& i32(std::int32_t v)
    {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            u8(static_cast<std::uint8_t>(u >> (8 * i)));
        return *this;
    }
    Bytes& f64(double v)
    {
        std::uint64_t u;
        static_assert(sizeof u == sizeof v);
        __builtin_memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i)
            u8(static_cast<std::uint8_t>(u >> (8 * i)));
        return *this;
    }
    Bytes& str(std::string_view s)
    {
        i32(static_cast<std::int32_t>(s.size()));
        data_.append(s);
        return u8(0);
    }
    Bytes& raw(std::string_view s)
    {
        data_.append(s);
        return *this;
    }

    const std::string& data() const { return data_; }
    std::size_t size() const { return data_.size(); }

private:
    std::string data_;
};

}  // namespace brimwell::test
