/*
 * Checks the software canvas pixel by pixel. Surface owns a buffer of 0xAARRGGBB words that the
 * canvas draws into, and the tests read it back through at(), countNot() and changed(), comparing
 * words as hex text. Expected values depend on how a colour is turned into bytes, on coverage
 * along edges, and on the clip, transform and colour factor stacks. The last tests leave the
 * canvas and convert image data and icon masks to and from bitmaps.
 */
#include "gui/CanvasGDI.h"

#include "gui/FontGDI.h"
#include "gui/x11/ImageFunctions.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace oru;
using namespace oru::gui;

namespace {

GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// Eight upper-case digits, so a failed comparison prints the channels readably instead of one
// decimal number.
std::string hex(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// A surface of opaque black words with the canvas attached.
struct Surface
{
    int w, h;
    // The canvas keeps drawing into this storage after attachDC, so it must not be resized.
    std::vector<std::uint32_t> px;
    CanvasGDI canvas;

    explicit Surface(int width = 32, int height = 32, std::uint32_t fill = 0xFF000000u)
        : w(width), h(height), px(std::size_t(width) * std::size_t(height), fill)
    {
        // The last argument is the row length in pixels; passing w means rows follow without gaps,
        // as at() assumes.
        canvas.attachDC(px.data(), w, h, w);
    }
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
    // Pixels that differ from the value, as a count.
    int countNot(std::uint32_t v) const
    {
        int n = 0;
        for (std::uint32_t p : px)
            n += p != v;
        return n;
    }
    // The bounding box of pixels that differ from the value.
    Recti changed(std::uint32_t background) const
    {
        // Starts inside out, so the first differing pixel sets all four sides. If nothing differs
        // it stays inside out, with mins (w, h) and maxs (0, 0).
        Recti r(math::Vec2i(w, h), math::Vec2i(0, 0));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) != background) {
                    r.mins = math::Vec2i(std::min(r.mins.x, x), std::min(r.mins.y, y));
                    // The maximum is exclusive, hence the + 1: a single changed pixel at (3, 4)
                    // gives (3, 4)-(4, 5).
                    r.maxs = math::Vec2i(std::max(r.maxs.x, x + 1), std::max(r.maxs.y, y + 1));
                }
        return r;
    }
};

// The callback gives red, green, blue and alpha as ints, which must lie in 0..255 because they are
// cut to bytes.
util::SharedPtr<imaging::ImageData<std::uint8_t, 4>> rgbaImage(int w, int h, auto pixel)
{
    auto data = imaging::ImageData<std::uint8_t, 4>::create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<int, 4> c = pixel(x, y);
            for (int k = 0; k < 4; ++k)
                data->pixelAt(x, y)[k] = std::uint8_t(c[std::size_t(k)]);
        }
    return data;
}

// 0xAARRGGBB of (4x, 4y, 255 - 4x, 255).
std::uint32_t patternWord(int x, int y)
{
    // Coordinates must stay below 64 or 4 * x leaves its byte. For (1, 2) the word is FF0408FB,
    // with blue 255 - 4 = 251.
    return 0xFF000000u | std::uint32_t(4 * x) << 16 | std::uint32_t(4 * y) << 8 | std::uint32_t(255 - 4 * x);
}

// Holds the same colours as patternWord(), so the two formulas have to change together.
util::SharedPtr<imaging::Image> patternImage(int w, int h)
{
    return imaging::Image::fromImageData(
        rgbaImage(w, h, [](int x, int y) { return std::array<int, 4>{4 * x, 4 * y, 255 - 4 * x, 255}; }));
}

} // namespace

