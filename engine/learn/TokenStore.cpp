/*
 * Keeps the learnt token counts in an LMDB environment with three named databases. "info" holds
 * the format number and the clean and junk totals; "tokens" maps 8-byte big-endian hash keys to
 * TokenCounts; "messages" maps the caller's key to one class byte. Open creates the folder and
 * opens the environment and databases; when it finds damage or a foreign store, it renames the
 * folder aside and starts a fresh one, while any other failure throws LearnError. A Reader holds
 * one read-only transaction. A Batch holds one write transaction and carries the totals in memory
 * from its start, writing them only in Commit. Readers and Batches keep a reference to the store
 * and use its handles, so the store must outlive them.
 */
#include "learn/TokenStore.h"

#include <lmdb.h>
#include <sys/stat.h>

#include <cstring>
#include <system_error>

namespace brimwell {
namespace fs = std::filesystem;
namespace {

// The address space reserved for the database; the file holds only the
// pages in use. Ten thousand learnt messages take a few dozen megabytes.
constexpr std::size_t kMapBytes = std::size_t{1} << 30;

// Keys in the "info" database; the totals are 4-byte numbers in host byte order.
constexpr const char* kFormatKey = "format";
constexpr const char* kCleanKey = "clean";
constexpr const char* kJunkKey = "junk";

// Errors that mean the file is not a readable store of ours, as opposed to
// a folder the program may not use (permissions, space).
bool isDamage(int rc)
{
    // These codes lead to setting the folder aside. Every other error code is reported by
    // throwing.
    return rc == MDB_INVALID || rc == MDB_VERSION_MISMATCH || rc == MDB_CORRUPTED || rc == MDB_PAGE_NOTFOUND
           || rc == MDB_PANIC || rc == MDB_INCOMPATIBLE || rc == MDB_BAD_VALSIZE;
}

[[noreturn]] void fail(const fs::path& folder, const std::string& what, int rc)
{
    throw LearnError("The learnt words in " + folder.string() + " could not be " + what + ": " + mdb_strerror(rc));
}

MDB_val val(const void* data, std::size_t size) { return MDB_val{size, const_cast<void*>(data)}; }

MDB_val textVal(const char* text) { return val(text, std::strlen(text)); }

// Token hashes are keys in big-endian order, so sorted hashes are read in
// the database's own order.
std::array<unsigned char, 8> tokenKey(std::uint64_t hash)
{
    // The most significant byte comes first. For example, 0x0102030405060708 becomes the bytes 01
    // 02 03 04 05 06 07 08.
    std::array<unsigned char, 8> key;
    for (int i = 7; i >= 0; --i, hash >>= 8)
        key[static_cast<std::size_t>(i)] = static_cast<unsigned char>(hash);
    return key;
}

std::uint32_t getNumber(MDB_txn* txn, MDB_dbi dbi, const char* name, bool& present)
{
    MDB_val key = textVal(name), data;
    // A missing value, or one that is not 4 bytes long, counts as absent and yields 0.
    present = mdb_get(txn, dbi, &key, &data) == 0 && data.mv_size == sizeof(std::uint32_t);
    std::uint32_t n = 0;
    if (present)
        std::memcpy(&n, data.mv_data, sizeof n);
    return n;
}

// An absent total reads as 0, as in a fresh store before its first Commit.
std::uint32_t getNumber(MDB_txn* txn, MDB_dbi dbi, const char* name)
{
    bool present;
    return getNumber(txn, dbi, name, present);
}

int putNumber(MDB_txn* txn, MDB_dbi dbi, const char* name, std::uint32_t n)
{
    MDB_val key = textVal(name), data = val(&n, sizeof n);
    return mdb_put(txn, dbi, &key, &data, 0);
}

// Opens the LMDB environment; an empty text, or why it is unreadable.
std::string openEnv(const fs::path& folder, MDB_env*& env)
{
    int rc = mdb_env_create(&env);
    if (rc == 0)
        rc = mdb_env_set_maxdbs(env, 3);
    if (rc == 0)
        rc = mdb_env_set_mapsize(env, kMapBytes);
    if (rc == 0)
        rc = mdb_env_open(env, folder.c_str(), MDB_NOTLS, 0600);
    if (rc == 0)
        return {};
    mdb_env_close(env);
    env = nullptr;
    // On damage, the caller gets the reason text. Any other failure throws from `fail`, which is
    // why no return follows it.
    if (isDamage(rc))
        return mdb_strerror(rc);
    fail(folder, "opened", rc);
}

// The first free "learn.damaged-N" beside the folder.
fs::path setAsideName(const fs::path& folder)
{
    // Tries ".damaged-1", then ".damaged-2", and so on until it finds a name that does not exist
    // yet.
    for (int n = 1;; ++n) {
        fs::path candidate = folder;
        candidate += ".damaged-" + std::to_string(n);
        if (!fs::exists(candidate))
            return candidate;
    }
}

void makeFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Restricts the folder to its owner, and also does so for a folder that already exists.
    if (ec || ::chmod(folder.c_str(), 0700) != 0)
        throw LearnError("The folder " + folder.string() + " for the learnt words could not be created: "
                         + (ec ? ec.message() : std::strerror(errno)));
}

}  // namespace

