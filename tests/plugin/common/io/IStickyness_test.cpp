/*
 * Exercises the process-wide registry of IStickyness objects: construction enters an object,
 * destruction takes it out, and the ForAllObjects calls walk those present. Loading also sets a
 * global flag, and from then on constructing an object that is not marked as delayed raises an
 * assertion. The test objects append their calls to g_calls, so a walk can be compared as an
 * ordered list.
 */
#include "plugin/common/io/IStickyness.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace oru::plugin_common {
namespace {

std::vector<std::string> g_calls;

struct Sticky : IStickyness
{
    explicit Sticky(std::string n) : name(std::move(n)) {}
    Sticky(std::string n, bool delayed) : IStickyness(delayed), name(std::move(n)) {}
    void loadStickyState() override { g_calls.push_back("load " + name); }
    void saveStickyState() override { g_calls.push_back("save " + name); }
    std::string name;
};

// Registers a further object while the states load.
struct Spawning : Sticky
{
    using Sticky::Sticky;
    void loadStickyState() override
    {
        Sticky::loadStickyState();
        if (!child)
            child = std::make_unique<Sticky>("late child");
    }
    // Owned by the spawning object, so destroying that one also takes the child out of the
    // registry.
    std::unique_ptr<Sticky> child;
};

bool sawContaining(const test::AssertionRecorder& asserts, const std::string& piece)
{
    for (const std::string& t : asserts.texts())
        if (t.find(piece) != std::string::npos)
            return true;
    return false;
}

// The loaded flag outlives a single test, so it is reset on both sides; a flag left set would make
// the plain constructors of the next test raise assertions.
class IStickynessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        resetStickyStatesLoaded();
    }
    void TearDown() override { resetStickyStatesLoaded(); }
};

TEST_F(IStickynessTest, WalksInRegistrationOrderAndKeepsOrderOnRemoval)
{
    // Taken as a baseline, so the final check holds whatever else the process has registered.
    const size_t before = registeredStickyObjectCount();
    auto a = std::make_unique<Sticky>("a");
    auto b = std::make_unique<Sticky>("b");
    auto c = std::make_unique<Spawning>("c");
    // Removing the middle object shows that the remaining ones do not change places.
    b.reset();
    loadStickyStateForAllObjects();
    EXPECT_TRUE(stickyStatesLoaded());
    // The object registered during the walk is not loaded.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"load a", "load c"}));
    g_calls.clear();
    saveStickyStateForAllObjects();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"save a", "save c", "save late child"}));
    EXPECT_TRUE(stickyStatesLoaded());
    c.reset();
    a.reset();
    EXPECT_EQ(registeredStickyObjectCount(), before);
}

TEST_F(IStickynessTest, LateObjectsAreReportedButStillSaved)
{
    loadStickyStateForAllObjects();
    test::AssertionRecorder asserts;
    {
        Sticky late("late");
        EXPECT_TRUE(sawContaining(asserts, "\"stickyStatesLoaded == false\""));
        saveStickyStateForAllObjects();
        EXPECT_EQ(g_calls, (std::vector<std::string>{"save late"}));
    }
    asserts.clear();
    {
        // The flag is still set here. Passing true announces the late construction and stays
        // quiet, while passing false is reported with a different text from the one-argument
        // constructor's.
        Sticky delayed("delayed", true);
        EXPECT_EQ(asserts.count(), 0u);
        Sticky wrong("wrong", false);
        EXPECT_TRUE(sawContaining(asserts, "\"loadingStickyStateExplicitlyDelayed == true\""));
    }
    asserts.clear();
    resetStickyStatesLoaded();
    // Built the same way as "late", but after the reset, so there is nothing to report.
    Sticky fresh("fresh");
    EXPECT_EQ(asserts.count(), 0u);
}

} // namespace
} // namespace oru::plugin_common
