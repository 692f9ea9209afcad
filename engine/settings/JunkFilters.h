#pragma once

#include <string>
#include <vector>

namespace brimwell {

// The three results a filter may have; any other text has no effect.
inline constexpr const char* kFilterNotJunk = "Not Junk";
inline constexpr const char* kFilterIsJunk = "Is Junk";
inline constexpr const char* kFilterProbablyJunk = "Probably Junk";

// A user's own rule: a PCRE pattern searched in the message's content, with
// the verdict it gives. Neither pattern nor result is checked when stored.
struct TvxJunkFilter {
    std::string Description;
    std::string Filter;
    std::string Result;

    bool operator==(const TvxJunkFilter&) const = default;
};

// The filters in evaluation order.
class TvxJunkFilters {
public:
    void Add(TvxJunkFilter filter) { items_.push_back(std::move(filter)); }
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    const TvxJunkFilter& At(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const std::vector<TvxJunkFilter>& Items() const { return items_; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    bool operator==(const TvxJunkFilters&) const = default;

private:
    std::vector<TvxJunkFilter> items_;
};

}  // namespace brimwell
