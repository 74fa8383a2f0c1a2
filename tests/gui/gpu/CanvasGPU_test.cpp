/*
 * Draws with the GPU canvas on a real renderer and checks the outcome against values worked out by
 * hand. Most tests open a frame on the fixture's target, draw, read the pixels back and then end
 * the frame; the read has to come before endRender. The scissor test asks OpenGL for its state
 * instead, and the last test provokes failed assertions and looks for them in a recorder. Pixel
 * (x, y) covers the square from x to x + 1 and y to y + 1, which is why one pixel wide lines are
 * placed at half coordinates.
 */
#include "CanvasGPUTestSupport.h"

#include "gpu/Texture.h"
#include "util/AssertionRecorder.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>

namespace canvas_gpu_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gui;
using test::at;
using test::near;
using test::RGBA;

namespace {

GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// Passes the corners on without sorting them, so a test can build a rectangle with its right edge
// left of its left edge.
Recti recti(int x0, int y0, int x1, int y1)
{
    return Recti(math::Vec2i(x0, y0), math::Vec2i(x1, y1));
}

// OpenGL reports origin and size, so the far corner is a sum: 10, 60, 20, 20 becomes (10, 60) to
// (30, 80).
Recti scissorBox()
{
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    return Recti(math::Vec2i(box[0], box[1]), math::Vec2i(box[0] + box[2], box[1] + box[3]));
}

} // namespace

class CanvasGPUDraw : public test::CanvasGPUTest
{
};

TEST_F(CanvasGPUDraw, rectanglesFillWholePixelsWithCornerColours)
{
    CanvasGPU c;
    begin(c);
    // The right and bottom edges are exclusive: 10 to 50 fills pixels 10 to 49, so 49 is checked
    // as filled, and 9 and 50 as empty.
    c.fillRect(rectXY(10, 10, 50, 50), ColorRGBAf(1, 0, 0, 1));
    c.pushColorFactor(ColorRGBAf(1, 1, 1, 0.5f));
    c.fillRect(rectXY(60, 10, 100, 50), ColorRGBAf(0, 0, 1, 1));
    c.popColorFactor();
    // The first and third colours belong to the left corners, the second and fourth to the right
    // ones. The strip is one pixel high, so row 100 shows the pure horizontal blend.
    c.fillRect(rectXY(0, 100, 256, 101),
               CornerColors(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1),
                            ColorRGBAf(1, 1, 1, 1)));
    const auto img = readAll(c);
    c.endRender();

    EXPECT_TRUE(near(at(*img, 10, 10), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(*img, 49, 49), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(*img, 9, 10), {0, 0, 0, 0}));
    EXPECT_TRUE(near(at(*img, 50, 49), {0, 0, 0, 0}));
    EXPECT_TRUE(near(at(*img, 30, 50), {0, 0, 0, 0}));
    // Half alpha over transparent: alpha 0.5, colour 0.5 (alpha blending with alpha kept additive).
    EXPECT_TRUE(near(at(*img, 70, 20), {0, 0, 128, 128}));
    // Left to right from black to white.
    EXPECT_LT(at(*img, 5, 100)[0], 10);
    // Colours are taken at pixel centres: 128.5 / 256 * 255 is about 128.
    EXPECT_NEAR(at(*img, 128, 100)[0], 128, 3);
    EXPECT_GT(at(*img, 250, 100)[0], 245);
}