TokenStore::TokenStore(fs::path folder, MDB_env* env) : folder_(std::move(folder)), env_(env) {}

TokenStore::~TokenStore() { mdb_env_close(env_); }

std::unique_ptr<TokenStore> TokenStore::Open(const fs::path& dataDir, std::string& notice)
{
    notice.clear();
    const fs::path folder = dataDir / kLearnFolder;
    makeFolder(folder);
    MDB_env* env = nullptr;
    std::string damage = openEnv(folder, env);
    if (damage.empty()) {
        // When openDatabases reports damage, `store` is destroyed at the end of this block. That
        // closes the environment before the folder is renamed.
        std::unique_ptr<TokenStore> store(new TokenStore(folder, env));
        damage = store->openDatabases();
        if (damage.empty())
            return store;
    }
    // Set aside, not emptied: the user may want it back, or to look at it.
    const fs::path aside = setAsideName(folder);
    std::error_code ec;
    fs::rename(folder, aside, ec);
    if (ec)
        throw LearnError("The learnt words in " + folder.string() + " could not be read (" + damage
                         + ") nor set aside: " + ec.message());
    notice = "The learnt words in " + folder.string() + " could not be read (" + damage + "). They were set aside as "
             + aside.string() + ", and learning starts afresh.";
    // The second attempt has no fallback: any damage here throws.
    makeFolder(folder);
    damage = openEnv(folder, env);
    std::unique_ptr<TokenStore> store(new TokenStore(folder, env));
    if (damage.empty())
        damage = store->openDatabases();
    if (!damage.empty())
        throw LearnError("A new store for the learnt words could not be made in " + folder.string() + ": " + damage);
    return store;
}

std::string TokenStore::openDatabases()
{
    MDB_txn* txn = nullptr;
    if (int rc = mdb_txn_begin(env_, nullptr, 0, &txn); rc != 0) {
        if (isDamage(rc))
            return mdb_strerror(rc);
        fail(folder_, "opened", rc);
    }
    auto abandon = [&](std::string why) {
        mdb_txn_abort(txn);
        return why;
    };
    int rc = mdb_dbi_open(txn, "info", 0, &info_);
    // A missing "info" database counts as a fresh store only when the main database is empty. Any
    // existing entries mean some other LMDB data lives there.
    const bool fresh = rc == MDB_NOTFOUND;
    if (fresh) {
        MDB_dbi main;
        MDB_stat st;
        if (mdb_dbi_open(txn, nullptr, 0, &main) != 0 || mdb_stat(txn, main, &st) != 0 || st.ms_entries != 0)
            return abandon("it holds something else");
        rc = mdb_dbi_open(txn, "info", MDB_CREATE, &info_);
        if (rc == 0)
            rc = putNumber(txn, info_, kFormatKey, kLearnFormat);
    } else if (rc == 0) {
        bool present;
        const std::uint32_t format = getNumber(txn, info_, kFormatKey, present);
        if (!present)
            return abandon("it holds no format number");
        if (format != kLearnFormat)
            return abandon("its format is " + std::to_string(format) + ", this program reads "
                           + std::to_string(kLearnFormat));
    }
    // Only a fresh store may create tokens and messages. In an existing store, a missing one is
    // reported as damage and never silently recreated.
    const unsigned create = fresh ? MDB_CREATE : 0;
    if (rc == 0)
        rc = mdb_dbi_open(txn, "tokens", create, &tokens_);
    if (rc == 0)
        rc = mdb_dbi_open(txn, "messages", create, &messages_);
    if (rc == MDB_NOTFOUND)
        return abandon("a part of it is missing");
    if (rc != 0) {
        mdb_txn_abort(txn);
        if (isDamage(rc))
            return mdb_strerror(rc);
        fail(folder_, "opened", rc);
    }
    // The database handles are committed so that they stay usable in later transactions.
    if (rc = mdb_txn_commit(txn); rc != 0) {
        if (isDamage(rc))
            return mdb_strerror(rc);
        fail(folder_, "opened", rc);
    }
    return {};
}

