// Sliders, scroll bars, a scroll area and line edits in their states, drawn with the product's style
// sheet through the GPU canvas at density 1 and 2. Nothing may come out red (a part or state the
// sheet lacks); with ORU_SCREENSHOT_DIR set the picture is written there as "scroll_and_edit.png".

#include "BuildPaths.h"
#include "CanvasGPUTestSupport.h"
#include "gui/FontManager.h"
#include "gui/LineEdit.h"
#include "gui/ScrollArea.h"
#include "gui/ScrollBar.h"
#include "gui/Slider.h"
#include "gui/XmlStyle.h"
#include "gui/testkit/FakeViewport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace oru;
using namespace oru::gui;
using test::RGBA;
using text::FastString;

namespace {

class ScrollAndEditGPU : public test::CanvasGPUTest
{
protected:
    void TearDown() override
    {
        releaseFontManager();
        test::CanvasGPUTest::TearDown();
    }
};

void place(Widget& parent, Widget& w, double x, double y, double width, double height)
{
    parent.addChild(&w);
    w.setTransform(GuiTransform::makeTranslation(GuiVec2(x, y)));
    w.resize(width, height);
}

} // namespace

TEST_F(ScrollAndEditGPU, WidgetsInTheirStatesWithTheProductSheet)
{
    XmlStyle style{FastString(ORU_BUILT_STYLE_DIR "/style.xml")};
    const int W = 420, H = 250;
    testkit::FakeViewport viewport{GuiVec2(W, H)};
    viewport.animationsOn = false;
    viewport.setStyle(&style);
    Widget& root = *viewport.root();
    root.setStyleName("WindowBackground");

    // Sliders: plain with a fill from the minimum, hovered with a fill from the middle, disabled,
    // and a discrete one.
    Slider plain("Slider", "SliderThumb");
    place(root, plain, 20, 20, 180, 14);
    plain.setFill("SliderFill");
    plain.setValue(30);
    Slider centred("Slider", "SliderThumb");
    place(root, centred, 20, 44, 180, 14);
    centred.setDefaultValue(50);
    centred.setFill("SliderFill", "SliderFill");
    centred.setValue(80);
    centred.setHighlighted("hover");
    Slider disabled("Slider", "SliderThumb");
    place(root, disabled, 20, 68, 180, 14);
    disabled.setFill("SliderFill");
    disabled.setValue(60);
    disabled.disable();
    DiscreteSlider steps("Slider", "SliderThumb");
    place(root, steps, 230, 20, 170, 14);
    steps.setRange(0, 4);
    steps.setValue(3);

    // A scroll area with a client larger than its view both ways, scrolled in.
    ScrollArea area;
    place(root, area, 20, 96, 180, 130);
    area.setStretchClient(false, false);
    Widget client(false, true);
    client.setStyleName("ListCtrl");
    client.resize(300, 400);
    Slider inside("Slider", "SliderThumb");
    client.addChild(&inside);
    inside.setTransform(GuiTransform::makeTranslation(GuiVec2(50, 140)));
    inside.resize(150, 14);
    inside.setFill("SliderFill");
    inside.setValue(70);
    area.setClient(&client);
    area.setScrollPosition(GuiVec2(40, 120));

    // A bare horizontal bar.
    ScrollBar bar(ScrollBar::Horizontal);
    place(root, bar, 230, 48, 170, 12);
    bar.setRange(500);
    bar.setPage(100);
    bar.setValue(250);

    // Line edits: a placeholder, a focused one with everything selected, a password and one with
    // a clear button.
    LineEdit search("LineEdit", "Search presets");
    place(root, search, 230, 80, 170, 22);
    LineEdit focused("LineEdit");
    place(root, focused, 230, 110, 170, 22);
    focused.setText("Black and white", true);
    LineEdit password("LineEdit", "", "Default", "DialogText", "", true);
    place(root, password, 230, 140, 170, 22);
    password.setText("secret", true);
    LineEdit clearable("LineEdit", "", "Default", "DialogText", "SmallCancelButton");
    place(root, clearable, 230, 170, 170, 22);
    clearable.setText("A rather long name that does not fit the field", true);
    LineEdit scrolled("LineEdit");
    place(root, scrolled, 230, 200, 170, 22);
    scrolled.setText("Typed on and on past the right edge of the field", true);
    focused.setFocus();
    scrolled.setCursorPosition(48);
    focused.setFocus();
    focused.selectAll();

    CanvasGPU c;
    target = gl().createTextureTarget(math::Vec2i(W * 3, H * 2), imaging::PfRGBA8, gpu::DrawParameters());
    ASSERT_TRUE(target);
    c.beginRender(target);
    c.clear(ColorRGBAf(0, 0, 0, 1));
    for (int density = 1; density <= 2; ++density) {
        c.setResolutionScale(density);
        c.pushTransform(GuiTransform(density, 0, 0, density, GuiVec2(density == 1 ? 0 : W, 0)));
        viewport.paint(c);
        c.popTransform();
    }
    auto img = readAll(c);
    c.endRender();

    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x) {
            const RGBA p = test::at(*img, x, y);
            if (p[0] > 200 && p[1] < 30 && p[2] < 30) {
                FAIL() << "red at " << x << "," << y;
            }
        }
    // The surround is the window grey; the plain slider's fill is the accent up to its thumb.
    const RGBA grey = test::at(*img, 210, 240);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_NEAR(grey[0], 42, 2);
    const RGBA fill = test::at(*img, 40, 27);
    EXPECT_GT(fill[0], fill[2] + 60);
    if (const char* out = std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::writePng(std::string(out) + "/scroll_and_edit.png", *img));
    }
}
