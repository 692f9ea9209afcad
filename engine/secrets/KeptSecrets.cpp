#include "secrets/KeptSecrets.h"

#include "settings/SettingsFile.h"
#include "settings/SignInFile.h"

#include <functional>

namespace brimwell {
namespace {

// One secret of the configuration: its name in a store, its value, whether
// the user wants it kept, and its owner's mark of where it is kept.
struct Slot {
    SecretRef ref;
    std::string* value;
    bool remember;
    SecretPlace* kept;
};

// Visits every owner's slots (each account, then the SMTP settings) of a
// configuration, changing its accounts in place.
void forEachOwner(Configuration& config, const std::function<void(std::vector<Slot>&)>& visit)
{
    TvxMailAccounts& set = config.accounts;
    auto accounts = set.Snapshot();
    for (auto& a : accounts) {
        std::vector<Slot> slots = {
            {{a.Name, a.Server, a.UserName, kPasswordSecret}, &a.Password, a.Remember, &a.Kept},
            {{a.Name, a.Server, a.UserName, kRefreshTokenSecret}, &a.OAuth.RefreshToken, a.Remember, &a.Kept},
            // The client's secret belongs to the program's registration, not
            // to the user: it is kept whatever "Remember Password" says.
            {{a.Name, a.Server, a.UserName, kClientSecretSecret}, &a.OAuth.ClientSecret, true, &a.Kept},
        };
        visit(slots);
    }
    const TvxMailAccount working = set.Working;
    set.Clear();
    for (const auto& a : accounts) {
        set.Working = a;
        set.AddWorking();
    }
    set.Working = working;
    std::vector<Slot> smtp = {
        {{"", set.Server, set.Username, kSmtpPasswordSecret}, &set.Password, set.Remember, &set.Kept},
        {{"", set.Server, set.Username, kSmtpRefreshTokenSecret}, &set.OAuth.RefreshToken, set.Remember, &set.Kept},
        {{"", set.Server, set.Username, kSmtpClientSecretSecret}, &set.OAuth.ClientSecret, true, &set.Kept},
    };
    visit(smtp);
    std::vector<Slot> login = {
        {{"", set.Server, set.AuthAcctName, kSmtpAuthPasswordSecret}, &set.AuthPassword, set.AuthRemember,
         &set.AuthKept},
    };
    visit(login);
}

}  // namespace

void LoadKeptSecrets(Configuration& config, SecretStore* keyring, std::vector<std::string>& problems)
{
    if (!keyring)
        return;
    forEachOwner(config, [&](std::vector<Slot>& slots) {
        for (Slot& s : slots) {
            // A secret in brimwell.dat is newer than the keyring's: an older
            // version wrote it there since.
            if (*s.kept != SecretPlace::Keyring || !s.value->empty())
                continue;
            std::string why;
            if (auto secret = keyring->Get(s.ref, why)) {
                *s.value = std::move(*secret);
            } else if (!why.empty()) {
                // A keyring that cannot give one (locked, the unlock
                // dismissed) gives none of the owner's: said once, not
                // asked again.
                problems.push_back("the keyring could not give the " + s.ref.kind
                                   + (s.ref.account.empty() ? " of the SMTP settings" : " of " + s.ref.account)
                                   + ": " + why);
                break;
            }
        }
    });
}

bool SecretsToMove(const Configuration& config, SecretStore* keyring)
{
    if (!keyring)
        return false;
    Configuration copy = config;
    bool any = false;
    forEachOwner(copy, [&](std::vector<Slot>& slots) {
        for (const Slot& s : slots)
            if (s.remember && !s.value->empty() && keyring->Known(s.ref) != *s.value)
                any = true;
    });
    return any;
}

Configuration StoredConfiguration(Configuration& config, SecretStore* keyring, std::vector<std::string>* refused)
{
    Configuration stored = config;
    std::vector<SecretRef> keep;
    forEachOwner(stored, [&](std::vector<Slot>& slots) {
        bool inKeyring = false, anyKept = false;
        for (Slot& s : slots) {
            if (!s.remember) {
                s.value->clear();  // nowhere, not even in the files
                continue;
            }
            if (s.value->empty()) {
                // Cleared by the user: the keyring's copy goes too. A secret
                // the keyring could not give at start-up stays where it is.
                if (keyring && !keyring->Known(s.ref) && *s.kept == SecretPlace::Keyring) {
                    keep.push_back(s.ref);
                    inKeyring = true;
                }
                continue;
            }
            anyKept = true;
            std::string why;
            // A save that changed nothing asks the keyring nothing.
            if (keyring && (keyring->Known(s.ref) == *s.value || keyring->Put(s.ref, *s.value, why))) {
                s.value->clear();
                keep.push_back(s.ref);
                inKeyring = true;
            } else if (keyring && refused) {
                refused->push_back("the keyring did not take the " + s.ref.kind
                                   + (s.ref.account.empty() ? " of the SMTP settings" : " of " + s.ref.account)
                                   + " (" + why + "); brimwell.dat keeps it");
            }
        }
        // Without a keyring, an owner whose secrets are in one it cannot
        // reach now keeps that mark, so they are found again next time.
        if (keyring || anyKept)
            *slots.front().kept = inKeyring ? SecretPlace::Keyring : SecretPlace::File;
    });
    if (keyring)
        keyring->RemoveOthers(keep);
    // The marks tell the next load where to look; the run's own copy gets them too.
    auto marks = stored.accounts.Snapshot();
    auto live = config.accounts.Snapshot();
    for (std::size_t i = 0; i < live.size() && i < marks.size(); ++i)
        live[i].Kept = marks[i].Kept;
    const TvxMailAccount working = config.accounts.Working;
    config.accounts.Clear();
    for (const auto& a : live) {
        config.accounts.Working = a;
        config.accounts.AddWorking();
    }
    config.accounts.Working = working;
    config.accounts.Kept = stored.accounts.Kept;
    config.accounts.AuthKept = stored.accounts.AuthKept;
    return stored;
}

void SaveConfiguration(const std::filesystem::path& dir, Configuration& config, SecretStore* keyring,
                       std::vector<std::string>* refused)
{
    const Configuration stored = StoredConfiguration(config, keyring, refused);
    WriteSettingsFile(dir / kSettingsFileName, stored);
    WriteSignInFile(dir, stored);
}

}  // namespace brimwell
