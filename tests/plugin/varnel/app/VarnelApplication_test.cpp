/*
 * Checks the product's panels and its start-up inside a test GUI application. The Panels tests
 * hand a fake controller to the creation functions, then change its image flag and module list and
 * read the result back from the panel's layout. The Application test runs the real start-up on a
 * prepared data folder and looks at the files and global instances it leaves behind. Both fixtures
 * create the global configuration before a test and release it while the GUI still exists.
 */
#include "plugin/varnel/app/VarnelApplication.h"

#include "filtermodule/IFilterModule.h"
#include "gui/FontManager.h"
#include "gui/testkit/TestApplication.h"
#include "plugin/common/base/AppFakes.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/varnel/app/LeftSidePanel.h"
#include "plugin/varnel/app/PresetTagList.h"
#include "plugin/varnel/app/SidePanel.h"
#include "plugin/varnel/app/VarnelApplicationController.h"
#include "plugin/varnel/app/VarnelFilterModuleManager.h"
#include "plugin/varnel/app/WindowForm.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace oru::varnel {

namespace varnel_application_test {
namespace {

using text::FastString;

// A module whose section column is a plain widget; counts how often it was asked.
struct PlainModule : filtermodule::IFilterModule
{
    // Each call makes a new widget and raises the counter, so a test can tell a rebuilt section
    // from one that was kept.
    gui::Widget* createWidget() override
    {
        ++widgets;
        return new gui::Widget(false, false);
    }
    util::SharedPtr<void> hook2() override { return {}; }
    int hook3() override { return 0; }
    // Empty, so the section can only come from createWidget().
    Widgets createWidgets() override { return {}; }
    const filtermodule::FilterModuleInfo& moduleInfo() const override { return info; }
    util::SharedPtr<filtermodule::ParameterModel> parameterModel() const override { return {}; }
    util::SharedPtr<filtermodule::FilterModel> filterModel() const override { return {}; }
    filtermodule::FilterModuleInfo info;
    int widgets = 0;
};

class Panels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        configuration = plugin_common::GlobalConfiguration::create();
        // The global instance and the pointer given to the creation functions are one object, so
        // code that reaches the controller either way sees the same flag and module list.
        plugin_common::ApplicationController::setInstance(controller);
    }
    void TearDown() override { configuration.reset(); }

    // Members are destroyed in reverse order, so the data folder's scope outlasts the GUI and
    // everything that may use the folder.
    oru::test::DataHomeScope scope;
    gui::testkit::ScopedTestApplication gui;
    util::SharedPtr<plugin_common::GlobalConfiguration> configuration;
    util::SharedPtr<oru::test::NullController> controller{new oru::test::NullController};
};

TEST_F(Panels, TheSidePanelShowsASeparatorOverTheOneModulesSections)
{
    const auto panel = createVarnelSidePanel(controller);
    gui::FrameLayout& column = panel->scrolledMainLayout();
    EXPECT_EQ(column.itemCount(), 0u);

    // An image without modules yet: the separator alone.
    controller->imageAvailable = true;
    // No events are pumped in between: setting the flag must fill the column before the assignment
    // returns.
    EXPECT_EQ(column.itemCount(), 1u);
    ASSERT_TRUE(panel->separatorLine());
    EXPECT_FALSE(panel->moduleWidget());

    util::SharedPtr<PlainModule> module(new PlainModule);
    controller->filterModules = plugin_common::ApplicationController::ModuleList{module};
    panel->rebuildFilterSections();
    EXPECT_EQ(column.itemCount(), 2u);
    // Two requests fit one build when the list is assigned and one for the explicit rebuild. The
    // column still holds two items, so the rebuild replaces the old widget instead of adding
    // another.
    EXPECT_EQ(module->widgets, 2);
    EXPECT_EQ(column.itemWidget(0), panel->separatorLine());
    EXPECT_EQ(column.itemWidget(1), panel->moduleWidget());

    controller->imageAvailable = false;
    // Losing the image must empty the column and also clear both accessors, or callers would keep
    // pointers to removed widgets.
    EXPECT_EQ(column.itemCount(), 0u);
    EXPECT_FALSE(panel->separatorLine());
    EXPECT_FALSE(panel->moduleWidget());
}

TEST_F(Panels, TheProductModuleScrollsInThePanelsScrollArea)
{
    VarnelFilterModuleManager manager;
    const auto module = manager.createFilterModule(FastString("VarnelFilter"));
    ASSERT_TRUE(module);
    // The reverse order of the test above: the module list is there before the panel, which must
    // pick it up once an image arrives.
    controller->filterModules = plugin_common::ApplicationController::ModuleList{module};
    const auto panel = createVarnelSidePanel(controller);
    controller->imageAvailable = true;
    // Compared by address: the module must use this panel's own scroll area, not one of its own.
    EXPECT_EQ(static_cast<VarnelFilterModule*>(module.get())->upperScrollArea(), &panel->scrollArea());
    EXPECT_TRUE(panel->moduleWidget());
}

TEST_F(Panels, TheFormPlacesTheProductsPanels)
{
    const auto form = createWindowForm(controller);
    // dynamic_cast gives null for any other type, so this checks the concrete class behind the
    // form's general panel pointer.
    EXPECT_TRUE(dynamic_cast<SidePanel*>(form->sidePanel().get()));
    auto* left = dynamic_cast<LeftSidePanel*>(form->leftPanel().get());
    ASSERT_TRUE(left);
    EXPECT_TRUE(dynamic_cast<PresetTagList*>(left->createTagList().get()));
}

class Application : public ::testing::Test
{
protected:
    // No controller is installed here, because init() has to make and register its own.
    void SetUp() override { configuration = plugin_common::GlobalConfiguration::create(); }
    void TearDown() override
    {
        configuration.reset();
        // Runs in TearDown, before the test application among the members is destroyed.
        gui::releaseFontManager();
    }

    oru::test::DataHomeScope scope;
    gui::testkit::ScopedTestApplication gui;
    util::SharedPtr<plugin_common::GlobalConfiguration> configuration;
};

TEST_F(Application, StartUpConvertsFavouritesFirstAndMakesTheProductsController)
{
    const std::string favorites = scope.productFolder() + "/Favorites";
    std::filesystem::create_directories(favorites);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before init() reads the folder.
    std::ofstream(favorites + "/Favorites.xml") << "<tags/>";

    VarnelApplication application(scope.store, 0, util::SharedPtr<eos::SystemInformation>());
    application.init();
    EXPECT_TRUE(std::filesystem::exists(favorites + "/Favorites_Styles.xml"));
    auto* controller = dynamic_cast<VarnelApplicationController*>(application.controller().get());
    ASSERT_TRUE(controller);
    // init() must also register its controller globally; the same address proves there is no
    // second one.
    EXPECT_EQ(plugin_common::ApplicationController::instance().get(), controller);
    EXPECT_TRUE(dynamic_cast<VarnelFilterModuleManager*>(controller->filterModuleManager.get()));

    auto manager = plugin_common::WorkingColorSpaceManager::create();
    // Installed before the set-up call, so that the manager asked below is the one the application
    // worked with.
    plugin_common::WorkingColorSpaceManager::setInstance(manager);
    application.setUpWorkingColorSpace();
    EXPECT_TRUE(manager->setupWorkingColorSpaceFromImage());
}

} // namespace
} // namespace varnel_application_test

} // namespace oru::varnel
