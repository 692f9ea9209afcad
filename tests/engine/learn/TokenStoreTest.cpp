/*
 * Tests TokenStore, an LMDB database of per-token clean and junk counts and of the keys of learnt
 * messages. Writes go through a Batch, with Learn, Unlearn or ForgetAll followed by Commit. Reads
 * go through a Reader, with Totals, Lookup, Learned and TokenCount. The tests cover learning a
 * message again, moving it to the other class, and dropping a batch that was never committed. They
 * also cover setting damaged or foreign stores aside, and surviving a writer killed in the middle
 * of a batch.
 */
#include "learn/TokenStore.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lmdb.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brimwell {
namespace {

namespace fs = std::filesystem;

// Two token lists that share token 3, so one token gets a count in each class.
const std::vector<std::uint64_t> kMoney{1, 2, 3};
const std::vector<std::uint64_t> kLunch{3, 4};

// An empty notice means the store opened as it was, with nothing set aside.
std::unique_ptr<TokenStore> open(const fs::path& dir)
{
    std::string notice;
    auto store = TokenStore::Open(dir, notice);
    EXPECT_EQ(notice, "");
    return store;
}

// Lookup fills counts in the order of the tokens asked for, so one token gives one entry.
TokenCounts countsOf(const TokenStore& store, std::uint64_t token)
{
    const TokenStore::Reader reader(store);
    std::vector<TokenCounts> counts;
    const std::uint64_t tokens[] = {token};
    reader.Lookup(tokens, counts);
    return counts.at(0);
}

LearnTotals totalsOf(const TokenStore& store) { return TokenStore::Reader(store).Totals(); }

void learn(TokenStore& store, std::string_view key, const std::vector<std::uint64_t>& tokens, LearnedAs as)
{
    TokenStore::Batch batch(store);
    batch.Learn(key, tokens, as);
    batch.Commit();
}

TEST(TokenStore, NewStoreIsAPrivateFolderAndEmpty)
{
    test::TempDir dir;
    auto store = open(dir.path());
    struct stat st {};
    // The store lives in a folder named "learn" under the given folder, and only its owner may
    // open it.
    ASSERT_EQ(::stat((dir / "learn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(totalsOf(*store).clean, 0u);
    EXPECT_EQ(totalsOf(*store).junk, 0u);
    EXPECT_EQ(TokenStore::Reader(*store).TokenCount(), 0u);
}

TEST(TokenStore, LearningTwiceChangesNothing)
{
    test::TempDir dir;
    auto store = open(dir.path());
    learn(*store, "m1", kMoney, LearnedAs::Junk);
    learn(*store, "m2", kLunch, LearnedAs::Clean);
    {
        TokenStore::Batch again(*store);
        // Learn returns false, and counts nothing, when the key is already learnt as the same
        // class.
        EXPECT_FALSE(again.Learn("m1", kMoney, LearnedAs::Junk));
        EXPECT_FALSE(again.Learn("m2", kLunch, LearnedAs::Clean));
        again.Commit();
    }
    EXPECT_EQ(totalsOf(*store).junk, 1u);
    EXPECT_EQ(totalsOf(*store).clean, 1u);
    EXPECT_EQ(countsOf(*store, 3).junk, 1u);  // shared by both
    EXPECT_EQ(countsOf(*store, 3).clean, 1u);
    EXPECT_EQ(TokenStore::Reader(*store).Learned("m1"), LearnedAs::Junk);
}

TEST(TokenStore, LearningAsTheOtherClassMovesTheMessage)
{
    test::TempDir dir;
    auto store = open(dir.path());
    learn(*store, "m1", kMoney, LearnedAs::Junk);
    // Learning m1 as clean takes its junk counts off and adds clean ones: each token of kMoney
    // ends at 0 junk and 1 clean.
    learn(*store, "m1", kMoney, LearnedAs::Clean);
    EXPECT_EQ(totalsOf(*store).junk, 0u);
    EXPECT_EQ(totalsOf(*store).clean, 1u);
    for (std::uint64_t t : kMoney) {
        EXPECT_EQ(countsOf(*store, t).junk, 0u);
        EXPECT_EQ(countsOf(*store, t).clean, 1u);
    }
    {
        TokenStore::Batch batch(*store);
        // Unlearn returns true while the key is learnt and false once it is gone.
        EXPECT_TRUE(batch.Unlearn("m1", kMoney));
        EXPECT_FALSE(batch.Unlearn("m1", kMoney));
        batch.Commit();
    }
    EXPECT_EQ(totalsOf(*store).clean, 0u);
    // Tokens no message holds any more are gone, not kept at zero.
    EXPECT_EQ(TokenStore::Reader(*store).TokenCount(), 0u);
}

TEST(TokenStore, UncommittedBatchKeepsNothingAndForgetAllEmpties)
{
    test::TempDir dir;
    auto store = open(dir.path());
    learn(*store, "m1", kMoney, LearnedAs::Junk);
    {
        TokenStore::Batch batch(*store);
        batch.Learn("m2", kLunch, LearnedAs::Clean);
    }
    EXPECT_EQ(totalsOf(*store).clean, 0u);
    EXPECT_EQ(countsOf(*store, 4).clean, 0u);
    {
        TokenStore::Batch batch(*store);
        batch.ForgetAll();
        batch.Commit();
    }
    EXPECT_EQ(totalsOf(*store).junk, 0u);
    EXPECT_EQ(TokenStore::Reader(*store).TokenCount(), 0u);
    EXPECT_EQ(TokenStore::Reader(*store).Learned("m1"), LearnedAs::None);
}

// A store nobody can read, or one of somebody else, is renamed aside with
// its bytes untouched, and an empty one takes its place.
TEST(TokenStore, DamagedOrForeignStoreIsSetAsideWithAMessage)
{
    struct Damage {
        const char* name;
        void (*make)(const fs::path& folder);
        const char* reason;
    };
    // Three kinds of damage: bytes that are no database, an LMDB database with a key in its
    // unnamed table, and one whose "info" table records format 99.
    const Damage damages[] = {
        {"not a database", [](const fs::path& f) { test::WriteFile(f / "data.mdb", std::string(20000, 'x')); },
         "could not be read"},
        {"another program's database",
         [](const fs::path& f) {
             MDB_env* env;
             MDB_txn* txn;
             MDB_dbi dbi;
             mdb_env_create(&env);
             mdb_env_open(env, f.c_str(), 0, 0600);
             mdb_txn_begin(env, nullptr, 0, &txn);
             mdb_dbi_open(txn, nullptr, 0, &dbi);
             MDB_val k{5, const_cast<char*>("hello")}, v{5, const_cast<char*>("world")};
             mdb_put(txn, dbi, &k, &v, 0);
             mdb_txn_commit(txn);
             mdb_env_close(env);
         },
         "it holds something else"},
        {"a later format",
         [](const fs::path& f) {
             MDB_env* env;
             MDB_txn* txn;
             MDB_dbi dbi;
             mdb_env_create(&env);
             // A named table such as "info" can only be opened after the number of named tables is
             // set.
             mdb_env_set_maxdbs(env, 3);
             mdb_env_open(env, f.c_str(), 0, 0600);
             mdb_txn_begin(env, nullptr, 0, &txn);
             mdb_dbi_open(txn, "info", MDB_CREATE, &dbi);
             std::uint32_t format = 99;
             // The format is written as four bytes of a 32-bit integer under the key "format".
             MDB_val k{6, const_cast<char*>("format")}, v{4, &format};
             mdb_put(txn, dbi, &k, &v, 0);
             mdb_txn_commit(txn);
             mdb_env_close(env);
         },
         "its format is 99"},
    };
    for (const auto& d : damages) {
        test::TempDir dir;
        fs::create_directories(dir / "learn");
        d.make(dir / "learn");
        const std::string before = test::ReadFile(dir / "learn" / "data.mdb");
        std::string notice;
        auto store = TokenStore::Open(dir.path(), notice);
        // The notice gives the reason and the new name of the old folder, and that folder keeps
        // data.mdb byte for byte.
        EXPECT_NE(notice.find(d.reason), std::string::npos) << d.name << ": " << notice;
        EXPECT_NE(notice.find("learn.damaged-1"), std::string::npos) << d.name << ": " << notice;
        EXPECT_EQ(test::ReadFile(dir / "learn.damaged-1" / "data.mdb"), before) << d.name;
        learn(*store, "m1", kMoney, LearnedAs::Junk);
        EXPECT_EQ(totalsOf(*store).junk, 1u) << d.name;
        store.reset();
        // The new store is a good one: no second setting aside.
        auto again = open(dir.path());
        EXPECT_FALSE(fs::exists(dir / "learn.damaged-2")) << d.name;
    }
}

// A process killed in the middle of a training batch: the store keeps the
// last committed batch, whole, and takes the next writer.
TEST(TokenStore, KilledInsideAWriteTransactionLeavesTheStoreConsistent)
{
    test::TempDir dir;
    {
        auto store = open(dir.path());
        learn(*store, "before", kMoney, LearnedAs::Junk);
    }
    // The pipe lets the child report that its batch holds the learnt messages and has not been
    // committed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string notice;
        auto store = TokenStore::Open(dir.path(), notice);
        TokenStore::Batch batch(*store);
        // Five thousand messages in one open batch; every token list starts with token 1, which
        // the parent also holds from kMoney.
        for (std::uint64_t i = 0; i < 5000; ++i) {
            const std::vector<std::uint64_t> tokens{1, 100 + i, 200000 + i};
            batch.Learn("child" + std::to_string(i), tokens, LearnedAs::Clean);
        }
        const char c = 'x';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto store = open(dir.path());
    EXPECT_EQ(totalsOf(*store).junk, 1u);
    EXPECT_EQ(totalsOf(*store).clean, 0u);
    EXPECT_EQ(countsOf(*store, 1).junk, 1u);
    EXPECT_EQ(countsOf(*store, 1).clean, 0u);
    // Token 150 is 100 + 50 from the child's batch, so a clean count of 0 shows none of that batch
    // was kept.
    EXPECT_EQ(countsOf(*store, 150).clean, 0u);
    // Only the three tokens of kMoney remain, from the batch committed before the fork.
    EXPECT_EQ(TokenStore::Reader(*store).TokenCount(), kMoney.size());
    // The dead writer's lock is released: training goes on.
    learn(*store, "after", kLunch, LearnedAs::Clean);
    EXPECT_EQ(totalsOf(*store).clean, 1u);
}

}  // namespace
}  // namespace brimwell
