#include "plugin/common/gui/PluginTwirlerButton.h"

#include "gui/Checkbox.h"

#include <gtest/gtest.h>

#include <vector>

namespace oru::plugin_common {
namespace {

using text::FastString;

TEST(PluginTwirlerButton, EitherToggleCollapsesOnceAndBothFollow)
{
    for (bool twirlerShown : {true, false}) {
        PluginTwirlerButton header("Section", false, false, false, {}, {}, {}, {}, {}, twirlerShown);
        std::vector<int> reported;
        header.OnCollapsedChanged.connect([&](const int& collapsed) { reported.push_back(collapsed); });
        header.captionButton()->toggle();
        EXPECT_TRUE(header.isCollapsed());
        EXPECT_TRUE(header.twirler()->isChecked());
        if (twirlerShown) {
            header.twirler()->toggle();
            EXPECT_FALSE(header.captionButton()->isChecked());
        } else {
            header.captionButton()->toggle();
        }
        EXPECT_EQ(reported, (std::vector<int>{1, 0})) << twirlerShown;

        // Set from outside: nothing reported.
        header.setCollapsed(true);
        header.setCollapsed(true);
        EXPECT_TRUE(header.captionButton()->isChecked());
        EXPECT_EQ(reported.size(), 2u);

        header.setTwirlEnabled(false);
        header.captionButton()->toggle();
        EXPECT_TRUE(header.isCollapsed());
        EXPECT_EQ(reported.size(), 2u);
    }
}

TEST(PluginTwirlerButton, ResetCheckboxAndHeight)
{
    PluginTwirlerButton header("Section", true, true, true, {}, {}, {}, {}, FastString("TwirlerButtonDelete"));
    int resets = 0;
    std::vector<int> checked;
    header.OnReset.connect([&] { ++resets; });
    header.OnCheckedChanged.connect([&](const int& on) { checked.push_back(on); });
    header.resetButton()->OnClick.emit(1);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(header.isChecked());
    header.checkbox()->setChecked(false, true);
    EXPECT_EQ(checked, std::vector<int>{0});
    EXPECT_FALSE(header.isChecked());
    EXPECT_EQ(header.resetButton()->toolTip().toStdString(), "Remove this filter from the filter stack");

    EXPECT_EQ(header.sizeHint().y, 30);
    header.setHeaderHeight(24);
    EXPECT_EQ(header.sizeHint().y, 24);
    header.setHeaderHeight(0);
    EXPECT_EQ(header.sizeHint().y, header.gui::FrameLayout::sizeHint().y);
}

} // namespace
} // namespace oru::plugin_common
