// The desktop's keyring through libsecret (GNOME Keyring, KWallet and any
// other Secret Service on the session bus).
#include "secrets/SecretStore.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>

namespace brimwell {
namespace {

// Attributes, in the keyring's own words: the program, the data folder, and
// the account, server, user and kind of the secret.
const SecretSchema* schema()
{
    // Built once, on first use; the entry with a null name ends the attribute list.
    static const SecretSchema s = {
        "com.velstrom.Brimwell.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"data-folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Every item carries this value. RemoveOthers searches by it and the folder, so items of other
// folders are left alone.
constexpr const char* kApplication = "brimwell";

// The attributes of one call, owned.
struct HashTable {
    GHashTable* table;
    // Keys and values are g_strdup copies that the table frees with g_free.
    HashTable() : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)) {}
    // Moving leaves the source null so only one destructor unrefs the table; copying is deleted
    // for the same reason.
    HashTable(HashTable&& other) noexcept : table(std::exchange(other.table, nullptr)) {}
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    ~HashTable()
    {
        if (table)
            g_hash_table_unref(table);
    }
    // Inserting a key already present replaces its value.
    void add(const char* key, const std::string& value)
    {
        g_hash_table_insert(table, g_strdup(key), g_strdup(value.c_str()));
    }
};

std::string takeError(GError*& error)
{
    // Clears the GError so it is freed and error is null again for the next call.
    std::string text = error && error->message ? error->message : "the keyring gave no reason";
    g_clear_error(&error);
    return text;
}

std::string attribute(GHashTable* attributes, const char* key)
{
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, key));
    // A missing attribute reads as "", matching keys built from empty fields.
    return value ? value : "";
}

// The attribute values are strings for the bus: bytes that are not UTF-8
// (an account name in Windows-1252) go as their Latin-1 reading, which
// gives every byte string its own text.
std::string busText(const std::string& bytes)
{
    // The prefix keeps a converted value from equalling a valid UTF-8 string of the same
    // characters. Example: the lone byte 0xE9 becomes "latin1:é", while a real "é" stays "é".
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return bytes;
    gchar* text = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "ISO-8859-1", nullptr, nullptr,
                            nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return "latin1:" + out;
}

// Each call is a blocking libsecret call matched on the application, the folder and the ref's four
// fields. known_ records each outcome so Known can answer without the bus.
class KeyringStore : public SecretStore {
public:
    explicit KeyringStore(std::string folder) : folder_(std::move(folder)) {}

    bool Put(const SecretRef& ref, std::string_view secret, std::string& why) override
    {
        HashTable a = attributes(ref);
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        // The label shows in the keyring's own window and must be UTF-8, hence busText.
        const std::string label = "Brimwell: " + std::string(ref.kind) + " for "
                                  + (ref.account.empty() ? std::string("the SMTP server") : busText(ref.account))
                                  + (ref.server.empty() ? "" : " (" + busText(ref.server) + ")");
        GError* error = nullptr;
        const gboolean stored = secret_password_storev_binary_sync(schema(), a.table, SECRET_COLLECTION_DEFAULT,
                                                                    label.c_str(), value, nullptr, &error);
        secret_value_unref(value);
        if (!stored) {
            why = takeError(error);
            return false;
        }
        // Only a confirmed write updates known_, so a later save compares against what the keyring
        // really holds.
        remember(ref, std::string(secret));
        return true;
    }

    std::optional<std::string> Get(const SecretRef& ref, std::string& why) override
    {
        HashTable a = attributes(ref);
        GError* error = nullptr;
        SecretValue* value = secret_password_lookupv_binary_sync(schema(), a.table, nullptr, &error);
        // A failure leaves known_ untouched, so Known still says "never asked" rather than
        // "nothing there".
        if (error) {
            why = takeError(error);
            return std::nullopt;
        }
        if (!value) {
            // A lookup that finds nothing is recorded as an empty string, which Known then reports
            // as known.
            remember(ref, {});
            return std::nullopt;
        }
        gsize length = 0;
        const gchar* data = secret_value_get(value, &length);
        // Built with the length, so zero bytes inside the secret survive.
        std::string secret(data, length);
        secret_value_unref(value);
        remember(ref, secret);
        return secret;
    }

    bool Remove(const SecretRef& ref) override
    {
        HashTable a = attributes(ref);
        GError* error = nullptr;
        // Clearing when nothing matched raises no error and counts as success.
        secret_password_clearv_sync(schema(), a.table, nullptr, &error);
        if (error) {
            g_clear_error(&error);
            return false;
        }
        remember(ref, {});
        return true;
    }