TEST(CanvasGDI, ColourWordsRoundForClearingAndTruncateForPensAndBrushes)
{
    const ColorRGBAf orange(1.0f, 0.5f, 0.0f, 1.0f);
    // Half of 255 is 127.5: rounding gives 80 hex, truncating gives 7F. The drawing calls below
    // show which conversion each one uses.
    EXPECT_EQ(hex(CanvasGDI::argbRounded(orange)), "FFFF8000");
    EXPECT_EQ(hex(CanvasGDI::argbTruncated(orange)), "FFFF7F00");

    Surface s;
    s.canvas.clear(orange);
    EXPECT_EQ(hex(s.at(5, 5)), "FFFF8000");
    // A one-pixel pen centred on 2.5 covers row 2 exactly, so the colour is read without edge
    // blending.
    s.canvas.drawLine(GuiVec2(0, 2.5), GuiVec2(32, 2.5), LineStyle(orange));
    EXPECT_EQ(hex(s.at(5, 2)), "FFFF7F00");
    s.canvas.fillRect(rectXY(0, 10, 4, 14), CornerColors(orange));
    EXPECT_EQ(hex(s.at(1, 11)), "FFFF7F00");
}

TEST(CanvasGDI, ClearReplacesTheClipRectangleWithoutBlendingOrFactor)
{
    Surface s(16, 16, 0xFF102030u);
    s.canvas.setClipRect(Recti(math::Vec2i(4, 4), math::Vec2i(8, 8)));
    // A zero factor would wipe out the colour if clear() applied it, and the clear colour's zero
    // alpha would leave the old pixels if it blended. The word 00FFFFFF rules out both.
    s.canvas.pushColorFactor(ColorRGBAf(0, 0, 0, 0));
    s.canvas.clear(ColorRGBAf(1, 1, 1, 0));
    EXPECT_EQ(hex(s.at(4, 4)), "00FFFFFF");
    EXPECT_EQ(hex(s.at(3, 4)), "FF102030");
    EXPECT_EQ(s.changed(0xFF102030u), Recti(math::Vec2i(4, 4), math::Vec2i(8, 8)));
}

TEST(CanvasGDI, FillsAreAntialiasedByTheCoveredShareOfEachPixel)
{
    Surface s;
    const ColorRGBAf white(1, 1, 1, 1);
    s.canvas.fillRect(rectXY(2, 3, 6, 5), white);
    EXPECT_EQ(s.changed(0xFF000000u), Recti(math::Vec2i(2, 3), math::Vec2i(6, 5)));
    // The rectangle is 4 x 2 pixels with whole-number edges, so exactly 8 pixels turn white and
    // none is partly covered.
    EXPECT_EQ(s.countNot(0xFFFFFFFFu), 32 * 32 - 8);

    // Columns share exactly; rows by quarters (3.6 keeps two of row 3's four sample rows).
    Surface t;
    // Column 2 is covered from 2.4 to 3, a share of 0.6, and column 6 for 0.5. Row 3 counts as 0.5
    // instead of 0.4 because of the quarter steps, so pixel (2, 3) gets 0.6 * 0.5 = 0.3, or 4D.
    t.canvas.fillRect(rectXY(2.4, 3.6, 6.5, 5.4), white);
    EXPECT_EQ(t.changed(0xFF000000u), Recti(math::Vec2i(2, 3), math::Vec2i(7, 6)));
    EXPECT_EQ(hex(t.at(3, 4)), "FFFFFFFF");
    EXPECT_EQ(hex(t.at(2, 4)), "FF999999"); // 0.6
    EXPECT_EQ(hex(t.at(6, 4)), "FF808080"); // 0.5
    EXPECT_EQ(hex(t.at(4, 3)), "FF808080");
    EXPECT_EQ(hex(t.at(2, 3)), "FF4D4D4D"); // 0.3

    // A right triangle: full inside, half on the diagonal the hypotenuse cuts, nothing beyond.
    Surface u;
    u.canvas.fillConvexPolygon({GuiVec2(0, 0), GuiVec2(8, 0), GuiVec2(0, 8)}, white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            // The hypotenuse is the line x + y = 8. Pixels whose indices add up to 7 have it
            // running corner to corner, which leaves half of their area inside.
            const char* want = x + y < 7 ? "FFFFFFFF" : x + y == 7 ? "FF808080" : "FF000000";
            EXPECT_EQ(hex(u.at(x, y)), want) << x << "," << y;
        }
}

