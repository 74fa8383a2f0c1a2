/*
 * Checks what the Canvas base class builds from the primitives a concrete canvas supplies.
 * RecordingCanvas logs primitive calls as text in ops, so tests compare call lists instead of
 * pixels, while GlyphCanvas collects glyph quads for the text tests. The polygon helpers are
 * checked directly on their points. GridSource feeds the image tests with tiles whose presence and
 * version can be altered between draws, and ops is cleared whenever a new list is to be counted.
 */
#include "gui/Canvas.h"

#include "GlyphCanvas.h"
#include "gui/Font.h"
#include "gui/TextLayout.h"
#include "gui/XRect.h"
#include "gui/testkit/FakeFont.h"
#include "gui/testkit/RecordingCanvas.h"
#include "imaging/ImageData.h"
#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace canvas_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gui;
using testkit::RecordingCanvas;

namespace {

GuiRect rectXY(double x0, double y0, double x1, double y1)
{
    return GuiRect(GuiVec2(x0, y0), GuiVec2(x1, y1));
}

// A source of columns x rows tiles whose tiles and versions the test sets.
class GridSource : public imaging::ImageSource
{
public:
    GridSource(math::Vec2i size, math::Vec2i tile)
        : ImageSource(size, imaging::PfRGBA8), _layout(size, tile, math::Vec2i(0, 0), size)
    {
        const math::Vec2i n = _layout.tileCount;
        // One entry per tile of the layout. Tiles start out present and at the source's own
        // version, so nothing is outdated until a test changes an entry.
        _tiles.resize(std::uint64_t(n.x), std::uint64_t(n.y));
        _versions.resize(std::uint64_t(n.x), std::uint64_t(n.y));
        for (int y = 0; y < n.y; ++y)
            for (int x = 0; x < n.x; ++x) {
                // Allocated at full tile size even in the last column and row, where the image
                // covers only part of it.
                _tiles(x, y) = imaging::ImageTile::create(tile, imaging::PfRGBA8);
                _versions(x, y) = version();
            }
    }
    imaging::TileLayout tileLayout() const override { return _layout; }
    void requestTiles(imaging::ImageTileGrid& grid, const imaging::TileIndexSet& tiles, bool,
                      imaging::TileVersionGrid* versions, const imaging::RequestHandleCallback&) override
    {
        // Sized to the whole layout, not to the requested set, so tiles are addressed by their
        // grid position. Entries that were not requested are left unfilled.
        grid.resize(_tiles.columns(), _tiles.rows());
        // The version grid is optional and may be null.
        if (versions)
            versions->resize(_tiles.columns(), _tiles.rows());
        for (const math::Vec2i& t : tiles) {
            grid(t.x, t.y) = _tiles(t.x, t.y);
            if (versions)
                (*versions)(t.x, t.y) = _versions(t.x, t.y);
        }
    }

    // Public so that a test can remove a tile or change its version after the image exists.
    imaging::ImageTileGrid _tiles;
    imaging::TileVersionGrid _versions;

private:
    imaging::TileLayout _layout;
};

// Ownership goes to the image through selfPointer(); raw is only borrowed, so use it while the
// image is alive.
util::SharedPtr<imaging::Image> gridImage(GridSource*& raw, math::Vec2i size, math::Vec2i tile)
{
    raw = new GridSource(size, tile);
    return imaging::Image::create(raw->selfPointer());
}

} // namespace

TEST(Canvas, clipAndColourFactorStacksRestoreExactly)
{
    RecordingCanvas c(GuiVec2(100, 100));
    const Recti start = c.clippingRect();
    c.pushClipRect(Recti(10, 10, 50, 50));
    EXPECT_EQ(c.clippingRect(), Recti(10, 10, 50, 50));
    c.pushClipRect(Recti(200, 200, 10, 10)); // outside
    // A clip that misses the current one collapses to the default empty rectangle, and the pop
    // must still bring back the previous clip.
    EXPECT_EQ(c.clippingRect(), Recti());
    c.popClipRect();
    EXPECT_EQ(c.clippingRect(), Recti(10, 10, 50, 50));
    c.popClipRect();
    EXPECT_EQ(c.clippingRect(), start);

    const ColorRGBAf before = c.colorFactor();
    c.pushColorFactor(ColorRGBAf(1, 1, 1, 0.5f));
    c.pushColorFactor(ColorRGBAf(1, 0.5f, 1, 0.5f));
    // Nested factors multiply per channel: alpha 0.5 * 0.5 = 0.25. These powers of two are exact
    // in float, so plain equality works.
    EXPECT_EQ(c.colorFactor(), ColorRGBAf(1, 0.5f, 1, 0.25f));
    c.popColorFactor();
    c.popColorFactor();
    EXPECT_EQ(c.colorFactor(), before);
}

