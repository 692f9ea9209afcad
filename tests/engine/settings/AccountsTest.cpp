/*
 * Tests TvxMailAccounts, a list of TvxMailAccount entries plus a Working copy: SelectAccount
 * copies an entry into Working, UpdateAccount copies Working back, AddWorking appends it, and
 * DeleteAccount removes an entry and loads the one that followed. Also checks the defaults of a
 * new account and set, and that ScramblePassword and UnscramblePassword invert each other.
 */
#include "settings/Accounts.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

TEST(Accounts, NewAccountAndFreshSetHaveTheirDefaults)
{
    const TvxMailAccount a;
    EXPECT_EQ(a.Port, 110);
    EXPECT_TRUE(a.Remember);
    EXPECT_FALSE(a.UseTLS);
    EXPECT_FALSE(a.UseSPA);
    EXPECT_TRUE(a.Include);
    const TvxMailAccounts set;
    EXPECT_EQ(set.Port, 25);
    EXPECT_TRUE(set.Remember);
    EXPECT_FALSE(set.Authentication);
    EXPECT_TRUE(set.UseSame);
    EXPECT_TRUE(set.AuthRemember);
    EXPECT_EQ(set.Count(), 0);
}

// ResetWorking before each name means every added account starts from the defaults and differs
// from the others only by its name.
TvxMailAccounts threeAccounts()
{
    TvxMailAccounts set;
    for (const char* name : {"A", "B", "C"}) {
        set.ResetWorking();
        set.Working.Name = name;
        set.AddWorking();
    }
    return set;
}

// Concatenates the names in list order, so "ABC" means A, B, C.
std::string names(const TvxMailAccounts& set)
{
    std::string out;
    for (const auto& a : set.Snapshot())
        out += a.Name;
    return out;
}

TEST(Accounts, DeleteLoadsTheFollowingAccount)
{
    struct Case {
        int position;
        const char* left;
        const char* working;  // the working account's name afterwards
    };
    const Case cases[] = {
        {0, "BC", "B"},   // the former position 1 moves into the working account
        {1, "AC", "C"},
        {2, "AB", "x"},   // the last position: nothing follows, working unchanged
        {3, "ABC", "A"},  // outside: nothing removed, the first account is loaded
        {-1, "ABC", "A"},
    };
    for (const auto& c : cases) {
        TvxMailAccounts set = threeAccounts();
        // Working is set to "x" first, so the checks show whether DeleteAccount loaded an account
        // or left Working alone.
        set.Working.Name = "x";
        set.DeleteAccount(c.position);
        EXPECT_EQ(names(set), c.left) << "position " << c.position;
        EXPECT_EQ(set.Working.Name, c.working) << "position " << c.position;
    }
}

TEST(Accounts, SelectAndUpdateCopyThroughTheWorkingAccount)
{
    TvxMailAccounts set = threeAccounts();
    set.SelectAccount(1);
    EXPECT_EQ(set.Working.Name, "B");
    set.Working.Server = "pop.b.example";
    EXPECT_EQ(set.At(1).Server, "") << "the list holds a copy, not the working account";
    set.UpdateAccount(1);
    EXPECT_EQ(set.At(1).Server, "pop.b.example");
    set.SelectAccount(7);  // outside: unchanged
    EXPECT_EQ(set.Working.Name, "B");
    EXPECT_EQ(set.IndexOf("C"), 2);
    EXPECT_EQ(set.IndexOf("c"), -1) << "names compare exactly";
}

TEST(Accounts, ScrambleShiftsEachByteByARunningOffset)
{
    const std::string zeros(3, '\0');
    // Scrambling zeros exposes the offsets themselves: byte i gets kScrambleStart + i added to it.
    const std::string expected = {static_cast<char>(kScrambleStart),
                                  static_cast<char>(kScrambleStart + 1),
                                  static_cast<char>(kScrambleStart + 2)};
    EXPECT_EQ(ScramblePassword(zeros), expected);
    EXPECT_EQ(ScramblePassword(""), "");

    std::string every;
    // 700 bytes of i*7 cover a wide spread of byte values and run the index past 256 twice.
    for (int i = 0; i < 700; ++i)  // past 256 the offset wraps
        every.push_back(static_cast<char>(i * 7));
    const std::string scrambled = ScramblePassword(every);
    EXPECT_EQ(scrambled.size(), every.size());
    EXPECT_NE(scrambled, every);
    EXPECT_EQ(UnscramblePassword(scrambled), every);
    // At index 256 the offset is kScrambleStart + 256, which is kScrambleStart modulo 256.
    EXPECT_EQ(scrambled[256], static_cast<char>(every[256] + kScrambleStart)) << "offset wrapped";
}

}  // namespace
}  // namespace brimwell
