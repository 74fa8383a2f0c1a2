/*
 * Checks how text is laid out and drawn glyph by glyph, with a fake face whose numbers can be
 * worked out by hand. Its letters advance the pen by 10 at the sizes used, rise 8 above the
 * baseline and fall 2 below it, and their bitmap is 8 x 10 pixels, starting one pixel right of the
 * pen. The first tests compare positions, extents and boxes. The later ones draw on a recording
 * canvas and compare device rectangles, colours and lines, and count renders to see what is
 * cached.
 */
#include "gui/FontSingleGlyph.h"

#include "GlyphCanvas.h"
#include "gui/testkit/FakeFont.h"
#include "imaging/SmallImageAllocator.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using namespace oru::gui;
using testkit::FakeGlyphFont;
using testkit::FakeGlyphManager;
using testkit::GlyphCanvas;
using text::FastString32;

namespace {

// last keeps the font of the latest call referenced while a test uses the plain reference from
// font(). It is declared after manager and so is released before it.
struct Fixture : ::testing::Test
{
    FakeGlyphManager manager;

    FakeGlyphFont& font(int size = 10, unsigned flags = 0, float spacing = 0.0f)
    {
        last = manager.getFont("Fake", size, flags, 0, spacing);
        return static_cast<FakeGlyphFont&>(*last);
    }
    Font::Ref last;
};

using FontSingleGlyphTest = Fixture;

constexpr double Line = 8.0 + 2.0 + 1.0; // ascent + descent + line gap

} // namespace

// There is one position more than there are characters, the last being the end of the text, so
// empty text still gives one. The underline flag is set to show that no line is drawn either.
TEST_F(FontSingleGlyphTest, EmptyTextMeasuresAtTheOriginAndDrawsNothing)
{
    FakeGlyphFont& f = font(10, FontUnderline);
    EXPECT_EQ(f.boundingBox(FastString32()), GuiRect());
    EXPECT_EQ(f.textExtent(FastString32()), GuiVec2(0, 0));
    Font::Positions p;
    f.characterPositions(FastString32(), p);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0], GuiVec2(0, 0));
    EXPECT_EQ(f.characterIndexAt(FastString32(), 50.0, true), 0u);
    GlyphCanvas canvas;
    f.drawText(canvas, GuiVec2(10, 10), FastString32(), ColorRGBAf(1, 1, 1, 1), 0);
    EXPECT_TRUE(canvas.quads.empty());
    EXPECT_TRUE(canvas.lines.empty());
}

TEST_F(FontSingleGlyphTest, LineFeedsStartNewLinesOneLineHeightLower)
{
    FakeGlyphFont& f = font();
    Font::Positions p;
    f.characterPositions(FastString32(U"a\nb"), p);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], GuiVec2(0, 0));
    EXPECT_EQ(p[1], GuiVec2(0, 0)); // the line feed has the position of the a
    EXPECT_EQ(p[2], GuiVec2(0, Line));
    EXPECT_EQ(p[3], GuiVec2(10, Line));
    // The extent is the pen position at the end of the text, not the height of a block: one line
    // gives y 0, and a trailing line feed gives 11.
    EXPECT_EQ(f.textExtent(FastString32(U"a\n")), GuiVec2(0, Line));
    EXPECT_EQ(f.textExtent(text::FastString("ab")), GuiVec2(20, 0));
    // The box runs from the ascent of the first line, -8, to the descent of the second, 11 + 2 =
    // 13.
    EXPECT_EQ(f.boundingBox(FastString32(U"a\nb")), GuiRect(GuiVec2(0, -8), GuiVec2(10, Line + 2)));
}

// A tab is a fixed advance, not a jump to the next stop: an a and two tabs give 10 + 16 + 16 = 42,
// where stops every 16 pixels would give 32.
TEST_F(FontSingleGlyphTest, TabsAdvanceSixteenPixelsAtEverySize)
{
    for (int size : {6, 10, 40}) {
        FakeGlyphFont& f = font(size);
        EXPECT_EQ(f.textExtent(FastString32(U"\t")).x, 16.0) << size;
        EXPECT_EQ(f.textExtent(FastString32(U"a\t\t")).x, 42.0) << size;
    }
}

