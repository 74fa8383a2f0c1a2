/*
 * Checks the sliders of a control point: where they accept a press, when they and their texts
 * show, how keys move the value, and what the dial variant does. A fake style with fixed metrics
 * and a fake viewport take the place of a window. The sliders of the fixture differ only in their
 * parameter name, so any difference in behaviour between two of them comes from that name.
 */
#include "guiext/zonepin/ControlPointSliders.h"

#include "gui/Pusher.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::guiext;
using gui::GuiVec2;
using text::FastString;

namespace {

// The label is "Brightness" whatever the name, which is why the dial made for "diameter" carries
// that caption further down.
ControlPointParameter parameter(const char* name, float min, float max, float def)
{
    ControlPointParameter p;
    p.declaration.name = FastString(name);
    p.declaration.components = 1;
    p.declaration.minValue[0] = min;
    p.declaration.maxValue[0] = max;
    p.declaration.defaultValue[0] = def;
    p.info.label = FastString("Brightness");
    p.info.shortLabel = FastString("B");
    p.info.smallStep = 1.0f;
    p.info.mediumStep = 10.0f;
    p.info.largeStep = 25.0f;
    p.info.formatter = util::Function1<FastString, double>(&controlPointPercentText);
    return p;
}

struct SliderTest : ::testing::Test
{
    SliderTest()
    {
        style.metrics["ControlPointSlider/LeftMargin"] = 176;
        style.metrics["ControlPointSlider/RightMargin"] = 44;
        style.metrics["ControlPointSlider/ThumbWidth"] = 9;
        style.metrics["ControlPointSlider/ThumbHeight"] = 9;
        style.metrics["ControlPointSlider/BackgroundHeight"] = 16;
        vp.setStyle(&style);
    }
    ControlPointSlider* make(const char* name)
    {
        auto* s = new ControlPointSlider(parameter(name, -100.0f, 100.0f, 0.0f));
        owned.emplace_back(s);
        vp.root()->addChild(s);
        s->resize(320, 16);
        s->setRange(-100, 100);
        s->setValue(20, false);
        return s;
    }
    gui::testkit::FakeStyle style;
    gui::testkit::FakeViewport vp{GuiVec2(600, 200)};
    // Members are destroyed in reverse order, so the widgets go first, then the viewport, then the
    // style it points to.
    std::vector<std::unique_ptr<gui::Widget>> owned;
};

TEST_F(SliderTest, PressesCountOnlyOnTheLineLeftOfTheThumb)
{
    ControlPointSlider* s = make("brightness");
    const double thumbX = s->thumb()->position().x;
    EXPECT_TRUE(s->hitTest(GuiVec2(s->trackPosition(-100), 8)));
    // Over the thumb a press counts even at y 30, below the widget's height of 16. Twenty pixels
    // to the right of it nothing counts.
    EXPECT_TRUE(s->hitTest(GuiVec2(thumbX, 30)));
    EXPECT_FALSE(s->hitTest(GuiVec2(thumbX + 20, 8)));
    EXPECT_FALSE(s->hitTest(GuiVec2(s->trackPosition(-100) - 1, 8)));
    EXPECT_DOUBLE_EQ(s->connectorAnchorX(), s->trackPosition(-100) - 15.5);
    EXPECT_DOUBLE_EQ(s->connectorAnchorY(), 7.0);
}

TEST_F(SliderTest, OnlyTheSliderInUseShowsAndTheSizeNeverShowsText)
{
    ControlPointSlider* value = make("brightness");
    ControlPointSlider* size = make("diameter");
    value->setActive(true);
    size->setActive(false);
    EXPECT_TRUE(value->isShownInPanel());
    EXPECT_TRUE(value->showsValueText());
    EXPECT_FALSE(size->isShownInPanel());
    EXPECT_FALSE(size->thumb()->visible());
    // Both sliders leave the active state before the hidden one is expected back.
    size->leaveActive();
    value->leaveActive();
    EXPECT_TRUE(size->thumb()->visible());
    EXPECT_FALSE(value->showsValueText());
    size->setActive(true);
    // Even while active, the diameter slider shows no value text.
    EXPECT_FALSE(size->showsValueText());
}

TEST_F(SliderTest, KeysStepUnlessTheFlagTurnsThemOffForGood)
{
    ControlPointSlider* s = make("brightness");
    gui::KeyEvent right(39, 0);
    s->keyDown(right);
    // The value starts at 20. A plain key adds the small step of 1, and Shift takes the medium
    // step of 10, so 21 becomes 31.
    EXPECT_DOUBLE_EQ(s->value(), 21.0);
    gui::KeyEvent shiftRight(39, gui::ModShift);
    s->keyDown(shiftRight);
    EXPECT_DOUBLE_EQ(s->value(), 31.0);
    s->setFlags(0x80);
    // Clearing the flag does not bring the keys back.
    s->setFlags(0);
    s->keyDown(right);
    EXPECT_DOUBLE_EQ(s->value(), 31.0);
}

TEST_F(SliderTest, ADialHasNoConnectorAnchor)
{
    // The recorder has to exist before the call that asserts, so that it can count it.
    test::AssertionRecorder assertions;
    ControlPointDialSlider dial(parameter("diameter", 0.0f, 1.0f, 0.2f));
    EXPECT_EQ(dial.connectorAnchorX(), 0.0);
    EXPECT_EQ(assertions.count(), 1u);
    EXPECT_EQ(dial.label()->caption().toStdString(), "Brightness");
}

} // namespace
