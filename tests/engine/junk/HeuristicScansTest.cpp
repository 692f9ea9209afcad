/*
 * Checks that the hand-written scans in HeuristicScans give exactly the counts and stripped texts
 * of the regular expressions they replace, with Pattern as the reference. One helper compares all
 * eight scans on a text. The tests feed it edge-case strings, pieces placed at chosen offsets in
 * longer text, thousands of random texts and, when present, real spam.
 */
#include "common/FileIo.h"
#include "junk/HeuristicScans.h"
#include "junk/Pattern.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace brimwell {
namespace {

// Each scan against the pattern it stands for, run through Pattern.
void expectSameAsPatterns(const std::string& text)
{
    // Only the first 80 characters are printed with a failure.
    const std::string shown = text.substr(0, 80);
    ASSERT_EQ(HeuristicScans::Links(text), Pattern::Count("(<a|http|www)", text)) << shown;
    ASSERT_EQ(HeuristicScans::Images(text), Pattern::Count("(<img|<map)", text)) << shown;
    ASSERT_EQ(HeuristicScans::WithoutPlainColours(text), Pattern::Remove("(000000|ffffff)", text)) << shown;
    ASSERT_EQ(HeuristicScans::ColourCodes(text), Pattern::Count("#?[0-9a-f]{6}", text)) << shown;
    ASSERT_EQ(HeuristicScans::WithoutPostCodes(text), Pattern::Remove("[a-z][0-9][a-z][ ]?[0-9][a-z][0-9]", text))
        << shown;
    ASSERT_EQ(HeuristicScans::LetterDigitPairs(text), Pattern::Count("([0-9][a-z]|[a-z][0-9])", text)) << shown;
    ASSERT_EQ(HeuristicScans::LineBreakRuns(text), Pattern::Count("(\r\n|\n){3}", text)) << shown;
    // The pattern count is converted to std::size_t to compare with WesternSpecials' result.
    ASSERT_EQ(HeuristicScans::WesternSpecials(text), static_cast<std::size_t>(Pattern::Count("[\\^|~\xb5\xbf\xc0-\xff]", text)))
        << shown;
}

TEST(HeuristicScans, MatchThePatternsAtTheEdges)
{
    // Strings that stress case folding, overlapping and adjacent matches, mixed line endings,
    // bytes above 0x7f and an embedded NUL, which the explicit length keeps in the string.
    for (const std::string& text : std::vector<std::string>
         {"", "h", "<", "<A HREF=x>", "HtTp://wWw.example", "wwww wwwwww httphttp <a<a<<a", "<IMG<img<MaP<ma <im",
          "0000000 ffffff FfFfFf 000000000000 00000f", "#abcdef #ABCDEF0 ab#cdef01 123456789012 #12345 fedcba9",
          "k1a 2b3 K1A2B3 k1a  2b3 a1b 2c h2h 2h2h2",
          "\n\n\n\n\r\n\r\n\r\r\n\n\n\r\n\n\r\n\r\n\r\n\r\n\r", "a1 1a a11a 1aa1 Z9 9Z", "^|~\xb5\xbf\xc0\xff\x7f\xb4",
          std::string("a\0001\0b2", 7)})
        expectSameAsPatterns(text);
    // Prose the scans pass over block by block, with a pair or a post code
    // across a block's edge.
    for (std::size_t at : {0u, 58u, 62u, 63u, 64u, 65u, 127u, 128u, 190u}) {
        // Offsets near 64 and 128 put each piece across those positions, as well as at the start
        // and near the end of the 200-byte text.
        for (const std::string piece : {"k1a 2b3", "a1", "1a", "k1a2b3", "\r\n\r\n\r\n", "\n\n\n\n"}) {
            std::string text(200, 'x');
            // A blank every fifth byte gives word-like runs; each piece then overwrites bytes in
            // place, so the length stays 200.
            for (std::size_t i = 0; i < text.size(); i += 5)
                text[i] = ' ';
            text.replace(at, piece.size(), piece);
            expectSameAsPatterns(text);
        }
    }
}

// Random texts over the bytes the patterns look at, with a few others.
TEST(HeuristicScans, MatchThePatternsOnRandomText)
{
    // \r\n appears twice so that runs of line breaks come up often enough to be exercised.
    const std::string alphabet = "0123456789abcdefABCDEFhtpHTPwWgimMaAkKzZ<># \r\n\r\n\n^|~\xb5\xbf\xc0\xed\xff.";
    // A fixed seed makes every run see the same texts.
    std::mt19937 random(13);
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 299.
        std::string text(random() % 300, ' ');  // several of the scans' blocks
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        expectSameAsPatterns(text);
    }
}

TEST(HeuristicScans, MatchThePatternsOnRealMail)
{
    const std::filesystem::path corpus = std::filesystem::path(BRIMWELL_CORPUS_DIR) / "csdmc" / "spam";
    // The corpus is optional, so without it the test is skipped rather than failed.
    if (!std::filesystem::is_directory(corpus))
        GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(corpus)) {
        expectSameAsPatterns(ReadFileBytes(e.path()));
        // At most 300 files are read.
        if (++files == 300)
            break;
    }
}

}  // namespace
}  // namespace brimwell
