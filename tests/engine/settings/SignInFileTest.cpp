// signin.conf: how each account signs in and where its secrets are kept,
// beside a brimwell.dat that older versions still read as it is.
#include "common/FileError.h"
#include "settings/SettingsFile.h"
#include "settings/SignInFile.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// Every test account shares one server and user name, so accounts differ only by Name and their
// sign-in fields.
TvxMailAccount account(const std::string& name)
{
    TvxMailAccount a;
    a.Name = name;
    a.Server = "pop.example.org";
    a.UserName = "ann";
    return a;
}

Configuration withAccounts(const std::vector<TvxMailAccount>& accounts)
{
    Configuration c;
    for (const auto& a : accounts) {
        c.accounts.Working = a;
        c.accounts.AddWorking();
    }
    c.accounts.ResetWorking();
    return c;
}

// The same configuration with every sign-in setting at its default: what
// brimwell.dat alone gives.
Configuration withoutSignIn(Configuration c)
{
    auto accounts = c.accounts.Snapshot();
    c.accounts.Clear();
    for (auto a : accounts) {
        // Password sign-in, empty OAuth settings and secrets kept in the file are what an account
        // ends up with when signin.conf says nothing about it.
        a.SignIn = SignInKind::Password;
        a.OAuth = {};
        a.Kept = SecretPlace::File;
        c.accounts.Working = a;
        c.accounts.AddWorking();
    }
    c.accounts.ResetWorking();
    c.accounts.SignIn = SignInKind::Password;
    c.accounts.OAuth = {};
    c.accounts.Kept = c.accounts.AuthKept = SecretPlace::File;
    return c;
}

TEST(SignInFile, EverySettingRoundTripsAndAccountsAreFoundByName)
{
    TvxMailAccount google = account("Gm\xe9il, [work]=1");  // a Windows-1252 byte, brackets, "=" and a comma
    google.SignIn = SignInKind::OAuth2;
    // The secret holds a control byte and a percent sign, and the refresh token holds a NUL and a
    // 0xFF byte. Together they check that every byte survives scrambling and escaping.
    google.OAuth = {"google", "id.apps", "s\x01" "cret%", "", "", "", std::string("rt-\0\xff", 5)};
    google.Kept = SecretPlace::Keyring;
    TvxMailAccount custom = account(" Other ");  // blanks a reader would trim
    custom.SignIn = SignInKind::OAuth2;
    custom.OAuth = {"custom", "cid", "", "https://p.example/auth?x=1&y=%20", "http://127.0.0.1:9/token", "mail read", ""};
    const TvxMailAccount plain = account("Plain");
    Configuration c = withAccounts({plain, google, custom});
    c.accounts.SignIn = SignInKind::OAuth2;
    c.accounts.OAuth.Provider = "microsoft";
    c.accounts.OAuth.RefreshToken = "smtp-token";
    c.accounts.AuthKept = SecretPlace::Keyring;

    const std::string text = SignInText(c);
    EXPECT_EQ(text.find("Plain"), std::string::npos) << "an account with nothing to say is left out";
    EXPECT_EQ(text.find("rt-"), std::string::npos) << "secrets are scrambled";
    // Read into the accounts as brimwell.dat gives them, in another order.
    Configuration read = withoutSignIn(withAccounts({custom, plain, google}));
    read.accounts.Signature = c.accounts.Signature;
    ReadSignInText(text, read);
    // Sections are matched to accounts by name, not position, so google's settings land at index 2
    // in the reordered list.
    EXPECT_EQ(read.accounts.At(2), google);
    EXPECT_EQ(read.accounts.At(0), custom);
    EXPECT_EQ(read.accounts.At(1), plain);
    EXPECT_EQ(read.accounts.SignIn, SignInKind::OAuth2);
    EXPECT_EQ(read.accounts.OAuth, c.accounts.OAuth);
    EXPECT_EQ(read.accounts.AuthKept, SecretPlace::Keyring);
}

TEST(SignInFile, TwoAccountsOfOneNameKeepTheirOwnSections)
{
    TvxMailAccount first = account("Twin"), second = account("Twin");
    first.SignIn = SignInKind::OAuth2;
    first.OAuth.Provider = "google";
    second.Kept = SecretPlace::Keyring;
    // Also when the first has nothing to say and the second has.
    for (const auto& pair : {std::pair{first, second}, std::pair{account("Twin"), second}}) {
        Configuration read = withoutSignIn(withAccounts({pair.first, pair.second}));
        ReadSignInText(SignInText(withAccounts({pair.first, pair.second})), read);
        // The first Twin must keep its own settings and the second must get its own Kept value, so
        // a section is never handed to the other account of the same name.
        EXPECT_EQ(read.accounts.At(0), pair.first);
        EXPECT_EQ(read.accounts.At(1), pair.second);
    }
}

TEST(SignInFile, NamesOfALaterVersionArePassedOverAndDamageIsSaid)
{
    Configuration c = withAccounts({account("Home")});
    // The unknown key Prompt and the unknown section [Later] are skipped, while the known SignIn
    // before them still applies.
    ReadSignInText("[Account]\nName=Home\nSignIn=oauth2\nPrompt=always\n[Later]\nAnything=1\n", c);
    EXPECT_EQ(c.accounts.At(0).SignIn, SignInKind::OAuth2);
    struct Row {
        const char* name;
        const char* text;
    };
    // Unlike unknown names, a bad value or a malformed line counts as damage, and each of these
    // rows must throw.
    for (const Row& row : {Row{"unknown kind", "[Account]\nName=Home\nSignIn=magic\n"},
                           Row{"secret not hexadecimal", "[Account]\nName=Home\nRefreshToken=xyz\n"},
                           Row{"cut escape", "[Account]\nName=Ho%4\n"},
                           Row{"line outside a section", "SignIn=oauth2\n"},
                           Row{"no equals sign", "[SMTP]\nKept\n"}}) {
        Configuration d = withAccounts({account("Home")});
        EXPECT_THROW(ReadSignInText(row.text, d), std::runtime_error) << row.name;
    }
}

// The file's absence says every account logs on with its password from
// brimwell.dat, whatever the run had before (a cancelled dialog reloads).
TEST(SignInFile, NothingToSayLeavesNoFileAndNoFileMeansPasswords)
{
    test::TempDir dir;
    TvxMailAccount a = account("Home");
    a.SignIn = SignInKind::OAuth2;
    Configuration c = withAccounts({a});
    // An OAuth2 account has something to say, so the file is written.
    WriteSignInFile(dir.path(), c);
    ASSERT_TRUE(std::filesystem::exists(dir.path() / kSignInFileName));
    // Writing a configuration with nothing to say removes the existing file rather than leaving
    // it.
    WriteSignInFile(dir.path(), withAccounts({account("Home")}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kSignInFileName));
    // Reading with the file absent resets c's OAuth2 account to password sign-in.
    ReadSignInFile(dir.path(), c);
    EXPECT_EQ(c.accounts.At(0).SignIn, SignInKind::Password);
    test::WriteFile(dir.path() / kSignInFileName, "[Account]\nName=Home\nSignIn=sometimes\n");
    try {
        ReadSignInFile(dir.path(), c);
        ADD_FAILURE() << "a damaged file was taken";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), kReadSettingsError);
        EXPECT_NE(e.detail().find("signin.conf: line 3"), std::string::npos) << e.detail();
    }
}

}  // namespace
}  // namespace brimwell