TEST(Canvas, resetRestoresInitialState)
{
    RecordingCanvas c;
    c.pushClipRect(Recti(0, 0, 5, 5));
    c.pushColorFactor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    c.setBlendMode(4);
    // Called with both stacks still filled: reset() has to empty them without matching pops.
    c.reset();
    EXPECT_EQ(c.clippingRect(), Recti());
    EXPECT_EQ(c.colorFactor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(c.blendMode(), 1);
    EXPECT_EQ(c.clipDepth(), 0u);
    EXPECT_EQ(c.colorFactorDepth(), 0u);
}

TEST(Canvas, ellipsePointCountFollowsDiagonal)
{
    struct Case
    {
        double radius;
        size_t points;
    };
    // n = ceil(diagonal x pi), clamped to 4..80.
    for (const Case& k : {Case{1.0, 9}, Case{0.01, 4}, Case{3.0, 27}, Case{1000.0, 80}}) {
        const CanvasPoints p =
            Canvas::ellipsePolygon(rectXY(10 - k.radius, 20 - k.radius, 10 + k.radius, 20 + k.radius), 1.0);
        EXPECT_EQ(p.size(), k.points) << k.radius;
        for (const GuiVec2& q : p)
            EXPECT_NEAR(std::hypot(q.x - 10, q.y - 20), k.radius, 1e-9);
    }
}

TEST(Canvas, roundedRectangleArcsRunCornerToCorner)
{
    // Radius zero leaves one point per arc, the corner itself. The order starts at the top left
    // and goes down the left side first.
    EXPECT_EQ(Canvas::roundedRectPolygon(rectXY(0, 0, 10, 20), 0.0, 1.0),
              (CanvasPoints{GuiVec2(0, 0), GuiVec2(0, 20), GuiVec2(10, 20), GuiVec2(10, 0)}));
    for (double r : {0.3, 1.0, 4.0, 100.0}) {
        // Points per quarter arc: radius 0.3 gives 1, radius 1 gives 2, radius 4 gives 7, and
        // radius 100 is cut from 158 to 20.
        const size_t m = size_t(std::clamp(std::ceil(r * M_PI / 2), 1.0, 20.0));
        const CanvasPoints p = Canvas::roundedRectPolygon(rectXY(0, 0, 300, 200), r, 1.0);
        ASSERT_EQ(p.size(), 4 * m) << r;
        // A single-point arc has no separate start and end to compare.
        if (m < 2)
            continue;
        // Each arc starts and ends where the straight sides meet it.
        const GuiVec2 ends[8] = {GuiVec2(r, 0),       GuiVec2(0, r),       GuiVec2(0, 200 - r),
                                 GuiVec2(r, 200),     GuiVec2(300 - r, 200), GuiVec2(300, 200 - r),
                                 GuiVec2(300, r),     GuiVec2(300 - r, 0)};
        for (int arc = 0; arc < 4; ++arc) {
            EXPECT_NEAR(p[arc * m].x, ends[2 * arc].x, 1e-9);
            EXPECT_NEAR(p[arc * m].y, ends[2 * arc].y, 1e-9);
            EXPECT_NEAR(p[arc * m + m - 1].x, ends[2 * arc + 1].x, 1e-9);
            EXPECT_NEAR(p[arc * m + m - 1].y, ends[2 * arc + 1].y, 1e-9);
        }
    }
}

TEST(Canvas, compositeOutlinesAreBuiltFromLines)
{
    RecordingCanvas c;
    c.drawRect(rectXY(1, 2, 3, 4), LineStyle(ColorRGBAf(1, 0, 0, 1), 2.0));
    // A polyline stays open: three points give two lines, whereas the rectangle above closes with
    // a fourth.
    c.drawPolyline({GuiVec2(0, 0), GuiVec2(5, 0), GuiVec2(5, 5)}, LineStyle());
    EXPECT_EQ(c.ops, (std::vector<std::string>{
                         "drawLine 1,2 1,4 1,0,0,1 width 2", "drawLine 1,4 3,4 1,0,0,1 width 2",
                         "drawLine 3,4 3,2 1,0,0,1 width 2", "drawLine 3,2 1,2 1,0,0,1 width 2",
                         "drawLine 0,0 5,0 0,0,0,1 width 1", "drawLine 5,0 5,5 0,0,0,1 width 1"}));
    c.ops.clear();
    // The circle's 9 points match the count for radius 1 in the ellipse test.
    c.drawCircle(GuiVec2(0, 0), 1.0, LineStyle());
    c.drawRoundedRect(rectXY(0, 0, 10, 10), 0.0, LineStyle());
    EXPECT_EQ(c.ops, (std::vector<std::string>{"drawPolygonOutline 9 0,0,0,1 width 1",
                                               "drawPolygonOutline 4 0,0,0,1 width 1"}));
}

TEST(Canvas, polygonRecordDispatch)
{
    RecordingCanvas c;
    CanvasPolygon p;
    p.points = {GuiVec2(0, 0), GuiVec2(0, 10), GuiVec2(10, 10)};
    p.color = ColorRGBAf(0, 1, 0, 1);

    // The record is reused, so each step changes only what selects the next branch. The outline is
    // drawn in black and not in p.color.
    p.filled = false;
    c.drawPolygon(p);
    p.filled = true;
    p.antialiased = false;
    c.drawPolygon(p);
    // One colour per point can no longer go through the flat fill, so the textured call takes
    // over.
    p.pointColors = CanvasColors(3, ColorRGBAf(1, 1, 1, 1));
    c.drawPolygon(p);
    EXPECT_EQ(c.ops, (std::vector<std::string>{"drawPolygonOutline 3 0,0,0,1 width 1", "fillConvexPolygon 3 0,1,0,1",
                                               "drawTexturedPolygon 3"}));
    c.ops.clear();
    p.antialiased = true;
    c.drawPolygon(p);
    // Interior, three fringes, three corners.
    EXPECT_EQ(c.opsStartingWith("drawTexturedPolygon").size(), 7u);
}

TEST(Canvas, drawImageChoosesTiledOrAntialiasedPath)
{
    RecordingCanvas c;
    const CornerColors red(ColorRGBAf(1, 0, 0, 1));
    c.drawImage(rectXY(0, 0, 4, 4), red, 0, nullptr, true, 0);
    EXPECT_EQ(c.ops, (std::vector<std::string>{"fillRect 0,0,4,4 1,0,0,1"}));
    c.ops.clear();
    // The mask has one bit per side, and 15 sets all four.
    c.drawImage(rectXY(0, 0, 4, 4), red, 15, nullptr, true, 0);
    EXPECT_EQ(c.ops.size(), 9u); // interior, four fringes, four corners
    c.ops.clear();
    c.drawImage(rectXY(0, 0, 4, 4), red, 1, nullptr, true, 0);
    // A corner piece needs both of its neighbouring sides, so one side alone adds none.
    EXPECT_EQ(c.ops.size(), 2u); // interior and the left fringe only
}

TEST(Canvas, imageTilesMapToTargetWithInterpolatedCorners)
{
    GridSource* src = nullptr;
    // 3 x 2 tiles of 100 px over a 250 x 150 image: the last column and row are cut.
    const auto image = gridImage(src, math::Vec2i(250, 150), math::Vec2i(100, 100));
    RecordingCanvas c;
    const CornerColors colors(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1),
                              ColorRGBAf(1, 1, 0, 1));
    // The target is 500 x 300, twice the image. Tile 0 ends at 10 + 200 = 210, and its right-hand
    // red is 100 / 250 = 0.4.
    c.drawImageTiles(image, rectXY(10, 20, 510, 320), false, colors, 1);
    const auto tiles = c.opsStartingWith("drawTile");
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles[0], "drawTile 0,0,100,100 -> 10,20,210,220 0,0,0,1 0.4,0,0,1 0,0.666667,0,1 0.4,0.666667,0,1 "
                        "filter 1");
    // The last tile holds only 50 x 50 image pixels. It starts at 200 / 250 = 0.8 across and 100 /
    // 150 = 0.667 down, so its colours start there too.
    EXPECT_EQ(tiles[5], "drawTile 0,0,50,50 -> 410,220,510,320 0.8,0.666667,0,1 1,0.666667,0,1 0.8,1,0,1 1,1,0,1 "
                        "filter 1");

    // A tile of an older version is drawn only when outdated tiles are allowed.
    src->_versions(1, 0) = src->version() + 7;
    c.ops.clear();
    c.drawImageTiles(image, rectXY(0, 0, 250, 150), false, CornerColors(), 0);
    EXPECT_EQ(c.opsStartingWith("drawTile").size(), 5u);
    c.ops.clear();
    c.drawImageTiles(image, rectXY(0, 0, 250, 150), true, CornerColors(), 0);
    EXPECT_EQ(c.opsStartingWith("drawTile").size(), 6u);

    // Tiles not available now are skipped.
    src->_tiles(0, 1) = nullptr;
    c.ops.clear();
    c.drawImageTiles(image, rectXY(0, 0, 250, 150), true, CornerColors(), 0);
    EXPECT_EQ(c.opsStartingWith("drawTile").size(), 5u);
}

