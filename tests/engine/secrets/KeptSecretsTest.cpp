// Where the secrets go between runs, with a keyring that does what the test
// says (the real one is tried in the integration tests): into it only once
// it confirmed the write, nowhere when not to be remembered, out of it when
// cleared or when their account goes.
#include "secrets/KeptSecrets.h"
#include "settings/SettingsFile.h"
#include "settings/SignInFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace brimwell {
namespace {

// Tests where SaveConfiguration and LoadKeptSecrets put an account's secrets, using FakeKeyring, a
// SecretStore held in memory. Its flags make it refuse writes or fail reads, and known_ records
// the last value each key was seen to hold, which Known reports back to the saving code. config()
// builds one POP3 account plus an SMTP login and an authentication login, three secrets in all.
// reload() reads the settings file and the sign-in file from the folder, then fills in secrets
// from the store, as a fresh run would. Each test saves and then inspects the file, the store's
// items, or the reloaded configuration.
class FakeKeyring : public SecretStore {
public:
    // When set, Put gives a reason, stores nothing and returns false, yet is still counted in
    // puts.
    bool refuseWrites = false;
    // When set, Get gives a reason and returns nullopt, leaving known_ untouched, so nothing is
    // recorded as absent.
    bool failReads = false;
    std::map<std::string, std::string> items;  // by key()
    // Counts every Put call, refused ones included; used to show that a save with nothing changed
    // writes nothing.
    int puts = 0;

    // Joins the four fields with '|', so account Home, server pop.example.org, user ann and kind
    // password give "Home|pop.example.org|ann|password"; an empty account gives a leading '|'.
    static std::string key(const SecretRef& r) { return r.account + "|" + r.server + "|" + r.user + "|" + r.kind; }

