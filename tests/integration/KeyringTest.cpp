// Passwords in the desktop's keyring: a Secret Service (gnome-keyring) on a
// private session bus started by the test, Dovecot for the checks, and the
// command-line tool run as a user runs it, each run a new process.
#include "Servers.h"
#include "settings/Accounts.h"
#include "settings/SettingsFile.h"
#include "settings/SignInFile.h"
#include "support/Files.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace brimwell {
namespace {

// The password the Dovecot user is created with and the tool is given on stdin; the settings file
// is searched for it both plain and scrambled.
const std::string kPassword = "s3cret-in-keyring";

std::string message(int n)
{
    // Each message has its own subject; a check is taken to have worked when "Keyring 2" appears
    // in its output.
    return "From: Friend <friend" + std::to_string(n) + "@example.net>\r\nTo: ann@example.org\r\nSubject: Keyring "
           + std::to_string(n) + "\r\n\r\nHello.\r\n";
}

class KeyringPeers : public testing::Test {
protected:
    void SetUp() override
    {
        // Group and others get search permission on the folder so processes under other users can
        // reach the Dovecot folder beneath it.
        std::filesystem::permissions(dir_.path(),
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        std::filesystem::create_directories(dir_.path() / "dovecot");
        try {
            keyring_ = std::make_unique<test::KeyringSession>(dir_.path() / "keyring");
        } catch (const std::exception& e) {
            // With no keyring the test body is skipped and Dovecot is not started.
            GTEST_SKIP() << "no keyring to test with: " << e.what();
        }
        pop3_ = std::make_unique<test::Dovecot>(dir_.path() / "dovecot",
                                                std::vector<test::Pop3User>{{"ann", kPassword, {message(1), message(2)}}});
    }

    // The tool without a session bus: a headless machine, cron.
    static std::vector<std::string> noKeyring()
    {
        // An empty bus address and a missing runtime folder leave the tool no session bus; the
        // tests expect it to say so.
        return {"DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=/nonexistent", "BRIMWELL_KEYRING="};
    }

    test::CliResult addAccount(const std::vector<std::string>& environment)
    {
        // The password goes in on stdin; the environment alone decides whether a keyring is
        // reachable.
        return test::RunCli(data_,
                            {"account", "add", "Home", "--server", "127.0.0.1", "--port", std::to_string(pop3_->port()),
                             "--user", "ann", "--password-stdin"},
                            kPassword, environment);
    }

    std::string datFile() const { return test::ReadFile(data_.path() / kSettingsFileName); }
    bool fileHoldsPassword() const
    {
        const std::string dat = datFile();
        // A scrambled copy counts too, so a true result means the file holds the password in
        // either form.
        return dat.find(kPassword) != std::string::npos || dat.find(ScramblePassword(kPassword)) != std::string::npos;
    }
    // brimwell.dat as a version without the keyring reads it.
    TvxMailAccount storedAccount() const
    {
        // Reads only brimwell.dat, without the sign-in file; if there is not exactly one account,
        // the failure is recorded and an empty account is returned so the test goes on.
        Configuration c;
        ReadSettingsFile(data_.path() / kSettingsFileName, c);
        EXPECT_EQ(c.accounts.Count(), 1);
        return c.accounts.Count() == 1 ? c.accounts.At(0) : TvxMailAccount{};
    }
    void expectCheckFinds(const std::vector<std::string>& environment)
    {
        const auto check = test::RunCli(data_, {"check"}, "", environment);
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_NE(check.out.find("Keyring 2"), std::string::npos) << check.out << check.err;
    }

    test::TempDir dir_, data_;
    std::unique_ptr<test::KeyringSession> keyring_;
    std::unique_ptr<test::Dovecot> pop3_;
};

TEST_F(KeyringPeers, APasswordAddedWithAKeyringLeavesNoPasswordBytesInTheFileAndChecksAfterARestart)
{
    const auto added = addAccount(keyring_->Environment());
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.out.find("Its password: keyring"), std::string::npos) << added.out;
    EXPECT_NE(added.out.find("kept in the desktop's keyring"), std::string::npos) << added.out;
    // Neither the plain nor the scrambled password is anywhere in the file.
    EXPECT_FALSE(fileHoldsPassword());
    const TvxMailAccount stored = storedAccount();
    EXPECT_TRUE(stored.Password.empty());
    EXPECT_EQ(stored.Server, "127.0.0.1");
    EXPECT_EQ(stored.UserName, "ann");
    // The keyring entry is found under the account's name.
    EXPECT_EQ(keyring_->Lookup("password", "Home"), kPassword);

    const auto list = test::RunCli(data_, {"account", "list"}, "", keyring_->Environment());
    EXPECT_NE(list.out.find("sign-in: password  kept: keyring"), std::string::npos) << list.out;
    expectCheckFinds(keyring_->Environment());
}

TEST_F(KeyringPeers, WithoutAKeyringThePasswordIsInTheFileAsBeforeAndTheToolSaysSo)
{
    const auto added = addAccount(noKeyring());
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.out.find("Its password: file"), std::string::npos) << added.out;
    EXPECT_NE(added.out.find("kept in brimwell.dat (no keyring: there is no session bus"), std::string::npos)
        << added.out;
    EXPECT_EQ(storedAccount().Password, kPassword);
    // No sign-in file is written when the password is kept in brimwell.dat.
    EXPECT_FALSE(std::filesystem::exists(data_.path() / kSignInFileName)) << "nothing beyond what brimwell.dat holds";
    expectCheckFinds(noKeyring());
}

TEST_F(KeyringPeers, PasswordsMoveIntoTheKeyringAtTheFirstStartThatWritesWithOne)
{
    ASSERT_EQ(addAccount(noKeyring()).exitCode, 0);
    ASSERT_TRUE(fileHoldsPassword());
    // A command that only reads moves nothing: it holds no lock on the folder.
    const auto list = test::RunCli(data_, {"account", "list"}, "", keyring_->Environment());
    EXPECT_NE(list.out.find("kept: file"), std::string::npos) << list.out;
    EXPECT_TRUE(fileHoldsPassword());

    // The check is the first run that writes, and it moves the password into the keyring.
    expectCheckFinds(keyring_->Environment());
    EXPECT_FALSE(fileHoldsPassword());
    EXPECT_EQ(keyring_->Lookup("password", "Home"), kPassword);
    // And back on a machine without the keyring the account is still there,
    // its password to be asked for (no terminal here: the check skips it).
    const auto headless = test::RunCli(data_, {"account", "list"}, "", noKeyring());
    EXPECT_NE(headless.out.find("kept: keyring, not reachable now"), std::string::npos) << headless.out;
}

TEST_F(KeyringPeers, AKeyringThatRefusesTheWriteLeavesThePasswordInTheFile)
{
    // The locked keyring refuses the write, so the account is still added, with a message on
    // stderr and the password kept in the file.
    keyring_->Lock();
    const auto added = addAccount(keyring_->Environment());
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_NE(added.err.find("the keyring did not take the password of Home"), std::string::npos) << added.err;
    EXPECT_NE(added.out.find("Its password: file"), std::string::npos) << added.out;
    EXPECT_EQ(storedAccount().Password, kPassword);
    expectCheckFinds(keyring_->Environment());
}

}  // namespace
}  // namespace brimwell
