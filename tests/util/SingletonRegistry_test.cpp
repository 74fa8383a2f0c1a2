/*
 * Checks the order in which SingletonRegistry releases its records and what it does with bad ones.
 * The registry is one object for the process, so the fixture requires it empty at the start and
 * empties it at the end. Records a, b and c append a letter to g_released when released, which
 * makes the order visible. Trace collects the lines printed during a release.
 */
#include "util/SingletonRegistry.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using oru::util::ISingletonTrace;
using oru::util::SingletonRecord;
using oru::util::SingletonRegistry;

namespace {

std::vector<std::string> g_released;
SingletonRecord g_a, g_b, g_c;

// A release function takes no arguments, so the record and its letter are template arguments and
// each record gets a function of its own. The function must unregister its record itself.
template <SingletonRecord* R, char Name> void releaseAndUnregister()
{
    g_released.push_back(std::string(1, Name));
    SingletonRegistry::getInstance()->removeSingleton(R);
}

struct Trace : ISingletonTrace
{
    bool startSwitchOn() override { return true; }
    // Switchable, so that a test can silence the output of releaseAllSingletons().
    bool stopSwitchOn() override { return on; }
    void print(const char* text) override { lines.emplace_back(text); }
    bool on = true;
    std::vector<std::string> lines;
};

class SingletonRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry = SingletonRegistry::getInstance();
        // Entries left over from elsewhere would change the order and the sizes checked below.
        ASSERT_FALSE(registry->existSingletons());
        g_released.clear();
        g_a.release = releaseAndUnregister<&g_a, 'A'>;
        g_b.release = releaseAndUnregister<&g_b, 'B'>;
        g_c.release = releaseAndUnregister<&g_c, 'C'>;
        oru::util::setSingletonTrace(&trace);
    }
    void TearDown() override
    {
        // Release comes first, while the trace is still installed. The trace pointer is then
        // cleared because trace dies with the fixture.
        registry->releaseAllSingletons();
        oru::util::setSingletonTrace(nullptr);
    }
    void addABC()
    {
        registry->addSingleton(&g_a);
        registry->addSingleton(&g_b);
        registry->addSingleton(&g_c);
    }

    SingletonRegistry* registry = nullptr;
    Trace trace;
};

} // namespace

TEST_F(SingletonRegistryTest, EmptyReleasePrintsBeginAndEnd)
{
    registry->releaseAllSingletons();
    EXPECT_EQ(trace.lines,
              (std::vector<std::string>{"releaseAllSingletons begin", "releaseAllSingletons end"}));
    trace.lines.clear();
    trace.on = false;
    registry->releaseAllSingletons();
    EXPECT_TRUE(trace.lines.empty());
}

TEST_F(SingletonRegistryTest, ReleasesLastRegisteredFirst)
{
    addABC();
    EXPECT_TRUE(registry->existSingletons());
    registry->releaseAllSingletons();
    EXPECT_EQ(g_released, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_FALSE(registry->existSingletons());
    EXPECT_EQ(trace.lines[1], "releaseAllSingletons size=3");
    // A size line is printed for each record to release: 3, 2 and 1 at indexes 1 to 3, between
    // begin and end.
    EXPECT_EQ(trace.lines[3], "releaseAllSingletons size=1");
}

TEST_F(SingletonRegistryTest, DependencyMovesTheDependentBehind)
{
    addABC();
    // The list A, B, C becomes B, C, A. Release works from the back, which gives A, C, B.
    registry->addDependency(&g_a, &g_c); // A depends on C: released before it
    registry->addDependency(&g_c, &g_b); // already after B: no change
    registry->releaseAllSingletons();
    EXPECT_EQ(g_released, (std::vector<std::string>{"A", "C", "B"}));
}

TEST_F(SingletonRegistryTest, RemoveTakesTheLastEqualEntry)
{
    oru::test::AssertionRecorder recorder;
    registry->addSingleton(&g_a);
    registry->addSingleton(&g_b);
    registry->addSingleton(&g_a);
    registry->removeSingleton(&g_a);
    // From A, B, A the last A is taken; removing the first would have left B, A.
    EXPECT_EQ(registry->entries(), (std::vector<SingletonRecord*>{&g_a, &g_b}));
    registry->removeSingleton(&g_c); // not registered
    EXPECT_EQ(recorder.countOf("\"false\""), 1u);
    EXPECT_EQ(registry->entries().size(), 2u);
}

TEST_F(SingletonRegistryTest, ReleaseThatDoesNotUnregisterIsDroppedOnce)
{
    oru::test::AssertionRecorder recorder;
    static int calls = 0;
    // Static, so that the lambda needs no capture; the reset matters when the test is repeated in
    // one process.
    calls = 0;
    SingletonRecord stubborn;
    stubborn.release = [] { ++calls; };
    registry->addSingleton(&g_a);
    registry->addSingleton(&stubborn);
    // The registry has to drop the stubborn record itself after one call, report it, and go on to
    // A. The record is a local variable and must not stay in the list.
    registry->releaseAllSingletons();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(recorder.countOf("\"false\""), 1u);
    EXPECT_EQ(g_released, std::vector<std::string>{"A"});
}
