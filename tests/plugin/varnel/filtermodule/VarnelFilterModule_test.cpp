#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

#include "gui/SnapPanel.h"
#include "plugin/varnel/filtermodule/FilterUIStickyness.h"

#include <gtest/gtest.h>

#include <memory>

namespace oru::varnel {
namespace {

TEST(VarnelFilterModuleTest, CarriesTheProductIdentityAndModel)
{
    FilterUIStickyness sticky;
    VarnelFilterModule module(&sticky);
    EXPECT_EQ(module.moduleInfo().id, text::FastString("VarnelFilter"));
    EXPECT_EQ(module.moduleInfo().displayName, text::FastString("Tonvale 2"));
    ASSERT_TRUE(module.parameterModel());
    EXPECT_TRUE(module.parameterModel()->findParameter("mainControlsEnabled"));
    EXPECT_EQ(module.stickyness(), &sticky);
    EXPECT_FALSE(module.addControlPointMode().value());
}

} // namespace
} // namespace oru::varnel
