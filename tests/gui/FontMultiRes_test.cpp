/*
 * Checks a font that draws with its base font at scale one and with a further font, made at the
 * scaled size, at other scales. The multi-resolution manager wraps a fake one, whose recorded
 * requests show which sizes were asked for. Each draw sets a scale on a recording canvas, and the
 * quads it keeps show where the glyphs landed. Measuring stays with the base font throughout, so a
 * layout does not depend on the scale. The later tests cover failure to make a font and the order
 * in which fonts and managers go.
 */
#include "gui/FontMultiRes.h"

#include "GlyphCanvas.h"
#include "debug/Log.h"
#include "gui/testkit/FakeFont.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

namespace font_multi_res_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gui;
using testkit::FakeGlyphManager;
using testkit::GlyphCanvas;
using text::FastString32;

namespace {

// The member initializer reads the current level before the constructor body lowers it, so the
// destructor can restore what was there.
struct LevelGuard
{
    int saved = debug::minimumLogLevel();
    LevelGuard() { debug::setMinimumLogLevel(0); }
    ~LevelGuard() { debug::setMinimumLogLevel(saved); }
};

// Members are destroyed in reverse order, so held lets its font go before manager does. base must
// come before manager, which is initialized from it.
struct FontMultiResTest : ::testing::Test
{
    FakeGlyphManager* base = new FakeGlyphManager();
    FontManagerMultiRes manager{base};

    FontMultiRes& font(int size = 9, int offset = -3)
    {
        held = manager.getFont("Fake", size, 0, offset);
        return static_cast<FontMultiRes&>(*held);
    }
    // The resolution scale decides which font draws, while the transform decides where the glyphs
    // land, so both get the same scale. quads holds the result of the latest draw only.
    void draw(FontMultiRes& f, double scale, const char32_t* text = U"ab")
    {
        GlyphCanvas canvas;
        canvas.setResolutionScale(scale);
        GuiTransform t;
        t.preScale(scale);
        canvas.pushTransform(t);
        f.drawText(canvas, GuiVec2(1, 10), FastString32(text), ColorRGBAf(1, 1, 1, 1), 0);
        quads = canvas.quads;
    }
    Font::Ref held;
    std::vector<GlyphCanvas::Quad> quads;
};

} // namespace

TEST_F(FontMultiResTest, AtScaleOneTheBaseFontDoesEverything)
{
    FontMultiRes& f = font();
    draw(f, 1.0);
    EXPECT_TRUE(f.scaledFonts().empty());
    EXPECT_EQ(base->created, 1);
    EXPECT_EQ(quads.size(), 2u);
    EXPECT_EQ(f.textExtent(text::FastString("ab")), GuiVec2(20, 0));
    // The leading offset of -3 is added to the face's own line gap of 1.
    EXPECT_EQ(f.lineGap(), 1.0 - 3.0);
}

TEST_F(FontMultiResTest, ScaledFontsTakeTheScaledSizeAndOffsetTruncated)
{
    struct Case
    {
        double scale;
        // Both values are cut toward zero: at 1.5, size 13.5 becomes 13 and offset -4.5 becomes
        // -4, not -5.
        int size, offset;
    } cases[] = {{2.0, 18, -6}, {1.5, 13, -4}};
    FontMultiRes& f = font();
    for (const auto& c : cases) {
        const size_t before = f.scaledFonts().size();
        draw(f, c.scale);
        // Drawing again at the same scale must reuse the font, so the count below grows by one,
        // not two.
        draw(f, c.scale);
        ASSERT_EQ(f.scaledFonts().size(), before + 1);
        const FontDescription& d = base->requests.back();
        EXPECT_EQ(d.size, c.size);
        EXPECT_EQ(d.leadingOffset, c.offset);
    }
    EXPECT_EQ(base->created, 3); // the base font and one per scale

    // Scales are told apart even when they are this close: two more fonts join the two from the
    // loop.
    draw(f, 1.25);
    draw(f, 1.2500001);
    EXPECT_EQ(f.scaledFonts().size(), 4u);
}

TEST_F(FontMultiResTest, ScaledGlyphsDrawAtDevicePixelsWhereTheBaseTextWouldLie)
{
    FontMultiRes& f = font();
    const GuiVec2 before = f.textExtent(FastString32(U"ab"));
    draw(f, 2.0);
    ASSERT_EQ(quads.size(), 2u);
    // Pen (1, 10) at scale 2 is device (2, 20); the fake's bitmap is 8 x 10, one pixel right, 8 up,
    // drawn unscaled by the size-18 font.
    EXPECT_EQ(quads[0].device, GuiRect(GuiVec2(3, 12), GuiVec2(11, 22)));
    // Drawing at scale 2 has made another font, yet the measurement is still that of the base
    // font.
    EXPECT_EQ(f.textExtent(FastString32(U"ab")), before);

    GlyphCanvas canvas;
    canvas.setResolutionScale(2.0);
    GuiTransform t;
    t.preScale(2.0);
    canvas.pushTransform(t);
    f.drawTextInRect(canvas, GuiRect(GuiVec2(100, 50), GuiVec2(200, 90)), FastString32(U"abc"),
                     ColorRGBAf(1, 1, 1, 1), AlignLeft | AlignTop);
    // Placed by the base font's box and metrics: pen (100, 58), device (200, 116).
    ASSERT_EQ(canvas.quads.size(), 3u);
    // One pixel right of and eight above the device pen: 200 + 1 and 116 - 8.
    EXPECT_EQ(canvas.quads[0].device.mins, GuiVec2(201, 108));
}

