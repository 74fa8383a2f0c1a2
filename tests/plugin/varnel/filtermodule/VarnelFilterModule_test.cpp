/*
 * Checks the module's identity, its parameter model and its initial add mode, and that the help
 * ids of its controls live exactly as long as the column that holds them. The second test deletes
 * and rebuilds the column while the controller and its registry stay alive.
 */
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

#include "EditorFixture.h"
#include "gui/SnapPanel.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"

#include <gtest/gtest.h>

#include <memory>

namespace oru::varnel {
namespace {

TEST(VarnelFilterModuleTest, CarriesTheProductIdentityAndModel)
{
    // Declared before the module, which keeps a pointer to it, so it is destroyed after the
    // module.
    FilterUIStickyness sticky;
    VarnelFilterModule module(&sticky);
    EXPECT_EQ(module.moduleInfo().id, text::FastString("VarnelFilter"));
    EXPECT_EQ(module.moduleInfo().displayName, text::FastString("Tonvale 2"));
    ASSERT_TRUE(module.parameterModel());
    EXPECT_TRUE(module.parameterModel()->findParameter("mainControlsEnabled"));
    EXPECT_EQ(module.stickyness(), &sticky);
    EXPECT_FALSE(module.addControlPointMode().value());
}

// The controls' help ids go with the column that holds them, while the controller is still there:
// the registry keeps no control that is gone.
TEST(VarnelFilterModuleTest, TheHelpIdsOfTheControlsGoWithTheirColumn)
{
    // Built without a column, because the registry and the info provider must be in the controller
    // before the controls are created and register themselves.
    test::EditorFixture editor(false);
    oru::test::setAsController(
        editor.controller->widgetRegistry,
        util::SharedPtr<plugin_common::WidgetRegistry>(new plugin_common::WidgetRegistry));
    oru::test::setAsController(
        editor.controller->userInfoProvider,
        util::SharedPtr<plugin_common::UserInfoProvider>(new plugin_common::UserInfoProvider));
    editor.buildWidget();
    const text::FastString id("Varnel_globalBrightness");
    ASSERT_TRUE(editor.controller->widgetRegistry->getWidget(id));
    EXPECT_TRUE(editor.controller->userInfoProvider->info(id));

    // A column built again replaces the first one's entries.
    delete editor.column;
    // Cleared at once, so the fixture is not left with a pointer to the deleted column.
    editor.column = nullptr;
    EXPECT_FALSE(editor.controller->widgetRegistry->getWidget(id));
    editor.buildWidget();
    EXPECT_TRUE(editor.controller->widgetRegistry->getWidget(id));
    delete editor.column;
    editor.column = nullptr;
    EXPECT_FALSE(editor.controller->widgetRegistry->getWidget(id));
}

} // namespace
} // namespace oru::varnel
