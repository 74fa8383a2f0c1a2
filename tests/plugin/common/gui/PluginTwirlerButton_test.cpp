/*
 * Tests the header of a collapsible section. A twirler and a caption button both switch the
 * collapsed state and mirror each other, and the header reports a user's change once through its
 * own signals while staying silent when code sets the state. Further tests cover the optional
 * parts, which are the reset button, checkbox and edge lines, then the forwarding of drags and a
 * checkbox bound to a bool parameter.
 */
#include "plugin/common/gui/PluginTwirlerButton.h"

#include "filtermodule/Parameter.h"
#include "gui/Checkbox.h"
#include "gui/Event.h"
#include "plugin/common/gui/SeparatorLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace oru::plugin_common {
namespace {

using text::FastString;

TEST(PluginTwirlerButton, EitherToggleCollapsesOnceAndBothFollow)
{
    // Both variants run the same steps because the twirler object exists, and follows the state,
    // even when it is not shown.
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
        // Two toggles give two reports, 1 for collapsed and 0 for expanded. If the mirrored button
        // reported as well, each value would appear twice.
        EXPECT_EQ(reported, (std::vector<int>{1, 0})) << twirlerShown;

        // Set from outside: nothing reported.
        header.setCollapsed(true);
        header.setCollapsed(true);
        EXPECT_TRUE(header.captionButton()->isChecked());
        EXPECT_EQ(reported.size(), 2u);

        header.setTwirlEnabled(false);
        // With twirling disabled the caption's toggle must not get through: the section stays
        // collapsed and the report count stays at 2.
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
    // The change is made on the box itself, with notification on, to show that it travels out
    // through the header's signal as 0.
    header.checkbox()->setChecked(false, true);
    EXPECT_EQ(checked, std::vector<int>{0});
    EXPECT_FALSE(header.isChecked());
    // The tool tip is looked up from the help id given as the last constructor argument.
    EXPECT_EQ(header.resetButton()->toolTip().toStdString(), "Remove this filter from the filter stack");

    EXPECT_EQ(header.sizeHint().y, 30);
    header.setHeaderHeight(24);
    EXPECT_EQ(header.sizeHint().y, 24);
    // Zero is no height but a request to drop the fixed one. The hint then equals the layout's
    // own, reached below by a qualified call that bypasses the header's override.
    header.setHeaderHeight(0);
    EXPECT_EQ(header.sizeHint().y, header.gui::FrameLayout::sizeHint().y);
}

TEST(PluginTwirlerButton, EdgeLinesTakeTheirColoursAndOneLineTakesTheFirst)
{
    using Lines = PluginTwirlerButton::LineFlags;
    PluginTwirlerButton both("Section", false, false, false, {}, {}, {}, {}, {}, true,
                             Lines::TopLine | Lines::BottomLine);
    ASSERT_EQ(both.lines().size(), 2u);
    // Without a call to setLineColors the top line is the lighter one, at 0.28, and the bottom
    // line the darker, at 0.11.
    EXPECT_EQ(both.lines()[0]->color(), gui::ColorRGBAf(0.28f, 0.28f, 0.28f, 1.0f));
    EXPECT_EQ(both.lines()[1]->color(), gui::ColorRGBAf(0.11f, 0.11f, 0.11f, 1.0f));
    const gui::ColorRGBAf a(1, 0, 0, 1), b(0, 0, 1, 1);
    both.setLineColors(a, b);
    EXPECT_EQ(both.lines()[1]->color(), b);

    PluginTwirlerButton bottomOnly("Section", false, false, false, {}, {}, {}, {}, {}, true, Lines::BottomLine);
    bottomOnly.setLineColors(a, b);
    // Colours are handed out by index in the list of lines, not by edge: a lone bottom line is
    // entry 0 and takes the first colour.
    EXPECT_EQ(bottomOnly.lines().at(0)->color(), a);
    PluginTwirlerButton none("Section", false, false, false);
    none.setLineColors(a, b);
    EXPECT_TRUE(none.lines().empty());
    // No box: nothing to read or set.
    none.setChecked(true);
    EXPECT_FALSE(none.isChecked());
}

TEST(PluginTwirlerButton, DragsOfTwirlerAndCaptionAreForwarded)
{
    PluginTwirlerButton header("Section", false, false, false);
    std::vector<std::string> seen;
    header.OnDragStart.connect([&](const gui::MouseEvent&) { seen.push_back("start"); });
    header.OnDrag.connect([&](const gui::MouseEvent&) { seen.push_back("drag"); });
    header.OnDragFinish.connect([&](const gui::MouseEvent&) { seen.push_back("finish"); });
    gui::MouseEvent e(gui::GuiVec2(3, 4));
    // The start comes from the twirler and the other two events from the caption, so the header
    // has to join both sources into one sequence.
    header.twirler()->OnDragStartEvent.emit(e);
    header.captionButton()->OnDragEvent.emit(e);
    header.captionButton()->OnDragFinishEvent.emit(e);
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "drag", "finish"}));
}

TEST(PluginTwirlerButton, ParameterBoxShowsTheParameterAndWritesUserChanges)
{
    filtermodule::ParameterDescription boxDescription;
    // Control type 5 gives the header a checkbox. Type 3, used further down with an int parameter,
    // leaves the checkbox pointer null.
    boxDescription.controlType = 5;
    filtermodule::Parameter<bool> enabled("enabled", boxDescription, false);
    {
        // The header is given the parameter's address, so the parameter must live longer; the
        // inner scope ends the header first.
        PluginTwirlerButton header(&enabled, "Section", false, false);
        ASSERT_NE(header.checkbox(), nullptr);
        // Building the header does not switch the section on.
        EXPECT_FALSE(header.isChecked());
        EXPECT_FALSE(enabled.typedValue().value());
        // This direction is parameter to box: a value set in code shows up in the header without a
        // click.
        enabled.typedValue().set(true);
        EXPECT_TRUE(header.isChecked());
        // A user click: the box changes, then reports it as the user's.
        header.checkbox()->setChecked(false, true);
        header.checkbox()->OnUserChecked.emit(false);
        EXPECT_FALSE(enabled.typedValue().value());
    }

    filtermodule::ParameterDescription choice;
    choice.controlType = 3;
    filtermodule::Parameter<int> mode("mode", choice, 0);
    PluginTwirlerButton withoutBox(&mode, "Section", false, false);
    EXPECT_EQ(withoutBox.checkbox(), nullptr);
}

} // namespace
} // namespace oru::plugin_common
