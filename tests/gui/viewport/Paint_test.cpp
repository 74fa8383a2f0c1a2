// A viewport's paint through the GPU canvas with the product's style sheet, loaded by the viewport
// itself from the resource folder: the root draws "WindowBackground" behind the tree. With
// ORU_SCREENSHOT_DIR set the frame is written there as "viewport_paint.png".

#include "BuildPaths.h"
#include "StyleFixtures.h"
#include "gpu/CanvasGPUTestSupport.h"
#include "gui/FontManager.h"
#include "gui/testkit/TestApplication.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace oru;
using namespace oru::gui;
using oru::gui::test::TestViewport;

namespace {

class ViewportPaint : public oru::test::CanvasGPUTest
{
protected:
    void TearDown() override
    {
        releaseFontManager();
        CanvasGPUTest::TearDown();
    }
};

TEST_F(ViewportPaint, TheRootDrawsTheWindowBackgroundBehindItsWidgets)
{
    setFontManager(new styletest::FixedFontManager());
    testkit::ScopedTestApplication app;
    app->setResourceFolder(ORU_BUILT_STYLE_DIR);
    {
        TestViewport vp(true);
        vp.resize(256, 256);
        ASSERT_NE(vp.style(), nullptr);
        // A layer over the root (which fills it) holding two widgets drawn with parts of the sheet.
        Widget layer(false, false);
        Widget button(false, true), slider(false, true);
        vp.rootWidget()->addChild(&layer);
        layer.addChild(&button);
        layer.addChild(&slider);
        button.setStyleName("PushButton");
        button.setGeometry(GuiRect(30, 40, 120, 32));
        slider.setStyleName("SliderHousing");
        slider.setGeometry(GuiRect(30, 120, 190, 16));

        CanvasGPU canvas;
        begin(canvas);
        PaintEvent e(&canvas);
        vp.paint(e);
        auto img = readAll(canvas);
        canvas.endRender();

        // 0.165 of 255 in the corners, away from the widgets.
        EXPECT_TRUE(oru::test::near(oru::test::at(*img, 3, 3), {42, 42, 42, 255}));
        EXPECT_TRUE(oru::test::near(oru::test::at(*img, 250, 250), {42, 42, 42, 255}));
        // The button covers its own rectangle with something else.
        EXPECT_FALSE(oru::test::near(oru::test::at(*img, 90, 56), {42, 42, 42, 255}, 1));
        if (const char* dir = std::getenv("ORU_SCREENSHOT_DIR")) {
            EXPECT_TRUE(oru::gui::test::writePng(std::string(dir) + "/viewport_paint.png", *img));
        }
        layer.removeChild(&button);
        layer.removeChild(&slider);
        vp.rootWidget()->removeChild(&layer);
    }
}

} // namespace
