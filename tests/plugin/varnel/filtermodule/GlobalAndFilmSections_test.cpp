/*
 * Builds the module's column of five sections and checks that collapses, caption clicks, hovers,
 * resets and curve drags in it reach the sticky flags, the parameters and the undo history. Each
 * test calls buildWidget itself, after setting any sticky flag that should shape the start state,
 * and then finds its widgets in the column by index, caption or size. Signals are emitted directly
 * in place of mouse input. Undo is checked by counting commands before and after a step, so edits
 * made to prepare a test do not disturb the result.
 */
#include "EditorFixture.h"

#include "filtermodule/gui/LabeledSlider.h"
#include "gui/EditableLabel.h"
#include "gui/Label.h"
#include "gui/SnapPanel.h"
#include "guiext/LevelAndCurvesWidget.h"
#include "filtering/LevelsAndCurvesData.h"
#include "plugin/common/filtering/LacDataValue.h"
#include "plugin/common/gui/PluginTwirlerButton.h"

#include <gtest/gtest.h>

namespace oru::varnel {
namespace {

using test::EditorFixture;

class SectionTest : public ::testing::Test, public EditorFixture
{
protected:
    // False leaves the column unbuilt, so a test can still change the sticky flags that the
    // sections read while they are built.
    SectionTest() : EditorFixture(false) {}

    // Unchecked cast: the index must be 0 to 4, in the order that the first test asserts.
    gui::SnapPanel* section(int i) const { return static_cast<gui::SnapPanel*>(column->itemWidget(i)); }
    plugin_common::PluginTwirlerButton* header(int i) const
    {
        // Gives null when the header widget is of another type, so test the result before using
        // it.
        return dynamic_cast<plugin_common::PluginTwirlerButton*>(section(i)->headerWidget());
    }
    // Returns the first slider in the column with exactly this caption, or null when there is
    // none.
    filtermodule::LabeledSlider* slider(const char* caption) const
    {
        for (auto* s : test::all<filtermodule::LabeledSlider>(column))
            if (s->caption() == text::FastString(caption))
                return s;
        return nullptr;
    }
    // Every float parameter of the names at its own default.
    void expectDefaults(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            auto& p = parameter<float>(name);
            // Resetting a clone yields the default while the live parameter stays as the reset
            // under test left it.
            auto copy = std::unique_ptr<filtermodule::ParameterBase>(p.clone());
            copy->resetToDefault();
            EXPECT_EQ(p.value().toString(), copy->value().toString()) << name;
        }
    }
};

TEST_F(SectionTest, FiveSectionsInOrderWithTheirStoredCollapseStates)
{
    buildWidget();
    // A wrong count has to stop the test here, because the loop below indexes items 0 to 4 without
    // a check.
    ASSERT_EQ(column->itemCount(), 5u);
    const char* captions[] = {"GLOBAL ADJUSTMENTS", "SELECTIVE ADJUSTMENTS", "COLOR FILTER", "FILM TYPES",
                              "FINISHING ADJUSTMENTS"};
    const bool collapsed[] = {false, false, false, true, true};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(header(i)) << i;
        EXPECT_EQ(header(i)->caption().toStdString(), captions[i]);
        EXPECT_EQ(section(i)->isCollapsed(), collapsed[i]) << captions[i];
        // The panel and its header button each report a collapse state, and the two must agree.
        EXPECT_EQ(header(i)->isCollapsed(), collapsed[i]) << captions[i];
    }
}

TEST_F(SectionTest, CollapsingAndExpandingSectionsKeepsTheirStickyFlags)
{
    // Film types start collapsed by default, so finding the section open after the build shows
    // that the stored flag was used. It has to be set before buildWidget.
    sticky.setFlag(FilterUIStickyness::CollapseFilmTypes, false);
    buildWidget();
    EXPECT_FALSE(section(3)->isCollapsed());
    // Each call below reverses the section's current state, so the flag has to change with it:
    // sections 2, 3 and 0 are open and get closed, section 4 is closed and gets opened.
    section(2)->setCollapsed(true, false);
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseColorFilter));
    section(3)->setCollapsed(true, false);
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseFilmTypes));
    section(4)->setCollapsed(false, false);
    // CollapseStylizing is the flag behind section 4, whose caption reads FINISHING ADJUSTMENTS.
    EXPECT_FALSE(sticky.flag(FilterUIStickyness::CollapseStylizing));
    section(0)->setCollapsed(true, false);
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseMain));
}

TEST_F(SectionTest, TheMainSlidersCaptionOpensAndClosesItsDetails)
{
    buildWidget();
    filtermodule::LabeledSlider* brightness = slider("Brightness");
    ASSERT_TRUE(brightness);
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseMainBrightness));
    // The details start closed (flag true), so the first click must give false and the second true
    // again.
    brightness->_captionClicked.emit();
    EXPECT_FALSE(sticky.flag(FilterUIStickyness::CollapseMainBrightness));
    brightness->_captionClicked.emit();
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseMainBrightness));
}