    void RemoveOthers(const std::vector<SecretRef>& keep) override
    {
        HashTable a;
        a.add("application", kApplication);
        a.add("data-folder", folder_);
        GError* error = nullptr;
        // SECRET_SEARCH_ALL returns every match, not only the first; a failed search removes
        // nothing.
        GList* items = secret_password_searchv_sync(schema(), a.table, SECRET_SEARCH_ALL, nullptr, &error);
        if (error) {
            g_clear_error(&error);
            return;
        }
        std::vector<Key> kept;
        for (const auto& ref : keep)
            kept.push_back(keyOf(ref));
        for (GList* i = items; i; i = i->next) {
            GHashTable* found = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(i->data));
            const Key key{attribute(found, "account"), attribute(found, "server"), attribute(found, "user"),
                          attribute(found, "kind")};
            g_hash_table_unref(found);
            if (std::find(kept.begin(), kept.end(), key) != kept.end())
                continue;
            // Cleared by the found item's exact attributes. A failure is dropped and the loop goes
            // on to the next item.
            HashTable gone = attributes(key);
            secret_password_clearv_sync(schema(), gone.table, nullptr, &error);
            g_clear_error(&error);
        }
        // Frees the list and each item it holds.
        g_list_free_full(items, g_object_unref);
    }

    std::optional<std::string> Known(const SecretRef& ref) const override
    {
        // nullopt means this run never learnt anything for ref; an empty string means the store
        // had nothing.
        std::lock_guard lock(mutex_);
        const auto found = known_.find(keyOf(ref));
        if (found == known_.end())
            return std::nullopt;
        return found->second;
    }

private:
    // A secret's attributes as the bus carries them: account, server, user, kind.
    using Key = std::tuple<std::string, std::string, std::string, std::string>;
    static Key keyOf(const SecretRef& ref)
    {
        return {busText(ref.account), busText(ref.server), busText(ref.user), ref.kind};
    }
    void remember(const SecretRef& ref, std::string secret)
    {
        std::lock_guard lock(mutex_);
        known_[keyOf(ref)] = std::move(secret);
    }
    HashTable attributes(const SecretRef& ref) const { return attributes(keyOf(ref)); }
    HashTable attributes(const Key& key) const
    {
        HashTable a;
        a.add("application", kApplication);
        a.add("data-folder", folder_);
        a.add("account", std::get<0>(key));
        a.add("server", std::get<1>(key));
        a.add("user", std::get<2>(key));
        a.add("kind", std::get<3>(key));
        return a;
    }

    std::string folder_;
    // Mutable so the const Known can lock it; guards known_ in both Known and remember.
    mutable std::mutex mutex_;
    std::map<Key, std::string> known_;
};

// Whether a session bus can be reached at all, before GLib is asked: without
// one it would try to start a bus of its own for this process.
bool sessionBusReachable(std::string* why)
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Any non-empty address is enough. Otherwise the per-user socket at $XDG_RUNTIME_DIR/bus is
    // looked for, and the error_code overload of is_socket keeps a missing directory from
    // throwing.
    if (address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec))
        return true;
    if (why)
        *why = "there is no session bus (no desktop session)";
    return false;
}

}  // namespace

std::unique_ptr<SecretStore> OpenKeyring(const std::filesystem::path& dir, std::string* why)
{
    const char* setting = std::getenv(kKeyringVariable);
    // Only the exact value "off" turns the keyring off; any other value is ignored.
    if (setting && std::string(setting) == "off") {
        if (why)
            *why = std::string(kKeyringVariable) + " is off";
        return nullptr;
    }
    if (!sessionBusReachable(why))
        return nullptr;
    GError* error = nullptr;
    // Opening a session makes the service answer (and starts it where the
    // bus can), so a bus without a keyring is found out here and not at the
    // first password.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (why)
            *why = "no keyring answers on the session bus: " + takeError(error);
        else
            g_clear_error(&error);
        return nullptr;
    }
    // The service was only probed; the store's calls go through the password functions.
    g_object_unref(service);
    std::error_code ec;
    // Canonical, so two spellings of one folder file their secrets under the same value; if that
    // fails, the path as given is used.
    const auto folder = std::filesystem::weakly_canonical(dir, ec);
    return std::make_unique<KeyringStore>(busText((ec ? dir : folder).string()));
}

}  // namespace brimwell
