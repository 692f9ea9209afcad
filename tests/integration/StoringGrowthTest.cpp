// Storing a message costs in proportion to the message: a check of one
// message to four times as many recipients allocates about four times as
// many bytes, not sixteen. Counted, not timed: this program counts every
// byte operator new hands out (and is a program of its own for that).
#include "Servers.h"
#include "check/Engine.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> allocated{0};

void* allocate(std::size_t n)
{
    if (counting.load(std::memory_order_relaxed))
        allocated.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n)
{
    return allocate(n);
}
void* operator new[](std::size_t n)
{
    return allocate(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace brimwell {
namespace {

std::string recipient(int i)
{
    return "Person " + std::to_string(i) + " <person" + std::to_string(i) + "@example.net>";
}

// A message to `recipients` addresses, the To header folded as mail
// programs fold it.
std::string toMany(int recipients)
{
    std::string m = "From: Ann Smith <ann@example.org>\r\nTo: ";
    for (int i = 0; i < recipients; ++i)
        m += (i ? ",\r\n " : "") + recipient(i);
    return m + "\r\nSubject: Minutes\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nThe minutes.\r\n";
}

// The bytes allocated by a whole check of that one message, stored in an
// empty archive.
std::size_t checkAllocates(int recipients)
{
    test::TempDir serverDir, data;
    test::Dovecot server(serverDir.path(), {{"ann", "pw", {toMany(recipients)}}});
    QuietObserver quiet;
    Engine engine(data.path(), quiet);
    engine.StartUp();
    TvxMailAccounts& accounts = EngineTestAccess::Config(engine).accounts;
    accounts.ResetWorking();
    accounts.Working.Name = "Home";
    accounts.Working.Server = "127.0.0.1";
    accounts.Working.Port = server.port();
    accounts.Working.UserName = "ann";
    accounts.Working.Password = "pw";
    accounts.AddWorking();
    allocated = 0;
    counting = true;
    engine.CheckMail();
    counting = false;
    EXPECT_EQ(engine.index().size(), 1u);
    if (engine.index().size() == 1) {
        const std::string_view toList = engine.index().View(0).ToList;
        const auto lines = std::count(toList.begin(), toList.end(), '\n') + 1;
        EXPECT_EQ(lines, recipients) << "every recipient is stored, one a line";
        EXPECT_TRUE(toList.ends_with("<person" + std::to_string(recipients - 1) + "@example.net>"));
    }
    return allocated;
}

TEST(Storing, CostsInProportionToTheRecipients)
{
    const std::size_t few = checkAllocates(2000);
    const std::size_t many = checkAllocates(8000);
    EXPECT_LT(many, 6 * few) << few << " bytes for 2,000 recipients, " << many << " for 8,000";
}

}  // namespace
}  // namespace brimwell