TokenStore::Reader::Reader(const TokenStore& store) : store_(store)
{
    if (int rc = mdb_txn_begin(store.env_, nullptr, MDB_RDONLY, &txn_); rc != 0)
        fail(store.folder_, "read", rc);
}

TokenStore::Reader::~Reader() { mdb_txn_abort(txn_); }

LearnTotals TokenStore::Reader::Totals() const
{
    return {getNumber(txn_, store_.info_, kCleanKey), getNumber(txn_, store_.info_, kJunkKey)};
}

void TokenStore::Reader::Lookup(std::span<const std::uint64_t> tokens, std::vector<TokenCounts>& counts) const
{
    // Every count starts at zero, so a token that is not found stays zero.
    counts.assign(tokens.size(), TokenCounts{});
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto k = tokenKey(tokens[i]);
        MDB_val key = val(k.data(), k.size()), data;
        const int rc = mdb_get(txn_, store_.tokens_, &key, &data);
        if (rc == MDB_NOTFOUND)
            continue;
        if (rc != 0)
            fail(store_.folder_, "read", rc);
        // A value of the wrong size is treated as corruption, not read.
        if (data.mv_size != sizeof(TokenCounts))
            fail(store_.folder_, "read", MDB_CORRUPTED);
        std::memcpy(&counts[i], data.mv_data, sizeof(TokenCounts));
    }
}

LearnedAs TokenStore::Reader::Learned(std::string_view messageKey) const
{
    MDB_val key = val(messageKey.data(), messageKey.size()), data;
    // Any error or an odd-sized value reads as None, whereas Batch::learned throws on read errors.
    if (mdb_get(txn_, store_.messages_, &key, &data) != 0 || data.mv_size != 1)
        return LearnedAs::None;
    return static_cast<LearnedAs>(*static_cast<const char*>(data.mv_data));
}

std::size_t TokenStore::Reader::TokenCount() const
{
    MDB_stat st;
    if (int rc = mdb_stat(txn_, store_.tokens_, &st); rc != 0)
        fail(store_.folder_, "read", rc);
    return st.ms_entries;
}

TokenStore::Batch::Batch(TokenStore& store) : store_(store)
{
    if (int rc = mdb_txn_begin(store.env_, nullptr, 0, &txn_); rc != 0)
        fail(store.folder_, "written", rc);
    // The totals are read once here and adjusted in memory until Commit writes them.
    totals_ = {getNumber(txn_, store.info_, kCleanKey), getNumber(txn_, store.info_, kJunkKey)};
}

TokenStore::Batch::~Batch()
{
    if (txn_)
        mdb_txn_abort(txn_);
}

LearnedAs TokenStore::Batch::learned(std::string_view messageKey) const
{
    MDB_val key = val(messageKey.data(), messageKey.size()), data;
    const int rc = mdb_get(txn_, store_.messages_, &key, &data);
    if (rc == MDB_NOTFOUND)
        return LearnedAs::None;
    if (rc != 0)
        fail(store_.folder_, "read", rc);
    return data.mv_size == 1 ? static_cast<LearnedAs>(*static_cast<const char*>(data.mv_data)) : LearnedAs::None;
}

