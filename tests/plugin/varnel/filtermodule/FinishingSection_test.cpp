/*
 * Covers the finishing section: which border controls a border type enables, the pages for burned
 * edges, the collapsible style sections, the vignette centre and the reset. The fixture starts
 * without a widget, so a test can set parameters first and build the column afterwards. The
 * helpers search that column and need it built. Tests that change several parameters through the
 * module also check that a single undo brings the old values back.
 */
#include "EditorFixture.h"

#include "filtermodule/gui/LabeledSlider.h"
#include "gui/SnapPanel.h"
#include "gui/StackedLayout.h"
#include "gui/ToggleButtonGroup.h"
#include "plugin/common/gui/overlay/MouseClickPositionOverlay.h"
#include "plugin/varnel/filtermodule/BorderRandomEdit.h"
#include "plugin/varnel/filtermodule/StyleSection.h"

#include <gtest/gtest.h>

namespace oru::varnel {
namespace {

using test::EditorFixture;

class FinishingSectionTest : public ::testing::Test, public EditorFixture
{
protected:
    // Passing false leaves column null until a test calls buildWidget.
    FinishingSectionTest() : EditorFixture(false) {}

    // Returns null when no section has exactly this caption, so callers have to pass every
    // character of it.
    StyleSection* styleSection(const char* caption) const
    {
        for (auto* s : test::all<StyleSection>(column))
            if (s->captionButton()->caption() == text::FastString(caption))
                return s;
        return nullptr;
    }
    gui::Widget* sliderOf(const char* caption, gui::Widget* within) const
    {
        for (auto* s : test::all<filtermodule::LabeledSlider>(within))
            if (s->caption() == text::FastString(caption))
                return s;
        return nullptr;
    }
    // Size, spread and grunge sliders, seed field and vary button, enabled or not.
    std::vector<bool> borderControlsEnabled() const
    {
        // The space at the end belongs to the caption; without it the comparison finds nothing.
        StyleSection* borders = styleSection("Image Borders ");
        std::vector<bool> on;
        // The order of the result is fixed by these steps: sliders in tree order, then the seed
        // field, then the button. The expected lists in the tests depend on it.
        for (auto* s : test::all<filtermodule::LabeledSlider>(borders->content()))
            on.push_back(s->isEnabled());
        on.push_back(test::all<BorderRandomEdit>(borders)[0]->isEnabled());
        for (auto* p : test::all<gui::Pusher>(borders->content()))
            if (p->styleName() == text::FastString("IconicButton"))
                on.push_back(p->isEnabled());
        return on;
    }
};

TEST_F(FinishingSectionTest, BorderTypeSwitchesTheBorderControls)
{
    buildWidget();
    auto& type = parameter<int>("borderType");
    // The first case sets 0 again, so it describes the controls as they are right after the build.
    ASSERT_EQ(type.typedValue().value(), 0);
    struct Case
    {
        int type;
        std::vector<bool> enabled;
    };
    // Types 13 and 14 enable the three sliders but not the seed field or the vary button, while
    // type 5 enables all five. The sequence passes through 5 between them and ends at 0, so
    // controls must also be disabled again, not just enabled.
    const Case cases[] = {{0, {false, false, false, false, false}},
                          {13, {true, true, true, false, false}},
                          {5, {true, true, true, true, true}},
                          {14, {true, true, true, false, false}},
                          {0, {false, false, false, false, false}}};
    for (const Case& c : cases) {
        type.typedValue().set(c.type);
        EXPECT_EQ(borderControlsEnabled(), c.enabled) << "type " << c.type;
    }
}

TEST_F(FinishingSectionTest, ABuildWithABorderOnEnablesItsControls)
{
    // Set before the widget exists, so no later change of the type can enable the controls; the
    // build itself has to read the current value.
    parameter<int>("borderType").typedValue().set(5);
    buildWidget();
    EXPECT_EQ(borderControlsEnabled(), std::vector<bool>(5, true));
}

TEST_F(FinishingSectionTest, ARemovedSectionNoLongerFollowsTheBorderType)
{
    buildWidget();
    delete column;
    // The fixture's destructor deletes column as well, so it must be null here to avoid a second
    // delete.
    column = nullptr;
    // Would reach the destroyed controls if the connection outlived the section.
    parameter<int>("borderType").typedValue().set(7);
}

TEST_F(FinishingSectionTest, BurnEdgesShowsTheSelectedEdgesSliders)
{
    buildWidget();
    StyleSection* burn = styleSection("Burn Edges");
    ASSERT_TRUE(burn);
    auto pages = test::all<gui::StackedLayout>(burn);
    auto selectors = test::all<gui::MultiToggleButtonGroup>(burn);
    // These assertions end the test on an empty list, before element 0 is used below.
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(selectors.size(), 1u);
    EXPECT_EQ(pages[0]->currentIndex(), 0);
    EXPECT_TRUE(selectors[0]->isChecked(0));
    // Selecting entry 3 has to bring up page 3, and that page holds three sliders.
    selectors[0]->setCurrent(3);
    ASSERT_EQ(pages[0]->currentIndex(), 3);
    auto sliders = test::all<filtermodule::LabeledSlider>(pages[0]->currentWidget());
    ASSERT_EQ(sliders.size(), 3u);
}

TEST_F(FinishingSectionTest, StyleSectionCaptionTogglesLikeTheTwirlerAndTheComboKeepsItsSize)
{
    buildWidget();
    StyleSection* toning = styleSection("Toning");
    ASSERT_TRUE(toning);
    EXPECT_TRUE(toning->panel()->isCollapsed());
    EXPECT_FALSE(toning->twirler()->isChecked());
    // Emits the caption's click signal directly, without the viewport. The panel starts collapsed,
    // so the first emission expands it and clears the sticky flag, and the second one collapses it
    // and sets the flag again.
    toning->captionButton()->OnClick.emit(0);
    EXPECT_FALSE(toning->panel()->isCollapsed());
    EXPECT_FALSE(sticky.flag(FilterUIStickyness::CollapseStylizingToning));
    toning->captionButton()->OnClick.emit(0);
    EXPECT_TRUE(toning->panel()->isCollapsed());
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseStylizingToning));
    ASSERT_TRUE(toning->presetControl());
    // Equal minimum and maximum sizes leave a layout no room to stretch or shrink the control.
    EXPECT_EQ(toning->presetControl()->minimumSize(), gui::GuiVec2(95, 18));
    EXPECT_EQ(toning->presetControl()->maximumSize(), gui::GuiVec2(95, 18));
}

