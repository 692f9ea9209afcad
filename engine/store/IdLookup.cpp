#include "store/IdLookup.h"

#include <stdexcept>

namespace brimwell {

std::uint64_t IdLookup::hash(std::string_view id)
{
    // FNV-1a, then a final mix so that the low bits, which pick the slot,
    // depend on every byte.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : id) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

void IdLookup::clear()
{
    slots_.clear();
    mask_ = 0;
    used_ = 0;
}

void IdLookup::grow(std::size_t capacity)
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const Slot& s : old) {
        if (s.position == kEmpty)
            continue;
        std::size_t i = s.hash & mask_;
        while (slots_[i].position != kEmpty)
            i = (i + 1) & mask_;
        slots_[i] = s;
    }
}

void IdLookup::reserve(std::size_t entries)
{
    std::size_t capacity = 16;
    while (capacity < entries * 2)
        capacity *= 2;
    if (capacity > slots_.size())
        grow(capacity);
}

void IdLookup::add(std::string_view id, std::size_t position)
{
    if (position >= kEmpty)
        throw std::length_error("too many index entries");
    if ((used_ + 1) * 2 > slots_.size())
        grow(slots_.empty() ? 16 : slots_.size() * 2);
    const std::uint64_t h = hash(id);
    std::size_t i = h & mask_;
    while (slots_[i].position != kEmpty)
        i = (i + 1) & mask_;
    slots_[i] = Slot{h, static_cast<std::uint32_t>(position)};
    ++used_;
}

}  // namespace brimwell
