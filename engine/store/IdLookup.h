#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace brimwell {

// Positions of index entries by message id: an open-addressing table of
// (hash, position) pairs, so adding an entry allocates nothing most of the
// time and a lookup costs the same for 10 entries or 200,000. The table
// stores no ids: callers confirm each candidate against the entry itself.
class IdLookup {
public:
    void clear();
    void reserve(std::size_t entries);
    void add(std::string_view id, std::size_t position);

    // Replaces the table with positions 0 to hashes.size()-1, each under
    // its id's hash(). For a whole index at once: each slot is fetched into
    // the cache a few entries before it is written, since with many entries
    // nearly every write would otherwise wait for memory.
    void Rebuild(const std::vector<std::uint64_t>& hashes);

    // Calls visit(position) for every position added under an id with the
    // same hash (in no particular order), until visit returns false.
    template <typename Visit>
    void candidates(std::string_view id, Visit visit) const
    {
        if (slots_.empty())
            return;
        const std::uint64_t h = hash(id);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.position == kEmpty)
                return;
            if (s.tag == tag(h) && !visit(static_cast<std::size_t>(s.position)))
                return;
        }
    }

    static std::uint64_t hash(std::string_view id);

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    static constexpr std::size_t kAhead = 16;
    // The hash's low half: its low bits pick the slot (also again when the
    // table grows), and the rest tell most candidates apart without
    // touching their entries.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t position = kEmpty;
    };
    static std::uint32_t tag(std::uint64_t h) { return static_cast<std::uint32_t>(h); }
    void grow(std::size_t capacity);
    void place(std::uint64_t h, std::size_t position);

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

}  // namespace brimwell