TEST_F(CanvasGPUDraw, antialiasedPolygonFringeFadesToTransparent)
{
    CanvasGPU c;
    begin(c);
    // A square on whole pixels stays crisp; a diamond gets a fringe along its slanted edges.
    c.fillPolygonAntialiased({GuiVec2(20, 20), GuiVec2(20, 60), GuiVec2(60, 60), GuiVec2(60, 20)}, nullptr,
                             GuiTransform(), false, CanvasColors(4, ColorRGBAf(0, 1, 0, 1)), {});
    // The diamond has its centre at (150, 150) and reaches 50 pixels along each axis, so a point
    // is inside while its horizontal and vertical distances from the centre add up to less than
    // 50.
    c.fillPolygonAntialiased({GuiVec2(150, 100), GuiVec2(100, 150), GuiVec2(150, 200), GuiVec2(200, 150)}, nullptr,
                             GuiTransform(), false, CanvasColors(4, ColorRGBAf(1, 1, 1, 1)), {});
    const auto img = readAll(c);
    c.endRender();

    EXPECT_TRUE(near(at(*img, 20, 20), {0, 255, 0, 255}, 3));
    EXPECT_TRUE(near(at(*img, 59, 40), {0, 255, 0, 255}, 3));
    EXPECT_EQ(at(*img, 19, 40)[3], 0);
    EXPECT_EQ(at(*img, 60, 40)[3], 0);

    // Along the row through the diamond's centre the left edge crosses x = 100: alpha rises from 0
    // outside through partial values to full inside, never falling on the way.
    int partial = 0, previous = 0;
    for (int x = 95; x <= 106; ++x) {
        const int a = at(*img, x, 150)[3];
        // One step down is allowed for rounding; a larger drop would mean a gap or an overlap
        // between fringe and interior.
        EXPECT_GE(a, previous - 1) << x;
        previous = a;
        // Alpha up to 10 counts as empty and from 245 as full, so slight rounding does not pass
        // for a fringe.
        partial += a > 10 && a < 245;
    }
    // Pixel 97 has its centre at (97.5, 150.5): 52.5 + 0.5 = 53 puts it about 2 pixels outside the
    // slanted edges. Pixel 104 gives 45.5 + 0.5 = 46, almost 3 pixels inside, so both lie clear of
    // the fringe.
    EXPECT_EQ(at(*img, 97, 150)[3], 0);
    EXPECT_GT(at(*img, 104, 150)[3], 250);
    // On a slanted edge the fringe covers at least one pixel per row.
    int slantPartial = 0;
    for (int x = 110; x < 130; ++x) {
        const int a = at(*img, x, 125)[3]; // upper-left edge passes x = 125
        slantPartial += a > 10 && a < 245;
    }
    EXPECT_GE(slantPartial, 1);
    EXPECT_GE(partial, 1);
    EXPECT_TRUE(near(at(*img, 150, 150), {255, 255, 255, 255}));
}

TEST_F(CanvasGPUDraw, roundedRectAndCircleHaveRoundCorners)
{
    CanvasGPU c;
    begin(c);
    c.fillRoundedRect(rectXY(100, 20, 200, 80), 20.0, ColorRGBAf(0, 0, 1, 1));
    c.fillCircle(GuiVec2(50, 200), 30.0, ColorRGBAf(1, 1, 0, 1));
    const auto img = readAll(c);
    c.endRender();

    EXPECT_TRUE(near(at(*img, 150, 50), {0, 0, 255, 255}));
    EXPECT_TRUE(near(at(*img, 100, 50), {0, 0, 255, 255}, 3)); // straight side
    // The centre of this pixel is 18.5 away from (120, 40) on both axes, about 26 along the
    // diagonal and so beyond the radius of 20. For (106, 26) it is 13.5 on both axes, about 19,
    // just inside.
    EXPECT_EQ(at(*img, 101, 21)[3], 0);                       // cut corner
    EXPECT_EQ(at(*img, 198, 78)[3], 0);
    EXPECT_GT(at(*img, 106, 26)[3], 250); // inside the arc: centre (120, 40), radius 20
    EXPECT_TRUE(near(at(*img, 50, 200), {255, 255, 0, 255}));
    // The pixel centre is 22.5 off on both axes, a distance of about 31.8 against the radius of
    // 30; with 19 it is 19.5 and about 27.6.
    EXPECT_EQ(at(*img, 50 + 22, 200 + 22)[3], 0); // outside the circle along the diagonal
    EXPECT_GT(at(*img, 50 + 19, 200 + 19)[3], 250);
}