TEST_F(FontSingleGlyphTest, CombiningMarksJoinTheirBaseIntoOneCluster)
{
    FakeGlyphFont& f = font();
    Font::Positions p;
    f.characterPositions(FastString32(U"e\u0301x"), p);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], GuiVec2(0, 0));
    // The mark shares the position of its base, so the caret cannot come to rest between them.
    EXPECT_EQ(p[1], GuiVec2(0, 0));
    EXPECT_EQ(p[2], GuiVec2(10, 0));
    EXPECT_EQ(f.glyphRows(), 2u); // the cluster and the "x"

    // A double mark takes the letter after it too.
    f.characterPositions(FastString32(U"a\u035Cbc"), p);
    ASSERT_EQ(p.size(), 5u);
    // The b belongs to the cluster of the a, so it also lies at 0, and the c follows after a
    // single advance.
    EXPECT_EQ(p[2], GuiVec2(0, 0));
    EXPECT_EQ(p[3], GuiVec2(10, 0));
    EXPECT_EQ(f.textExtent(FastString32(U"a\u035Cb")).x, 10.0);
}

// With nearest set, the index moves on at the middle of a glyph: 4 gives 0, 5 gives 1, and 15, the
// middle of the b, gives 2. Without it the whole advance must be passed: 9 gives 0 and 10 gives 1.
// The limit itself counts as passed, and positions beyond either end give the first or last index.
TEST_F(FontSingleGlyphTest, CharacterIndexAtFollowsTheCaretRule)
{
    FakeGlyphFont& f = font();
    const FastString32 ab(U"ab");
    struct Case
    {
        double x;
        bool nearest;
        std::uint64_t index;
    } cases[] = {
        {-5, true, 0}, {4, true, 0},   {5, true, 1},   {12, true, 1},  {14.9, true, 1}, {15, true, 2},
        {99, true, 2}, {9, false, 0},  {10, false, 1}, {19, false, 1}, {20, false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.characterIndexAt(ab, c.x, c.nearest), c.index) << c.x << " " << c.nearest;
    // The last glyph in text order that passes decides, also on a later line.
    EXPECT_EQ(f.characterIndexAt(FastString32(U"abc\nd"), 12, false), 5u);
}

TEST_F(FontSingleGlyphTest, KerningAndLetterSpacingMoveThePen)
{
    FakeGlyphFont& f = font();
    f.kerningPairs[{U'V', U'A'}] = -3;
    Font::Positions p;
    f.characterPositions(FastString32(U"VA"), p);
    // The pair's -3 shortens the advance of the V, 10 - 3 = 7, and everything after it moves
    // along.
    EXPECT_EQ(p[1].x, 7.0);
    EXPECT_EQ(p[2].x, 17.0);

    // 0.1 of size 20 is 2 pixels after every glyph, the last one included.
    FakeGlyphFont& spaced = font(20, 0, 0.1f);
    EXPECT_EQ(spaced.textExtent(FastString32(U"ab")).x, 24.0);
    spaced.characterPositions(FastString32(U"ab"), p);
    EXPECT_EQ(p[1].x, 12.0);
}

TEST_F(FontSingleGlyphTest, CanDisplayAsksTheFaceForEveryCharacter)
{
    FakeGlyphFont& f = font();
    f.missing = U"\u4e2d";
    EXPECT_TRUE(f.canDisplay(""));
    EXPECT_TRUE(f.canDisplay("abc"));
    // The three bytes after the a are the UTF-8 form of U+4E2D, the character set as missing, so
    // the text must be decoded before the face is asked.
    EXPECT_FALSE(f.canDisplay("a\xe4\xb8\xad"));
}

TEST_F(FontSingleGlyphTest, AlignedPositionsInARectangle)
{
    FakeGlyphFont& f = font();
    const GuiRect r(GuiVec2(100, 50), GuiVec2(200, 90));
    const FastString32 t(U"abc"); // box 0..30, -8..2
    // The pen is placed so that the text box meets the rectangle's edge: top is 50 + 8 = 58,
    // bottom 90 - 2 = 88, right 200 - 30 = 170. With no flags the text is centred both ways.
    struct Case
    {
        int alignment;
        GuiVec2 pen;
    } cases[] = {
        {AlignLeft | AlignTop, {100, 58}},
        {AlignRight | AlignBottom, {170, 88}},
        {AlignHCenter | AlignVCenter, {135, 73.5}},
        {0, {135, 73.5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.alignedPosition(r, t, c.alignment), c.pen) << c.alignment;

    GlyphCanvas canvas;
    f.drawTextInRect(canvas, r, t, ColorRGBAf(1, 1, 1, 1), AlignLeft | AlignTop);
    ASSERT_EQ(canvas.quads.size(), 3u);
    EXPECT_EQ(canvas.quads[0].device, GuiRect(GuiVec2(101, 50), GuiVec2(109, 60)));
}

TEST_F(FontSingleGlyphTest, GlyphsLandOnWholeDevicePixels)
{
    FakeGlyphFont& f = font();
    GlyphCanvas canvas;
    GuiTransform t;
    t.preScale(1.5);
    canvas.pushTransform(t);
    f.drawText(canvas, GuiVec2(10.3, 20.2), FastString32(U"ab"), ColorRGBAf(1, 0, 0, 0.5f), 0);
    ASSERT_EQ(canvas.quads.size(), 2u);
    for (const auto& q : canvas.quads) {
        for (double v : {q.device.xmin(), q.device.ymin(), q.device.xmax(), q.device.ymax()})
            EXPECT_NEAR(v, std::round(v), 1e-9);
        // The bitmap keeps its own size; the scale of 1.5 moves the pen but does not stretch the
        // glyph.
        EXPECT_NEAR(q.device.width(), 8.0, 1e-9);
        EXPECT_NEAR(q.device.height(), 10.0, 1e-9);
        // No renderer: one premultiplied pass in the premultiplied drawing colour.
        EXPECT_EQ(q.blendMode, 4);
        // Red 1 times alpha 0.5 gives 0.5, and alpha itself stays as it was.
        EXPECT_EQ(q.factor, ColorRGBAf(0.5f, 0, 0, 0.5f));
        EXPECT_TRUE(q.image);
    }
    // The baseline 30.3 rounds to 30; x 15.45 goes down to 15, the glyph one pixel right of it.
    EXPECT_NEAR(canvas.quads[0].device.xmin(), 16.0, 1e-9);
    EXPECT_NEAR(canvas.quads[0].device.ymin(), 22.0, 1e-9);
    // The glyphs were drawn in mode 4, so the draw must put the mode back and take its colour
    // factor off the stack, or later drawing would be affected.
    EXPECT_EQ(canvas.blendMode(), 1);
    EXPECT_EQ(canvas.colorFactorDepth(), 0u);
}

TEST_F(FontSingleGlyphTest, SubPixelStepsChooseTheirOwnGlyphs)
{
    manager.displacementSteps = 4;
    FakeGlyphFont& f = font();
    GlyphCanvas canvas;
    f.drawText(canvas, GuiVec2(0.6, 0), FastString32(U"a"), ColorRGBAf(1, 1, 1, 1), 0);
    // The layout measures at offset 0; drawing renders the step of the fraction 0.6.
    ASSERT_EQ(f.subPositions.size(), 3u);
    EXPECT_EQ(f.subPositions[0], 0.0);
    // With four steps to a pixel, 0.6 falls in the step that starts at 2/4.
    EXPECT_EQ(f.subPositions[1], 0.5);
    EXPECT_EQ(f.subPositions[2], 0.5);
}

// The line belongs at 10 + 2.2 = 12.2. A width of 1 centred on 12.5 covers exactly the pixels from
// 12 to 13, and a width of 2 centred on 12 covers 11 to 13. The other choice of centre would leave
// half-covered pixels at both edges.
TEST_F(FontSingleGlyphTest, UnderlinesSitOnPixelCentresForOddThickness)
{
    struct Case
    {
        double thickness;
        double y;
    } cases[] = {{1.0, 12.5}, {3.0, 12.5}, {2.0, 12.0}, {4.0, 12.0}};
    for (const auto& c : cases) {
        FakeGlyphFont& f = font(10, FontUnderline);
        f.setUnderline(2.2, c.thickness);
        GlyphCanvas canvas;
        f.drawText(canvas, GuiVec2(0, 10), FastString32(U"ab\n"), ColorRGBAf(1, 1, 1, 1), 0);
        // One line per text line, the empty last one included.
        ASSERT_EQ(canvas.lines.size(), 2u);
        EXPECT_EQ(canvas.lines[0].from, GuiVec2(0, c.y)) << c.thickness;
        EXPECT_EQ(canvas.lines[0].to, GuiVec2(20, c.y)) << c.thickness;
        EXPECT_EQ(canvas.lines[0].width, c.thickness);
        EXPECT_EQ(canvas.lines[1].from.x, canvas.lines[1].to.x);
    }
}

TEST_F(FontSingleGlyphTest, GlyphImagesAreCachedUpToSizeFifty)
{
    for (int size : {50, 51}) {
        FakeGlyphFont& f = font(size);
        GlyphCanvas canvas;
        // The two draws together put down three glyphs. At 50 the first render for drawing serves
        // all three, 1 + 1 = 2; at 51 each needs its own, 1 + 3 = 4.
        f.drawText(canvas, GuiVec2(0, 20), FastString32(U"aa"), ColorRGBAf(1, 1, 1, 1), 0);
        f.drawText(canvas, GuiVec2(0, 20), FastString32(U"a"), ColorRGBAf(1, 1, 1, 1), 0);
        // One render to measure; then once for all draws, or at every draw above 50.
        EXPECT_EQ(f.renders, size == 50 ? 2 : 4) << size;
        EXPECT_EQ(canvas.quads.size(), 3u);
    }
}

TEST_F(FontSingleGlyphTest, TheManagerLetsItsFontsGoBeforeItsPages)
{
    test::AssertionRecorder asserts;
    {
        FakeGlyphManager m;
        // Declared after m, so this reference goes first and the manager's own is the last. The
        // manager must drop it while the image pages still exist.
        Font::Ref f = m.getFont("Fake", 10);
        GlyphCanvas canvas;
        f->drawText(canvas, GuiVec2(0, 20), FastString32(U"abc"), ColorRGBAf(1, 1, 1, 1), 0);
        ASSERT_FALSE(m.imageAllocator().images().empty());
    }
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(FontSingleGlyphTest, AGlyphWithoutImageDrawsTheEmptyBox)
{
    // Runs the fake's rendering for its metrics, then drops the image and reports failure, so the
    // glyph still has a box and an advance.
    struct NoImage : FakeGlyphFont
    {
        using FakeGlyphFont::FakeGlyphFont;
        bool renderCodePoint(std::uint32_t c, double s, GlyphInfo& info) override
        {
            FakeGlyphFont::renderCodePoint(c, s, info);
            info.imageData.reset();
            return false;
        }
    };
    test::AssertionRecorder asserts;
    NoImage f(manager, FontDescription());
    GlyphCanvas canvas;
    f.drawText(canvas, GuiVec2(0, 10), FastString32(U"a"), ColorRGBAf(1, 1, 1, 1), 0);
    ASSERT_EQ(canvas.quads.size(), 1u);
    EXPECT_FALSE(canvas.quads[0].image);
    // One quad is still drawn, but with alpha 0 it leaves nothing to see.
    EXPECT_EQ(canvas.quads[0].factor.a, 0.0f);
    EXPECT_TRUE(asserts.saw("glyph.imageData"));
}