    bool Put(const SecretRef& ref, std::string_view secret, std::string& why) override
    {
        ++puts;
        if (refuseWrites) {
            why = "the collection is locked";
            return false;
        }
        items[key(ref)] = secret;
        // Recording what was written lets Known report that the store already holds this value.
        known_[key(ref)] = secret;
        return true;
    }
    std::optional<std::string> Get(const SecretRef& ref, std::string& why) override
    {
        if (failReads) {
            why = "prompt dismissed";
            return std::nullopt;
        }
        const auto found = items.find(key(ref));
        // A miss is recorded as "", so Known tells "looked and found nothing" ("") apart from
        // "never asked" (nullopt).
        known_[key(ref)] = found == items.end() ? "" : found->second;
        if (found == items.end())
            return std::nullopt;
        return found->second;
    }
    bool Remove(const SecretRef& ref) override
    {
        items.erase(key(ref));
        // A removal is also recorded as a known empty value.
        known_[key(ref)] = "";
        return true;
    }
    // Keeps only those listed refs that are actually stored and drops everything else; known_ is
    // not updated.
    void RemoveOthers(const std::vector<SecretRef>& keep) override
    {
        std::map<std::string, std::string> kept;
        for (const auto& r : keep)
            if (items.count(key(r)))
                kept[key(r)] = items[key(r)];
        items = kept;
    }
    std::optional<std::string> Known(const SecretRef& ref) const override
    {
        const auto found = known_.find(key(ref));
        if (found == known_.end())
            return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, std::string> known_;
};

// The account is added through Working; the set-level fields then supply the SMTP password and the
// authentication password. remember affects only the account's own password. The final
// ResetWorking matches the one in reload, so the two configurations compare equal.
Configuration config(bool remember = true)
{
    Configuration c;
    TvxMailAccount a;
    a.Name = "Home";
    a.Server = "pop.example.org";
    a.UserName = "ann";
    a.Password = "pop-secret";
    a.Remember = remember;
    c.accounts.Working = a;
    c.accounts.AddWorking();
    c.accounts.Server = "smtp.example.org";
    c.accounts.Username = "ann";
    c.accounts.Password = "smtp-secret";
    c.accounts.AuthAcctName = "other";
    c.accounts.AuthPassword = "auth-secret";
    c.accounts.ResetWorking();
    return c;
}

// What a run started on the folder loads.
Configuration reload(const test::TempDir& dir, SecretStore* keyring)
{
    Configuration c;
    ReadSettingsFile(dir.path() / kSettingsFileName, c);
    ReadSignInFile(dir.path(), c);
    std::vector<std::string> problems;
    // Any problem reported while loading fails the calling test.
    LoadKeptSecrets(c, keyring, problems);
    EXPECT_TRUE(problems.empty());
    c.accounts.ResetWorking();
    return c;
}

TEST(KeptSecrets, AConfirmedWriteLeavesTheFilesFieldsEmptyAndTheNextRunGetsThemBack)
{
    test::TempDir dir;
    FakeKeyring keyring;
    Configuration c = config();
    // Before the first save, the secrets exist only in memory, so there is something to move;
    // after a confirmed save there is nothing.
    ASSERT_TRUE(SecretsToMove(c, &keyring));
    SaveConfiguration(dir.path(), c, &keyring);
    EXPECT_FALSE(SecretsToMove(c, &keyring));
    // Kept records where the secret now lives, while the in-memory Password is left in place.
    EXPECT_EQ(c.accounts.At(0).Kept, SecretPlace::Keyring);
    EXPECT_EQ(c.accounts.At(0).Password, "pop-secret") << "the run keeps using it";

    Configuration onDisk;
    ReadSettingsFile(dir.path() / kSettingsFileName, onDisk);  // as a version without the keyring reads it
    EXPECT_EQ(onDisk.accounts.At(0).Password, "");
    EXPECT_EQ(onDisk.accounts.Password, "");
    EXPECT_EQ(onDisk.accounts.AuthPassword, "");
    // One item each for the POP3 password, the SMTP password and the authentication password.
    EXPECT_EQ(keyring.items.size(), 3u);
    EXPECT_EQ(reload(dir, &keyring), c);
    // A second save that changes nothing asks the keyring nothing.
    const int puts = keyring.puts;
    SaveConfiguration(dir.path(), c, &keyring);
    EXPECT_EQ(keyring.puts, puts);
}

TEST(KeptSecrets, AKeyringThatRefusesLeavesTheSecretsInTheFileAndSaysSo)
{
    test::TempDir dir;
    FakeKeyring keyring;
    keyring.refuseWrites = true;
    Configuration c = config();
    std::vector<std::string> refused;
    // refused receives one message per secret that the store declined; the message gives the
    // account, the store's own reason and the file that keeps the secret.
    SaveConfiguration(dir.path(), c, &keyring, &refused);
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0], "the keyring did not take the password of Home (the collection is locked); brimwell.dat keeps it");
    EXPECT_EQ(c.accounts.At(0).Kept, SecretPlace::File);
    Configuration onDisk;
    ReadSettingsFile(dir.path() / kSettingsFileName, onDisk);
    EXPECT_EQ(onDisk.accounts.At(0).Password, "pop-secret");
    EXPECT_EQ(onDisk.accounts.AuthPassword, "auth-secret");
    EXPECT_TRUE(SecretsToMove(c, &keyring)) << "tried again at the next start";
}

TEST(KeptSecrets, WithoutAKeyringTheFilesKeepThemAsBefore)
{
    test::TempDir dir;
    Configuration c = config();
    SaveConfiguration(dir.path(), c, nullptr);
    EXPECT_EQ(reload(dir, nullptr), c);
    // With no store there is nothing to mark, and no sign-in file is written.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kSignInFileName));
}

TEST(KeptSecrets, RememberPasswordOffKeepsItNowhere)
{
    test::TempDir dir;
    FakeKeyring keyring;
    Configuration c = config(true);
    SaveConfiguration(dir.path(), c, &keyring);
    ASSERT_EQ(keyring.items.count("Home|pop.example.org|ann|password"), 1u);
    c = config(false);
    // The loop runs once with the store and once without; each pass must drop the remembered
    // password both from a reload and from the store, while the current run keeps it.
    for (SecretStore* store : {static_cast<SecretStore*>(&keyring), static_cast<SecretStore*>(nullptr)}) {
        SaveConfiguration(dir.path(), c, store);
        EXPECT_EQ(c.accounts.At(0).Password, "pop-secret") << "for this run";
        EXPECT_EQ(reload(dir, &keyring).accounts.At(0).Password, "");
        EXPECT_EQ(keyring.items.count("Home|pop.example.org|ann|password"), 0u);
    }
}

