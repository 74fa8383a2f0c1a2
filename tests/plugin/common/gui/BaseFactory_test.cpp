/*
 * Tests what the base factory supplies by itself, through a NullFactory that records the dialog
 * titles it is asked for. Filter modules are looked up by name through the controller's manager,
 * so the first test adds controller and manager one after the other. The second test covers the
 * remaining defaults: dialogs, plugin widget, item sorter and tool tips.
 */
#include "plugin/common/gui/BaseFactory.h"

#include "filtermodule/FilterModuleManager.h"
#include "gui/Widget.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/gui/FilterItemSorter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace oru::plugin_common {
namespace {

TEST(BaseFactory, FilterModulesComeFromTheControllersManager)
{
    test::NullFactory factory;
    EXPECT_FALSE(factory.createFilterModule("bw"));

    util::SharedPtr<test::NullController> controller(new test::NullController);
    ApplicationController::setInstance(controller);
    // A controller without a module manager must give an empty pointer, not a crash.
    EXPECT_FALSE(factory.createFilterModule("bw"));

    // Only the address of this byte matters. The creator wraps it with a deleter that does
    // nothing, so the test can recognise the returned pointer without a real module; it must never
    // be called through or freed.
    static char module;
    auto* manager = new filtermodule::FilterModuleManager;
    manager->registerCreateFunction(filtermodule::FilterModuleManager::CreateFunction([] {
                                        return util::SharedPtr<filtermodule::IFilterModule>(
                                            reinterpret_cast<filtermodule::IFilterModule*>(&module),
                                            util::Function0<void>([] {}));
                                    }),
                                    "bw");
    controller->filterModuleManager = util::SharedPtr<filtermodule::FilterModuleManager>(manager);
    EXPECT_EQ(static_cast<void*>(factory.createFilterModule("bw").get()), static_cast<void*>(&module));
    test::AssertionRecorder asserts;
    EXPECT_FALSE(factory.createFilterModule("unknown"));
}

TEST(BaseFactory, CommonCreators)
{
    test::NullFactory factory;
    // Given no title, the open dialog arrives at the same recording point under the title Open,
    // hence two equal entries.
    factory.createOpenFileDialog(nullptr);
    factory.createFileDialog(nullptr, "Open");
    EXPECT_EQ(factory.dialogTitles, (std::vector<std::string>{"Open", "Open"}));

    test::AssertionRecorder asserts;
    // The default returns a usable widget, yet also fails one check whose text tells plugin
    // authors to supply their own.
    std::unique_ptr<gui::Widget> widget(factory.createPluginWidget());
    EXPECT_TRUE(widget);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_NE(asserts.texts()[0].find("This has to be implemented in the plugin if used!"),
              std::string::npos);

    std::unique_ptr<FilterItemSorter> sorter(factory.createFilterItemSorter());
    std::vector<text::FastString> items = {"b", "a"};
    // The default sorter keeps the given order: b stays ahead of a.
    sorter->sort(items);
    EXPECT_EQ(items[0].toStdString(), "b");

    const auto presets = BaseFactory::presetWidgetToolTips(false);
    const auto recipes = BaseFactory::presetWidgetToolTips(true);
    // The flag chooses between preset and recipe texts, and recipes have one more entry. The sizes
    // are asserted first because fixed indexes follow.
    ASSERT_EQ(presets.size(), 5u);
    ASSERT_EQ(recipes.size(), 6u);
    EXPECT_EQ(presets[0].toStdString(), "Apply Preset %*");
    EXPECT_EQ(recipes[5].toStdString(), "Click to export this recipe");
}

} // namespace
} // namespace oru::plugin_common
