#pragma once

#include <filesystem>

namespace brimwell {

// The engine's own settings file in the data folder, beside brimwell.dat
// (whose format is fixed and has no room for them): "Name=value" lines.
inline constexpr const char* kEngineSettingsFileName = "engine.conf";

struct LearnSettings {
    bool LearnFromCorrections = true;  // "Learn from my corrections"
    // The learning stage says junk at or above JunkAbove, clean at or below
    // CleanBelow, and leaves anything between to the heuristics. Fisher's
    // combining puts most mail near 0 or 1; a message near 0.5 gave it
    // little to go on.
    double JunkAbove = 0.99;
    double CleanBelow = 0.4;
    // Between those, a heuristic's junk verdict stands only from this
    // probability on (bench_learn --band measured the choice on real mail).
    double HeuristicsFrom = 0.6;
    // The desktop program offered, at its first start, to learn from the
    // mail the user's mail programs hold; it does not ask again by itself.
    bool SortedMailOffered = false;
};

// The settings; defaults when the file does not exist. Throws
// std::runtime_error naming the file and line for a line it cannot read or
// thresholds that make no sense (outside 0 to 1, out of order).
LearnSettings ReadLearnSettings(const std::filesystem::path& dataDir);

// Writes the file atomically. Throws std::runtime_error naming the file.
void WriteLearnSettings(const std::filesystem::path& dataDir, const LearnSettings& settings);

}  // namespace brimwell