TEST_F(SectionTest, TheTonalityProtectionSlidersShowTheirValueUnderThePointer)
{
    buildWidget();
    // The two narrow sliders of the protection row.
    std::vector<filtermodule::LabeledSlider*> protection;
    for (auto* s : test::all<filtermodule::LabeledSlider>(column))
        if (s->width() == 91 && s->height() == 30)
            protection.push_back(s);
    ASSERT_EQ(protection.size(), 2u);
    for (auto* s : protection) {
        SCOPED_TRACE(s->caption().toStdString());
        EXPECT_FALSE(s->valueField()->visible());
        s->hoverEntered();
        EXPECT_TRUE(s->valueField()->visible());
        EXPECT_TRUE(s->unitLabel()->visible());
        s->hoverLeft();
        EXPECT_FALSE(s->valueField()->visible());
    }
}

TEST_F(SectionTest, GlobalResetRecordsNothingAtDefaultsElseOneStepThatRestoresAll)
{
    buildWidget();
    const size_t start = commands().count();
    module->resetGlobalAdjustments();
    // A reset that changes nothing must not leave an empty step for the user to undo.
    EXPECT_EQ(commands().count(), start);

    parameter<float>("globalBrightness").typedValue().set(40.0f);
    parameter<float>("protectHighlights").typedValue().set(30.0f);
    parameter<int>("mainControlsEnabled").typedValue().set(0);
    // Counted after the three edits, so that only the reset's own step is measured.
    const size_t changed = commands().count();
    module->resetGlobalAdjustments();
    ASSERT_EQ(commands().count(), changed + 1);
    EXPECT_EQ(lastDescription(), "GLOBAL ADJUSTMENTS\tReset");
    expectDefaults({"globalBrightness", "protectHighlights"});
    // The section's on/off switch is not part of the reset: it was set to 0 above and must still
    // be 0.
    EXPECT_EQ(parameter<int>("mainControlsEnabled").typedValue().value(), 0);

    // A single undo has to bring back both values, 40 and 30, which shows that the reset was
    // grouped.
    commands().undo();
    EXPECT_FLOAT_EQ(value("globalBrightness"), 40.0f);
    EXPECT_FLOAT_EQ(value("protectHighlights"), 30.0f);
}

TEST_F(SectionTest, FilmTypesResetIsOneStepAndEndsAtTheSlidersOwnDefaults)
{
    buildWidget();
    // The film type is set before sensR, so -40 is the value in place when the reset runs,
    // whatever the film type itself writes.
    parameter<int>("filmTypesPresets").typedValue().set(3);
    parameter<float>("sensR").typedValue().set(-40.0f);
    const size_t changed = commands().count();
    module->resetFilmTypes();
    ASSERT_EQ(commands().count(), changed + 1);
    EXPECT_EQ(lastDescription(), "FILM TYPES\tReset");
    expectDefaults({"grainSliderStrength", "grainSliderSoftness", "sensR", "sensYe", "sensG", "sensCy", "sensB",
                    "sensMg"});
    // The curve data is not a float parameter, so expectDefaults cannot cover it. It is compared
    // with freshly constructed data instead.
    auto* lac = dynamic_cast<pluginfilter::LacDataValue*>(model().findValue("lacdata"));
    ASSERT_TRUE(lac);
    EXPECT_TRUE(lac->data() == filtering::LevelsAndCurvesData());

    commands().undo();
    EXPECT_EQ(parameter<int>("filmTypesPresets").typedValue().value(), 3);
    EXPECT_FLOAT_EQ(value("sensR"), -40.0f);
}

TEST_F(SectionTest, TheCurveEditorAndLacdataFollowEachOther)
{
    buildWidget();
    auto editors = test::all<guiext::LevelAndCurvesWidget>(column);
    ASSERT_EQ(editors.size(), 1u);
    // This is the editor's live curve object, not a snapshot: it shows changes coming from the
    // parameter, and setGamma on it below acts as the user's edit.
    auto data = editors[0]->data(0);
    auto* lac = dynamic_cast<pluginfilter::LacDataValue*>(model().findValue("lacdata"));
    ASSERT_TRUE(lac);

    // From the parameter (a film type, undo, a preset) to the editor.
    parameter<int>("filmTypesPresets").typedValue().set(5);
    EXPECT_TRUE(*data == lac->data());

    // From a drag in the editor to the parameter, as one undo step.
    const size_t before = commands().count();
    editors[0]->OnDragStarted.emit();
    data->setGamma(0.4f);
    // Checked before the drag ends: the parameter follows during the drag, while the history is
    // counted only once the drag has finished.
    EXPECT_FLOAT_EQ(lac->data().gamma(), 0.4f);
    editors[0]->OnDragFinished.emit();
    EXPECT_EQ(commands().count(), before + 1);
}

TEST_F(SectionTest, SubSectionTitleActsLikeItsTwirlerAndIsRemembered)
{
    sticky.setFlag(FilterUIStickyness::CollapseFilmTypes, false);
    buildWidget();
    gui::Pusher* grainTitle = nullptr;
    for (gui::Pusher* p : test::all<gui::Pusher>(section(3)))
        if (p->caption() == text::FastString("Grain"))
            grainTitle = p;
    ASSERT_TRUE(grainTitle);
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseFilmTypesGrain));
    // The click goes to the title, not to the twirler beside it. The group starts closed, so the
    // flag goes from true to false and back to true.
    grainTitle->OnClick.emit(0);
    EXPECT_FALSE(sticky.flag(FilterUIStickyness::CollapseFilmTypesGrain));
    grainTitle->OnClick.emit(0);
    EXPECT_TRUE(sticky.flag(FilterUIStickyness::CollapseFilmTypesGrain));
}

} // namespace
} // namespace oru::varnel
