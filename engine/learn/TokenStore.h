#pragma once

#include "learn/Combining.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct MDB_env;
struct MDB_txn;

namespace brimwell {

inline constexpr const char* kLearnFolder = "learn";
// Raised whenever what is kept changes meaning (the tokens, their hashes,
// the records): a store of another format is set aside, never misread.
inline constexpr std::uint32_t kLearnFormat = 1;

// The store could not be opened, read or written: the text says which and why.
class LearnError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class LearnedAs : char { None = 0, Clean = 'c', Junk = 'j' };

struct LearnTotals {
    std::uint32_t clean = 0;  // messages learnt as clean
    std::uint32_t junk = 0;   // messages learnt as junk
    bool operator==(const LearnTotals&) const = default;
};

// The learnt token counts, in an LMDB database in the data folder's "learn"
// folder: the counts of every token, the messages learnt (by a key of the
// caller's, so each is learnt once), the totals and the format. LMDB keeps
// the last committed transaction whole whatever happens to the process.
class TokenStore {
public:
    // Opens the store, creating it when missing. A database LMDB cannot read,
    // or one that is not a store of this format, is renamed aside
    // ("learn.damaged-1", ...) and an empty store takes its place; `notice`
    // then says so, and is empty otherwise. Throws LearnError when the folder
    // cannot be used at all (no permission, no space).
    static std::unique_ptr<TokenStore> Open(const std::filesystem::path& dataDir, std::string& notice);
    ~TokenStore();
    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }

    // One read transaction: a consistent view for one message.
    class Reader {
    public:
        explicit Reader(const TokenStore& store);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        LearnTotals Totals() const;
        // The counts of each token, in the order given.
        void Lookup(std::span<const std::uint64_t> tokens, std::vector<TokenCounts>& counts) const;
        LearnedAs Learned(std::string_view messageKey) const;
        std::size_t TokenCount() const;

    private:
        const TokenStore& store_;
        MDB_txn* txn_ = nullptr;
    };

    // One write transaction: a training batch, all or nothing. Destroyed
    // without Commit(), nothing of it is kept.
    class Batch {
    public:
        explicit Batch(TokenStore& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Learns a message as `as`: nothing when it was learnt so already; a
        // message learnt as the other class moves over. Returns whether
        // anything changed.
        bool Learn(std::string_view messageKey, std::span<const std::uint64_t> tokens, LearnedAs as);
        // Takes back what a message taught; false when it was not learnt.
        bool Unlearn(std::string_view messageKey, std::span<const std::uint64_t> tokens);
        // Everything learnt is forgotten.
        void ForgetAll();
        void Commit();

    private:
        LearnedAs learned(std::string_view messageKey) const;
        void count(std::span<const std::uint64_t> tokens, LearnedAs as, int delta);

        TokenStore& store_;
        MDB_txn* txn_ = nullptr;
        LearnTotals totals_;
    };

private:
    TokenStore(std::filesystem::path folder, MDB_env* env);
    // Opens the named databases; returns why the store is not one of ours,
    // or an empty text.
    std::string openDatabases();

    std::filesystem::path folder_;
    MDB_env* env_ = nullptr;
    unsigned info_ = 0, tokens_ = 0, messages_ = 0;
};

}  // namespace brimwell