// Secrets whose owner went (removed, renamed, another server or user) or
// that the user cleared leave the keyring; one the keyring could not give
// this run stays there.
TEST(KeptSecrets, TheKeyringKeepsOnlyWhatTheSettingsName)
{
    test::TempDir dir;
    FakeKeyring keyring;
    Configuration c = config();
    SaveConfiguration(dir.path(), c, &keyring);
    ASSERT_EQ(keyring.items.size(), 3u);

    c = reload(dir, &keyring);  // the next run
    c.accounts.SelectAccount(0);
    // Renaming changes the store key, so the save must remove the old key and write the new one.
    c.accounts.Working.Name = "Renamed";
    c.accounts.UpdateAccount(0);
    // The SMTP key has an empty account name, hence the leading '|' checked below.
    c.accounts.Password.clear();
    SaveConfiguration(dir.path(), c, &keyring);
    EXPECT_EQ(keyring.items.count("Home|pop.example.org|ann|password"), 0u);
    EXPECT_EQ(keyring.items.count("Renamed|pop.example.org|ann|password"), 1u);
    EXPECT_EQ(keyring.items.count("|smtp.example.org|ann|smtp-password"), 0u) << "cleared by the user";

    // A later run whose keyring does not answer: what it could not read is
    // not taken for cleared.
    FakeKeyring locked;
    // A copy of the same items whose reads fail, standing for a locked keyring.
    locked.items = keyring.items;
    locked.failReads = true;
    Configuration next;
    ReadSettingsFile(dir.path() / kSettingsFileName, next);
    ReadSignInFile(dir.path(), next);
    std::vector<std::string> problems;
    LoadKeptSecrets(next, &locked, problems);
    EXPECT_EQ(problems.size(), 2u) << "one for the account, one for the SMTP login";
    EXPECT_EQ(next.accounts.At(0).Password, "");
    // Saving after failed reads must not remove the unread secret or switch its mark to the file.
    SaveConfiguration(dir.path(), next, &locked);
    EXPECT_EQ(locked.items.count("Renamed|pop.example.org|ann|password"), 1u);
    EXPECT_EQ(next.accounts.At(0).Kept, SecretPlace::Keyring);
}

TEST(KeptSecrets, AKeyringOutOfReachNowKeepsTheMarkSoTheNextRunLooksThere)
{
    test::TempDir dir;
    FakeKeyring keyring;
    Configuration c = config();
    SaveConfiguration(dir.path(), c, &keyring);
    // Without a store the password loads as empty, and saving without one must still keep the
    // Keyring mark in the file.
    Configuration headless = reload(dir, nullptr);  // cron: no session bus
    EXPECT_EQ(headless.accounts.At(0).Password, "");
    SaveConfiguration(dir.path(), headless, nullptr);
    EXPECT_EQ(reload(dir, &keyring), c);
}

TEST(KeptSecrets, SignInGrantsAndClientSecretsAreSecretsToo)
{
    test::TempDir dir;
    FakeKeyring keyring;
    Configuration c = config(false);
    c.accounts.SelectAccount(0);
    c.accounts.Working.Password.clear();
    c.accounts.Working.Remember = true;
    c.accounts.Working.SignIn = SignInKind::OAuth2;
    // The aggregate fills in provider, client id, client secret, three empty fields and the
    // refresh token.
    c.accounts.Working.OAuth = {"google", "id", "client-secret", "", "", "", "refresh-token"};
    c.accounts.UpdateAccount(0);
    c.accounts.ResetWorking();
    SaveConfiguration(dir.path(), c, &keyring);
    // Each OAuth secret is stored under its own kind, next to the password kinds.
    EXPECT_EQ(keyring.items["Home|pop.example.org|ann|oauth2-refresh-token"], "refresh-token");
    EXPECT_EQ(keyring.items["Home|pop.example.org|ann|oauth2-client-secret"], "client-secret");
    // The sign-in text written for the stored configuration must not contain the refresh token.
    const std::string file = SignInText(StoredConfiguration(c, &keyring));
    EXPECT_EQ(file.find("RefreshToken"), std::string::npos);
    EXPECT_EQ(reload(dir, &keyring), c);
}

}  // namespace
}  // namespace brimwell
