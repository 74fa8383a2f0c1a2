/*
 * Checks how a plugin module registers, creates and shows its on-image controls, and how the
 * module manager creates modules by id. A control is registered as a function and made on first
 * request; after that the same object is returned. Activation puts the module's standard controls
 * on the application's overlay stack as one list, and later activations only bring that list to
 * the front. The fake stack logs each of these actions, and failures are read from the log writer
 * or the assertion recorder.
 */
#include "plugin/common/modules/PluginFilterModule.h"

#include "plugin/common/modules/FakeApplication.h"
#include "filtermodule/FilterModuleManager.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plugin_filter_module_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::plugin_common;
using oru::test::FakeOic;
using text::FastString;

namespace {

struct Module : PluginFilterModule
{
    Module()
        : PluginFilterModule(filtermodule::FilterModuleInfo{FastString("bw"), FastString("Black and white")})
    {
    }

    // Registers a control that counts how often it is made.
    void add(const char* id)
    {
        // The function keeps the module's address, so it may only run while the module lives. The
        // counter shows whether a control was made at all and whether it was made twice.
        registerOnImageControl(FastString(id), [this, id]() -> OICInterface* {
            ++made;
            return new FakeOic(id);
        });
    }
    int made = 0;
};

// Unchecked cast, right only for controls registered through add. The dummy overlay is of another
// type and is tested with dynamic_cast instead.
FakeOic* asFake(OICInterface* p)
{
    return static_cast<FakeOic*>(p);
}

TEST(PluginFilterModule, RegistersEachIdOnceAndCreatesOnFirstRequest)
{
    test::TestLogWriter log;
    Module m;
    m.add("VignetteOverlay");
    // The second registration is refused with a log line and does not replace the first.
    m.add("VignetteOverlay");
    EXPECT_EQ(log.countContaining("because there is already a control registered under the same id"), 1u);

    OICInterface* first = m.onImageControl(FastString("VignetteOverlay"));
    ASSERT_TRUE(first);
    EXPECT_EQ(m.onImageControl(FastString("VignetteOverlay")), first);
    EXPECT_EQ(m.made, 1);
    EXPECT_EQ(log.countContaining("creates the registered on-image control 'VignetteOverlay'"), 1u);

    EXPECT_EQ(m.onImageControl(FastString("Other")), nullptr);
    EXPECT_FALSE(m.addStandardOnImageControl(FastString("Other")));
    EXPECT_FALSE(m.showOnImageControl(FastString("Other")));
    // Each of the three requests for the unknown id leaves one line in the log.
    EXPECT_EQ(log.countContaining("'Other'"), 3u);
}

TEST(PluginFilterModule, StandardControlsArePushedOnceAndTheLastIsActive)
{
    test::ControllerScope app;
    test::TestLogWriter log;
    {
        // The inner scope ends the module's life while the application still exists, so what its
        // destructor does to the stack can be checked.
        Module m;
        m.add("CrossHairControl");
        m.add("ControlPointOverlay");
        m.add("PinToolControl");
        // Added in another order than registered. The resulting list follows the order of these
        // calls, and adding the same id again is refused.
        EXPECT_TRUE(m.addStandardOnImageControl(FastString("ControlPointOverlay")));
        EXPECT_FALSE(m.addStandardOnImageControl(FastString("ControlPointOverlay")));
        EXPECT_TRUE(m.addStandardOnImageControl(FastString("CrossHairControl")));

        m.activateOnImageControls();
        ASSERT_EQ(app->overlays->stack.size(), 1u);
        const auto& list = app->overlays->stack[0].second;
        // Standard controls in registration order after the moves: the last added is uppermost.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(asFake(list[0])->name, "ControlPointOverlay");
        EXPECT_EQ(asFake(list[1])->name, "CrossHairControl");
        EXPECT_FALSE(list[0]->isActive());
        EXPECT_TRUE(list[1]->isActive());
        // The pin control was registered but not requested, so it was not made.
        EXPECT_EQ(m.made, 2);

        // Once the list is on the stack no more standard controls are accepted, even registered
        // ones.
        EXPECT_FALSE(m.addStandardOnImageControl(FastString("PinToolControl")));
        EXPECT_EQ(log.countContaining("already placed its  on-image controls on the control stack"), 1u);

        m.activateOnImageControls();
        EXPECT_EQ(app->overlays->log, (std::vector<std::string>{"add 1", "front 1"}));
        // The module has controls of its own, so the application was not asked for a dummy.
        EXPECT_EQ(app->fakeFactory.oicFactories, 0);
    }
    // The module takes its lists off the stack when it goes.
    EXPECT_EQ(app->overlays->log.back(), "remove 1");
    EXPECT_TRUE(app->overlays->stack.empty());
}

TEST(PluginFilterModule, ModuleWithoutStandardControlsShowsTheDummy)
{
    test::ControllerScope app;
    Module m;
    m.activateOnImageControls();
    m.activateOnImageControls();
    // Two activations, one request: the dummy is made once and then reused like any other control.
    EXPECT_EQ(app->fakeFactory.oicFactories, 1);
    EXPECT_EQ(app->overlays->log, (std::vector<std::string>{"add 1", "front 1"}));
    ASSERT_EQ(app->overlays->stack.at(0).second.size(), 1u);
    EXPECT_TRUE(dynamic_cast<DummyOverlay*>(app->overlays->stack[0].second[0]));

    // A factory that makes the wrong kind is reported and nothing is pushed.
    test::AssertionRecorder asserts;
    app->fakeFactory.dummyOfRightKind = false;
    Module other;
    other.activateOnImageControls();
    EXPECT_TRUE(asserts.saw("concrete_control\" \"Factory did not create the expected type of on-image "
                            "control for the given id."));
    // The one list left is that of the first module; the failed one added nothing.
    EXPECT_EQ(app->overlays->stack.size(), 1u);
}

TEST(PluginFilterModule, ShowPushesOnceThenBringsToFront)
{
    test::ControllerScope app;
    Module m;
    m.add("VignetteOverlay");
    EXPECT_TRUE(m.showOnImageControl(FastString("VignetteOverlay")));
    // Asking for the control returns the object that is already shown and makes no second one, as
    // the count at the end confirms.
    EXPECT_TRUE(m.onImageControl(FastString("VignetteOverlay"))->isActive());
    EXPECT_TRUE(m.showOnImageControl(FastString("VignetteOverlay")));
    EXPECT_EQ(app->overlays->log, (std::vector<std::string>{"add 1", "front 1"}));
    EXPECT_EQ(m.made, 1);
}

// Has nothing of its own; it only gives the manager something that is not null to return.
struct Plain : PluginFilterModule
{
};

TEST(FilterModuleManager, CreatesByIdAndReportsFailures)
{
    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    filtermodule::FilterModuleManager manager;
    int made = 0;
    // The counter is captured by reference, which works because it is declared in the same test
    // and outlives the calls.
    manager.registerCreateFunction(
        [&] {
            ++made;
            return filtermodule::FilterModulePtr(new Plain);
        },
        FastString("bw"));
    EXPECT_EQ(log.countContaining("Create function for ID bw registered successfully."), 1u);
    EXPECT_TRUE(manager.createFilterModule(FastString("bw")));
    EXPECT_EQ(made, 1);

    // Ids are compared with regard to case, so "BW" is unknown although "bw" exists.
    EXPECT_FALSE(manager.createFilterModule(FastString("BW")));
    EXPECT_TRUE(asserts.saw("false\" \"Attempted to create a module with unknown ID."));

    // Registering an id again replaces its function, unlike the controls of a module, where the
    // first one stays. The new function returns null, which the manager logs and passes on.
    manager.registerCreateFunction([] { return filtermodule::FilterModulePtr(); }, FastString("bw"));
    EXPECT_EQ(log.countContaining("Create function for ID bw has been replaced."), 1u);
    EXPECT_FALSE(manager.createFilterModule(FastString("bw")));
    EXPECT_EQ(log.countContaining("Filter module with ID bw could not be created."), 1u);
    // Still 1: the replaced function was not called again.
    EXPECT_EQ(made, 1);
}

} // namespace

} // namespace plugin_filter_module_test