TEST_F(FinishingSectionTest, VignetteCentreIsOneUndoStep)
{
    buildWidget();
    // The starting centre is read instead of assumed, so the check after the undo holds whatever
    // the defaults are.
    const float x0 = value("vignetteCenterX"), y0 = value("vignetteCenterY");
    const size_t before = commands().count();
    module->setVignetteCenter(math::GenVec<double, 2>(0.2, 0.7));
    EXPECT_FLOAT_EQ(value("vignetteCenterX"), 0.2f);
    EXPECT_FLOAT_EQ(value("vignetteCenterY"), 0.7f);
    // Both coordinates change, but they must share one command, or the single undo below would
    // bring back only one of them.
    ASSERT_EQ(commands().count(), before + 1);
    EXPECT_EQ(lastDescription(), "FINISHING ADJUSTMENTS\tSet Vignette Center");
    commands().undo();
    EXPECT_FLOAT_EQ(value("vignetteCenterX"), x0);
    EXPECT_FLOAT_EQ(value("vignetteCenterY"), y0);
}

TEST_F(FinishingSectionTest, TheVignettePickerIsTheFactorysCrossHairControl)
{
    // No widget is needed, as the module supplies the control itself. The cast gives null for a
    // missing control as well as for one of another type, and either fails the test.
    EXPECT_TRUE(dynamic_cast<plugin_common::MouseClickPositionOverlay*>(module->onImageControl("VignetteOverlay")));
}

TEST_F(FinishingSectionTest, ResetRestoresTheStagesButNotTheCentreOrTheSwitch)
{
    buildWidget();
    // Read before anything is changed, because the reset is expected to return to this value.
    const int toningDefault = parameter<int>("toningPresets").typedValue().value();
    parameter<int>("toningPresets").typedValue().set(4);
    parameter<float>("vigStrength").typedValue().set(-60.0f);
    parameter<float>("beSizeBottom").typedValue().set(80.0f);
    parameter<int>("borderType").typedValue().set(3);
    parameter<float>("vignetteCenterX").typedValue().set(0.1f);
    parameter<int>("stylizingSectionEnabled").typedValue().set(0);
    // The six assignments above may add commands of their own, so the count is taken after them
    // and only the reset is measured.
    const size_t before = commands().count();
    module->resetFinishingAdjustments();
    ASSERT_EQ(commands().count(), before + 1);
    EXPECT_EQ(lastDescription(), "FINISHING ADJUSTMENTS\tReset");
    EXPECT_EQ(parameter<int>("borderType").typedValue().value(), 0);
    EXPECT_EQ(parameter<int>("toningPresets").typedValue().value(), toningDefault);
    // The centre and the section switch keep what the test gave them, 0.1 and 0, although the
    // reset covers the stages around them.
    EXPECT_FLOAT_EQ(value("vignetteCenterX"), 0.1f);
    EXPECT_EQ(parameter<int>("stylizingSectionEnabled").typedValue().value(), 0);
    // One undo has to bring back all the overwritten stages together: the vignette at -60, the
    // bottom edge at 80 and border type 3.
    commands().undo();
    EXPECT_FLOAT_EQ(value("vigStrength"), -60.0f);
    EXPECT_FLOAT_EQ(value("beSizeBottom"), 80.0f);
    EXPECT_EQ(parameter<int>("borderType").typedValue().value(), 3);
}

} // namespace
} // namespace oru::varnel
