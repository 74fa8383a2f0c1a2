/*
 * Checks that ScreenCanvas carries frames to a window's framebuffer, either through an
 * intermediate texture or directly when it is given none. The framebuffer is replaced by one that
 * draws into a texture of its own, so a test can count finished frames and read the result back.
 * Each test builds a canvas on the fixture's framebuffer, runs frames between beginFrame and
 * endFrame, and then compares pixels, sizes, log lines or recorded assertions.
 */
#include "CanvasGPUTestSupport.h"

#include "gpu/Texture.h"
#include "gui/ScreenCanvas.h"
#include "imaging/ImageTile.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

namespace screen_canvas_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gui;
using test::at;
using test::near;

namespace {

GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// A window's framebuffer stand-in: renders into a texture and counts presented frames.
class TextureFramebuffer : public gpu::FramebufferTarget
{
public:
    explicit TextureFramebuffer(util::SharedPtr<gpu::TextureTarget> inner) : _inner(std::move(inner)) {}
    void resize(math::Vec2i size) override { _inner->resize(size); }
    math::Vec2i size() override { return _inner->size(); }
    util::SharedPtr<gpu::Drawer> beginRender() override { return _inner->beginRender(); }
    void endRender() override
    {
        // Counted after the inner target has ended its frame, so the number stands for completed
        // frames.
        _inner->endRender();
        ++presented;
    }
    bool isOffscreen() override { return true; }

    // Top row first.
    util::SharedPtr<test::RGBAImage> pixels()
    {
        const math::Vec2i s = _inner->size();
        auto raw = test::RGBAImage::createShared(s.x, s.y);
        // The read-back delivers the bottom row first, so the copy is flipped before a test
        // indexes it from the top.
        _inner->readBack(raw, Recti(math::Vec2i(0, 0), s));
        return flipped(*raw);
    }
    // Copies row height - 1 - y into row y: with 48 rows, output row 0 comes from input row 47.
    // The input is left unchanged.
    static util::SharedPtr<test::RGBAImage> flipped(const test::RGBAImage& raw)
    {
        auto out = test::RGBAImage::createShared(raw.width(), raw.height());
        for (int y = 0; y < raw.height(); ++y)
            for (int x = 0; x < raw.width(); ++x)
                for (int k = 0; k < 4; ++k)
                    out->pixelAt(x, y)[k] = raw.pixelAt(x, raw.height() - 1 - y)[k];
        return out;
    }

    int presented = 0;

private:
    util::SharedPtr<gpu::TextureTarget> _inner;
};

} // namespace

class ScreenCanvasTest : public test::CanvasGPUTest
{
protected:
    util::SharedPtr<gpu::TextureTarget> makeTarget(int w, int h)
    {
        return gl().createTextureTarget(math::Vec2i(w, h), imaging::PfRGBA8, gpu::DrawParameters());
    }
    void SetUp() override
    {
        test::CanvasGPUTest::SetUp();
        // The shared pointer keeps the object alive, while the plain one gives access to the
        // presented count and pixels(), which the base type lacks. The plain pointer is valid only
        // as long as a shared one holds the object.
        screen = new TextureFramebuffer(makeTarget(64, 48));
        framebuffer = util::SharedPtr<gpu::FramebufferTarget>(screen);
    }
    void TearDown() override
    {
        // Drops the fixture's hold on the framebuffer, and with it the texture inside, before the
        // base fixture is torn down.
        framebuffer = nullptr;
        test::CanvasGPUTest::TearDown();
    }

    TextureFramebuffer* screen = nullptr;
    util::SharedPtr<gpu::FramebufferTarget> framebuffer;
};