TEST(Canvas, roundedRectFillsAreAntialiasedAndSkipEmptyRects)
{
    RecordingCanvas c;
    // The rectangle has zero width (x from 5 to 5), so nothing may be emitted, not even fringes.
    c.fillRoundedRect(rectXY(5, 5, 5, 20), 3.0, ColorRGBAf(1, 0, 0, 1));
    EXPECT_TRUE(c.ops.empty());
    // Radius zero still goes through the antialiased polygon: one interior, four fringes and four
    // corners.
    c.fillRoundedRect(rectXY(0, 0, 20, 20), 0.0, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(c.ops.size(), 9u);
    c.ops.clear();
    // This overload emits the bare polygon, without fringes.
    c.fillRoundedRect(rectXY(0, 0, 20, 20), 0.0, nullptr, GuiTransform());
    EXPECT_EQ(c.ops, (std::vector<std::string>{"drawTexturedPolygon 4"}));
}

TEST(Canvas, textWithoutFontReportsAndDrawsNothing)
{
    test::AssertionRecorder asserts;
    RecordingCanvas c;
    c.drawText(GuiVec2(0, 0), text::FastString("x"), TextStyle());
    c.drawText(rectXY(0, 0, 10, 10), text::FastString32(U"x"), TextStyle(), 1);
    // One report for each overload, the one at a point and the one in a rectangle.
    EXPECT_EQ(asserts.countOf("\"style.font\""), 2u);
    EXPECT_TRUE(c.ops.empty());
}

TEST(Canvas, textGoesToTheStyleFont)
{
    testkit::FakeGlyphManager manager;
    const TextStyle style{manager.getFont("Fake", 10), ColorRGBAf(1, 1, 1, 1), AlignLeft | AlignTop};
    testkit::GlyphCanvas c;
    // Laid out in lines: the second line one line height (ascent 8 + descent 2 + gap 1) lower.
    c.drawText(rectXY(100, 50, 300, 100), text::FastString("ab\ncd"), style, WrapNone);
    // The line break produces no quad, so quads 0 and 1 are the first line and 2 and 3 the second.
    ASSERT_EQ(c.quads.size(), 4u);
    EXPECT_EQ(c.quads[2].device.mins.y - c.quads[0].device.mins.y, 11.0);
    EXPECT_EQ(c.quads[2].device.mins.x, c.quads[0].device.mins.x);
    c.quads.clear();
    c.drawText(rectXY(100, 50, 300, 100), text::FastString32(U"abc"), style);
    EXPECT_EQ(c.quads.size(), 3u);
    c.quads.clear();
    c.drawText(GuiVec2(10, 20), text::FastString("ab"), style);
    ASSERT_EQ(c.quads.size(), 2u);
    EXPECT_EQ(c.quads[0].device.mins.x, 11.0); // one pixel right of the pen
}

TEST(Canvas, frameImagesDrawWithAntialiasedOuterEdges)
{
    const auto image = imaging::Image::fromImageData(imaging::ImageData<std::uint8_t, 4>::createShared(16, 16));
    // The inner rectangle cuts the 16 x 16 image into a 3 x 3 grid of pieces, which gives the nine
    // interiors.
    const XRect frame(image, rectXY(0, 0, 16, 16), rectXY(4, 4, 12, 12), true);
    RecordingCanvas c;
    c.drawXRect(frame, rectXY(0, 0, 100, 30), 1.0);
    const auto pieces = c.opsStartingWith("drawTexturedPolygon");
    // Nine interiors plus fringes and corners along the frame's outer edges only.
    ASSERT_GT(pieces.size(), 9u);
    for (const auto& p : pieces)
        EXPECT_NE(p.find("image"), std::string::npos);
}

TEST(Canvas, readPixelsIsNotSupportedByTheBase)
{
    test::AssertionRecorder asserts;
    RecordingCanvas c;
    c.readPixels(Recti(0, 0, 1, 1), nullptr);
    EXPECT_TRUE(asserts.saw("false"));
}

} // namespace canvas_test
