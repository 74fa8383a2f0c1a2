/*
 * Covers the registry that maps ids to widgets and back, the helpers that derive ids, and the
 * holder that registers widgets and takes them out again. WidgetRegistration keeps its own list of
 * ids and reaches the registry through the installed controller, so its tests need a
 * HelpControllerScope unless they check the behaviour without one. Return values are checked
 * together with the log, since some refusals are logged and others are silent.
 */
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"

#include "gui/Widget.h"
#include "plugin/common/gui/helpsystem/HelpTestController.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {

namespace widget_registry_test {
namespace test = oru::test;
namespace {

using text::FastString;

TEST(WidgetRegistryTest, ReRegisteringMovesAWidgetAndADuplicateIdIsRefused)
{
    test::TestLogWriter log;
    gui::Widget a(false, true), b(false, true);
    {
        WidgetRegistry registry;
        EXPECT_TRUE(registry.registerWidget(&a, FastString("First")));
        // A widget has one id at a time: the second registration replaces "First", so the size
        // stays 1 and "First" is unknown afterwards.
        EXPECT_TRUE(registry.registerWidget(&a, FastString("Second")));
        EXPECT_EQ(registry.getWidgetId(&a), FastString("Second"));
        EXPECT_EQ(registry.size(), 1u);

        EXPECT_FALSE(registry.registerWidget(&b, FastString("Second")));
        EXPECT_EQ(registry.getWidget(FastString("Second")), &a);
        EXPECT_EQ(log.countContaining("Can not register a widget under the id 'Second': Id is already in use."), 1u);

        EXPECT_EQ(registry.getWidget(FastString("First")), nullptr);
        EXPECT_EQ(registry.getWidgetId(&b), FastString());
        EXPECT_FALSE(registry.unregisterWidget(FastString("First")));
        EXPECT_EQ(log.countContaining("Can not unregister a widget with id 'First': the id does not exist"), 1u);

        // Added after "Second" yet listed before it below, which tells id order from order of
        // registration.
        EXPECT_TRUE(registry.registerWidget(&b, FastString("A-Button")));
        // The log is emptied so that the message written when the registry is destroyed at the
        // closing brace is the one record left.
        log.clear();
    }
    // The leftovers in id order, each as a blank and the id in quotes.
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.records()[0].text,
              "Some widgets have not been unregistered from the widget registry. Widgets should always be "
              "unregistered as soon as they get destroyed. The following widgets are still registered: "
              "'A-Button' 'Second'");
}

TEST(WidgetRegistryTest, DerivedIds)
{
    EXPECT_EQ(subWidgetId(FastString("Base"), 0), FastString("Base_subwidget_0"));
    EXPECT_EQ(subWidgetId(FastString("Base"), 1234), FastString("Base_subwidget_1234"));
    EXPECT_EQ(filterSectionId(FastString("Base")), FastString("Base_FilterSection"));
}

TEST(WidgetRegistrationTest, HolderRegistersThroughTheControllerAndUnregistersOnDestruction)
{
    test::HelpControllerScope controller;
    WidgetRegistry& registry = static_cast<WidgetRegistry&>(*controller->widgetRegistry);
    gui::Widget w(false, true);
    {
        WidgetRegistration holder;
        EXPECT_TRUE(holder.add(&w, FastString("CommonHelpButton")));
        test::TestLogWriter log;
        // A repeated add answers false without a log line.
        EXPECT_FALSE(holder.add(&w, FastString("CommonHelpButton")));
        EXPECT_EQ(log.count(), 0u);
        EXPECT_EQ(registry.getWidgetId(&w), FastString("CommonHelpButton"));
        EXPECT_FALSE(holder.remove(FastString("NotMine")));
    }
    EXPECT_EQ(registry.size(), 0u);
}

TEST(WidgetRegistrationTest, AMovedIdLeavesTheHolderUnableToRemoveAll)
{
    test::HelpControllerScope controller;
    gui::Widget w(false, true);
    WidgetRegistration holder;
    ASSERT_TRUE(holder.add(&w, FastString("CommonSplitLineOrientation")));
    // The widget moves to the new id in the registry, but the holder still lists both; removing
    // the first then fails, and the second is removed all the same.
    ASSERT_TRUE(holder.add(&w, FastString("CommonSidBySideOrientation")));
    test::TestLogWriter log;
    EXPECT_FALSE(holder.removeAll());
    EXPECT_EQ(log.countContaining("Can not unregister a widget with id 'CommonSplitLineOrientation'"), 1u);
    // The id that failed stays listed; the other left.
    ASSERT_EQ(holder.ids().size(), 1u);
    EXPECT_EQ(holder.ids()[0], FastString("CommonSplitLineOrientation"));
}

TEST(WidgetRegistrationTest, WithoutControllerOnlyAnEmptyHolderSucceeds)
{
    test::TestLogWriter log;
    WidgetRegistration holder;
    // No controller is installed, but an empty holder has nothing to unregister and so needs none.
    EXPECT_TRUE(holder.removeAll());
    EXPECT_EQ(log.count(), 0u);
    gui::Widget w(false, true);
    EXPECT_FALSE(holder.add(&w, FastString("CommonOkButton")));
    EXPECT_EQ(log.countContaining(
                  "Application controller is nullptr, can not perform registration action in widget id container."),
              1u);
}

} // namespace
} // namespace widget_registry_test

} // namespace oru::plugin_common