TEST_F(CanvasGPUDraw, imageTilesLandOnWholePixels)
{
    CanvasGPU c;
    begin(c);
    const auto image = imaging::Image::fromImageData(test::patternData(64, 64));
    c.drawImage(rectXY(10, 20, 74, 84), CornerColors(), 0, image, true, 0);
    // At a fractional position each corner is rounded to the nearest pixel.
    c.drawImage(rectXY(100.4, 120.6, 164.4, 184.6), CornerColors(), 0, image, true, 0);
    // A tiled image: three tiles in a row meet without a seam.
    c.drawImage(rectXY(10, 200, 58, 216), CornerColors(), 0, test::patternTiles(math::Vec2i(48, 16), math::Vec2i(16, 16)),
                true, 0);
    const auto img = readAll(c);
    c.endRender();

    for (int y : {0, 17, 63})
        for (int x : {0, 31, 63}) {
            // Zero tolerance holds because the images are drawn at scale 1 on whole pixels, so
            // each texel is copied without blending.
            EXPECT_TRUE(near(at(*img, 10 + x, 20 + y), test::patternAt(x, y), 0)) << x << "," << y;
            EXPECT_TRUE(near(at(*img, 100 + x, 121 + y), test::patternAt(x, y), 0)) << x << "," << y;
        }
    EXPECT_EQ(at(*img, 9, 20)[3], 0);
    // The top edge at 120.6 must round up to 121, so row 120 stays empty, while the left edge at
    // 100.4 rounds down to 100.
    EXPECT_EQ(at(*img, 100, 120)[3], 0);
    // Canvas row 205 is image row 5. Walking all 48 columns crosses both seams, between 15 and 16
    // and between 31 and 32.
    for (int x = 0; x < 48; ++x)
        EXPECT_TRUE(near(at(*img, 10 + x, 205), test::patternAt(x, 5), 0)) << x;
}

TEST_F(CanvasGPUDraw, polygonFilledWithTiledImageKeepsImagePlace)
{
    CanvasGPU c;
    begin(c);
    // The polygon covers the image exactly: image pixels map 1:1 onto canvas pixels.
    const auto image = test::patternTiles(math::Vec2i(48, 16), math::Vec2i(16, 16));
    // The transform holds the image size but no offset, yet image pixel (0, 0) is expected at the
    // polygon's corner (30, 40): the image follows the polygon.
    c.drawTexturedPolygon({GuiVec2(30, 40), GuiVec2(30, 56), GuiVec2(78, 56), GuiVec2(78, 40)}, image,
                          GuiTransform(48, 0, 0, 16, GuiVec2(0, 0)), true, {});
    // Clipped to a band: only what lies inside is drawn.
    c.pushClipRect(recti(0, 100, 256, 104));
    c.drawTexturedPolygon({GuiVec2(30, 90), GuiVec2(30, 106), GuiVec2(78, 106), GuiVec2(78, 90)}, image,
                          GuiTransform(48, 0, 0, 16, GuiVec2(0, 0)), true, {});
    c.popClipRect();
    const auto img = readAll(c);
    c.endRender();
    for (int x : {0, 15, 16, 31, 32, 47})
        for (int y : {0, 8, 15})
            EXPECT_TRUE(near(at(*img, 30 + x, 40 + y), test::patternAt(x, y), 1)) << x << "," << y;
    // Clipping must not shift the image: the polygon starts at (30, 90), so canvas pixel (40, 101)
    // shows image pixel (10, 11). Rows 99 and 104 lie inside the polygon and are empty because of
    // the clip alone.
    EXPECT_TRUE(near(at(*img, 40, 101), test::patternAt(10, 11), 1));
    EXPECT_EQ(at(*img, 40, 99)[3], 0);
    EXPECT_EQ(at(*img, 40, 104)[3], 0);
}

TEST_F(CanvasGPUDraw, scissorCountsRowsFromTheBottomUnlessTextureOriented)
{
    auto small = gl().createTextureTarget(math::Vec2i(100, 100), imaging::PfRGBA8, gpu::DrawParameters());
    CanvasGPU c;
    c.beginRender(small);
    c.setClipRect(recti(10, 20, 30, 40));
    // The target is 100 rows high, so top-down rows 20 to 40 become 100 - 40 = 60 to 100 - 20 = 80
    // counted from the bottom.
    EXPECT_EQ(scissorBox(), recti(10, 60, 30, 80));
    // The same rectangle again leaves the drawer alone.
    glScissor(0, 0, 1, 1);
    // The box set directly through OpenGL serves as a marker: if the canvas sent its unchanged
    // clip again, the marker would be overwritten.
    c.setClipRect(recti(10, 20, 30, 40));
    EXPECT_EQ(scissorBox(), recti(0, 0, 1, 1));
    // A reversed rectangle must end up with width 0, since glScissor rejects a negative width and
    // would leave the former box in force.
    c.setClipRect(recti(30, 20, 10, 40));
    EXPECT_EQ(scissorBox().width(), 0);
    c.setClipRect(recti(10, 20, 30, 40));
    // Switching the orientation has to send the current clip again by itself, now without the
    // flip. The clip that the canvas reports stays in its own top-down coordinates.
    c.useTextureOrientation();
    EXPECT_EQ(scissorBox(), recti(10, 20, 30, 40));
    EXPECT_EQ(c.clippingRect(), recti(10, 20, 30, 40));
    c.endRender();
}