TEST(CanvasGDI, FillsUseTheTopLeftColourTimesTheFactor)
{
    Surface s;
    // The top-left colour (1, 1, 0) times this factor is (0.5, 1, 0), which truncates to 7FFF00.
    // The opposite corner reads the same, so the fill is flat and not a gradient.
    s.canvas.pushColorFactor(ColorRGBAf(0.5f, 1, 1, 1));
    s.canvas.fillRect(rectXY(0, 0, 8, 8), CornerColors(ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                                        ColorRGBAf(0, 1, 0, 1), ColorRGBAf(1, 0, 0, 1)));
    EXPECT_EQ(hex(s.at(0, 0)), "FF7FFF00");
    EXPECT_EQ(hex(s.at(7, 7)), "FF7FFF00");
}

TEST(CanvasGDI, CompositesNonPremultipliedColoursSourceOver)
{
    struct Case
    {
        // Alpha is the top byte and the colours are not premultiplied. In the last case the result
        // alpha is 128 + 128 * 127 / 255, about 192 (C0), and red is 255 * 128 / 192, about 170
        // (AA).
        std::uint32_t dst, src, want;
    } cases[] = {
        {0xFF000000u, 0x80FFFFFFu, 0xFF808080u}, // half white over black
        {0xFF204060u, 0xFF112233u, 0xFF112233u}, // opaque replaces
        {0xFF204060u, 0x00FFFFFFu, 0xFF204060u}, // transparent leaves
        {0x00000000u, 0x80FF0000u, 0x80FF0000u}, // onto nothing: the colour keeps its value
        {0x800000FFu, 0x80FF0000u, 0xC0AA0055u}, // both half: red weighs twice the blue below
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(CanvasGDI::blendOver(c.dst, c.src)), hex(c.want)) << hex(c.dst) << " " << hex(c.src);
}

TEST(CanvasGDI, ClipRectangleBoundsEveryPrimitive)
{
    Surface s;
    const ColorRGBAf white(1, 1, 1, 1);
    s.canvas.setClipRect(Recti(math::Vec2i(0, 0), math::Vec2i(32, 32)));
    // The pushed clip is the smaller one, so the changed box must equal it although each shape
    // below reaches past it.
    s.canvas.pushClipRect(Recti(math::Vec2i(8, 8), math::Vec2i(16, 16)));
    s.canvas.fillRect(rectXY(-100, -100, 100, 100), white);
    s.canvas.drawLine(GuiVec2(0, 10.5), GuiVec2(32, 10.5), LineStyle(ColorRGBAf(1, 0, 0, 1), 3));
    // The pattern's blue is at least 243 here, so no image pixel can be mistaken for the black
    // background.
    s.canvas.drawImage(rectXY(0, 0, 32, 32), CornerColors(), 0, patternImage(4, 4), true, 0);
    EXPECT_EQ(s.changed(0xFF000000u), Recti(math::Vec2i(8, 8), math::Vec2i(16, 16)));
    s.canvas.popClipRect();
    // A clip beyond the surface never writes outside it.
    s.canvas.setClipRect(Recti(math::Vec2i(-50, -50), math::Vec2i(500, 500)));
    // The edges lie a billion pixels away, so the fill has to be cut to the surface before pixels
    // are addressed.
    s.canvas.fillRect(rectXY(-1e9, -1e9, 1e9, 1e9), white);
    EXPECT_EQ(s.countNot(0xFFFFFFFFu), 0);
}

