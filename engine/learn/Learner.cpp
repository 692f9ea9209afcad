/*
 * Turns a message into the key it is learnt under and its token hashes, and gives the learning
 * stage's junk probability. A key hashes a kind tag with either the trimmed Message-ID or the text
 * without its trailing blank lines. Probability looks up each token's counts through a store
 * reader, turns them into token probabilities and combines those with Fisher's method.
 * JunkProbability gives nothing while learning from corrections is off or either class has too few
 * messages.
 */
#include "learn/Learner.h"

#include "common/Text.h"
#include "learn/Tokenizer.h"
#include "mail/MailMessage.h"

#include <openssl/evp.h>

namespace brimwell {
namespace {

// 16 bytes of SHA-256: enough to tell apart every message a person keeps.
std::string messageKey(std::string_view kind, std::string_view text)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The chain stops at the first failing call, and the context is freed on every path.
    const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1
                    && EVP_DigestUpdate(ctx, kind.data(), kind.size()) == 1
                    && EVP_DigestUpdate(ctx, text.data(), text.size()) == 1
                    && EVP_DigestFinal_ex(ctx, digest, &size) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw LearnError("SHA-256 is not available");
    // Keeps the first 16 of the 32 digest bytes as raw binary, not hex.
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

}  // namespace

TrainingMessage PrepareForTraining(const TclMailMessage& message, const Lines& lines)
{
    TrainingMessage t;
    const std::string id = Trim(message.MessageID);
    if (!id.empty()) {
        // The view lengths 3 and 5 take in the terminating zero byte of "id" and "text", so the
        // tag is set apart from the hashed text that follows it.
        t.key = messageKey(std::string_view("id", 3), id);
    } else {
        // The same message read from a file and from the archive may differ
        // in blank lines at its end; they do not make it another message.
        std::size_t n = lines.size();
        while (n > 0 && lines[n - 1].empty())
            --n;
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text.append(lines[i]).append("\n");
        t.key = messageKey(std::string_view("text", 5), text);
    }
    // Tokens come from the parsed message, so trimming blank lines for the key does not change
    // them.
    t.tokens = TokenHashes(message, ContentText(message));
    return t;
}

TrainingMessage PrepareForTraining(const Lines& lines)
{
    TclMailMessage message;
    message.SetMessageSource(lines);
    return PrepareForTraining(message, lines);
}

Learner::Learner(std::unique_ptr<TokenStore> store, LearnSettings settings, CombineParams params)
    : store_(std::move(store)), settings_(settings), params_(params)
{
}

std::unique_ptr<Learner> Learner::Open(const std::filesystem::path& dataDir, std::string& notice)
{
    LearnSettings settings = ReadLearnSettings(dataDir);
    return std::make_unique<Learner>(TokenStore::Open(dataDir, notice), settings);
}

double Learner::Probability(const std::vector<std::uint64_t>& tokens, const TokenStore::Reader& reader) const
{
    const LearnTotals totals = reader.Totals();
    // `counts_` and `probabilities_` are mutable members reused across calls, so calls on one
    // Learner must not overlap.
    reader.Lookup(tokens, counts_);
    probabilities_.clear();
    for (const TokenCounts& c : counts_)
        probabilities_.push_back(TokenProbability(c, totals.clean, totals.junk, params_));
    return CombineProbabilities(probabilities_, params_);
}

std::optional<double> Learner::JunkProbability(const TclMailMessage& message, std::string_view contentText) const
{
    if (!settings_.LearnFromCorrections)
        return std::nullopt;
    // One reader serves both the totals check and the lookup in Probability.
    const TokenStore::Reader reader(*store_);
    const LearnTotals totals = reader.Totals();
    // For example, 25 clean and 19 junk messages learnt gives no opinion, because junk is below
    // 20.
    if (totals.clean < kMinimumLearnt || totals.junk < kMinimumLearnt)
        return std::nullopt;
    return Probability(TokenHashes(message, contentText), reader);
}

}  // namespace brimwell
