/*
 * Tests the registry of NewHandler objects, which are called when an allocation fails so that they
 * can release memory. Creating a handler registers it and destroying it removes it, so the scopes
 * in a test decide who is registered and in which order. The handlers append their names to a
 * shared list, and the tests compare that list with the expected call order. The process-wide new
 * handler is saved and put back around each test.
 */
#include "memory/NewHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using oru::memory::NewHandler;

namespace {

std::vector<std::string> g_calls;

// Frees `budget` times, then has nothing left.
class CountingHandler : public NewHandler
{
public:
    CountingHandler(std::string name, int budget, bool mayFail = true)
        : NewHandler(mayFail), _name(std::move(name)), _budget(budget)
    {
    }
    // The name is recorded before the throw, so a failing handler still shows up in the call list.
    // With a budget of 1, the first call returns and the second throws.
    void handle() override
    {
        g_calls.push_back(_name);
        if (_budget-- <= 0)
            throw std::bad_alloc();
    }

private:
    std::string _name;
    int _budget;
};

int g_outOfMemory = 0;
void countOutOfMemory()
{
    ++g_outOfMemory;
}

// Stands for a handler installed before the registry took over; it throws, so a retry loop that
// reaches it ends.
void previousHandler()
{
    g_calls.push_back("previous");
    throw std::bad_alloc();
}

// Simulates an allocation that fails `failures` times, retried as operator new does.
void* allocateFailing(int failures)
{
    // Its address serves as the non-null result of a successful attempt; nothing is stored in it.
    static int marker;
    int left = failures;
    // With failures = 2 the lambda returns null twice and succeeds on the third attempt, so the
    // handlers run two rounds.
    return oru::memory::allocateWithNewHandler([&]() -> void* { return left-- > 0 ? nullptr : &marker; });
}

class NewHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_outOfMemory = 0;
        // Start without a previous handler, whatever the process had installed; TearDown puts the
        // saved one back. Handlers local to a test body are already destroyed by then.
        _before = std::set_new_handler(nullptr);
        NewHandler::setOutOfMemoryCallback(countOutOfMemory);
    }
    void TearDown() override
    {
        NewHandler::setOutOfMemoryCallback(nullptr);
        std::set_new_handler(_before);
    }
    std::new_handler _before = nullptr;
};

} // namespace

TEST_F(NewHandlerTest, AllocationSucceedsAfterOneHandlerFreedMemory)
{
    CountingHandler h("h", 1);
    EXPECT_NE(allocateFailing(1), nullptr);
    EXPECT_EQ(g_calls, std::vector<std::string>{"h"});
    EXPECT_EQ(g_outOfMemory, 0);
}

TEST_F(NewHandlerTest, EveryHandlerRunsLatestRegisteredFirst)
{
    CountingHandler first("first", 5);
    CountingHandler second("second", 5);
    EXPECT_NE(allocateFailing(2), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"second", "first", "second", "first"}));
}

TEST_F(NewHandlerTest, AbsorbedFailureStillRetries)
{
    // Registered first, so it runs second: the later handler throws, its failure is absorbed, and
    // this one frees.
    CountingHandler frees("frees", 1);
    CountingHandler empty("empty", 0, /*mayFail*/ true);
    EXPECT_NE(allocateFailing(1), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"empty", "frees"}));
}

TEST_F(NewHandlerTest, AllHandlersFailWithoutPrevious)
{
    CountingHandler a("a", 0);
    CountingHandler b("b", 0);
    // While a handler is registered, the installed function is the registry's own; calling it
    // directly imitates one failed operator new.
    std::new_handler registryHandler = std::get_new_handler();
    ASSERT_NE(registryHandler, nullptr);
    EXPECT_THROW(registryHandler(), std::bad_alloc);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(g_outOfMemory, 1);
    EXPECT_EQ(std::get_new_handler(), registryHandler); // re-installed on the way out
    EXPECT_EQ(allocateFailing(1), nullptr);             // a C-style caller sees null
}

TEST_F(NewHandlerTest, FailureOfStrictHandlerPropagatesAfterCallback)
{
    CountingHandler later("later", 0, /*mayFail*/ false);
    // Registered last and so asked first. Because it may not fail, its exception stops the search
    // before the other handler is reached.
    CountingHandler strictOne("strict", 0, /*mayFail*/ false);
    EXPECT_FALSE(NewHandler::freeMemory());
    EXPECT_EQ(g_calls, std::vector<std::string>{"strict"}); // the search ended there
    EXPECT_EQ(g_outOfMemory, 1);
}

TEST_F(NewHandlerTest, PreviousHandlerIsCalledAndRestored)
{
    // Must be installed before the first handler is created, since that is when the registry
    // remembers what it replaces.
    std::set_new_handler(previousHandler);
    {
        CountingHandler h("h", 0);
        std::new_handler registryHandler = std::get_new_handler();
        EXPECT_NE(registryHandler, previousHandler);
        EXPECT_THROW(registryHandler(), std::bad_alloc);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"h", "previous"}));
        {
            // Its removal must not restore the previous handler while h is still registered.
            CountingHandler second("second", 0);
        }
        EXPECT_EQ(std::get_new_handler(), registryHandler); // one handler still registered
    }
    // The last handler is gone, so the remembered one is back.
    EXPECT_EQ(std::get_new_handler(), previousHandler);
}

TEST_F(NewHandlerTest, HandlersRunWithPreviousHandlerInstalled)
{
    std::set_new_handler(previousHandler);
    struct Probe : NewHandler
    {
        Probe() : NewHandler(true) {}
        // Notes what is installed during the call. An allocation failing inside a handler thus
        // goes to the previous handler instead of entering the registry again.
        void handle() override { seen = std::get_new_handler(); }
        std::new_handler seen = nullptr;
    } probe;
    EXPECT_TRUE(NewHandler::freeMemory());
    EXPECT_EQ(probe.seen, previousHandler);
    EXPECT_NE(std::get_new_handler(), previousHandler);
}

TEST_F(NewHandlerTest, FreeMemoryWithoutHandlersIsFalse)
{
    EXPECT_FALSE(NewHandler::freeMemory());
    EXPECT_EQ(std::get_new_handler(), nullptr);
}
