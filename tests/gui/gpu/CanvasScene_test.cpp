// Renders one scene of every primitive through the GPU canvas. With ORU_SCREENSHOT_DIR set the
// picture is written there as "canvas_scene.png" for a person to look at.

#include "CanvasGPUTestSupport.h"

#include "gui/testkit/onscreen/ScreenCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace canvas_scene_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gui;


namespace {

// Takes two opposite corners, not a corner and a size: rectXY(8, 8, 56, 40) is 48 wide and 32
// high.
GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// Draws into a frame the caller has already begun. Later shapes cover or blend with earlier ones,
// and the test below reads fixed pixels, so moving, recolouring or reordering a shape can
// invalidate its expected values.
void drawScene(CanvasGPU& c)
{
    c.clear(ColorRGBAf(0.18f, 0.18f, 0.18f, 1));
    // Rectangles: plain, corner-coloured, half transparent over both.
    c.fillRect(rectXY(8, 8, 56, 40), ColorRGBAf(0.85f, 0.2f, 0.2f, 1));
    c.fillRect(rectXY(64, 8, 120, 40),
               CornerColors(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0.2f, 0.4f, 1, 1),
                            ColorRGBAf(1, 0.8f, 0, 1)));
    // Overlaps the red rectangle for x from 40 to 56 and the corner-coloured one for x from 64 to
    // 80. It has to come after both to blend with them.
    c.fillRect(rectXY(40, 24, 80, 56), ColorRGBAf(0.2f, 0.9f, 0.3f, 0.5f));
    // Anti-aliased shapes: a rotated square, a triangle, a star (non-convex), circles.
    CanvasPoints diamond;
    for (int i = 0; i < 4; ++i) {
        // The corners lie 90 degrees apart starting at 30 degrees, which tilts the square. The
        // first one lands at about (180.8, 44).
        const double a = M_PI / 6 + i * M_PI / 2;
        diamond.emplace_back(160 + 24 * std::cos(a), 32 + 24 * std::sin(a));
    }
    c.fillPolygonAntialiased(diamond, nullptr, GuiTransform(), false, CanvasColors(4, ColorRGBAf(0.95f, 0.95f, 0.9f, 1)),
                             {});
    CanvasPolygon tri;
    tri.points = {GuiVec2(200, 56), GuiVec2(228, 8), GuiVec2(250, 50)};
    tri.pointColors = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1)};
    c.drawPolygon(tri);
    CanvasPolygon star;
    for (int i = 0; i < 10; ++i) {
        // Even points lie on radius 28 and odd ones on radius 12, giving five tips. The first tip
        // is at -90 degrees, at (40, 72), straight above the centre.
        const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 12 : 28;
        star.points.emplace_back(40 + r * std::cos(a), 100 + r * std::sin(a));
    }
    // The points on the inner radius form inward corners, so the outline has to be marked as not
    // convex.
    star.convex = false;
    star.color = ColorRGBAf(1, 0.75f, 0.1f, 1);
    c.drawPolygon(star);
    c.fillCircle(GuiVec2(100, 100), 24, ColorRGBAf(0.3f, 0.6f, 1, 1));
    // Painted over the blue disc, so the test expects white, not blue, at (100, 100).
    c.fillCircle(GuiVec2(100, 100), 3, ColorRGBAf(1, 1, 1, 1));
    c.drawCircle(GuiVec2(160, 100), 22.5, LineStyle(ColorRGBAf(1, 1, 1, 1), 1.5));
    // Rounded rectangles: filled and outlined.
    c.fillRoundedRect(rectXY(190, 76, 248, 124), 12, ColorRGBAf(0.55f, 0.3f, 0.8f, 1));
    // Lies 4.5 inside the filled shape on each side, 190 + 4.5 = 194.5 for example. The half
    // coordinates run through pixel centres.
    c.drawRoundedRect(rectXY(194.5, 80.5, 243.5, 119.5), 8, LineStyle(ColorRGBAf(1, 1, 1, 0.8f)));
    // An image, straight and with anti-aliased edges under a rotation.
    const auto image = imaging::Image::fromImageData(test::patternData(64, 64));
    // A 64 by 64 image in a 64 by 64 rectangle maps one image pixel to one canvas pixel. That lets
    // the test compare it with the pattern at zero tolerance.
    c.drawImage(rectXY(8, 136, 72, 200), CornerColors(), 0, image, true, 0);
    // The rectangle drawn under this transform is centred on the origin, so the 0.3 radian
    // rotation turns it about its own middle. The pop afterwards keeps the remaining shapes
    // unrotated.
    c.pushTransform(GuiTransform::makeTranslation(GuiVec2(120, 168)) * GuiTransform(std::cos(0.3), -std::sin(0.3), std::sin(0.3), std::cos(0.3), GuiVec2(0, 0)));
    c.drawImage(rectXY(-28, -28, 28, 28), CornerColors(), 15, image, true, 0);
    c.popTransform();
    c.drawImage(rectXY(160, 136, 208, 152), CornerColors(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 0.2f), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 0.2f)), 0,
                test::patternTiles(math::Vec2i(48, 16), math::Vec2i(16, 16)), true, 0);
    // Lines: solid, wide, stippled, a polyline.
    c.drawLine(GuiVec2(160, 164.5), GuiVec2(248, 164.5), LineStyle(ColorRGBAf(1, 1, 1, 1)));
    c.drawLine(GuiVec2(160, 172), GuiVec2(248, 180), LineStyle(ColorRGBAf(1, 0.4f, 0.4f, 1), 3));
    c.drawLine(GuiVec2(160, 188.5), GuiVec2(248, 188.5), LineStyle(ColorRGBAf(1, 1, 0, 1), 1, 0x0F0F, 2));
    c.drawPolyline({GuiVec2(10, 240), GuiVec2(40, 212), GuiVec2(70, 244), GuiVec2(100, 214), GuiVec2(130, 246)},
                   LineStyle(ColorRGBAf(0.4f, 1, 0.8f, 1), 2));
    c.drawRect(rectXY(140.5, 208.5, 248.5, 248.5), LineStyle(ColorRGBAf(0.8f, 0.8f, 0.8f, 1), 1, 0x3333, 1));
}

} // namespace

class CanvasScene : public test::CanvasGPUTest
{
};

TEST_F(CanvasScene, everyPrimitiveDrawsWhereItShould)
{
    CanvasGPU c;
    c.beginRender(target);
    drawScene(c);
    // The pixels are read while the frame is still open, before endRender.
    const auto img = readAll(c);
    c.endRender();

    using test::at;
    using test::near;
    // At x = 30 the red is not yet covered by the green rectangle, which starts at x = 40. The
    // value is the fill colour in bytes: 0.85 * 255 = 216.75, so 217.
    EXPECT_TRUE(near(at(*img, 30, 20), {217, 51, 51, 255}));
    EXPECT_TRUE(near(at(*img, 100, 100), {255, 255, 255, 255}));
    EXPECT_TRUE(near(at(*img, 40, 100), {255, 191, 26, 255})); // star centre
    // The image starts at (8, 136), so canvas pixel (40, 160) shows image pixel (32, 24).
    EXPECT_TRUE(near(at(*img, 40, 160), test::patternAt(32, 24), 0));
    // No shape reaches this corner, so the clear colour remains: 0.18 * 255 = 45.9, so 46.
    EXPECT_TRUE(near(at(*img, 2, 2), {46, 46, 46, 255}));

    if (const char* dir = std::getenv("ORU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(gui::testkit::writePng(std::string(dir) + "/canvas_scene.png", *img));
    }
}

} // namespace canvas_scene_test
