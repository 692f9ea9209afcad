#include "junk/LiteralSet.h"

#include <deque>

namespace brimwell {
namespace {

unsigned char fold(unsigned char c)
{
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
    Node root;
    root.next.fill(-1);
    nodes_.push_back(root);
    // A repeated word would share one end node: such a set is not built.
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::int32_t node = 0;
        for (char ch : words[w]) {
            const unsigned char c = fold(static_cast<unsigned char>(ch));
            if (nodes_[node].next[c] < 0) {
                Node fresh;
                fresh.next.fill(-1);
                nodes_.push_back(fresh);
                nodes_[node].next[c] = static_cast<std::int32_t>(nodes_.size() - 1);
            }
            node = nodes_[node].next[c];
        }
        nodes_[node].output = static_cast<std::int32_t>(w);
        lengths_.push_back(words[w].size());
    }
    // Breadth-first: fail links, then complete the transitions so the scan
    // follows one edge per byte.
    std::deque<std::int32_t> queue;
    for (int c = 0; c < 256; ++c) {
        std::int32_t& child = nodes_[0].next[c];
        if (child < 0) {
            child = 0;
        } else {
            nodes_[child].fail = 0;
            queue.push_back(child);
        }
    }
    while (!queue.empty()) {
        const std::int32_t node = queue.front();
        queue.pop_front();
        const std::int32_t fail = nodes_[node].fail;
        nodes_[node].outputLink = nodes_[fail].output >= 0 ? fail : nodes_[fail].outputLink;
        for (int c = 0; c < 256; ++c) {
            const std::int32_t child = nodes_[node].next[c];
            if (child < 0) {
                nodes_[node].next[c] = nodes_[fail].next[c];
            } else {
                nodes_[child].fail = nodes_[fail].next[c];
                queue.push_back(child);
            }
        }
    }
}

std::vector<int> LiteralSet::Count(std::string_view text) const
{
    std::vector<int> counts(lengths_.size(), 0);
    std::vector<std::size_t> nextFree(lengths_.size(), 0);  // where each word may match next
    std::int32_t node = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        node = nodes_[node].next[fold(static_cast<unsigned char>(text[i]))];
        for (std::int32_t n = nodes_[node].output >= 0 ? node : nodes_[node].outputLink; n >= 0;
             n = nodes_[n].outputLink) {
            const auto w = static_cast<std::size_t>(nodes_[n].output);
            const std::size_t start = i + 1 - lengths_[w];
            if (start >= nextFree[w]) {
                ++counts[w];
                nextFree[w] = i + 1;
            }
        }
    }
    return counts;
}

}  // namespace brimwell
