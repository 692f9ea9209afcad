#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace brimwell {

// Positions of index entries by message id: an open-addressing table of
// positions, so adding an entry allocates nothing most of the time and a
// lookup costs the same for 10 entries or a million. The table stores
// neither ids nor their hashes, only positions, half of its slots empty:
// 8 bytes an entry. The caller knows each position's hash (hashOf) and
// confirms each candidate against the entry itself.
class IdLookup {
public:
    // The hash of an id, as the table uses it.
    static std::uint32_t hash(std::string_view id);

    void clear();

    // Replaces the table with positions 0 to count-1, each under
    // hashOf(position). For a whole index at once: each slot is fetched into
    // the cache a few entries before it is written, since with many entries
    // nearly every write would otherwise wait for memory.
    template <typename HashOf>
    void Rebuild(std::size_t count, HashOf hashOf)
    {
        clear();
        reserve(count, hashOf);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kAhead < count)
                __builtin_prefetch(&slots_[hashOf(i + kAhead) & mask_], 1);
            place(hashOf(i), i);
        }
    }

    // Adds a position under its hash; hashOf gives those of the positions
    // added before (the table moves them when it grows).
    template <typename HashOf>
    void add(std::uint32_t h, std::size_t position, HashOf hashOf)
    {
        checkPosition(position);
        if ((used_ + 1) * 2 > slots_.size())
            grow(slots_.empty() ? 16 : slots_.size() * 2, hashOf);
        place(h, position);
    }

    // Calls visit(position) for every position whose hash equals the id's
    // (in no particular order), until visit returns false.
    template <typename HashOf, typename Visit>
    void candidates(std::string_view id, HashOf hashOf, Visit visit) const
    {
        if (slots_.empty())
            return;
        const std::uint32_t h = hash(id);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const std::uint32_t position = slots_[i];
            if (position == kEmpty)
                return;
            if (hashOf(position) == h && !visit(static_cast<std::size_t>(position)))
                return;
        }
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    static constexpr std::size_t kAhead = 16;

    static void checkPosition(std::size_t position);
    static std::size_t capacityFor(std::size_t entries);

    template <typename HashOf>
    void reserve(std::size_t entries, HashOf hashOf)
    {
        const std::size_t capacity = capacityFor(entries);
        if (capacity > slots_.size())
            grow(capacity, hashOf);
    }

    template <typename HashOf>
    void grow(std::size_t capacity, HashOf hashOf)
    {
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(capacity, kEmpty);
        mask_ = capacity - 1;
        used_ = 0;
        for (std::uint32_t position : old)
            if (position != kEmpty)
                place(hashOf(position), position);
    }

    void place(std::uint32_t h, std::size_t position)
    {
        std::size_t i = h & mask_;
        while (slots_[i] != kEmpty)
            i = (i + 1) & mask_;
        slots_[i] = static_cast<std::uint32_t>(position);
        ++used_;
    }

    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

}  // namespace brimwell
