/*
 * Tests how a Hunspell dictionary is chosen from a locale and how SpellChecker uses it.
 * makeDictionary writes a tiny .aff/.dic pair whose SET line decides the byte encoding of its
 * words. SpellChecker takes and returns UTF-8, converting to and from that set. Words added to the
 * personal file are stored at once, but a new checker knows them only after LoadPersonalWords,
 * while ignored words last only as long as the checker.
 */
#include "spell/Dictionary.h"
#include "spell/SpellChecker.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;
using ::testing::Contains;

// A dictionary of a few words written by the test, its words given in the
// bytes of the character set its SET line declares.
DictionaryFiles makeDictionary(const fs::path& dir, const std::string& name, const std::string& set,
                               const std::string& tryChars, const std::vector<std::string>& words)
{
    // DictionaryFiles holds the affix path, the word-list path and the name that ChooseDictionary
    // reports.
    DictionaryFiles d{dir / (name + ".aff"), dir / (name + ".dic"), name};
    WriteFile(d.aff, "SET " + set + "\nTRY " + tryChars + "\n");
    // A .dic file starts with its word count, then lists one word per line.
    std::string dic = std::to_string(words.size()) + "\n";
    for (const std::string& w : words)
        dic += w + "\n";
    WriteFile(d.dic, dic);
    return d;
}

TEST(ChooseDictionary, FollowsTheLocaleThenTheLanguageThenEnglish)
{
    test::TempDir dir;
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr"}) {
        WriteFile(dir.path() / (std::string(name) + ".aff"), "SET UTF-8\n");
        WriteFile(dir.path() / (std::string(name) + ".dic"), "0\n");
    }
    WriteFile(dir.path() / "pt_BR.dic", "0\n");  // no affix file beside it: not a dictionary
    // Example: there is no de_AT dictionary, so de_AT.UTF-8@euro falls to its language de and
    // picks de_DE, and fr_CA picks fr. C, POSIX, an empty locale and unknown languages get en_US.
    // dea_XX shows that a language is matched whole, not by prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de_DE"}, {"de_AT.UTF-8@euro", "de_DE"}, {"de", "de_DE"},      {"en_GB.UTF-8", "en_GB"},
        {"fr_CA.UTF-8", "fr"},    {"C.UTF-8", "en_US"},          {"POSIX", "en_US"},    {"", "en_US"},
        {"pt_BR.UTF-8", "en_US"}, {"nl_NL", "en_US"},            {"dea_XX", "en_US"},
    };
    for (const auto& [locale, expected] : cases) {
        const auto chosen = ChooseDictionary(dir.path(), locale);
        ASSERT_TRUE(chosen) << locale;
        EXPECT_EQ(chosen->name, expected) << locale;
        EXPECT_EQ(chosen->dic, dir.path() / (std::string(expected) + ".dic"));
        EXPECT_EQ(chosen->aff, dir.path() / (std::string(expected) + ".aff"));
    }
}

TEST(ChooseDictionary, NothingWhenNoneFitsAndEnglishIsMissing)
{
    test::TempDir dir;
    WriteFile(dir.path() / "fr.aff", "SET UTF-8\n");
    WriteFile(dir.path() / "fr.dic", "0\n");
    // No fitting dictionary with no en_US to fall back to, or a missing folder, gives an empty
    // result instead of an error.
    EXPECT_FALSE(ChooseDictionary(dir.path(), "de_DE.UTF-8"));
    EXPECT_FALSE(ChooseDictionary(dir.path(), "C"));
    EXPECT_FALSE(ChooseDictionary(dir.path() / "missing", "en_US"));
}

TEST(SpellChecker, ConvertsWordsToAnEightBitDictionarysSet)
{
    test::TempDir dir;
    // ISO8859-1 bytes: caf\xe9, na\xefve.
    const auto d = makeDictionary(dir.path(), "xx_LATIN", "ISO8859-1", "aefhinouvc\xe9\xef",
                                  {"caf\xe9", "na\xefve", "house"});
    SpellChecker speller(d, dir.path() / kPersonalDictionaryFileName);
    EXPECT_EQ(speller.DictionaryEncoding(), "ISO8859-1");
    EXPECT_TRUE(speller.Check("café"));
    EXPECT_TRUE(speller.Check("naïve"));
    EXPECT_TRUE(speller.Check("house"));
    EXPECT_FALSE(speller.Check("hoose"));
    EXPECT_FALSE(speller.Check("Καλημέρα"));  // no place in the set: not in the dictionary
    EXPECT_TRUE(speller.Suggest("Καλημέρα").empty());
    EXPECT_THAT(speller.Suggest("cafe"), Contains("café"));  // back in UTF-8
    EXPECT_THAT(speller.Suggest("naive"), Contains("naïve"));
}

TEST(SpellChecker, UnicodeDictionaryTakesWordsAsTheyAre)
{
    test::TempDir dir;
    const auto d = makeDictionary(dir.path(), "el_TEST", "UTF-8", "αεηικλμορτ", {"καλημέρα", "κόσμε"});
    SpellChecker speller(d, dir.path() / kPersonalDictionaryFileName);
    EXPECT_TRUE(speller.Check("καλημέρα"));
    EXPECT_FALSE(speller.Check("καλημερα"));
    EXPECT_FALSE(speller.Check("привет"));
}

TEST(SpellChecker, RefusesADictionaryInAnUnknownSet)
{
    test::TempDir dir;
    // X-NO-SUCH-SET is a set the checker cannot convert to, so the constructor throws. The message
    // names both the dictionary and the set.
    const auto d = makeDictionary(dir.path(), "xx_ODD", "X-NO-SUCH-SET", "a", {"a"});
    try {
        SpellChecker speller(d, dir.path() / kPersonalDictionaryFileName);
        FAIL() << "an unknown set was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("xx_ODD"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("X-NO-SUCH-SET"));
    }
}