TEST_F(CanvasGPUDraw, linesAndOutlinesDrawInTheirColour)
{
    CanvasGPU c;
    begin(c);
    c.drawLine(GuiVec2(10, 10.5), GuiVec2(100, 10.5), LineStyle(ColorRGBAf(1, 0, 0, 1)));
    c.drawRect(rectXY(20.5, 30.5, 60.5, 70.5), LineStyle(ColorRGBAf(0, 1, 0, 1)));
    // Stipple 0x00FF with factor 4: 32 pixels on, 32 off.
    c.drawLine(GuiVec2(0, 100.5), GuiVec2(256, 100.5), LineStyle(ColorRGBAf(1, 1, 1, 1), 1.0, 0x00FF, 4));
    // Set after the other lines, so it affects the last one alone.
    c.setResolutionScale(3.0);
    c.drawLine(GuiVec2(0, 150.5), GuiVec2(100, 150.5), LineStyle(ColorRGBAf(1, 1, 1, 1)));
    const auto img = readAll(c);
    c.endRender();

    EXPECT_GT(at(*img, 50, 10)[0], 200);
    // Row 12 is checked rather than row 11, which leaves room for smoothing next to the line in
    // row 10.
    EXPECT_EQ(at(*img, 50, 12)[3], 0);
    EXPECT_GT(at(*img, 20, 50)[1], 200);
    EXPECT_GT(at(*img, 40, 70)[1], 200);
    EXPECT_EQ(at(*img, 40, 50)[3], 0);
    EXPECT_GT(at(*img, 10, 100)[0], 200);
    // The dashes cover x = 0 to 32 and 64 to 96, so pixels 10 and 70 are lit and 50 falls in the
    // gap.
    EXPECT_LT(at(*img, 50, 100)[3], 40);
    EXPECT_GT(at(*img, 70, 100)[0], 200);
    // Widths are multiplied by the resolution scale.
    EXPECT_GT(at(*img, 50, 149)[3], 200);
    // Width 1 times scale 3 around y = 150.5 reaches from 149 to 152, so rows 149 and 151 are
    // covered as well as 150.
    EXPECT_GT(at(*img, 50, 151)[3], 200);
}

TEST_F(CanvasGPUDraw, nonConvexFillAndTriangles)
{
    CanvasGPU c;
    begin(c);
    c.fillPolygon({GuiVec2(10, 10), GuiVec2(50, 10), GuiVec2(50, 20), GuiVec2(20, 20), GuiVec2(20, 60),
                   GuiVec2(10, 60)},
                  ColorRGBAf(1, 0, 1, 1));
    const auto img = readAll(c);
    c.endRender();
    // The shape is an L: this pixel lies in the horizontal arm, 10 to 50 wide and 10 to 20 high,
    // and the next one in the vertical arm, which is 10 wide and runs down to 60.
    EXPECT_TRUE(near(at(*img, 45, 15), {255, 0, 255, 255}));
    EXPECT_TRUE(near(at(*img, 15, 55), {255, 0, 255, 255}));
    EXPECT_EQ(at(*img, 40, 40)[3], 0); // the notch stays empty
}

TEST_F(CanvasGPUDraw, frameRulesAreReported)
{
    // Has to exist before the first broken rule. The strings searched for are the text of the
    // failed conditions, so they change together with the canvas's assertions.
    test::AssertionRecorder asserts;
    CanvasGPU c;
    c.fillRect(rectXY(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(asserts.saw("_drawer"));
    c.beginRender(target);
    c.beginRender(target);
    EXPECT_TRUE(asserts.saw("target && !_target"));
    // Left on the stack on purpose so that endRender finds it unbalanced; the popTransform after
    // the frame removes it again.
    c.pushTransform(GuiTransform::makeTranslation(GuiVec2(1, 1)));
    c.endRender();
    EXPECT_TRUE(asserts.saw("_transformStack.empty()"));
    c.popTransform();
    // The frame must end in full despite the reported imbalance, with the target let go.
    EXPECT_FALSE(c.target());
}

} // namespace canvas_gpu_test
