#include "store/IdLookup.h"

#include <cstring>
#include <stdexcept>

namespace brimwell {

std::uint32_t IdLookup::hash(std::string_view id)
{
    // Eight bytes a step, each step mixed by a multiply, and a final mix so
    // that the low bits, which pick the slot, depend on every byte. Ids are
    // short; this is several times cheaper than a byte-at-a-time hash.
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ id.size();
    const char* p = id.data();
    std::size_t n = id.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < n; ++i)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    h = (h ^ last) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

void IdLookup::clear()
{
    slots_.clear();
    mask_ = 0;
    used_ = 0;
}

void IdLookup::checkPosition(std::size_t position)
{
    if (position >= kEmpty)
        throw std::length_error("too many index entries");
}

std::size_t IdLookup::capacityFor(std::size_t entries)
{
    checkPosition(entries);
    std::size_t capacity = 16;
    while (capacity < entries * 2)
        capacity *= 2;
    return capacity;
}

}  // namespace brimwell