TEST(SpellChecker, IgnoredWordsLastOneRunAddedWordsAreKept)
{
    test::TempDir dir;
    const auto d = makeDictionary(dir.path(), "xx_LATIN", "ISO8859-1", "a", {"house"});
    const fs::path personal = dir.path() / kPersonalDictionaryFileName;
    {
        SpellChecker speller(d, personal);
        // Loading succeeds with no words before any personal file exists.
        speller.LoadPersonalWords();  // none yet
        speller.IgnoreAll("Frobnitz");
        EXPECT_TRUE(speller.Check("Frobnitz"));
        EXPECT_TRUE(speller.AddToPersonal("Zoë"));
        EXPECT_TRUE(speller.AddToPersonal("Brimwell"));
        EXPECT_TRUE(speller.AddToPersonal("Brimwell"));  // once only
        EXPECT_TRUE(speller.AddToPersonal("Привет"));    // the dictionary's set cannot hold it; the file can
        EXPECT_TRUE(speller.Check("Zoë"));
        EXPECT_TRUE(speller.Check("Привет"));
        // Empty words and words with a blank, tab or line break are refused, because the file
        // holds one word per line.
        for (const char* bad : {"", "two words", "tab\there", "line\nbreak"})
            EXPECT_FALSE(speller.AddToPersonal(bad)) << bad;
    }
    EXPECT_EQ(ReadFile(personal), "Brimwell\nZoë\nПривет\n");  // UTF-8, one a line
    struct stat st {};
    ASSERT_EQ(::stat(personal.c_str(), &st), 0);
    // The personal file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SpellChecker next(d, personal);
    EXPECT_FALSE(next.Check("Brimwell"));  // not before the file is read
    next.LoadPersonalWords();
    EXPECT_TRUE(next.Check("Brimwell"));
    EXPECT_TRUE(next.Check("Zoë"));
    EXPECT_TRUE(next.Check("Привет"));
    // Frobnitz was only ignored by the earlier checker, so the new one rejects it.
    EXPECT_FALSE(next.Check("Frobnitz"));
    // Hunspell knows the added word too, so it can suggest it.
    EXPECT_THAT(next.Suggest("Brimwel"), Contains("Brimwell"));
}

TEST(SpellChecker, RemovedWordsAreMisspeltAgainNowAndLater)
{
    test::TempDir dir;
    const auto d = makeDictionary(dir.path(), "xx_LATIN", "ISO8859-1", "a", {"house"});
    const fs::path personal = dir.path() / kPersonalDictionaryFileName;
    {
        SpellChecker speller(d, personal);
        ASSERT_TRUE(speller.AddToPersonal("Zoë"));
        ASSERT_TRUE(speller.AddToPersonal("Brimwell"));
        EXPECT_TRUE(speller.RemoveFromPersonal("Zoë"));
        EXPECT_FALSE(speller.RemoveFromPersonal("Zoë"));    // already gone
        EXPECT_FALSE(speller.RemoveFromPersonal("house"));  // the dictionary's own word stays
        EXPECT_FALSE(speller.Check("Zoë"));
        EXPECT_TRUE(speller.Check("Brimwell"));
        EXPECT_TRUE(speller.Check("house"));
        // PersonalWords lists only the added words, never the dictionary's own.
        EXPECT_EQ(speller.PersonalWords(), std::set<std::string>{"Brimwell"});
    }
    EXPECT_EQ(ReadFile(personal), "Brimwell\n");
    SpellChecker next(d, personal);
    next.LoadPersonalWords();
    EXPECT_FALSE(next.Check("Zoë"));
    EXPECT_TRUE(next.Check("Brimwell"));
}

TEST(SpellChecker, UnwritablePersonalFileIsReported)
{
    test::TempDir dir;
    const auto d = makeDictionary(dir.path(), "xx_LATIN", "ISO8859-1", "a", {"house"});
    // A folder where the file should be: no one can replace it by a file.
    const fs::path personal = dir.path() / kPersonalDictionaryFileName;
    fs::create_directory(personal);
    WriteFile(personal / "x", "x");
    SpellChecker speller(d, personal);
    try {
        speller.AddToPersonal("Frobnitz");
        FAIL() << "the word was said to be stored";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(kPersonalDictionaryFileName));
    }
    // The word still counts as correct for this run even though storing it failed.
    EXPECT_TRUE(speller.Check("Frobnitz"));
    // A folder in place of the file makes loading fail as well.
    EXPECT_THROW(speller.LoadPersonalWords(), std::runtime_error);
    // A removal that cannot be written keeps the word.
    EXPECT_THROW(speller.RemoveFromPersonal("Frobnitz"), std::runtime_error);
    EXPECT_TRUE(speller.Check("Frobnitz"));
    EXPECT_EQ(speller.PersonalWords().count("Frobnitz"), 1u);
}

TEST(SpellChecker, SystemEnglishDictionary)
{
    const auto d = ChooseDictionary(kSystemDictionaryDir, "en_US.UTF-8");
    // Skipped rather than failed when ChooseDictionary finds no dictionary or a different one.
    if (!d || d->name != "en_US")
        GTEST_SKIP() << "hunspell-en-us is not installed";
    test::TempDir dir;
    SpellChecker speller(*d, dir.path() / kPersonalDictionaryFileName);
    EXPECT_TRUE(speller.Check("receive"));
    EXPECT_TRUE(speller.Check("don't"));
    EXPECT_FALSE(speller.Check("recieve"));
    EXPECT_THAT(speller.Suggest("recieve"), Contains("receive"));
}

}  // namespace
}  // namespace brimwell
