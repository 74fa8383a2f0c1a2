/*
 * Tests the CPU inking mask, which gives for each pixel the share of the inking points in the
 * summed weight of all activated points. A point weighs 1 / D^3, where D adds up its colour key
 * difference, its scaled distance and its offset. Points are written as rows of a parameter image,
 * which is the filter's second source beside the picture, and handleCount says how many rows are
 * read. Most tests drive InkingCpuFilter directly; the last one checks that InkingFilterCPU keeps
 * its worker's handleCount in step with its handles.
 */
#include "plugin/varnel/filters/InkingFilterCPU.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../../../filters/TiledImageFixture.h"
#include "util/AssertionRecorder.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::filters::test::readImage;
using oru::filters::test::tiledImage;

namespace oru::varnel {
namespace {

// One row of the parameter image. With k and the key at 0 on a black picture, D is just the
// offset: an offset of 1 gives weight 1, and 2 gives 1/8.
struct Point {
    float activated, inking, cx, cy, k, offset;
    float key[3] = {0, 0, 0};
};

// The 8 x 99 parameter image with one row per point (rows past the points stay 0).
PlainImage<float, 4> parameterImage(const std::vector<Point>& points) {
    PlainImage<float, 4> img(kParameterImageWidth, kParameterImageHeight);
    // The index of a point is its row, so there must be no more points than kParameterImageHeight.
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const int row = static_cast<int>(i);
        img.at(2, row)[0] = p.activated;
        img.at(2, row)[1] = p.inking;
        float* c3 = img.at(3, row);
        c3[0] = p.cx;
        c3[1] = p.cy;
        c3[2] = p.k;
        c3[3] = p.offset;
        for (int c = 0; c < 3; ++c) img.at(4, row)[c] = p.key[c];
    }
    return img;
}

// Black input, so every colour key term is 0 for keys of 0.
PlainImage<float, 4> inking(const std::vector<Point>& points, float handleCount, int w = 40, int h = 30) {
    filtering::FilterReference filter = (new InkingCpuFilter(false))->sharedFromThis();
    // Passed separately from the points, so a test can have fewer rows read than it has written.
    filter->lock()->setParameter("handleCount", handleCount);
    PlainImage<uint16_t, 3> black(w, h);
    const Image::Ptr out = filter->lock()->createImageSource(
        {tiledImage<PfRGB16>(black, 16), tiledImage<PfRGBA32F>(parameterImage(points), 128)});
    EXPECT_EQ(out->source()->pixelFormat(), PfRGBA16F);
    return readImage<PfRGBA32F, float, 4>(out);
}

TEST(InkingCpuFilter, ShareOfInkingPointsByDistanceAndOffset) {
    // The tile size is static and outlives the test, so the old value is put back at the end. With
    // 16 x 16 tiles the 40 x 30 picture has seams in both directions.
    const math::Vec2i before = ImageSource::cpuTileSize();
    ImageSource::setCpuTileSize(math::Vec2i(16, 16));
    // An inking point at (30, 20) with distance scale 1 against a non-inking one of weight 1 everywhere.
    const auto out = inking({{1, 1, 30, 20, 1, 1}, {1, 0, 0, 0, 0, 1}}, 2);
    for (auto [x, y] : {std::pair{30, 20}, {0, 0}, {27, 16}, {39, 29}, {15, 17}}) {
        // At (27, 16) the distance is hypot(3, 4) = 5, so D = 6, w = 1/216 and the mask is about
        // 1/217. At the centre (30, 20) D = 1 and the mask is one half.
        const double d = std::hypot(30.0 - x, 20.0 - y) + 1.0, w = 1.0 / (d * d * d);
        const float* p = out.at(x, y);
        EXPECT_NEAR(p[0], w / (w + 1.0 + 1e-6), 1e-6 * (w / (w + 1.0)) + 1e-9) << x << "," << y;
        EXPECT_EQ(p[1], p[0]);
        EXPECT_EQ(p[2], p[0]);
        EXPECT_EQ(p[3], 1.0f);
    }
    ImageSource::setCpuTileSize(before);
}

TEST(InkingCpuFilter, WhichRowsCount) {
    // k is 0 in all the cases, so the mask is flat and one expected value serves every pixel. In
    // the 2.9 case the inking point is in the third row; rounding up to 3 rows would give about 1
    // / 2.125 = 0.47 instead of 0.
    struct Case {
        const char* what;
        std::vector<Point> points;
        float handleCount;
        float expected;
    } cases[] = {
        {"no handles", {{1, 1, 5, 5, 0, 1}}, 0, 0.0f},
        {"only non-inking points", {{1, 0, 5, 5, 0, 1}, {1, 0, 9, 2, 0, 3}}, 2, 0.0f},
        {"only inking points", {{1, 1, 5, 5, 0, 1}, {1, 1, 9, 2, 0, 2}}, 2, float(1.125 / (1.125 + 1e-6))},
        // Weights 1 and 1/8: 1 / 1.125.
        {"offsets", {{1, 1, 5, 5, 0, 1}, {1, 0, 9, 2, 0, 2}}, 2, float(1.0 / (1.125 + 1e-6))},
        {"deactivated inking point", {{0, 1, 5, 5, 0, 1}, {1, 0, 9, 2, 0, 2}}, 2, 0.0f},
        {"NaN flags count as 0", {{std::nanf(""), 1, 5, 5, 0, 1}, {1, std::nanf(""), 9, 2, 0, 2}}, 2, 0.0f},
        {"2.9 scans two rows", {{1, 0, 5, 5, 0, 1}, {1, 0, 9, 2, 0, 2}, {1, 1, 1, 1, 0, 1}}, 2.9f, 0.0f},
    };
    for (const Case& c : cases) {
        const auto out = inking(c.points, c.handleCount, 12, 7);
        for (auto [x, y] : {std::pair{0, 0}, {11, 6}, {5, 3}}) {
            EXPECT_FLOAT_EQ(out.at(x, y)[0], c.expected) << c.what;
            EXPECT_EQ(out.at(x, y)[3], 1.0f) << c.what;
        }
    }
}

TEST(InkingCpuFilter, ColourKeyOfThePixelAgainstThePointsKey) {
    // A red pixel (16-bit) against points keyed on pure red and pure blue, no distance terms.
    const float red[3] = {1.4691f, 0.0f, 0.0f};
    const float blue[3] = {0.3348f, -4.2318f, -0.7152f};
    // k = 0 removes the distance, and the offset of 1 keeps D at 1 for an exact colour match, so
    // the red point weighs 1.
    Point inkRed{1, 1, 0, 0, 0, 1}, plainBlue{1, 0, 0, 0, 0, 1};
    std::copy(red, red + 3, inkRed.key);
    std::copy(blue, blue + 3, plainBlue.key);
    filtering::FilterReference filter = (new InkingCpuFilter(false))->sharedFromThis();
    filter->lock()->setParameter("handleCount", 2.0f);
    PlainImage<uint16_t, 3> px(1, 1);
    px.at(0, 0)[0] = 65535;
    const auto out = readImage<PfRGBA32F, float, 4>(filter->lock()->createImageSource(
        {tiledImage<PfRGB16>(px, 4), tiledImage<PfRGBA32F>(parameterImage({inkRed, plainBlue}), 128)}));
    // D to blue: 120 * |1.4691 - 0.3348| + 160 * 4.2318 + 160 * 0.7152 + 1.
    const double dBlue = 120.0 * (1.4691 - 0.3348) + 160.0 * 4.2318 + 160.0 * 0.7152 + 1.0;
    // dBlue is about 136.1 + 677.1 + 114.4 + 1 = 928.6, which makes wBlue about 1.2e-9. The blue
    // point hardly counts and the mask is almost 1.
    const double wBlue = 1.0 / (dBlue * dBlue * dBlue);
    EXPECT_NEAR(out.at(0, 0)[0], 1.0 / (1.0 + wBlue + 1e-6), 1e-6);
}

TEST(InkingCpuFilter, InputRectangles) {
    const math::Recti dst(3, 4, 20, 30);
    EXPECT_EQ(inkingInputRect(0, dst), dst);
    // Every pixel needs all the points, so the whole parameter image is requested whatever the
    // destination rectangle.
    EXPECT_EQ(inkingInputRect(1, dst), math::Recti(0, 0, 8, 99));
    // Must exist before the call with index 2, which is out of range for the two sources and
    // raises two assertions.
    oru::test::AssertionRecorder asserts;
    EXPECT_TRUE(inkingInputRect(2, dst).empty());
    EXPECT_EQ(asserts.count(), 2u);
}

TEST(InkingFilterCPU, WorkerHandleCountFollowsTheHandles) {
    filtering::FilterReference twin = (new InkingFilterCPU(true))->sharedFromThis();
    auto* combined = static_cast<InkingFilterCPU*>(twin->unsafeGet());
    EXPECT_EQ(combined->maxHandleCount(), 99u);
    EXPECT_EQ(combined->sourceCount(), 2u);
    EXPECT_EQ(combined->getSourceName(1), text::FastString("cpParameterImage"));
    // handleCount is not offered as a parameter of the outer filter; it changes through addHandle
    // and removeHandle.
    EXPECT_EQ(combined->getParameterCount(), 0);
    ASSERT_EQ(combined->getHandleParameterCount(), 1);
    EXPECT_EQ(combined->handleParameterInfo(0)->components, 2);
    const filtering::FilterReference worker = combined->outputFilter();
    ASSERT_TRUE(worker);
    // Reads the worker afresh on each call, so both checks below see the current value.
    auto count = [&] { return worker->lockShared()->parameterValues("handleCount")[0]; };
    uint64_t ids[3];
    for (uint64_t& id : ids) id = twin->lock()->addHandle();
    EXPECT_EQ(count(), 3.0f);
    // Removing the middle handle shows that the number of remaining handles counts, not the last
    // id given out.
    twin->lock()->removeHandle(ids[1]);
    EXPECT_EQ(count(), 2.0f);
}

} // namespace
} // namespace oru::varnel