// Each occurrence in `tokens` is counted, duplicates included. For example, if {clean 1, junk 0}
// is taken back as clean, both counts reach zero and the key is deleted rather than stored.
void TokenStore::Batch::count(std::span<const std::uint64_t> tokens, LearnedAs as, int delta)
{
    for (std::uint64_t token : tokens) {
        const auto k = tokenKey(token);
        MDB_val key = val(k.data(), k.size()), data;
        TokenCounts c;
        int rc = mdb_get(txn_, store_.tokens_, &key, &data);
        if (rc == 0 && data.mv_size == sizeof c)
            std::memcpy(&c, data.mv_data, sizeof c);
        else if (rc != 0 && rc != MDB_NOTFOUND)
            fail(store_.folder_, "read", rc);
        std::uint32_t& n = as == LearnedAs::Junk ? c.junk : c.clean;
        // Never below zero: a token the tokenizer did not give when the
        // message was learnt is simply not there to take back.
        n = delta > 0 ? n + 1 : (n > 0 ? n - 1 : 0);
        if (c.clean == 0 && c.junk == 0) {
            rc = mdb_del(txn_, store_.tokens_, &key, nullptr);
            if (rc == MDB_NOTFOUND)
                rc = 0;
        } else {
            data = val(&c, sizeof c);
            rc = mdb_put(txn_, store_.tokens_, &key, &data, 0);
        }
        if (rc != 0)
            fail(store_.folder_, "written", rc);
    }
    std::uint32_t& total = as == LearnedAs::Junk ? totals_.junk : totals_.clean;
    // The total cannot drop below zero either.
    total = delta > 0 ? total + 1 : (total > 0 ? total - 1 : 0);
}

bool TokenStore::Batch::Learn(std::string_view messageKey, std::span<const std::uint64_t> tokens, LearnedAs as)
{
    // For example, a message learnt as clean and now learnt as junk loses its clean counts and
    // gains junk counts, made from the same `tokens`, and its mark becomes 'j'.
    const LearnedAs before = learned(messageKey);
    // Learning as None changes nothing; Unlearn is the way to take a message back.
    if (before == as || as == LearnedAs::None)
        return false;
    if (before != LearnedAs::None)
        count(tokens, before, -1);
    count(tokens, as, +1);
    const char mark = static_cast<char>(as);
    MDB_val key = val(messageKey.data(), messageKey.size()), data = val(&mark, 1);
    if (int rc = mdb_put(txn_, store_.messages_, &key, &data, 0); rc != 0)
        fail(store_.folder_, "written", rc);
    return true;
}

bool TokenStore::Batch::Unlearn(std::string_view messageKey, std::span<const std::uint64_t> tokens)
{
    const LearnedAs before = learned(messageKey);
    if (before == LearnedAs::None)
        return false;
    // The tokens given must be those the message was learnt with, or the counts drift; missing
    // tokens are only kept from going below zero.
    count(tokens, before, -1);
    MDB_val key = val(messageKey.data(), messageKey.size());
    if (int rc = mdb_del(txn_, store_.messages_, &key, nullptr); rc != 0)
        fail(store_.folder_, "written", rc);
    return true;
}

void TokenStore::Batch::ForgetAll()
{
    // With flag 0, mdb_drop empties the databases but keeps their handles open. The format record
    // in "info" stays, and the zeroed totals are written at Commit.
    int rc = mdb_drop(txn_, store_.tokens_, 0);
    if (rc == 0)
        rc = mdb_drop(txn_, store_.messages_, 0);
    if (rc != 0)
        fail(store_.folder_, "written", rc);
    totals_ = {};
}

void TokenStore::Batch::Commit()
{
    // The totals are written inside the same transaction, so they commit together with the counts
    // or not at all.
    int rc = putNumber(txn_, store_.info_, kCleanKey, totals_.clean);
    if (rc == 0)
        rc = putNumber(txn_, store_.info_, kJunkKey, totals_.junk);
    if (rc != 0)
        fail(store_.folder_, "written", rc);
    rc = mdb_txn_commit(txn_);
    txn_ = nullptr;  // committed or, on failure, freed by LMDB
    if (rc != 0)
        fail(store_.folder_, "written", rc);
}

}  // namespace brimwell
