/*
 * Drives the colour filter presets and resets, and checks the hue and strength parameters together
 * with the undo list. A click travels through the viewport to the button and on to the parameters,
 * and has to end as a single named command. The widget is built by the fixture before each test
 * body runs. The last test takes the command manager away and calls the module directly.
 */
#include "EditorFixture.h"

#include "gui/Button.h"

#include <gtest/gtest.h>

namespace oru::varnel {
namespace {

using test::EditorFixture;

class ColorFilterSectionTest : public ::testing::Test, public EditorFixture
{
protected:
    // Clicks the preset button through the viewport, as the user does.
    void clickPreset(int index)
    {
        // The digit alone could match another button, so the style name must match too: index 1
        // needs the caption "1" and the style "ColorFilterButtonRed".
        const text::FastString caption = text::FastString::fromInt(index, 10);
        for (gui::Pusher* p : test::all<gui::Pusher>(column)) {
            if (p->caption() == caption && p->styleName() == text::FastString(partOf(index))) {
                const gui::GuiVec2 centre = p->mapToGlobal(p->size() * 0.5);
                viewport.mouseDown(centre);
                viewport.mouseUp(centre);
                return;
            }
        }
        // FAIL returns from this helper only; the calling test carries on.
        FAIL() << "no preset button " << index;
    }
    // The index must lie in 0 to 5, the extent of the table.
    static const char* partOf(int index)
    {
        static const char* parts[] = {"ColorFilterButtonNeutral", "ColorFilterButtonRed",   "ColorFilterButtonOrange",
                                      "ColorFilterButtonYellow",  "ColorFilterButtonGreen", "ColorFilterButtonBlue"};
        return parts[index];
    }
};

TEST_F(ColorFilterSectionTest, RedSetsHueAndStrengthAsOneNamedUndoStep)
{
    parameter<float>("colorFilterHue").typedValue().set(200.0f);
    // Counted after the hue is set to 200, so only the click's own commands show up in the
    // difference.
    const size_t before = commands().count();
    clickPreset(1);
    EXPECT_FLOAT_EQ(value("colorFilterHue"), 0.0f);
    EXPECT_FLOAT_EQ(value("colorFilterStrength"), 66.0f);
    // Two parameters changed, hue 200 to 0 and strength to 66, yet the list grows by one.
    ASSERT_EQ(commands().count(), before + 1);
    EXPECT_EQ(lastDescription(), "COLOR FILTER\tFilter\tRed");

    commands().undo();
    EXPECT_FLOAT_EQ(value("colorFilterHue"), 200.0f);
}

TEST_F(ColorFilterSectionTest, NeutralKeepsTheHueAndARepeatedPresetAddsNoStep)
{
    parameter<float>("colorFilterHue").typedValue().set(120.0f);
    clickPreset(0);
    EXPECT_FLOAT_EQ(value("colorFilterHue"), 120.0f);
    EXPECT_FLOAT_EQ(value("colorFilterStrength"), 0.0f);

    clickPreset(3);
    // The second click on preset 3 finds its values already in place and must leave the list as it
    // is.
    const size_t afterFirst = commands().count();
    clickPreset(3);
    EXPECT_EQ(commands().count(), afterFirst);
    EXPECT_EQ(lastDescription(), "COLOR FILTER\tFilter\tYellow");
}

TEST_F(ColorFilterSectionTest, ASliderMoveAfterAPresetIsAStepOfItsOwn)
{
    clickPreset(4);
    const size_t afterPreset = commands().count();
    parameter<float>("colorFilterStrength").typedValue().set(30.0f);
    EXPECT_EQ(commands().count(), afterPreset + 1);
    // Had the slider move been merged into the preset's step, this undo would go back past the
    // preset instead of to its strength of 100.
    commands().undo();
    EXPECT_FLOAT_EQ(value("colorFilterStrength"), 100.0f);
}

TEST_F(ColorFilterSectionTest, ResetIsOneStepAndLeavesTheSectionSwitchAlone)
{
    // Switched off beforehand, so a reset that touched the switch would be noticed if it turned it
    // on.
    parameter<int>("colorFilterSectionEnabled").typedValue().set(0);
    clickPreset(5);
    const size_t before = commands().count();
    module->resetColorFilter();
    EXPECT_EQ(commands().count(), before + 1);
    EXPECT_EQ(lastDescription(), "COLOR FILTER\tReset");
    EXPECT_EQ(parameter<int>("colorFilterSectionEnabled").typedValue().value(), 0);
    commands().undo();
    // Hue 240 and strength 100 are what preset 5 had set before the reset.
    EXPECT_FLOAT_EQ(value("colorFilterHue"), 240.0f);
    EXPECT_FLOAT_EQ(value("colorFilterStrength"), 100.0f);
}

TEST_F(ColorFilterSectionTest, PresetsAndResetsWorkWithoutACommandManager)
{
    // Puts a null manager in place. commands() dereferences that pointer, so the rest of this test
    // reads parameter values only.
    oru::test::setAsController(controller->commandManager, util::SharedPtr<undo::CommandManager>());
    module->applyColorFilterPreset(2);
    EXPECT_FLOAT_EQ(value("colorFilterHue"), 30.0f);
    EXPECT_FLOAT_EQ(value("colorFilterStrength"), 50.0f);
    module->resetColorFilter();
    module->resetGlobalAdjustments();
    module->resetFilmTypes();
    module->resetFinishingAdjustments();
    module->setVignetteCenter(math::GenVec<double, 2>(0.25, 0.75));
    EXPECT_FLOAT_EQ(value("vignetteCenterX"), 0.25f);
    // Index 7 lies beyond the presets 0 to 5 clicked above; the call only has to return.
    module->applyColorFilterPreset(7);
}

} // namespace
} // namespace oru::varnel