TEST(CanvasGDI, TransformsKeepTheAffinePartAndRoundTheTranslation)
{
    // The off-diagonal entries change places: the second argument 0.5 arrives in m21 and the
    // third, 0.25, in m12.
    const CanvasGDI::WorldMatrix m = CanvasGDI::worldMatrix(GuiTransform(2, 0.5, 0.25, 3, GuiVec2(10.5, 3.2)));
    EXPECT_EQ(m.m11, 2.0);
    EXPECT_EQ(m.m12, 0.25);
    EXPECT_EQ(m.m21, 0.5);
    EXPECT_EQ(m.m22, 3.0);
    EXPECT_EQ(m.dx, 11.0);
    EXPECT_EQ(m.dy, 3.0);
    // Halves round upwards: -0.5 becomes 0 and, above, 10.5 becomes 11. Rounding away from zero
    // would give -1 here.
    EXPECT_EQ(CanvasGDI::worldMatrix(GuiTransform::makeTranslation(GuiVec2(-0.5, 2.5))).dx, 0.0);

    Surface s;
    // The offset becomes (11, 3), so the square keeps sharp edges and covers whole pixels.
    s.canvas.pushTransform(GuiTransform::makeTranslation(GuiVec2(10.5, 3.2)));
    s.canvas.fillRect(rectXY(0, 0, 2, 2), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(s.changed(0xFF000000u), Recti(math::Vec2i(11, 3), math::Vec2i(13, 5)));
    // The newly pushed transform acts on points first and the outer one after it: x = 2 maps to 2
    // * 2 + 11 = 15, and y = 4 to 2 * 4 + 3 = 11.
    s.canvas.pushTransform(GuiTransform(2, 0, 0, 2, GuiVec2(0, 0)));
    EXPECT_EQ(s.canvas.transform()(0, 0), 2.0);
    s.canvas.fillRect(rectXY(0, 4, 2, 5), ColorRGBAf(1, 0, 0, 1)); // device (11, 11)-(15, 13)
    EXPECT_EQ(hex(s.at(14, 12)), "FFFF0000");
    EXPECT_EQ(hex(s.at(15, 12)), "FF000000");
    s.canvas.popTransform();
    s.canvas.popTransform();
    EXPECT_EQ(s.canvas.transform(), GuiTransform());
}

TEST(CanvasGDI, PensAreAtLeastOnePixelWideAndOutlinesCloseTheirCorners)
{
    const ColorRGBAf white(1, 1, 1, 1);
    Surface s;
    // The line ends exactly at x = 2 and x = 10 with no cap beyond them, which makes 8 pixels.
    s.canvas.drawLine(GuiVec2(2, 4.5), GuiVec2(10, 4.5), LineStyle(white));
    EXPECT_EQ(s.changed(0xFF000000u), Recti(math::Vec2i(2, 4), math::Vec2i(10, 5)));
    EXPECT_EQ(s.countNot(0xFF000000u), 8);

    // A hairline is one device pixel even when thinner; a wide one is as wide as asked.
    Surface t;
    t.canvas.drawLine(GuiVec2(3.5, 0), GuiVec2(3.5, 8), LineStyle(white, 0.1));
    // Four pixels wide and centred on x = 10, it covers columns 8 to 11.
    t.canvas.drawLine(GuiVec2(10, 0), GuiVec2(10, 8), LineStyle(white, 4));
    EXPECT_EQ(t.changed(0xFF000000u), Recti(math::Vec2i(3, 0), math::Vec2i(12, 8)));
    EXPECT_EQ(t.countNot(0xFF000000u), 8 + 4 * 8);

    // Every pixel of the ring once, corners included, and no pixel darkened twice by a translucent pen.
    Surface u;
    // The pen reaches half a pixel to either side, so the ring lies between an 8 x 8 and a 6 x 6
    // square: 64 - 36 = 28 pixels. Alpha 0.5 truncates to 7F; a corner painted twice would rise to
    // about BF.
    u.canvas.drawRect(rectXY(2.5, 2.5, 9.5, 9.5), LineStyle(ColorRGBAf(1, 1, 1, 0.5f)));
    EXPECT_EQ(u.countNot(0xFF000000u), 4 * 7);
    for (int i = 2; i <= 9; ++i) {
        EXPECT_EQ(hex(u.at(i, 2)), "FF7F7F7F") << i;
        EXPECT_EQ(hex(u.at(2, i)), "FF7F7F7F") << i;
        EXPECT_EQ(hex(u.at(i, 9)), "FF7F7F7F") << i;
        EXPECT_EQ(hex(u.at(9, i)), "FF7F7F7F") << i;
    }
    // Pens ignore the colour factor.
    Surface v;
    // With a zero factor a fill would vanish, so visible outlines prove that pens skip it.
    v.canvas.pushColorFactor(ColorRGBAf(0, 0, 0, 0));
    v.canvas.drawPolygonOutline({GuiVec2(1.5, 1.5), GuiVec2(6.5, 1.5), GuiVec2(6.5, 6.5)}, LineStyle(white));
    v.canvas.drawCircle(GuiVec2(20, 20), 6, LineStyle(white));
    EXPECT_EQ(hex(v.at(3, 1)), "FFFFFFFF");
    // The ring's outer edge is at 26.5 and covers about half of this pixel. The limit is loose
    // because the circle's curve takes a little more away.
    EXPECT_GT(v.at(26, 20) & 0xFF, 0x60u);
    EXPECT_EQ(hex(v.at(20, 20)), "FF000000");
}

TEST(CanvasGDI, TilesCopyOneToOneAndScaleNearestNeighbour)
{
    Surface s(64, 64);
    s.canvas.drawImage(rectXY(2, 3, 10, 11), CornerColors(), 0, patternImage(8, 8), true, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(hex(s.at(2 + x, 3 + y)), hex(patternWord(x, y))) << x << "," << y;
    EXPECT_EQ(s.changed(0xFF000000u), Recti(math::Vec2i(2, 3), math::Vec2i(10, 11)));

    // Twice the size: each source pixel becomes a 2 x 2 block.
    Surface t(64, 64);
    t.canvas.drawImage(rectXY(0, 0, 16, 16), CornerColors(), 0, patternImage(8, 8), true, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(hex(t.at(x, y)), hex(patternWord(x / 2, y / 2))) << x << "," << y;

    // A one-pixel-wide image is repeated across the target.
    Surface u(64, 64);
    u.canvas.drawImage(rectXY(0, 0, 20, 4), CornerColors(), 0, patternImage(1, 4), true, 1);
    EXPECT_EQ(hex(u.at(19, 2)), hex(patternWord(0, 2)));

    // Corner colours are not used; the colour factor's alpha halves the opacity.
    Surface v(16, 16);
    v.canvas.pushColorFactor(ColorRGBAf(1, 1, 1, 0.5f));
    v.canvas.drawImage(rectXY(0, 0, 8, 8), CornerColors(ColorRGBAf(0, 0, 0, 0)), 0, patternImage(8, 8), true, 1);
    // Half opacity gives 80 here, not the 7F that a brush of alpha 0.5 gives. The transparent
    // corner colours would have hidden the image had they been used.
    EXPECT_EQ(hex(v.at(0, 0)), "FF000080"); // (0, 0, 255) at half over black
    // Factors multiply when nested, so the half alpha has to go before the next one is pushed.
    v.canvas.popColorFactor();
    v.canvas.pushColorFactor(ColorRGBAf(0.5f, 1, 1, 1));
    v.canvas.drawImage(rectXY(8, 8, 16, 16), CornerColors(), 0, patternImage(8, 8), true, 1);
    // Source pixel (7, 0) is (28, 0, 227); halving red gives 14, so the word is FF0E00E3.
    EXPECT_EQ(hex(v.at(8 + 7, 8)), hex(0xFF0E00E3u)); // red 28 halved
}

// Circles, rounded rectangles and polygons fill through the scanline filler (the style sheet's
// rounded faces in dialogs drawn by this canvas); an image through the antialiased path stays
// unsupported: it reports and draws nothing.
TEST(CanvasGDI, ShapesFillAndTheAntialiasedImagePathReports)
{
    const ColorRGBAf white(1, 1, 1, 1);
    {
        // The block limits this recorder to the fills, which must report nothing; the image path
        // below gets its own.
        test::AssertionRecorder asserts;
        Surface circle, rounded, polygon;
        circle.canvas.fillCircle(GuiVec2(16, 16), 8, white);
        rounded.canvas.fillRoundedRect(rectXY(2, 2, 20, 20), 4, white);
        polygon.canvas.fillPolygon(
            {GuiVec2(0, 0), GuiVec2(20, 0), GuiVec2(10, 5), GuiVec2(20, 20), GuiVec2(0, 20)}, white);
        EXPECT_EQ(asserts.count(), 0u);
        EXPECT_EQ(hex(circle.at(16, 16)), "FFFFFFFF");
        EXPECT_EQ(hex(circle.at(16, 10)), "FFFFFFFF");
        EXPECT_EQ(hex(circle.at(2, 2)), "FF000000");
        // The nearest corner of this pixel, (10, 10), is about 8.5 from the centre and so outside
        // radius 8. The pixel gets no partial coverage.
        EXPECT_EQ(hex(circle.at(9, 9)), "FF000000");
        EXPECT_EQ(hex(rounded.at(11, 11)), "FFFFFFFF");
        EXPECT_EQ(hex(rounded.at(2, 2)), "FF000000") << "the corner is rounded off";
        EXPECT_EQ(hex(rounded.at(25, 25)), "FF000000");
        // The notch of the concave outline stays empty.
        EXPECT_EQ(hex(polygon.at(5, 10)), "FFFFFFFF");
        // The notch runs in to (10, 5). At the height of row 8 its lower edge is near x = 12, so
        // column 17 is outside, though a convex filler would paint it.
        EXPECT_EQ(hex(polygon.at(17, 8)), "FF000000");
    }
    test::AssertionRecorder asserts;
    Surface s;
    // The 15 asks for antialiasing on all four sides, which this canvas refuses even with a valid
    // image.
    s.canvas.drawImage(rectXY(0, 0, 8, 8), CornerColors(), 15, patternImage(8, 8), true, 1);
    EXPECT_EQ(s.countNot(0xFF000000u), 0);
    EXPECT_GE(asserts.count(), 1u);
    // Blend mode is stored, yet drawing stays source over.
    s.canvas.setBlendMode(7);
    EXPECT_EQ(s.canvas.blendMode(), 7);
    s.canvas.fillRect(rectXY(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 0.5f));
    EXPECT_EQ(hex(s.at(0, 0)), "FF7F7F7F");
}

TEST(CanvasGDI, WithoutASurfaceNothingIsWrittenAndTheSizeIsOneByOne)
{
    // With no surface attached, the drawing calls have to return without touching memory.
    CanvasGDI c;
    EXPECT_EQ(c.size(), GuiVec2(1, 1));
    c.clear(ColorRGBAf(1, 1, 1, 1));
    c.fillRect(rectXY(0, 0, 10, 10), ColorRGBAf(1, 1, 1, 1));
    c.drawLine(GuiVec2(0, 0), GuiVec2(5, 5), LineStyle());
    std::vector<std::uint32_t> px(4 * 3, 0);
    c.attachDC(px.data(), 4, 3, 4);
    EXPECT_EQ(c.size(), GuiVec2(4, 3));
    c.reset();
    EXPECT_EQ(c.size(), GuiVec2(4, 3)); // reset keeps the surface it draws on
    // A null buffer detaches the surface, and the size falls back to 1 x 1.
    c.attachDC(nullptr, 0, 0, 0);
    EXPECT_EQ(c.size(), GuiVec2(1, 1));
}

TEST(CanvasGDI, TextIsDrawnThroughGlyphImagesAndTheLineLayout)
{
    // Declared outside the inner block so that the font, the style and the surfaces are released
    // before their manager.
    FontManagerGDI manager;
    {
        Font::Ref font = manager.getFont("DejaVu Sans", 12, 0);
        ASSERT_TRUE(font);
        Surface s(120, 40, 0xFFFFFFFFu);
        const TextStyle style(font, ColorRGBAf(0, 0, 0, 1), 5);
        s.canvas.drawText(GuiVec2(4, 4), text::FastString("Hello"), style);
        const Recti ink = s.changed(0xFFFFFFFFu);
        // Without ink the box would stay inside out and the bounds below would mean nothing.
        ASSERT_FALSE(ink.empty());
        // The limits are loose because the exact ink depends on the installed font and its
        // rendering.
        EXPECT_GE(ink.mins.x, 4);
        EXPECT_GE(ink.mins.y, 4);
        EXPECT_LE(ink.maxs.y, 4 + 20);
        EXPECT_GT(ink.width(), 25);
        // Some pixel is black or nearly: the glyphs' full coverage reaches the colour.
        bool dark = false;
        // Looks at the green byte only, which is enough for black text on white.
        for (std::uint32_t p : s.px)
            dark = dark || ((p >> 8) & 0xFF) < 40;
        EXPECT_TRUE(dark);

        // Wrapping in a narrow rectangle stacks the words.
        Surface t(120, 80, 0xFFFFFFFFu);
        t.canvas.drawText(rectXY(2, 2, 40, 78), text::FastString("one two three"), style, 1);
        // Ink taller than twice the font size cannot come from a single line, so the text was
        // wrapped.
        EXPECT_GT(t.changed(0xFFFFFFFFu).height(), 2 * 12);
    }
}

TEST(ImageFunctions, ImageDataBecomesAPremultipliedBlueFirstBitmap)
{
    const auto data = rgbaImage(2, 1, [](int x, int) {
        return x == 0 ? std::array<int, 4>{200, 100, 50, 128} : std::array<int, 4>{10, 20, 30, 255};
    });
    const auto bitmap = imageDataToBitmap(*data, Recti(math::Vec2i(0, 0), math::Vec2i(2, 1)));
    ASSERT_TRUE(bitmap);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(bitmap->pixels.data());
    // Bytes run blue, green, red, alpha. The values fit colour * alpha / 256 rounded down: 200 *
    // 128 / 256 = 100.
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{25, 50, 100, 128}));
    // The same division lowers opaque colours by one: 10 * 255 / 256 gives 9, so (10, 20, 30)
    // becomes (9, 19, 29).
    EXPECT_EQ(hex(bitmap->pixels[1]), "FF09131D");
    // An empty region and a null image both give a null bitmap.
    EXPECT_FALSE(imageDataToBitmap(*data, Recti()));
    EXPECT_FALSE(imageToBitmap(nullptr));
    const auto fromImage = imageToBitmap(imaging::Image::fromImageData(data));
    ASSERT_TRUE(fromImage);
    EXPECT_EQ(fromImage->pixels, bitmap->pixels);
}

TEST(ImageFunctions, IconsBecomeImagesFromTheirMasks)
{
    // Monochrome 32 x 64: AND mask above XOR mask, rows of 4 bytes.
    GdiMaskBitmap mono{32, 64, 4, std::vector<std::uint8_t>(4 * 64, 0)};
    mono.bits[0] = 0x80;            // (0, 0) transparent
    mono.bits[4 * 32 + 0] = 0x40;   // XOR bit of (1, 0): white
    const auto image = iconToImage(&mono, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), math::Vec2i(32, 32));
    const auto px = image->createTileFromRegion(Recti(math::Vec2i(0, 0), math::Vec2i(32, 32)), false,
                                                imaging::RequestHandleCallback())
                        ->getDataRGBA8();
    EXPECT_EQ(px->pixelAt(0, 0)[3], 0);
    EXPECT_EQ((std::vector<int>{px->pixelAt(1, 0)[0], px->pixelAt(1, 0)[3]}), (std::vector<int>{255, 255}));
    // With both bits clear the pixel is opaque black.
    EXPECT_EQ((std::vector<int>{px->pixelAt(2, 0)[0], px->pixelAt(2, 0)[3]}), (std::vector<int>{0, 255}));

    // With colour: red, green and blue from the colour bitmap's bytes; a wrong size is refused.
    GdiMaskBitmap mask{2, 1, 4, {0x40, 0, 0, 0}};
    GdiBitmap color{2, 1, {0xFF102030u, 0xFF405060u}};
    const auto coloured = iconToImage(&mask, &color);
    ASSERT_TRUE(coloured);
    const auto c = coloured->createTileFromRegion(Recti(math::Vec2i(0, 0), math::Vec2i(2, 1)), false,
                                                  imaging::RequestHandleCallback())
                       ->getDataRGBA8();
    EXPECT_EQ((std::vector<int>{c->pixelAt(0, 0)[0], c->pixelAt(0, 0)[1], c->pixelAt(0, 0)[2], c->pixelAt(0, 0)[3]}),
              (std::vector<int>{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(c->pixelAt(1, 0)[3], 0);
    test::AssertionRecorder asserts;
    GdiBitmap wrong{3, 1, {0, 0, 0}};
    EXPECT_FALSE(iconToImage(&mask, &wrong));
    EXPECT_FALSE(iconToImage(nullptr, nullptr));
    // One report for the size mismatch and one for the null mask.
    EXPECT_EQ(asserts.count(), 2u);
}