TEST_F(ScreenCanvasTest, framesThroughTheTextureKeepContentsAndReachTheScreen)
{
    // The intermediate texture has the same 64 by 48 size as the screen's.
    ScreenCanvas c(framebuffer, makeTarget(64, 48));
    EXPECT_TRUE(c.keepsContents());
    c.beginFrame();
    c.clear(ColorRGBAf(0, 0, 0, 1));
    c.fillRect(rectXY(0, 0, 64, 8), ColorRGBAf(1, 0, 0, 1));
    c.endFrame();
    // A partial repaint: only the lower band changes, the top band survives in the texture.
    c.beginFrame();
    // Confines the clear to rows 40 to 47. Without the clip it would wipe out the red band that
    // the second frame is meant to inherit.
    c.pushClipRect(Recti(math::Vec2i(0, 40), math::Vec2i(64, 48)));
    c.clear(ColorRGBAf(0, 0, 1, 1));
    c.popClipRect();
    c.endFrame();
    // Both the full and the partial repaint reach the framebuffer, one presentation for each
    // endFrame.
    EXPECT_EQ(screen->presented, 2);
    const auto px = screen->pixels();
    // The red band and the black middle come from the first frame, and only the blue band from the
    // second. Zero tolerance shows that passing through the texture alters no value.
    EXPECT_TRUE(near(at(*px, 10, 2), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(near(at(*px, 10, 20), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(near(at(*px, 10, 45), {0, 0, 255, 255}, 0));
}

TEST_F(ScreenCanvasTest, withoutTextureFramesGoStraightToTheScreen)
{
    // With no texture there is nowhere to keep contents between frames, so the frame has to appear
    // on the framebuffer itself.
    ScreenCanvas c(framebuffer, nullptr);
    EXPECT_FALSE(c.keepsContents());
    c.beginFrame();
    c.clear(ColorRGBAf(0, 1, 0, 1));
    c.endFrame();
    EXPECT_EQ(screen->presented, 1);
    EXPECT_TRUE(near(at(*screen->pixels(), 5, 5), {0, 255, 0, 255}, 0));
}

TEST_F(ScreenCanvasTest, screenshotBetweenFramesOnly)
{
    test::TestLogWriter log;
    test::AssertionRecorder asserts;
    ScreenCanvas c(framebuffer, makeTarget(64, 48));
    c.beginFrame();
    c.clear(ColorRGBAf(0, 0, 0, 1));
    c.fillRect(rectXY(0, 0, 64, 8), ColorRGBAf(1, 1, 0, 1));
    // Inside an open frame the request yields nothing and logs exactly one line. The frame can
    // still be finished normally afterwards.
    EXPECT_FALSE(c.screenshot());
    EXPECT_EQ(log.countContaining("Screenshot asked for while rendering!!"), 1u);
    c.endFrame();

    const auto shot = c.screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size(), math::Vec2i(64, 48));
    // The image is reached through its source, and its first tile contains both of the pixels
    // checked below.
    const auto tile = shot->source()->getTile(0, 0, false, nullptr, imaging::RequestHandleCallback());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->pixelFormat(), imaging::PfRGBA8);
    const auto data = tile->getDataRGBA8();
    ASSERT_TRUE(data);
    // Upright, as the window shows it: the yellow band is the first rows.
    EXPECT_TRUE(near(at(*data, 3, 3), {255, 255, 0, 255}, 0));
    EXPECT_TRUE(near(at(*data, 3, 30), {0, 0, 0, 255}, 0));

    // A canvas without a texture has no picture to hand out, even though no frame is open here.
    ScreenCanvas direct(framebuffer, nullptr);
    EXPECT_FALSE(direct.screenshot());
    EXPECT_EQ(log.countContaining("Screenshot not available!"), 1u);
}

TEST_F(ScreenCanvasTest, frameRulesAreReported)
{
    test::AssertionRecorder asserts;
    ScreenCanvas c(framebuffer, makeTarget(64, 48));
    c.beginFrame();
    // Beginning a frame inside an open one is reported through the assertion on the rendering
    // flag, and the test carries on to the next calls.
    c.beginFrame();
    EXPECT_TRUE(asserts.saw("!_isRendering"));
    c.endFrame();
    // The first endFrame closed the frame, so this one has none to end.
    c.endFrame();
    EXPECT_TRUE(asserts.saw("_isRendering"));
    // After a failed paint the window resets the canvas and paints again.
    c.reset();
    c.beginFrame();
    EXPECT_TRUE(c.isRendering());
    c.endFrame();

    // Constructing the canvas without a framebuffer is enough to raise the assertion; no frame is
    // begun.
    ScreenCanvas none(nullptr, nullptr);
    EXPECT_TRUE(asserts.saw("_framebuffer"));
}

TEST_F(ScreenCanvasTest, resizeReachesBothTargets)
{
    // The test keeps its own reference to the texture so that it can read the size after the
    // canvas has resized it.
    auto tex = makeTarget(64, 48);
    ScreenCanvas c(framebuffer, tex);
    c.resize(math::Vec2i(32, 16));
    EXPECT_EQ(screen->size(), math::Vec2i(32, 16));
    EXPECT_EQ(tex->size(), math::Vec2i(32, 16));
    c.beginFrame();
    // The canvas must report the new size too, and it is asked while a frame is open.
    EXPECT_EQ(c.size(), GuiVec2(32, 16));
    c.endFrame();
}

} // namespace screen_canvas_test
