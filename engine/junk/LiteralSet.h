#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimwell {

// Many plain words searched in one pass over a text (an Aho-Corasick
// automaton), with the classifier's matching rules: ASCII letters match
// either case, and each word's matches are counted without overlap, each
// next match starting where the previous one ended, as a pattern search
// scanning from the start would count them.
class LiteralSet {
public:
    explicit LiteralSet(const std::vector<std::string>& words);

    // The number of non-overlapping matches of each word, in word order.
    std::vector<int> Count(std::string_view text) const;

    // True when the word can be searched as plain text here: it holds no
    // pattern syntax.
    static bool IsLiteral(std::string_view pattern);

private:
    struct Node {
        std::int32_t fail = 0;
        std::int32_t output = -1;      // a word ending here, or -1
        std::int32_t outputLink = -1;  // the next node on the fail chain that ends a word
    };
    std::int32_t& next(std::int32_t node, int cls) { return next_[static_cast<std::size_t>(node) * classes_ + cls]; }
    std::int32_t next(std::int32_t node, int cls) const
    {
        return next_[static_cast<std::size_t>(node) * classes_ + cls];
    }

    // Bytes that occur in no word share class 0, so the transition table has
    // a column per distinct character of the words, not 256, and stays small
    // enough for the cache.
    std::array<std::uint8_t, 256> class_{};
    std::size_t classes_ = 1;
    std::vector<std::int32_t> next_;  // node x class
    // The scan's table: for node x class, the next node's row in this table
    // (its node number times the class count), shifted left by one, with the
    // low bit set when a word ends at the next node or on its fail chain.
    // A byte costs one lookup that needs no multiplication, which keeps the
    // chain of lookups from byte to byte short.
    std::vector<std::uint32_t> steps_;
    std::vector<Node> nodes_;
    std::vector<std::size_t> lengths_;
};

}  // namespace brimwell
