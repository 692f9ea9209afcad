/*
 * Checks LiteralSet, which counts many plain words in one pass over a text, against Pattern::Count
 * run once per word. The words are the built-in junk and spam words that IsLiteral accepts. Texts
 * range from small tricky strings to real spam when the corpus is present. It also checks that
 * each built-in pattern's equivalent words add up to the pattern's count.
 */
#include "common/FileIo.h"
#include "junk/Classifier.h"
#include "junk/LiteralSet.h"
#include "junk/Pattern.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brimwell {
namespace {

// The one-pass word counter must count exactly what the pattern search counts.
void expectSameCounts(const std::vector<std::string>& words, const std::string& text)
{
    // The count vector follows the order of the words the set was built from.
    const LiteralSet set(words);
    const std::vector<int> counts = set.Count(text);
    for (std::size_t i = 0; i < words.size(); ++i)
        ASSERT_EQ(counts[i], Pattern::Count(words[i], text)) << "'" << words[i] << "' in " << text.substr(0, 60);
}

std::vector<std::string> literalWords()
{
    std::vector<std::string> words;
    // Entries from both built-in lists, each kept once and only if IsLiteral accepts it.
    for (const auto* list : {&JunkWords(), &SpamWords()})
        for (const auto& w : *list)
            if (LiteralSet::IsLiteral(w) && std::find(words.begin(), words.end(), w) == words.end())
                words.push_back(w);
    return words;
}

TEST(LiteralSet, CountsLikeThePatternSearch)
{
    const auto words = literalWords();
    EXPECT_GT(words.size(), 150u);
    // Texts with repeated, overlapping and differently cased words, doubled spaces, bytes above
    // 0x7f, and an empty text.
    for (const std::string text : {"lowerlower LOWER Lower", "drugstore drug store", "sexsexual Essex",
                                   "aaa 100%% 24/7 800800 8888", "per per  pe r", "\xe9LOW\xc9low",
                                   "homeowner home owner HOME OWNER", ""})
        expectSameCounts(words, text);
    // Words that overlap each other in a run of one letter must each count as their own pattern
    // does.
    expectSameCounts({"aa", "aaa", "a"}, "aaaaaaa");
}

TEST(LiteralSet, CountsLikeThePatternSearchOnRealMail)
{
    const std::filesystem::path corpus = std::filesystem::path(BRIMWELL_CORPUS_DIR) / "csdmc" / "spam";
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus";
    const auto words = literalWords();
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(corpus)) {
        expectSameCounts(words, ReadFileBytes(e.path()));
        // At most 200 files are read.
        if (++files == 200)
            break;
    }
}

// The patterns counted as plain words count exactly as the patterns do.
void expectEquivalents(const std::string& text)
{
    // Each pattern stands for a list of plain words whose counts, summed, must equal the pattern's
    // own count on the same text.
    for (const auto& [pattern, words] : BuiltinWordEquivalents()) {
        const LiteralSet set(words);
        int sum = 0;
        for (int n : set.Count(text))
            sum += n;
        EXPECT_EQ(sum, Pattern::Count(pattern, text)) << pattern << " in " << text.substr(0, 60);
    }
}

TEST(LiteralSet, EquivalentPatterns)
{
    for (const std::string text : {"news newsnews NEWS costly costlycost mba phd MBAphd hi! hello! hhi!",
                                   "disease desease drugstore drug store drug  store generic generik Generics",
                                   "xanax xana docmaildirect DocMailDirect $ $$", ""})
        expectEquivalents(text);
    const std::filesystem::path corpus = std::filesystem::path(BRIMWELL_CORPUS_DIR) / "csdmc" / "spam";
    // This corpus check returns instead of skipping, so the fixed texts above still count as a
    // passed run.
    if (!std::filesystem::is_directory(corpus))
        return;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(corpus)) {
        expectEquivalents(ReadFileBytes(e.path()));
        if (++files == 200)
            break;
    }
}

TEST(LiteralSet, WhatIsLiteral)
{
    // Spaces and % count as literal, while $, optional classes and the empty string do not.
    EXPECT_TRUE(LiteralSet::IsLiteral("home owner"));
    EXPECT_TRUE(LiteralSet::IsLiteral("100%"));
    EXPECT_FALSE(LiteralSet::IsLiteral("$"));
    EXPECT_FALSE(LiteralSet::IsLiteral("new[s]?"));
    EXPECT_FALSE(LiteralSet::IsLiteral(""));
}

}  // namespace
}  // namespace brimwell
