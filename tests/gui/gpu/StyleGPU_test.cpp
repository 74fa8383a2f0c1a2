// Style parts drawn through the GPU canvas, checked pixel by pixel; and the product's own sheet of
// parts and icons at density 1 and 2, written as "style_sheet.png" to ORU_SCREENSHOT_DIR when set.

#include "../StyleFixtures.h"
#include "BuildPaths.h"
#include "CanvasGPUTestSupport.h"
#include "gui/FontManager.h"
#include "gui/XmlStyle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;
using test::RGBA;
using text::FastString;

namespace {

GuiRect rectXY(double x0, double y0, double x1, double y1) { return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1)); }

// Gives each test a target of its own size, held in the fixture's target member, and drops the
// fonts a test has used.
class StyleGPU : public test::CanvasGPUTest
{
protected:
    void TearDown() override
    {
        // Glyph pages are textures, so the fonts have to go before the base class takes the
        // renderer down.
        releaseFontManager();
        test::CanvasGPUTest::TearDown();
    }
    // A frame on a target of the given size, cleared to opaque black.
    void beginOn(CanvasGPU& c, math::Vec2i size)
    {
        target = gl().createTextureTarget(size, imaging::PfRGBA8, gpu::DrawParameters());
        ASSERT_TRUE(target);
        c.beginRender(target);
        c.clear(ColorRGBAf(0, 0, 0, 1));
    }
};

} // namespace

TEST_F(StyleGPU, FramesPatternsIconsAndMissingPartsGiveTheirPixels)
{
    // Replaces the font manager for this test only; TearDown releases it, so the next test doesn't
    // inherit it.
    setFontManager(new styletest::FixedFontManager());
    styletest::StyleFolder dir;
    // Pixel (x, y) of a fixture picture is (x, y, shade, 255).
    dir.writePng("frame.png", 16, 16, 7);
    // The shades 7, 9 and 11 end up in the blue channel, so a pixel read back tells which picture
    // it came from as well as which place in it.
    dir.writePng("tile.png", 10, 10, 9);
    dir.writePng("star2.png", 48, 48, 11);
    // The star has a 16 x 16 picture for factor 1 and a 48 x 48 one for factor 2. At density 2 the
    // second measures 24 units, which is again 48 device pixels.
    dir.write("style.xml",
              "<style>"
              "<icon name='star'><v img='frame.png' subrect='0;0;16;16'/><v img='star2.png' subrect='0;0;48;48' factor='2'/></icon>"
              "<part name='frame'><state name='normal'><xrect img='frame.png' subrect='0;0;16;16' border='4;4;4;4'/></state></part>"
              "<part name='tiles'><state name='normal'><pattern img='tile.png' subrect='0;0;10;10'/></state></part>"
              "</style>");
    XmlStyle style{FastString(dir.path("style.xml"))};

    CanvasGPU c;
    beginOn(c, math::Vec2i(256, 128));
    // The part is 100 x 30 while its picture is 16 x 16, so only the 4 pixel borders can keep
    // their size and the middle has to stretch.
    style.drawPart(c, rectXY(10, 10, 110, 40), "frame", "normal", "");
    style.drawPart(c, rectXY(0, 50, 25, 60), "tiles", "normal", "");
    style.drawPart(c, rectXY(40, 60, 60, 80), "nothing", "normal", "");
    // Double density: the factor-2 picture lands pixel for pixel.
    c.setResolutionScale(2.0);
    // The transform scales the coordinates, and the resolution scale is set separately to match
    // it. The icon's origin (70, 10) lands on device pixel (140, 20).
    c.pushTransform(GuiTransform(2, 0, 0, 2, GuiVec2(0, 0)));
    style.drawIcon(c, GuiVec2(70, 10), "star");
    c.popTransform();
    auto img = readAll(c);
    c.endRender();

    // The frame's corners stay 4 x 4 pixels of the picture's corners.
    EXPECT_TRUE(test::near(test::at(*img, 11, 11), RGBA{1, 1, 7, 255}));
    EXPECT_TRUE(test::near(test::at(*img, 13, 13), RGBA{3, 3, 7, 255}));
    // The bottom right corner starts at (110 - 4, 40 - 4) = (106, 36) and shows the picture from
    // (12, 12), so (107, 37) is picture pixel (13, 13). An evenly stretched picture would give
    // other values.
    EXPECT_TRUE(test::near(test::at(*img, 107, 37), RGBA{13, 13, 7, 255}));
    EXPECT_TRUE(test::near(test::at(*img, 108, 11), RGBA{14, 1, 7, 255}));
    // Three tiles, the last running 5 pixels past the part.
    EXPECT_TRUE(test::near(test::at(*img, 3, 52), RGBA{3, 2, 9, 255}));
    EXPECT_TRUE(test::near(test::at(*img, 13, 52), RGBA{3, 2, 9, 255}));
    // The part ends at x = 25 but its third tile covers 20 to 30, so x = 27 is column 7 of that
    // tile. At x = 31 the black clear shows again.
    EXPECT_TRUE(test::near(test::at(*img, 27, 55), RGBA{7, 5, 9, 255}));
    EXPECT_TRUE(test::near(test::at(*img, 31, 55), RGBA{0, 0, 0, 255}));
    // A part the sheet lacks is opaque red.
    EXPECT_TRUE(test::near(test::at(*img, 50, 70), RGBA{255, 0, 0, 255}));
    // One pixel in from (140, 20) is picture pixel (1, 1), and (187, 67) is the last one, (47,
    // 47). Blue 11 shows that the factor 2 picture was chosen; the other would give 7.
    EXPECT_TRUE(test::near(test::at(*img, 141, 21), RGBA{1, 1, 11, 255}));
    EXPECT_TRUE(test::near(test::at(*img, 187, 67), RGBA{47, 47, 11, 255}));
}

