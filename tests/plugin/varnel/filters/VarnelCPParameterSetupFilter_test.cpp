/*
 * Tests a filter that turns a list of control points into a small float image, one row for each
 * point, holding its settings, the mean colour around it, a key made from that colour, its
 * position and its size factor. addPoint() stores a Point through the filter's handle calls,
 * expectedRow() works out the same row from the plain input, and expectRow() compares the two.
 * Rows follow the order in which the points were added. The other tests cover which input tiles
 * are needed, clamped centres, tiling and pyramids.
 */
#include "plugin/varnel/filters/VarnelCPParameterSetupFilter.h"

#include <gtest/gtest.h>

#include "../../../filters/TiledImageFixture.h"
#include "../../../imaging/AssertRecorder.h"
#include "imaging/Half.h"
#include "imaging/ImagePyramid.h"

namespace oru::varnel {

namespace varnel_cp_parameter_setup_filter_test {

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace {

using CPSetup = VarnelCPParameterSetupFilter;
using math::Recti;
using math::Vec2i;

// Tests fill this by position, so the order of the members matters: {0, 0, 0.92f} sets the centre
// and the diameter and leaves the rest at its defaults.
struct Point
{
    float u, v, diameter = 0.2f, brightness = 0, structure = 0, fine = 0, colorize = 0, activated = 1;
};

// Returns the handle, which is what removeHandle needs later. The row number is not the handle and
// changes when an earlier point is removed.
uint64_t addPoint(const filtering::FilterReference& ref, const Point& p)
{
    auto f = ref->lock();
    const uint64_t id = f->addHandle();
    f->setHandleParameter(id, "center", p.u, p.v);
    f->setHandleParameter(id, "diameter", p.diameter);
    f->setHandleParameter(id, "brightness", p.brightness);
    f->setHandleParameter(id, "structure", p.structure);
    f->setHandleParameter(id, "fine_structure", p.fine);
    f->setHandleParameter(id, "selective_colorization", p.colorize);
    f->setHandleParameter(id, "activated", p.activated);
    return id;
}

// The five written pixels of a row as the task must compute them, from the plain input.
std::array<float, 19> expectedRow(const PlainImage<uint16_t, 4>& img, const Point& p)
{
    const int w = img.w, h = img.h;
    // The sampled pixel is cut off, while the position stored in the row is rounded: 0.5 on a
    // width of 25 gives 12.5, so pixel 12 is the middle of the neighbourhood and 13 is written.
    const int px = static_cast<int>(p.u * float(w)), py = static_cast<int>(p.v * float(h));
    float sum[3] = {0, 0, 0}, n = 0;
    for (int y = py - 1; y <= py + 1; ++y)
        for (int x = px - 1; x <= px + 1; ++x) {
            // Pixels outside the image are left out and not repeated. A centre of (1, 1) on 100 x
            // 50 aims at pixel (100, 50), and only (99, 49) is left, so n is 1. For centres from 0
            // to 1 at least one pixel remains, which keeps 1 / n finite.
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += img.at(x, y)[c] * 1.5259022e-05f;
            n += 1;
        }
    // Multiplying by 1 / n can round differently from dividing by n, and the rows are compared
    // exactly.
    const float r = sum[0] * (1 / n), g = sum[1] * (1 / n), b = sum[2] * (1 / n);
    // The added 0.01 keeps a diameter of 0 finite, at 7812.5 before scaling.
    float k = 78.125f / (p.diameter + 0.01f);
    // The taper starts without a jump, since (1 - 0.92) * 12.5 = 1, and reaches 0 at diameter 1.
    if (p.diameter > 0.92f)
        k = k * ((1 - p.diameter) * 12.5f);
    k = k * (2.0f / float(w + h));
    // Only negative structure and fine values are weakened: -1 becomes -0.333 and -0.25, while
    // positive ones pass unchanged.
    return {p.brightness, 0, r, p.structure < 0 ? p.structure * 0.333f : p.structure,
            0, 0, p.fine < 0 ? p.fine * 0.25f : p.fine, p.colorize,
            p.activated, 0, 0, 0,
            std::floor(p.u * float(w) + 0.5f), std::floor(p.v * float(h) + 0.5f), k, p.diameter * 20 + 1,
            (1.4691f * r + 0.63115f * g) + 0.3348f * b, -0.6856f * g - 4.2318f * b, -2.1159f * g - 0.7152f * b};
}

void expectRow(const PlainImage<float, 4>& out, int row, const std::array<float, 19>& want)
{
    // Value i sits in pixel i / 4, channel i % 4, so the size factor, value 14, is channel 2 of
    // pixel 3. The alpha of pixel 4 is not checked.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(out.at(i / 4, row)[i % 4], want[size_t(i)]) << "row " << row << " pixel " << i / 4 << " channel " << i % 4;
}

TEST(VarnelCPParameterSetupFilter, RowsHoldValuesMeanColourPositionAndSize)
{
    const auto img = randomImage<uint16_t, 4>(100, 50, 7);
    filtering::FilterReference ref = (new CPSetup(false))->sharedFromThis();
    // Centre, corner and origin neighbourhoods; the diameters cover the taper's edges.
    const Point points[] = {{0.5f, 0.5f, 0.2f, 0.3f, -1, -1, 0.5f},
                            {1, 1, 1, -0.5f, 0.4f, 0.6f, 0, 0},
                            {0, 0, 0.92f},
                            {0.31f, 0.77f, 0}};
    std::vector<uint64_t> ids;
    for (const Point& p : points)
        ids.push_back(addPoint(ref, p));

    Image::Ptr result = ref->lock()->createImageSource({tiledImage<PfRGBA16>(img, 16)});
    ASSERT_TRUE(result);
    // The size is the same for any number of points, here four.
    EXPECT_EQ(result->size(), Vec2i(8, 99));
    EXPECT_EQ(result->source()->pixelFormat(), PfRGBA32F);
    auto out = readImage<PfRGBA32F, float, 4>(result);
    for (int i = 0; i < 4; ++i)
        expectRow(out, i, expectedRow(img, points[i]));
    EXPECT_EQ(out.at(3, 0)[0], 50.0f);
    EXPECT_EQ(out.at(3, 1)[0], 100.0f);
    EXPECT_EQ(out.at(3, 1)[2], 0.0f);    // diameter 1 tapers to nothing
    // Diameter 1 gives 1 * 20 + 1 = 21.
    EXPECT_EQ(out.at(3, 1)[3], 21.0f);

    // Removing the first point moves the others up a row.
    ref->lock()->removeHandle(ids[0]);
    // Reads the image created before the removal once more, so the rows have to be worked out from
    // the filter's current points and not from those at creation.
    out = readImage<PfRGBA32F, float, 4>(result);
    for (int i = 1; i < 4; ++i)
        expectRow(out, i - 1, expectedRow(img, points[i]));
}

TEST(VarnelCPParameterSetupFilter, SixteenBitAndHalfFloatInputGiveTheSameKey)
{
    PlainImage<uint16_t, 3> rgb(1, 1);
    rgb.at(0, 0)[0] = 65535;
    rgb.at(0, 0)[1] = rgb.at(0, 0)[2] = 0;
    PlainImage<uint16_t, 4> rgba(1, 1);
    // c % 3 gives alpha the red value, 65535, while the half-float pixel below has alpha 0; the
    // key must not depend on it.
    for (int c = 0; c < 4; ++c)
        rgba.at(0, 0)[c] = rgb.at(0, 0)[c % 3];
    PlainImage<Half, 4> half(1, 1);
    for (int c = 0; c < 4; ++c)
        half.at(0, 0)[c] = floatToHalf(c == 0 ? 1.0f : 0.0f);
    const Image::Ptr inputs[] = {tiledImage<PfRGB16>(rgb, 4), tiledImage<PfRGBA16>(rgba, 4), tiledImage<PfRGBA16F>(half, 4)};
    for (const Image::Ptr& input : inputs) {
        SCOPED_TRACE(input->source()->pixelFormat());
        filtering::FilterReference ref = (new CPSetup(false))->sharedFromThis();
        addPoint(ref, {0.5f, 0.5f});
        const auto out = readImage<PfRGBA32F, float, 4>(ref->lock()->createImageSource({input}));
        EXPECT_FLOAT_EQ(out.at(0, 0)[2], 1.0f);
        // Only the first sum of the key has a red weight, so pure red yields 1.4691 there and 0 in
        // the other two.
        EXPECT_FLOAT_EQ(out.at(4, 0)[0], 1.4691f);
        EXPECT_FLOAT_EQ(out.at(4, 0)[1], 0.0f);
        EXPECT_FLOAT_EQ(out.at(4, 0)[2], 0.0f);
    }
}

TEST(VarnelCPParameterSetupFilter, NeighbourhoodTilesOfThePoints)
{
    // 100 x 50 in 32 x 32 tiles: 4 x 2 tiles.
    const imaging::TileLayout layout(Vec2i(100, 50), Vec2i(32, 32), Vec2i(0, 0), Vec2i(100, 50));
    struct Case
    {
        std::vector<std::pair<float, float>> centers;
        Recti rect;
        // Lists just the tiles the 3 x 3 neighbourhoods touch, while the rectangle starts at the
        // origin in each case with points: a centre of (1, 1) needs tile (3, 1) alone but has the
        // whole image as its rectangle.
        std::vector<Vec2i> tiles;
    };
    const Case cases[] = {
        {{}, Recti(), {}},
        {{{0, 0}}, Recti(Vec2i(0, 0), Vec2i(32, 32)), {Vec2i(0, 0)}},
        {{{1, 1}}, Recti(Vec2i(0, 0), Vec2i(100, 50)), {Vec2i(3, 1)}},
        // x = 31 .. 33 and y = 31 .. 33 straddle both seams.
        {{{0.32f, 0.64f}}, Recti(Vec2i(0, 0), Vec2i(64, 50)), {Vec2i(0, 0), Vec2i(0, 1), Vec2i(1, 0), Vec2i(1, 1)}},
        // Two points in one tile list it once.
        {{{0.5f, 0.2f}, {0.55f, 0.25f}}, Recti(Vec2i(0, 0), Vec2i(64, 32)), {Vec2i(1, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centers.size());
        filtering::FilterReference ref = (new CPSetup(false))->sharedFromThis();
        auto f = ref->lock();
        for (auto [u, v] : c.centers)
            f->setHandleParameter(f->addHandle(), "center", u, v);
        imaging::TileIndexSet tiles;
        EXPECT_EQ(CPSetup::ImageSource::neighbourhoodTiles(*f, layout, tiles), c.rect);
        // The set is walked by x first and then by y, so the expected tiles are listed in that
        // order.
        EXPECT_EQ(std::vector<Vec2i>(tiles.begin(), tiles.end()), c.tiles);
        // Without points there is no colour to average, so the input is not needed at all.
        EXPECT_EQ(f->usesSource(*f, {Vec2i(100, 50)}, 0), !c.centers.empty());
    }
}

TEST(VarnelCPParameterSetupFilter, CentreOutsideTheImageIsClampedAndReadsOnlyRequestedTiles)
{
    const auto img = randomImage<uint16_t, 4>(64, 64, 3);
    filtering::FilterReference ref = (new CPSetup(false))->sharedFromThis();
    // Has to exist before addPoint, because the out-of-range centre raises its assertion there.
    AssertRecorder asserts;
    // Stored after the range assertion, as every out-of-range value is.
    addPoint(ref, {1.5f, -0.25f});
    const auto out = readImage<PfRGBA32F, float, 4>(ref->lock()->createImageSource({tiledImage<PfRGBA16>(img, 16)}));
    EXPECT_GE(asserts.count("clamp(relCenter"), 1);
    EXPECT_EQ(asserts.count("it != sources[0].end()"), 0);
    // (1.5, -0.25) is clamped to (1, 0), which leaves the two pixels (99's counterpart at the
    // right edge) in rows 0 and 1 for the mean.
    expectRow(out, 0, expectedRow(img, {1, 0}));
}

TEST(VarnelCPParameterSetupFilter, StaysOneTileWithASmallCpuTileSize)
{
    const Vec2i before = ImageSource::cpuTileSize();
    ImageSource::setCpuTileSize(Vec2i(16, 16));
    const auto img = randomImage<uint16_t, 4>(40, 30, 5);
    filtering::FilterReference ref = (new CPSetup(false))->sharedFromThis();
    std::vector<Point> points;
    // Spreads 60 points over a grid of 10 x 6 that includes the image borders; point 59 is at (1,
    // 1) with diameter 59/60.
    for (int i = 0; i < 60; ++i)
        points.push_back({float(i % 10) / 9.0f, float(i / 10) / 5.0f, float(i) / 60.0f});
    for (const Point& p : points)
        addPoint(ref, p);
    const Image::Ptr result = ref->lock()->createImageSource({tiledImage<PfRGBA16>(img, 16)});
    // Restored before the result is read: the layout checked below was settled when the image was
    // created.
    ImageSource::setCpuTileSize(before);
    // Tiles of 16 x 16 would cut the 8 x 99 image into seven, so the result must not follow the
    // global size.
    EXPECT_EQ(result->tileLayout().tileCount, Vec2i(1, 1));
    const auto out = readImage<PfRGBA32F, float, 4>(result);
    for (int i : {0, 17, 59})
        expectRow(out, i, expectedRow(img, points[size_t(i)]));
}

TEST(VarnelCPParameterSetupFilter, OneParameterImagePerInputLevel)
{
    const auto big = randomImage<uint16_t, 4>(100, 50, 1);
    const auto mid = randomImage<uint16_t, 4>(50, 25, 2);
    const auto small = randomImage<uint16_t, 4>(25, 13, 3);
    const auto input = ImagePyramid::fromLevels(
        {tiledImage<PfRGBA16>(big, 32), tiledImage<PfRGBA16>(mid, 32), tiledImage<PfRGBA16>(small, 32)});
    filtering::FilterReference ref = (new CPSetup(false))->sharedFromThis();
    const Point p{0.5f, 0.5f};
    addPoint(ref, p);
    const auto result = ref->lock()->createResultImagePyramid({input});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->levelCount(), 3);
    const PlainImage<uint16_t, 4>* levels[] = {&big, &mid, &small};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(result->getLevel(j)->size(), Vec2i(8, 99));
        // Each row is worked out from its own level's size and pixels. The same centre is stored
        // as (50, 25), (25, 13) and (13, 7), and the size factor is scaled by 2/150, 2/75 and
        // 2/38.
        expectRow(readImage<PfRGBA32F, float, 4>(result->getLevel(j)), 0, expectedRow(*levels[j], p));
    }
}

} // namespace
} // namespace varnel_cp_parameter_setup_filter_test

} // namespace oru::varnel
