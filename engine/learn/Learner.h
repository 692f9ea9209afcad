#pragma once

#include "junk/Classifier.h"
#include "learn/Combining.h"
#include "learn/LearnSettings.h"
#include "learn/TokenStore.h"
#include "mail/HeaderLines.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brimwell {

// A message made ready for training: the key it is learnt under (from its
// Message-ID, else from its text) and its tokens.
struct TrainingMessage {
    std::string key;
    std::vector<std::uint64_t> tokens;
};

TrainingMessage PrepareForTraining(const TclMailMessage& message, const Lines& lines);
// Parses the lines first.
TrainingMessage PrepareForTraining(const Lines& lines);

// The learning stage and its training over one token store: the classifier's
// learnt opinion once at least kMinimumLearnt clean and kMinimumLearnt junk
// messages were learnt and "Learn from my corrections" is on.
class Learner : public LearnedOpinion {
public:
    // Fewer than this of either class says more about chance than about mail.
    static constexpr std::uint32_t kMinimumLearnt = 20;

    Learner(std::unique_ptr<TokenStore> store, LearnSettings settings, CombineParams params = {});

    // The store and the settings of a data folder; `notice` as
    // TokenStore::Open. Throws LearnError, or std::runtime_error for an
    // unreadable settings file.
    static std::unique_ptr<Learner> Open(const std::filesystem::path& dataDir, std::string& notice);

    std::optional<double> JunkProbability(const TclMailMessage& message, std::string_view contentText) const override;
    double JunkAbove() const override { return settings_.JunkAbove; }
    double CleanBelow() const override { return settings_.CleanBelow; }
    double HeuristicsFrom() const override { return settings_.HeuristicsFrom; }

    // The probability from tokens alone, whether or not the stage is active.
    double Probability(const std::vector<std::uint64_t>& tokens, const TokenStore::Reader& reader) const;

    LearnSettings& Settings() { return settings_; }
    TokenStore& Store() { return *store_; }
    const CombineParams& Params() const { return params_; }

private:
    std::unique_ptr<TokenStore> store_;
    LearnSettings settings_;
    CombineParams params_;
    mutable std::vector<TokenCounts> counts_;  // reused between messages
    mutable std::vector<double> probabilities_;
};

}  // namespace brimwell
