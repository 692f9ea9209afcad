/*
 * Builds, from a word list, an automaton that finds every word in one pass, then counts each
 * word's matches. The constructor gives a class to each distinct folded byte, builds a trie, adds
 * fail and output links breadth-first, completes every transition and packs them into steps_.
 * Count then walks steps_ byte by byte and follows the output chain only where the low bit says a
 * word ends. Nothing changes after construction, so Count keeps no state between calls.
 */
#include "junk/LiteralSet.h"

#include <deque>

namespace brimwell {
namespace {

unsigned char fold(unsigned char c)
{
    // Only ASCII capitals fold; other bytes, including those above 0x7F, match only themselves.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace

bool LiteralSet::IsLiteral(std::string_view pattern)
{
    if (pattern.empty())
        return false;
    for (char c : pattern)
        if (std::string_view(".^$*+?()[]{}|\\").find(c) != std::string_view::npos)
            return false;
    return true;
}

LiteralSet::LiteralSet(const std::vector<std::string>& words)
{
    for (const auto& w : words)
        for (char ch : w) {
            const unsigned char c = fold(static_cast<unsigned char>(ch));
            // Class 0 stays free for bytes in no word, which is why classes_ starts at 1.
            if (class_[c] == 0)
                class_[c] = static_cast<std::uint8_t>(classes_++);
        }
    // Every capital was folded above, so its own slot is still 0 and takes the lower-case class
    // here.
    for (int c = 'A'; c <= 'Z'; ++c)
        class_[c] = class_[c + 32];  // either case of a letter is the same character
    nodes_.emplace_back();
    next_.assign(classes_, -1);
    // A repeated word would share one end node: such a set is not built.
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::int32_t node = 0;
        for (char ch : words[w]) {
            const int c = class_[static_cast<unsigned char>(ch)];
            if (next(node, c) < 0) {
                nodes_.emplace_back();
                next_.resize(next_.size() + classes_, -1);
                next(node, c) = static_cast<std::int32_t>(nodes_.size() - 1);
            }
            node = next(node, c);
        }
        nodes_[static_cast<std::size_t>(node)].output = static_cast<std::int32_t>(w);
        lengths_.push_back(words[w].size());
    }
    // Breadth-first: fail links, then complete the transitions so the scan
    // follows one edge per byte.
    std::deque<std::int32_t> queue;
    // Missing root edges loop back to the root, and each first-level node fails to the root.
    for (std::size_t c = 0; c < classes_; ++c) {
        std::int32_t& child = next(0, static_cast<int>(c));
        if (child < 0) {
            child = 0;
        } else {
            nodes_[static_cast<std::size_t>(child)].fail = 0;
            queue.push_back(child);
        }
    }
    while (!queue.empty()) {
        const std::int32_t node = queue.front();
        queue.pop_front();
        const std::int32_t fail = nodes_[static_cast<std::size_t>(node)].fail;
        const Node& f = nodes_[static_cast<std::size_t>(fail)];
        // Fail nodes are shallower and so already handled, which means their outputLink is final
        // when read here.
        nodes_[static_cast<std::size_t>(node)].outputLink = f.output >= 0 ? fail : f.outputLink;
        for (std::size_t c = 0; c < classes_; ++c) {
            const std::int32_t child = next(node, static_cast<int>(c));
            if (child < 0) {
                // The fail node's row is already complete, so the missing edge copies its target.
                next(node, static_cast<int>(c)) = next(fail, static_cast<int>(c));
            } else {
                nodes_[static_cast<std::size_t>(child)].fail = next(fail, static_cast<int>(c));
                queue.push_back(child);
            }
        }
    }
    steps_.resize(next_.size());
    for (std::size_t i = 0; i < next_.size(); ++i) {
        const auto target = static_cast<std::size_t>(next_[i]);
        const Node& t = nodes_[target];
        steps_[i] = static_cast<std::uint32_t>(target * classes_ << 1) | (t.output >= 0 || t.outputLink >= 0 ? 1u : 0u);
    }
}

std::vector<int> LiteralSet::Count(std::string_view text) const
{
    std::vector<int> counts(lengths_.size(), 0);
    std::vector<std::size_t> nextFree(lengths_.size(), 0);  // where each word may match next
    std::uint32_t step = 0;  // the root's row, no word ending
    for (std::size_t i = 0; i < text.size(); ++i) {
        step = steps_[(step >> 1) + class_[static_cast<unsigned char>(text[i])]];
        if (!(step & 1))
            continue;
        // The row number divided by the class count gives the node number back.
        const auto node = static_cast<std::int32_t>((step >> 1) / classes_);
        const Node& here = nodes_[static_cast<std::size_t>(node)];
        for (std::int32_t n = here.output >= 0 ? node : here.outputLink; n >= 0;
             n = nodes_[static_cast<std::size_t>(n)].outputLink) {
            const auto w = static_cast<std::size_t>(nodes_[static_cast<std::size_t>(n)].output);
            const std::size_t start = i + 1 - lengths_[w];
            // A match overlapping the word's last counted one is skipped: "aa" in "aaaa" ends at
            // 1, 2 and 3, but the one ending at 2 starts at 1, before nextFree 2, so the count is
            // 2.
            if (start >= nextFree[w]) {
                ++counts[w];
                nextFree[w] = i + 1;
            }
        }
    }
    return counts;
}

}  // namespace brimwell
