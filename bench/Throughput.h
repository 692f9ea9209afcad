/*
 * Times a piece of work over several rounds and reports the fastest round as MB/s; if rounds is
 * zero or less, best stays 1e30 and the result is nearly zero.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>

namespace brimwell::bench {

// Best of several rounds, in MB/s.
inline double throughput(std::size_t bytes, const std::function<void()>& work, int rounds = 5)
{
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // For example, 2,000,000 bytes with a best round of 0.5 s gives 4 MB/s.
    return bytes / best / 1e6;
}

}  // namespace brimwell::bench