TEST_F(FontMultiResTest, AScaledFontThatCannotBeMadeFallsBackToTheBaseFontAtEveryDraw)
{
    LevelGuard level;
    test::TestLogWriter logs;
    FontMultiRes& f = font();
    // Set only after the base font exists, so that just the scaled one fails.
    base->fail = true;
    draw(f, 2.0);
    EXPECT_EQ(quads.size(), 2u);
    draw(f, 2.0);
    EXPECT_TRUE(f.scaledFonts().empty());
    // The failure is not remembered. Each draw tries again and logs again, hence two of each
    // message after two draws.
    EXPECT_EQ(logs.countContaining(
                  "Could not create Higer/Lower resolution font with size 9 Scale 2 in onScaleChanged"),
              2u);
    EXPECT_EQ(logs.countContaining("Reverting back to normal font"), 2u);
}

TEST_F(FontMultiResTest, ScaleZeroReportsAndDrawsNothing)
{
    test::AssertionRecorder asserts;
    FontMultiRes& f = font();
    GlyphCanvas canvas;
    canvas.setResolutionScale(0.0);
    f.drawText(canvas, GuiVec2(1, 10), FastString32(U"ab"), ColorRGBAf(1, 1, 1, 1), 0);
    EXPECT_TRUE(canvas.quads.empty());
    // Nothing may stay pushed on the canvas when the draw gives up early.
    EXPECT_EQ(canvas.transformDepth(), 0u);
    EXPECT_TRUE(asserts.saw("scale != 0"));
    EXPECT_TRUE(asserts.saw("f != Font::Ref()"));
}

TEST_F(FontMultiResTest, ABaseFontThatCannotBeMadeGivesNoFont)
{
    LevelGuard level;
    test::TestLogWriter logs;
    base->fail = true;
    EXPECT_FALSE(manager.getFont("Nowhere", 9));
    EXPECT_EQ(logs.countContaining(
                  "FontManagerMultiRes::createFont(Nowhere): failed with 'Could not load base font in "
                  "FontMultiRes'"),
              1u);
}

TEST(FontManagerMultiRes, ShutdownReleasesPlatformFontsBeforeTheirPagesGo)
{
    test::AssertionRecorder asserts;
    // Declared outside the block so that it is still held when the manager is destroyed.
    Font::Ref kept;
    {
        FontManagerMultiRes manager(new FakeGlyphManager());
        kept = manager.getFont("Fake", 9);
        auto& f = static_cast<FontMultiRes&>(*kept);
        // Scale 1 uses the base font and scale 2 adds a scaled one, so both kinds have drawn
        // glyphs when the manager goes.
        for (double scale : {1.0, 2.0}) {
            GlyphCanvas canvas;
            canvas.setResolutionScale(scale);
            f.drawText(canvas, GuiVec2(0, 10), FastString32(U"abc"), ColorRGBAf(1, 1, 1, 1), 0);
        }
        EXPECT_EQ(f.scaledFonts().size(), 1u);
    }
    EXPECT_EQ(asserts.count(), 0u);
    // The font outlives the manager holding nothing; measuring and destroying it are harmless.
    auto& f = static_cast<FontMultiRes&>(*kept);
    EXPECT_FALSE(f.baseFont());
    EXPECT_TRUE(f.scaledFonts().empty());
    EXPECT_EQ(f.textExtent(FastString32(U"abc")), GuiVec2(0, 0));
    kept.reset();
}

TEST(FontManagerMultiRes, DestroyingAFontBeforeItsManagerDisconnectsIt)
{
    auto* base = new FakeGlyphManager();
    FontManagerMultiRes manager(base);
    {
        // Built directly, not through the manager, so the end of this block destroys it while base
        // is still alive. Its connection to OnShutdown must go with it, or a later shutdown would
        // call into a dead font.
        FontMultiRes f(*base, FontDescription());
    }
    EXPECT_TRUE(base->OnShutdown.empty());
}

TEST(FontManagerMultiRes, TheProcessWideManagerIsMadeOnFirstUse)
{
    // Drops a manager that an earlier test may have left. installedFontManager only looks, while
    // fontManager makes one if there is none.
    releaseFontManager();
    ASSERT_EQ(installedFontManager(), nullptr);
    FontManager* m = fontManager();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(dynamic_cast<FontManagerMultiRes*>(m), nullptr);
    EXPECT_EQ(fontManager(), m);
    releaseFontManager();
    EXPECT_EQ(installedFontManager(), nullptr);
}

} // namespace font_multi_res_test