// Draws one table of parts twice into a single picture, then checks the surround and searches the
// whole picture for the red of a missing part.
TEST_F(StyleGPU, TheProductSheetAtBothDensities)
{
    XmlStyle style{FastString(ORU_BUILT_STYLE_DIR "/style.xml")};
    const int W = 360, H = 250;
    CanvasGPU c;
    // The target is 1080 x 500: density 1 fills x 0 to 360 and y 0 to 250, density 2 fills x 360
    // to 1080 at full height. The area below the first copy stays black.
    beginOn(c, math::Vec2i(W * 3, H * 2));
    for (int density = 1; density <= 2; ++density) {
        const double s = density;
        c.setResolutionScale(s);
        // The offset is in device pixels and is not scaled: at density 2 a point (x, y) lands on
        // (2x + 360, 2y).
        c.pushTransform(GuiTransform(s, 0, 0, s, GuiVec2(density == 1 ? 0 : W, 0)));
        style.drawPart(c, rectXY(0, 0, W, H), "WindowBackground", "normal", "");
        struct Item
        {
            const char* part;
            const char* state;
            const char* text;
            GuiRect rect;
        };
        // Rectangles are in units before scaling, so both densities share them. Order matters
        // where they overlap: the list comes before its rows, and the scroll bar's background
        // before its buttons and thumb.
        const Item items[] = {
            {"Button", "normal", "Open", rectXY(10, 10, 90, 32)},
            {"Button", "normal.hover", "Hover", rectXY(100, 10, 180, 32)},
            {"Button", "normal.pressed.hover", "Pressed", rectXY(190, 10, 270, 32)},
            {"Button", "normal.focused", "Focused", rectXY(280, 10, 350, 32)},
            {"ToggleButton", "activated", "On", rectXY(10, 40, 90, 62)},
            {"Button", "normal.disabled", "Disabled", rectXY(100, 40, 180, 62)},
            {"TopBarToggleGroupButtonLeft", "activated", "Split", rectXY(190, 40, 243, 62)},
            {"TopBarToggleGroupButtonCenter", "normal", "Side", rectXY(243, 40, 296, 62)},
            {"TopBarToggleGroupButtonRight", "normal.hover", "Single", rectXY(296, 40, 350, 62)},
            {"Checkbox", "normal", "Grain", rectXY(10, 72, 110, 90)},
            {"Checkbox", "activated.hover", "Toning", rectXY(120, 72, 220, 90)},
            {"StaticWidget", "normal", "Brightness 9 pt", rectXY(230, 72, 350, 90)},
            {"LineEdit", "normal", "", rectXY(10, 100, 170, 122)},
            {"LineEdit", "normal.focused", "", rectXY(180, 100, 350, 122)},
            {"ListCtrl", "normal", "", rectXY(10, 132, 170, 200)},
            {"ToolbarButton", "normal", "Kodak-like film", rectXY(11, 133, 169, 151)},
            {"ToolbarButton", "activated", "Selected row", rectXY(11, 151, 169, 169)},
            {"ToolbarButton", "normal.hover", "Hovered row", rectXY(11, 169, 169, 187)},
            {"VScrollBarBackground", "normal", "", rectXY(180, 132, 192, 200)},
            {"VScrollBarButtonUp", "normal", "", rectXY(180, 132, 192, 144)},
            {"VScrollBarBack", "normal", "", rectXY(180, 144, 192, 188)},
            {"VScrollBarThumb", "normal.hover", "", rectXY(180, 150, 192, 172)},
            {"VScrollBarButtonDown", "normal", "", rectXY(180, 188, 192, 200)},
            {"ProgressBarBackground", "normal", "", rectXY(200, 132, 350, 142)},
            {"ProgressBarBar", "normal", "", rectXY(201, 133, 280, 141)},
            {"HyperlinkCtrl", "normal", "Online help", rectXY(200, 150, 300, 166)},
            {"HyperlinkCtrl", "normal.hover", "Online help", rectXY(200, 168, 300, 184)},
            {"SmallCancelButton", "normal.hover", "", rectXY(320, 150, 336, 166)},
            {"WaitIconDefaultBG", "normal", "", rectXY(10, 208, 46, 244)},
            {"ComboBoxGenericItem", "activated", "", rectXY(60, 214, 72, 226)},
            {"SliderHousing", "normal", "", rectXY(80, 214, 91, 225)},
        };
        for (const Item& it : items)
            style.drawPart(c, it.rect, it.part, it.state, it.text);
        style.drawIcon(c, GuiVec2(16, 214), "WaitIcon");
        int x = 100;
        for (const char* icon : {"arrow-up", "arrow-down", "arrow-left", "arrow-right", "close", "checkbox-off",
                                 "checkbox-on", "windows-cursor-plus", "Attention-Normal"}) {
            style.drawIcon(c, GuiVec2(x, 210), icon);
            // Each icon moves the next along by its own width plus a gap of 10, so icons of
            // different sizes don't overlap.
            x += style.iconSize(icon).x + 10;
        }
        c.popTransform();
    }
    auto img = readAll(c);
    c.endRender();

    // The surround is the neutral window grey at both densities, no part went missing (red).
    for (const auto& p : {test::at(*img, 355, 5), test::at(*img, W + 710, 20)}) {
        // Both samples are in the margin right of the items, which end at x = 350. Device pixel (W
        // + 710, 20) is the point (355, 10) at density 2.
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_NEAR(p[0], 42, 2);
    }
    for (int y = 0; y < img->height(); ++y)
        for (int x = 0; x < img->width(); ++x) {
            // The limits leave some room around pure red, so a blended edge counts too. FAIL ends
            // the test at the first hit, before the screenshot is written.
            const RGBA p = test::at(*img, x, y);
            if (p[0] > 200 && p[1] < 30 && p[2] < 30)
                FAIL() << "red at " << x << "," << y;
        }
    if (const char* out = std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(test::writePng(std::string(out) + "/style_sheet.png", *img));
    }
}
